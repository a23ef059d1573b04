// lookup_vs_hunspell -- Dravi's lookup against hunspell's analysis on a
// real lexicon: a hunspell dictionary imported with dravi-import-hunspell,
// and every word form of its expansion as running text.
//
// In one run: the dictionary is imported (resource file and list of forms);
// then, each in a child process of its own so that peak memory is each
// side's own, Dravi builds the database (Dravi_Load); a fresh process (this
// program run anew) opens it and looks up the whole text in one
// Dravi_Lookup call, and then once more, when every word has been seen;
// and libhunspell opens the dictionary and runs analyze and then spell
// over the same words.  Printed: words per second of each, the ratios,
// build and open times, database size and peak memory.
//
// usage: lookup_vs_hunspell [DICTIONARY [WORKDIR]]
//   DICTIONARY  the .dic/.aff pair without extension
//               (default /usr/share/hunspell/en_US)
//   WORKDIR     where the resource file and database go (default: a new
//               directory under the system's temporary directory, removed
//               at the end)
#include <sys/wait.h>
#include <unistd.h>

#include <hunspell/hunspell.hxx>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "dravi/dravi.h"

namespace {

// What a child reports to the parent.
struct Figures {
  double build = 0;    // Dravi: Dravi_Load of the resource file
  double open = 0;     // Dravi_Open of the built database / Hunspell()
  double first = 0;    // Dravi: the first lookup (builds the section trees)
  double run = 0;      // Dravi_Lookup of the text / hunspell analyze
  double again = 0;    // Dravi: the same text looked up a second time
  double spell = 0;    // hunspell spell
  long peak = 0;       // kB
  long cuts = 0, unknown = 0, readings = 0;
  long analyses = 0, misses = 0;
  long long size = 0;  // database bytes
  int ok = 0;
};

struct Text {
  const std::string *bytes;
  size_t at = 0;
  long cuts = 0, unknown = 0, readings = 0;
};

int readText(void *data) {
  Text *t = static_cast<Text *>(data);
  return t->at < t->bytes->size() ? static_cast<unsigned char>((*t->bytes)[t->at++]) : 0;
}

int countCut(void *data, DraviObject list) {
  Text *t = static_cast<Text *>(data);
  t->cuts++;
  if (Dravi_IsUnknownWord(list)) t->unknown++;
  for (int i = 0;; i++) {
    DraviObject entry = Dravi_GetResult(list, i);
    if (entry == nullptr) break;
    t->readings++;
    Dravi_FreeObject(entry);
  }
  Dravi_FreeObject(list);
  return 1;
}

// Builds the database from the resource file.
Figures buildDravi(const std::string &resource, const std::string &db) {
  Figures f;
  DraviHandle h = Dravi_Init();
  Dravi_SetIndexBufferCount(4096);
  auto t0 = std::chrono::steady_clock::now();
  if (Dravi_Open(h, db.c_str(), "w") != 1 || Dravi_Load(h, resource.c_str()) != 1) {
    fprintf(stderr, "lookup_vs_hunspell: %s\n", Dravi_ErrorMessage(h));
    return f;
  }
  Dravi_Close(h);
  f.build = secondsSince(t0);
  f.size = static_cast<long long>(std::filesystem::file_size(db + ".dat") +
                                  std::filesystem::file_size(db + ".idx"));
  f.peak = peakKilobytes();
  Dravi_Exit(h);
  f.ok = 1;
  return f;
}

// Opens the built database, as a program that uses it would, and looks up
// the text: once, and once more when every word has been seen before.
Figures lookUpDravi(const std::string &db, const std::string &text) {
  Figures f;
  DraviHandle h = Dravi_Init();
  Dravi_SetIndexBufferCount(4096);
  auto t0 = std::chrono::steady_clock::now();
  if (Dravi_Open(h, db.c_str(), "r") != 1) {
    fprintf(stderr, "lookup_vs_hunspell: %s\n", Dravi_ErrorMessage(h));
    return f;
  }
  f.open = secondsSince(t0);
  std::string word = "the";
  Text first{&word};
  t0 = std::chrono::steady_clock::now();
  Dravi_Lookup(h, &first, readText, countCut, 1);
  f.first = secondsSince(t0);

  Text all{&text};
  t0 = std::chrono::steady_clock::now();
  f.ok = Dravi_Lookup(h, &all, readText, countCut, 1);
  f.run = secondsSince(t0);
  f.cuts = all.cuts;
  f.unknown = all.unknown;
  f.readings = all.readings;

  Text again{&text};
  t0 = std::chrono::steady_clock::now();
  if (Dravi_Lookup(h, &again, readText, countCut, 1) != 1 || again.readings != all.readings)
    f.ok = 0;
  f.again = secondsSince(t0);
  f.peak = peakKilobytes();
  Dravi_Exit(h);
  return f;
}

Figures runHunspell(const std::string &dictionary, const std::vector<std::string> &words) {
  Figures f;
  auto t0 = std::chrono::steady_clock::now();
  Hunspell h((dictionary + ".aff").c_str(), (dictionary + ".dic").c_str());
  f.open = secondsSince(t0);
  t0 = std::chrono::steady_clock::now();
  for (const std::string &w : words) {
    std::vector<std::string> a = h.analyze(w);
    f.analyses += static_cast<long>(a.size());
  }
  f.run = secondsSince(t0);
  t0 = std::chrono::steady_clock::now();
  for (const std::string &w : words)
    if (!h.spell(w)) f.misses++;
  f.spell = secondsSince(t0);
  f.peak = peakKilobytes();
  f.ok = 1;
  return f;
}

// Every form of the expansion, in the order listed.
std::vector<std::string> readForms(const std::string &formsFile) {
  std::vector<std::string> words;
  std::ifstream in(formsFile);
  std::string line;
  while (std::getline(in, line)) words.push_back(line.substr(0, line.find('\t')));
  return words;
}

// The forms as running text, a blank after each.
std::string runningText(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) {
    text += w;
    text += ' ';
  }
  return text;
}

