// End-to-end tests of dravi-import-hunspell: a small hand-written
// dictionary is imported, loaded and looked up form by form against a
// table of readings; where the Debian dictionaries are installed, the whole
// of en_US is imported and every form of its expansion is checked against
// hunspell's own spelling and stems.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravi/dravi.h"
#include "support/temp_dir.h"

#ifdef DRAVI_HAVE_HUNSPELL
#include <hunspell/hunspell.hxx>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define DRAVI_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVI_UNDER_ASAN 1
#endif
#endif

namespace {

std::string dataDir() {
  const char *root = getenv("DRAVI_TEST_DATA");
  return std::string(root != nullptr ? root : "tests") + "/hunspell/data";
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ToolRun {
  int status = -1;
  std::string err;
};

// Runs the import tool with a shell-quoted argument string.
ToolRun runTool(const TempDir &dir, const std::string &args) {
  std::string err = dir.file("tool.err");
  std::string command = std::string(DRAVI_IMPORT_TOOL) + " " + args + " 2>" + err + " >/dev/null";
  int status = system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = slurp(err);
  return run;
}

int collectMessage(void *clientData, const char *module, const char *level, const char *text) {
  static_cast<std::vector<std::string> *>(clientData)
      ->push_back(std::string(module) + "/" + level + ": " + text);
  return 1;
}

// One reading of a lookup: where it lies and its lemma and affix classes.
struct Reading {
  int offset = 0, length = 0;
  std::string lemma, pfx, sfx, initial;
  // "lemma[x] pfx[fl:U] sfx[fl:D]", the parts that are present.
  std::string text() const {
    std::string s = "lemma[" + lemma + "]";
    if (!pfx.empty()) s += " pfx[" + pfx + "]";
    if (!sfx.empty()) s += " sfx[" + sfx + "]";
    return s;
  }
};

std::string firstValue(DraviObject term, const char *feature) {
  char **values = Dravi_GetFeatureValues(term, feature);
  std::string v = values != nullptr && values[0] != nullptr ? values[0] : "";
  Dravi_Free(values);
  return v;
}

struct Session {
  const std::string *text;
  size_t at = 0;
  std::vector<std::vector<Reading>> cuts;  // the readings of each cut
};

int readByte(void *data) {
  Session *s = static_cast<Session *>(data);
  return s->at < s->text->size() ? static_cast<unsigned char>((*s->text)[s->at++]) : 0;
}

int collectCut(void *data, DraviObject list) {
  Session *s = static_cast<Session *>(data);
  std::vector<Reading> cut;
  // Unknown words carry no lemma: only readings of the lexicon count.
  for (int i = 0; !Dravi_IsUnknownWord(list); i++) {
    DraviObject entry = Dravi_GetResult(list, i);
    if (entry == nullptr) break;
    if (DraviObject term = Dravi_GetFirstTerm(entry)) {
      Reading r;
      r.offset = Dravi_GetTermOffset(term);
      r.length = Dravi_GetTermLength(term);
      r.lemma = firstValue(term, "lemma");
      r.pfx = firstValue(term, "pfx");
      r.sfx = firstValue(term, "sfx");
      r.initial = firstValue(term, "initial");
      cut.push_back(r);
      Dravi_FreeObject(term);
    }
    Dravi_FreeObject(entry);
  }
  Dravi_FreeObject(list);
  s->cuts.push_back(cut);
  return 1;
}

std::vector<std::vector<Reading>> lookup(DraviHandle h, const std::string &text) {
  Session s{&text, 0, {}};
  EXPECT_EQ(Dravi_Lookup(h, &s, readByte, collectCut, 1), 1) << text;
  return s.cuts;
}

// The readings that cover the whole of a word looked up on its own.
std::vector<Reading> wholeWord(DraviHandle h, const std::string &word) {
  std::vector<Reading> out;
  for (const auto &cut : lookup(h, word))
    for (const Reading &r : cut)
      if (r.offset == 1 && r.length == static_cast<int>(word.size())) out.push_back(r);
  return out;
}

// A database made from an imported resource file.
class Imported {
 public:
  bool open(const TempDir &dir, const std::string &resource) {
    handle = Dravi_Init();
    if (handle == nullptr) return false;
    Dravi_SetIndexBufferCount(4096);
    Dravi_SetDebugProc(handle, &messages, collectMessage);
    Dravi_SetDebugLevel(handle, "Loader", "Warning");
    Dravi_SetDebugLevel(handle, "Database", "Warning");
    Dravi_SetDebugLevel(handle, "Morphosyntax", "Warning");
    return Dravi_Open(handle, dir.file("lexicon").c_str(), "w") == 1 &&
           Dravi_Load(handle, resource.c_str()) == 1;
  }
  ~Imported() { Dravi_Exit(handle); }

  DraviHandle handle = nullptr;
  std::vector<std::string> messages;
};

// ---- the hand-written dictionary ----------------------------------------

class SmallDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    run = runTool(dir, "-o " + dir.file("small.xml") + " " + dataDir() + "/small.dic " +
                           dataDir() + "/small.aff");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(db.open(dir, dir.file("small.xml"))) << Dravi_ErrorMessage(db.handle);
    EXPECT_TRUE(db.messages.empty()) << db.messages.front();
  }

