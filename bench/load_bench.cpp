// load_bench -- the cost of loading a large lexicon with Dravi_Load.
//
// Writes a declarations file and a lexicon of `forms` forms in `paradigms`
// paradigms into a scratch directory, loads both into a new database and
// reports the load rate, the size of the XML file, the sizes of the
// resulting data and index files and the peak resident memory of the
// process.  Every paradigm is one lemma: its forms carry the lemma, a word
// class and inflection features, so that each form is also added to the
// lexeme index; one form in five is a stem continuing into a shared
// ending section, as a real lexicon's stems do.
//
// usage: load_bench [forms [paradigms]]   (default 100000 forms, 20000 paradigms)
//        DRAVI_BENCH_KEEP=1 keeps the scratch directory.
//        DRAVI_BENCH_BUFFERS=n adds n buffers to the index buffer pool
//        (which has 5 of them by default), to see what index caching buys.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_clock.h"
#include "btree/btree.h"
#include "dravi/dravi.h"

namespace {

const char kDeclarations[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<features>
  <catdef><lx><name>lemma</name></lx></catdef>
  <catdef><mc><name>class</name><val>noun</val><val>verb</val><val>adj</val></mc></catdef>
  <catdef><cs><name>initial</name><val>upper</val><val>lower</val></cs></catdef>
  <catdef><rd><name>num</name><val>sg</val><val>pl</val></rd></catdef>
  <catdef><rd><name>person</name><val>1</val><val>2</val><val>3</val></rd></catdef>
  <catdef><rd><name>tense</name><val>present</val><val>past</val></rd></catdef>
  <catdef><rd><name>vform</name><val>base</val><val>finite</val><val>prespart</val></rd></catdef>
</features>
)";

// A pronounceable word for a number, different for every number.
std::string word(size_t n) {
  static const char *const syllables[] = {"ba", "ke", "lo", "mi", "nu", "ra", "se", "ti",
                                          "vo", "da", "fe", "go", "hu", "ja", "pe", "zo"};
  std::string w;
  do {
    w += syllables[n % 16];
    n /= 16;
  } while (n != 0);
  return w;
}

// The features of form j of a paradigm, by its position.
const char *inflection(size_t j) {
  static const char *const features[] = {
      "class[verb] vform[base]",
      "class[verb] tense[present] person[3] num[sg] vform[finite]",
      "class[verb] tense[past] vform[finite]",
      "class[verb] vform[prespart]",
  };
  return features[j % 4];
}

// Writes the lexicon; returns the number of forms written.
size_t writeLexicon(const std::string &path, size_t forms, size_t paradigms) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lexicon>\n"
      << "  <paradigm id=\"ending\">\n"
      << "    <form><char>s</char><drl>(class[verb] num[pl])</drl></form>\n"
      << "  </paradigm>\n";
  size_t written = 1;
  size_t perParadigm = forms / paradigms, extra = forms % paradigms;
  for (size_t p = 0; p < paradigms; p++) {
    std::string lemma = word(p + 4096);
    out << "  <paradigm id=\"p" << p << "\"" << (p % 50 == 0 ? " root=\"yes\"" : "") << ">\n";
    size_t count = perParadigm + (p < extra ? 1 : 0);
    if (p == 0 && count > 0) count--;  // the ending counts as a form
    for (size_t j = 0; j < count; j++) {
      out << "    <form><char>" << lemma << word(j) << "</char><drl>(lemma[" << lemma << "] "
          << inflection(j) << ")</drl>";
      if (j % 5 == 4) out << "<contin paradigm=\"ending\"/>";
      out << "</form>\n";
      written++;
    }
    out << "  </paradigm>\n";
  }
  out << "</lexicon>\n";
  return written;
}

uintmax_t fileSize(const std::string &path) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

int loaderMessages = 0;
int countMessage(void *, const char *, const char *, const char *) {
  loaderMessages++;
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  size_t forms = argc > 1 ? strtoul(argv[1], nullptr, 10) : 100000;
  size_t paradigms = argc > 2 ? strtoul(argv[2], nullptr, 10) : 20000;
  if (paradigms == 0) paradigms = 1;
  if (forms < paradigms) forms = paradigms;

  std::string pattern =
      (std::filesystem::temp_directory_path() / "dravi-load-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    perror("load_bench: mkdtemp");
    return 1;
  }
  std::string dir = pattern;
  std::string featuresPath = dir + "/features.xml", lexiconPath = dir + "/lexicon.xml";
  std::ofstream(featuresPath) << kDeclarations;
  auto start = std::chrono::steady_clock::now();
  size_t written = writeLexicon(lexiconPath, forms, paradigms);
  double writeSeconds = secondsSince(start);

  DraviHandle h = Dravi_Init();
  std::string stem = dir + "/bench";
  if (Dravi_Open(h, stem.c_str(), "w") != 1) {
    fprintf(stderr, "load_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  // The pool comes into being with the first open.
  int addedBuffers = 0;
  if (const char *buffers = getenv("DRAVI_BENCH_BUFFERS"))
    addedBuffers = cbaddbufs(atoi(buffers));
  Dravi_SetDebugProc(h, nullptr, countMessage);
  Dravi_SetDebugLevel(h, "Loader", "Warning");
  if (Dravi_Load(h, featuresPath.c_str()) != 1) {
    fprintf(stderr, "load_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  start = std::chrono::steady_clock::now();
  int loaded = Dravi_Load(h, lexiconPath.c_str());
  double loadSeconds = secondsSince(start);
  if (loaded != 1) {
    fprintf(stderr, "load_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  char **sections = Dravi_GetSectionNames(h);
  size_t sectionCount = 0;
  for (char **s = sections; s != nullptr && *s != nullptr; s++) sectionCount++;
  Dravi_Free(sections);
  Dravi_Close(h);

  printf("forms %zu in %zu paradigms (%zu sections stored), %d loader messages\n", written,
         paradigms + 1, sectionCount, loaderMessages);
  if (addedBuffers > 0) printf("index buffers added     %10d\n", addedBuffers);
  printf("lexicon written in      %10.2f s\n", writeSeconds);
  printf("lexicon loaded in       %10.2f s  %12.0f forms/s\n", loadSeconds, written / loadSeconds);
  printf("XML file                %10.1f MiB\n", fileSize(lexiconPath) / 1048576.0);
  printf("data file (.dat)        %10.1f MiB\n", fileSize(stem + ".dat") / 1048576.0);
  printf("index file (.idx)       %10.1f MiB\n", fileSize(stem + ".idx") / 1048576.0);
  printf("peak resident memory    %10.1f MiB\n", peakKilobytes() / 1024.0);

  Dravi_Exit(h);
  if (getenv("DRAVI_BENCH_KEEP") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  } else {
    printf("kept %s\n", dir.c_str());
  }
  return 0;
}