// Writes figures to a descriptor: 0 when they were written whole, else 1
// (a child's exit status).
int writeFigures(int fd, const Figures &f) {
  return write(fd, &f, sizeof f) == static_cast<ssize_t>(sizeof f) ? 0 : 1;
}

// Runs body(fd) in a child process, which writes its figures to fd and
// returns its exit status, and hands back what it reports.
template <typename Body>
Figures fromChild(Body body) {
  int fds[2];
  Figures f;
  if (pipe(fds) != 0) return f;
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    _exit(body(fds[1]));
  }
  close(fds[1]);
  if (pid > 0) {
    if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = Figures();
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return f;
}

// Runs fn in a child process and hands back what it reports.
template <typename Fn>
Figures inChild(Fn fn) {
  return fromChild([&](int fd) { return writeFigures(fd, fn()); });
}

// Runs this program anew with arguments args in a child process, which
// writes its figures to the descriptor named after them: a lookup is then
// measured in a process that did nothing before, as a program that uses a
// built database would.
Figures inFreshProcess(const char *self, std::vector<std::string> args) {
  return fromChild([&](int fd) {
    args.push_back(std::to_string(fd));
    std::vector<char *> argv{const_cast<char *>(self)};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(self, argv.data());
    return 127;
  });
}

// The child of inFreshProcess: --look-up DB FORMS FD.
int lookUpChild(char **argv) {
  std::string text = runningText(readForms(argv[3]));
  return writeFigures(atoi(argv[4]), lookUpDravi(argv[2], text));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && strcmp(argv[1], "--look-up") == 0) return lookUpChild(argv);
  std::string dictionary = argc > 1 ? argv[1] : "/usr/share/hunspell/en_US";
  bool ownDir = argc <= 2;
  std::string dir;
  if (ownDir) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dravi-vs-hunspell-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      perror("lookup_vs_hunspell: mkdtemp");
      return 1;
    }
    dir = pattern;
  } else {
    dir = argv[2];
    std::filesystem::create_directories(dir);
  }
  std::string resource = dir + "/lexicon.xml", formsFile = dir + "/forms.txt";
  std::string db = dir + "/lexicon";

  // The import, timed as a whole (the tool's own process).
  std::string command = std::string(DRAVI_IMPORT_TOOL) + " -q -o '" + resource + "' --forms '" +
                        formsFile + "' '" + dictionary + "'";
  auto t0 = std::chrono::steady_clock::now();
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "lookup_vs_hunspell: import failed: %s\n", command.c_str());
    return 1;
  }
  double importSeconds = secondsSince(t0);
  double resourceMb = std::filesystem::file_size(resource) / 1e6;

  std::vector<std::string> words = readForms(formsFile);
  std::string text = runningText(words);

  Figures b = inChild([&] { return buildDravi(resource, db); });
  Figures d = b.ok ? inFreshProcess("/proc/self/exe", {"--look-up", db, formsFile}) : Figures();
  Figures s = inChild([&] { return runHunspell(dictionary, words); });
  if (ownDir) std::filesystem::remove_all(dir);
  if (!b.ok || !d.ok || !s.ok) {
    fprintf(stderr, "lookup_vs_hunspell: a measurement failed\n");
    return 1;
  }

  double n = static_cast<double>(words.size());
  printf("dictionary %s: %zu word forms, text %zu bytes\n", dictionary.c_str(), words.size(),
         text.size());
  printf("import:   %.2f s (dravi-import-hunspell, resource file %.1f MB)\n", importSeconds,
         resourceMb);
  printf("dravi:    build %.2f s (Dravi_Load, peak memory %ld kB), database %.1f MB\n", b.build,
         b.peak, b.size / 1e6);
  printf("          open %.4f s, first lookup %.3f s (section trees)\n", d.open, d.first);
  printf("          lookup %.2f s: %.0f words/s (%ld cuts, %ld unknown, %ld readings)\n", d.run,
         n / d.run, d.cuts, d.unknown, d.readings);
  printf("          again %.2f s: %.0f words/s (every word seen before); peak memory %ld kB\n",
         d.again, n / d.again, d.peak);
  printf("hunspell: open %.3f s; analyze %.2f s: %.0f words/s (%ld analyses); spell %.2f s: "
         "%.0f words/s (%ld rejected); peak memory %ld kB\n",
         s.open, s.run, n / s.run, s.analyses, s.spell, n / s.spell, s.misses, s.peak);
  printf("ratio:    dravi lookup / hunspell analyze = %.2f (again: %.2f), dravi lookup / "
         "hunspell spell = %.2f (words per second)\n",
         s.run / d.run, s.run / d.again, s.spell / d.run);
  return 0;
}