  TempDir dir;
  ToolRun run;
  Imported db;
};

// Every form of the expansion with its readings, and forms hunspell's rules
// do not make (conditions, the cross product, case, entries that need an
// affix, entries that are skipped) with none.
TEST_F(SmallDictionary, EveryFormReadsWithItsLemmaAndAffixClasses) {
  const struct {
    const char *form;
    std::vector<std::string> readings;
  } kCases[] = {
      // y after a consonant: strip y for ies and ied; -ing keeps it
      {"try", {"lemma[try]"}},
      {"tries", {"lemma[try] sfx[fl:S]"}},
      {"tried", {"lemma[try] sfx[fl:D]"}},
      {"trying", {"lemma[try] sfx[fl:G]"}},
      {"trys", {}},
      {"tryed", {}},
      // y after a vowel stays; the prefix combines with S and D, not G
      {"play", {"lemma[play]"}},
      {"plays", {"lemma[play] sfx[fl:S]"}},
      {"played", {"lemma[play] sfx[fl:D]"}},
      {"playing", {"lemma[play] sfx[fl:G]"}},
      {"unplay", {"lemma[play] pfx[fl:U]"}},
      {"unplays", {"lemma[play] pfx[fl:U] sfx[fl:S]"}},
      {"unplayed", {"lemma[play] pfx[fl:U] sfx[fl:D]"}},
      {"unplaying", {}},
      {"plaies", {}},
      // a final e: d instead of ed, and dropped before ing
      {"hope", {"lemma[hope]"}},
      {"hoped", {"lemma[hope] sfx[fl:D]"}},
      {"hoping", {"lemma[hope] sfx[fl:G]"}},
      {"unhope", {"lemma[hope] pfx[fl:U]"}},
      {"unhoped", {"lemma[hope] pfx[fl:U] sfx[fl:D]"}},
      {"hopeed", {}},
      {"hopeing", {}},
      {"unhoping", {}},
      // es after x; no prefix flag, no prefix
      {"box", {"lemma[box]"}},
      {"boxes", {"lemma[box] sfx[fl:S]"}},
      {"boxs", {}},
      {"unbox", {}},
      // case: a capital first letter is accepted for a lower-case word, a
      // capitalised word needs its capital, KEEPCASE keeps the case
      {"Tries", {"lemma[try] sfx[fl:S]"}},
      {"Unplayed", {"lemma[play] pfx[fl:U] sfx[fl:D]"}},
      {"Brown", {"lemma[Brown]"}},
      {"Browns", {"lemma[Brown] sfx[fl:S]"}},
      {"brown", {}},
      {"iPod", {"lemma[iPod]"}},
      {"IPod", {}},
      // NEEDAFFIX: only with its prefix
      {"unkempt", {"lemma[kempt] pfx[fl:U]"}},
      {"kempt", {}},
      // compounding is not mapped; the COMPOUNDFLAG entry reads on its own
      {"cross", {"lemma[cross]"}},
      {"crossbox", {}},
      // skipped: DRL flag, token character, compound part, forbidden
      {"C", {}},
      {"Cs", {}},
      {"th", {}},
      {"wrongs", {}},
  };
  for (const auto &c : kCases) {
    std::vector<std::string> got;
    for (const Reading &r : wholeWord(db.handle, c.form)) got.push_back(r.text());
    EXPECT_EQ(got, c.readings) << c.form;
  }
}

