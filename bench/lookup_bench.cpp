// lookup_bench -- loading a large generated lexicon and looking up running
// text made from it: load time, words per second, and peak memory.
//
// The lexicon has STEMS stems in three paradigms (nouns, verbs, adjectives),
// each continued in an ending section that includes the empty ending, plus
// a start section of separators (blank, full stop, comma).  The text has
// WORDS words of that lexicon with one word in 33 unknown, blanks between
// words and a full stop or comma now and then; a word after a full stop is
// capitalised.  Finally the cost of reading one info block is measured on
// its own, since lookup reads the block of every segment it matches, and
// the text is looked up a second time, when its word forms (the strings of
// the delivered terms) are all in the symbol store already.
//
// usage: lookup_bench [stems [words]]   (defaults 50000 200000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "base/handle.h"
#include "dravi/dravi.h"
#include "mslex/segment_cache.h"
#include "mslex/segment_info.h"

namespace {

struct Paradigm {
  const char *category;
  const char *section;
  std::vector<const char *> endings;  // the first is the empty ending
};

const Paradigm kParadigms[] = {
    {"noun", "nend", {"", "s", "es"}},
    {"verb", "vend", {"", "s", "ed", "ing"}},
    {"adj", "aend", {"", "er", "est"}},
};

std::string randomStem(std::mt19937 &rng) {
  static const char kLetters[] = "abcdefghijklmnoprstuvw";
  std::string s;
  int length = 4 + static_cast<int>(rng() % 7);
  for (int i = 0; i < length; i++) s += kLetters[rng() % (sizeof kLetters - 1)];
  return s;
}

struct Text {
  std::string bytes;
  size_t at = 0;
  long cuts = 0;
  long unknown = 0;
  long readings = 0;
};

int readText(void *data) {
  Text *t = static_cast<Text *>(data);
  return t->at < t->bytes.size() ? static_cast<unsigned char>(t->bytes[t->at++]) : 0;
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

// Collects the info block offsets of a tree's terminals.
void terminals(const SectionTree *tree, std::vector<int32_t> *out) {
  if (tree == nullptr) return;
  for (const TerminalSlot &slot : tree->terminals) out->push_back(slot.offset);
}

}  // namespace

int main(int argc, char **argv) {
  int stems = argc > 1 ? atoi(argv[1]) : 50000;
  int words = argc > 2 ? atoi(argv[2]) : 200000;
  if (stems <= 0) stems = 1;
  if (words <= 0) words = 1;
  std::mt19937 rng(4711);

  std::string dir = (std::filesystem::temp_directory_path() / "dravi-lookup-bench").string();
  std::filesystem::create_directories(dir);
  std::string stem = dir + "/bench";

  // The resources.
  std::vector<std::string> stemTexts;
  std::vector<int> stemParadigm;
  {
    std::set<std::string> seen;
    while (static_cast<int>(stemTexts.size()) < stems) {
      std::string s = randomStem(rng);
      if (!seen.insert(s).second) continue;
      stemTexts.push_back(s);
      stemParadigm.push_back(static_cast<int>(rng() % 3));
    }
  }
  std::string features = dir + "/features.xml";
  std::ofstream(features) << "<f>\n<catdef><lx><name>lemma</name></lx></catdef>\n"
                             "<catdef><mc><name>cat</name><val>noun</val><val>verb</val>"
                             "<val>adj</val><val>punct</val></mc></catdef>\n"
                             "<catdef><rd><name>form</name><val>base</val><val>s</val>"
                             "<val>es</val><val>ed</val><val>ing</val><val>er</val>"
                             "<val>est</val></rd></catdef>\n"
                             "<catdef><cs><name>case</name><val>up</val><val>low</val></cs>"
                             "</catdef>\n<catdef><yy><name>unk</name></yy></catdef>\n</f>\n";
  std::string lexicon = dir + "/lexicon.xml";
  {
    std::ofstream out(lexicon);
    out << "<lexicon>\n<paradigm id=\"stems\" root=\"yes\">\n";
    for (int i = 0; i < stems; i++) {
      const Paradigm &p = kParadigms[stemParadigm[i]];
      out << "<form><char>" << stemTexts[i] << "</char><drl>(lemma[" << stemTexts[i] << "] cat["
          << p.category << "])</drl><contin paradigm=\"" << p.section << "\"/></form>\n";
    }
    out << "</paradigm>\n";
    for (const Paradigm &p : kParadigms) {
      out << "<paradigm id=\"" << p.section << "\">\n";
      for (const char *e : p.endings)
        out << "<form><char>" << e << "</char><drl>(form[" << (*e ? e : "base")
            << "])</drl></form>\n";
      out << "</paradigm>\n";
    }
    out << "<paradigm id=\"sep\" root=\"yes\">\n<form><char> </char><drl>(cat[punct])</drl></form>\n"
           "<form><char>.</char><drl>(cat[punct])</drl></form>\n"
           "<form><char>,</char><drl>(cat[punct])</drl></form>\n</paradigm>\n</lexicon>\n";
  }

  // The running text.
  Text text;
  {
    bool capital = true;
    for (int w = 0; w < words; w++) {
      std::string word;
      if (rng() % 33 == 0) {
        word = "qx" + randomStem(rng);
      } else {
        int i = static_cast<int>(rng() % stemTexts.size());
        const Paradigm &p = kParadigms[stemParadigm[i]];
        word = stemTexts[i] + p.endings[rng() % p.endings.size()];
      }
      if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      text.bytes += word;
      capital = false;
      unsigned r = rng() % 20;
      if (r == 0) {
        text.bytes += ". ";
        capital = true;
      } else if (r == 1) {
        text.bytes += ", ";
      } else {
        text.bytes += ' ';
      }
    }
  }

  DraviHandle h = Dravi_Init();
  if (Dravi_Open(h, stem.c_str(), "w") != 1) {
    fprintf(stderr, "lookup_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  if (Dravi_Load(h, features.c_str()) != 1 || Dravi_Load(h, lexicon.c_str()) != 1) {
    fprintf(stderr, "lookup_bench: %s\n", Dravi_ErrorMessage(h));
    return 1;
  }
  double loadSeconds = secondsSince(t0);
  long afterLoad = peakKilobytes();
  auto indexSize = [&] { return std::filesystem::file_size(stem + ".idx") / 1024; };
  uintmax_t indexAfterLoad = indexSize();

  t0 = std::chrono::steady_clock::now();
  int result = Dravi_Lookup(h, &text, readText, countCut, 1);
  double lookupSeconds = secondsSince(t0);
  long afterLookup = peakKilobytes();

  // The same text again: every word form is in the symbol store by now,
  // so the difference is the cost of interning new forms.
  Text again;
  again.bytes = text.bytes;
  t0 = std::chrono::steady_clock::now();
  Dravi_Lookup(h, &again, readText, countCut, 1);
  double againSeconds = secondsSince(t0);
  uintmax_t indexAfterLookup = indexSize();

  // One info block read on its own: the blocks of every stem, read again.
  std::vector<int32_t> offsets;
  terminals(ms_getSection(h, "stems"), &offsets);
  ms_releaseSection(h, "stems");
  size_t reads = 0;
  t0 = std::chrono::steady_clock::now();
  for (int round = 0; round < 2; round++)
    for (int32_t offset : offsets) {
      SegmentInfoPtr info = ms_readSegmentInfo(h, offset);
      if (info) reads++;
    }
  double readSeconds = secondsSince(t0);

  printf("stems %d, words %d, text %zu bytes\n", stems, words, text.bytes.size());
  printf("load:   %.2f s (%.0f forms/s)\n", loadSeconds, (stems + 13) / loadSeconds);
  printf("lookup: %.2f s, result %d, %ld cuts (%ld unknown), %ld readings\n", lookupSeconds,
         result, text.cuts, text.unknown, text.readings);
  printf("        %.0f words/s, %.0f bytes/s\n", words / lookupSeconds,
         text.bytes.size() / lookupSeconds);
  printf("again:  %.2f s, %.0f words/s (word forms already interned)\n", againSeconds,
         words / againSeconds);
  printf("info block read: %.2f us each (%zu reads)\n",
         reads > 0 ? readSeconds * 1e6 / static_cast<double>(reads) : 0.0, reads);
  printf("index file: %ju kB after load, %ju kB after lookup\n", indexAfterLoad, indexAfterLookup);
  printf("peak memory: %ld kB after load, %ld kB after lookup\n", afterLoad, afterLookup);
  ms_discardCache(h);
  Dravi_Exit(h);
  std::filesystem::remove_all(dir);
  return result == 1 ? 0 : 1;
}