TEST_F(SmallDictionary, CaseFeatureFollowsTheFirstLetter) {
  std::vector<Reading> upper = wholeWord(db.handle, "Tried");
  ASSERT_EQ(upper.size(), 1u);
  EXPECT_EQ(upper[0].initial, "upper");
  std::vector<Reading> lower = wholeWord(db.handle, "tried");
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_EQ(lower[0].initial, "lower");
}

// Running text falls into words, blanks and punctuation.
TEST_F(SmallDictionary, RunningTextSegmentsIntoWords) {
  std::vector<std::string> got;
  for (const auto &cut : lookup(db.handle, "Brown tried boxes,\tunplayed.")) {
    ASSERT_EQ(cut.size(), 1u);
    got.push_back(cut[0].text());
  }
  std::vector<std::string> expected = {
      "lemma[Brown]", "lemma[blank]", "lemma[try] sfx[fl:D]", "lemma[blank]",
      "lemma[box] sfx[fl:S]", "lemma[comma]", "lemma[tab]",
      "lemma[play] pfx[fl:U] sfx[fl:D]", "lemma[period]"};
  EXPECT_EQ(got, expected);
}

TEST_F(SmallDictionary, SummaryCountsWhatWasSkipped) {
  EXPECT_NE(run.err.find("12 entries, 8 imported, 4 skipped"), std::string::npos) << run.err;
  for (const char *word : {"C (line 9)", "a,b (line 10)", "th (line 11)", "wrongs (line 12)"})
    EXPECT_NE(run.err.find(word), std::string::npos) << word << "\n" << run.err;
  EXPECT_NE(run.err.find("not mapped: COMPOUNDFLAG (1)"), std::string::npos) << run.err;
}

TEST(ImportTool, CommandLine) {
  TempDir dir;
  ToolRun help = runTool(dir, "--help");
  EXPECT_EQ(help.status, 0);
  ToolRun noOutput = runTool(dir, dataDir() + "/small");
  EXPECT_EQ(noOutput.status, 2);
  EXPECT_NE(noOutput.err.find("-o"), std::string::npos) << noOutput.err;
  ToolRun missing = runTool(dir, "-o " + dir.file("x.xml") + " " + dir.file("none"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  // The base name and the two files give the same resource file.
  ASSERT_EQ(runTool(dir, "-q -o " + dir.file("a.xml") + " " + dataDir() + "/small").status, 0);
  ASSERT_EQ(runTool(dir, "-q -o " + dir.file("b.xml") + " " + dataDir() + "/small.aff " +
                             dataDir() + "/small.dic").status, 0);
  EXPECT_EQ(slurp(dir.file("a.xml")), slurp(dir.file("b.xml")));
}

// ---- en_US against hunspell ---------------------------------------------------

const char kEnUs[] = "/usr/share/hunspell/en_US";

TEST(DebianDictionary, EveryEnUsFormReadsWithHunspellsLemma) {
#ifdef DRAVI_UNDER_ASAN
  GTEST_SKIP() << "the whole en_US dictionary is checked in the build without sanitizers";
#endif
#ifndef DRAVI_HAVE_HUNSPELL
  GTEST_SKIP() << "built without libhunspell";
#else
  if (!std::ifstream(std::string(kEnUs) + ".dic") || !std::ifstream(std::string(kEnUs) + ".aff"))
    GTEST_SKIP() << kEnUs << ".dic/.aff not installed";
  TempDir dir;
  ToolRun run = runTool(dir, "-q -o " + dir.file("en_US.xml") + " --forms " +
                                 dir.file("forms.txt") + " " + kEnUs);
  ASSERT_EQ(run.status, 0) << run.err;
  Imported db;
  ASSERT_TRUE(db.open(dir, dir.file("en_US.xml"))) << Dravi_ErrorMessage(db.handle);
  EXPECT_TRUE(db.messages.empty()) << db.messages.front();
  Hunspell hunspell((std::string(kEnUs) + ".aff").c_str(), (std::string(kEnUs) + ".dic").c_str());

  // The expansion: form, lemma, imported or skipped.
  struct Listed {
    std::string form, lemma;
    bool skipped;
  };
  std::vector<Listed> listed;
  std::set<std::string> forms;
  {
    std::ifstream in(dir.file("forms.txt"));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream s(line);
      std::string field;
      while (std::getline(s, field, '\t')) f.push_back(field);
      ASSERT_EQ(f.size(), 4u) << line;
      listed.push_back({f[0], f[1], f[3] != "ok"});
      forms.insert(f[0]);
    }
  }
  ASSERT_GT(listed.size(), 100000u);

  // hunspell's own suffix generation for every entry must be in the list.
  std::vector<std::string> notListed;
  {
    std::ifstream dic(std::string(kEnUs) + ".dic");
    std::string line;
    std::getline(dic, line);
    while (std::getline(dic, line)) {
      std::string word = line.substr(0, line.find('/'));
      for (const std::string &f : hunspell.suffix_suggest(word))
        if (forms.count(f) == 0) notListed.push_back(f);
    }
  }

  // Each listed form: hunspell must accept it, and Dravi must read it with
  // one of the stems hunspell gives.
  long checked = 0, agree = 0, skipped = 0;
  std::vector<std::string> rejected, differ;
  auto started = std::chrono::steady_clock::now();
  std::set<std::string> done;
  for (const Listed &l : listed) {
    if (!done.insert(l.form).second) continue;
    if (l.skipped) {
      skipped++;
      continue;
    }
    checked++;
    if (!hunspell.spell(l.form)) {
      rejected.push_back(l.form);
      continue;
    }
    std::vector<std::string> stems = hunspell.stem(l.form);
    std::set<std::string> want(stems.begin(), stems.end());
    bool ok = false;
    std::string got;
    for (const Reading &r : wholeWord(db.handle, l.form)) {
      ok = ok || want.count(r.lemma) != 0;
      got += " " + r.lemma;
    }
    if (ok) {
      agree++;
    } else {
      std::string expected;
      for (const std::string &s : want) expected += " " + s;
      differ.push_back(l.form + " (dravi:" + got + "; hunspell:" + expected + ")");
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  printf("en_US: %zu entries' forms listed, %ld distinct forms checked, %ld of skipped entries\n",
         listed.size(), checked, skipped);
  printf("en_US: agreement %ld of %ld (%.3f%%), %zu rejected by hunspell, %zu differ, "
         "%zu hunspell suffix forms not listed (%.1f s)\n",
         agree, checked, checked > 0 ? 100.0 * agree / checked : 0.0, rejected.size(),
         differ.size(), notListed.size(), seconds);
  for (size_t i = 0; i < differ.size() && i < 20; i++) printf("  differs: %s\n", differ[i].c_str());
  for (size_t i = 0; i < rejected.size() && i < 20; i++)
    printf("  rejected: %s\n", rejected[i].c_str());
  for (size_t i = 0; i < notListed.size() && i < 20; i++)
    printf("  not listed: %s\n", notListed[i].c_str());
  EXPECT_EQ(agree, checked);
  EXPECT_TRUE(rejected.empty());
  EXPECT_TRUE(notListed.empty());
#endif
}

}  // namespace
