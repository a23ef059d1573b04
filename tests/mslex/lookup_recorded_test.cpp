// Lookup against recorded results: a few hundred short random texts over
// a small alphabet whose segments overlap ("." ".." "..." "a" "a." "ab"
// "ba", continuations, compounds, readings with equal features), each
// looked up in modes 1 and 2 and cut once with ms_findCut.  The expected
// lines in data/lookup_recorded.txt were written by this program
// (DRAVI_RECORD_LOOKUP=<file>) and fix what callers see: cuts, order of
// readings, duplicate marks, valid states and cut positions.  Also: long
// runs of such segments are looked up in time linear in their length.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/handle.h"
#include "dravi/dravi.h"
#include "drl/drl_writer.h"
#include "mslex/lookup.h"
#include "support/temp_dir.h"

namespace {

const char kResources[] = R"(<?xml version="1.0"?>
<r>
  <catdef><lx><name>l</name></lx></catdef>
  <catdef><mc><name>c</name><val>n</val><val>v</val><val>p</val></mc></catdef>
  <catdef><rd><name>m</name><val>sg</val><val>pl</val></rd></catdef>
  <catdef><cs><name>k</name><val>up</val><val>lo</val></cs></catdef>
  <catdef><yy><name>u</name></yy></catdef>
  <paradigm id="p" root="yes">
    <form><char>.</char><drl>(c[p])</drl></form>
    <form><char>..</char><drl>(c[n])</drl></form>
    <form><char>...</char><drl>(c[p])</drl></form>
    <form><char>a</char><drl>(l[a] c[n])</drl></form>
    <form><char>a</char><drl>(l[a] c[v])</drl></form>
    <form><char>a.</char><drl>(l[a] c[n])</drl></form>
    <form><char>ab</char><drl>(l[ab])</drl><contin paradigm="e"/></form>
    <form><char>b</char><drl>(l[b] c[n])</drl><reentry paradigm="q"/></form>
    <form><char>ba</char><drl>(l[ba] c[p])</drl></form>
  </paradigm>
  <paradigm id="o" root="yes">
    <form><char>b.</char><drl>(l[b] c[v])</drl></form>
    <form><char>.a</char><drl>(c[p] m[sg])</drl></form>
  </paradigm>
  <paradigm id="e">
    <form><char></char><drl>(m[sg])</drl></form>
    <form><char>.</char><drl>(m[pl])</drl></form>
    <form><char>b</char><drl>(m[pl])</drl><contin paradigm="e"/></form>
  </paradigm>
  <paradigm id="q">
    <form><char>a</char><drl>(l[a] c[n])</drl></form>
    <form><char>..</char><drl>(c[p])</drl></form>
  </paradigm>
</r>
)";

struct Session {
  std::string text;
  size_t at = 0;
  std::vector<std::string> cuts;
  bool countOnly = false;  // only count the readings of each cut
};

int readText(void *clientData) {
  Session *s = static_cast<Session *>(clientData);
  return s->at < s->text.size() ? static_cast<unsigned char>(s->text[s->at++]) : 0;
}

// One cut as one line: "?" for an unknown set, then per reading
// "offset+length drl" and "*" for a duplicate mark.
int collectCut(void *clientData, DraviObject list) {
  Session *s = static_cast<Session *>(clientData);
  if (s->countOnly) {
    int count = 0;
    while (DraviObject entry = Dravi_GetResult(list, count)) {
      Dravi_FreeObject(entry);
      count++;
    }
    Dravi_FreeObject(list);
    s->cuts.push_back(std::to_string(count));
    return 1;
  }
  std::string line = Dravi_IsUnknownWord(list) ? "?" : "";
  for (int i = 0;; i++) {
    DraviObject entry = Dravi_GetResult(list, i);
    if (entry == nullptr) break;
    char *text = Dravi_GetString(entry);
    DraviObject term = Dravi_GetFirstTerm(entry);
    int offset = term != nullptr ? Dravi_GetTermOffset(term) : 0;
    int length = term != nullptr ? Dravi_GetTermLength(term) : 0;
    line += (i > 0 ? " " : "") + std::to_string(offset) + "+" + std::to_string(length) +
            (text != nullptr ? text : "") + (Dravi_IsDuplicate(entry) ? "*" : "");
    Dravi_Free(text);
    Dravi_FreeObject(term);
    Dravi_FreeObject(entry);
  }
  Dravi_FreeObject(list);
  s->cuts.push_back(line);
  return 1;
}

// The text with its blanks and newlines visible.
std::string shown(const std::string &text) {
  std::string out;
  for (char c : text) out += c == ' ' ? '_' : c == '\n' ? '~' : c;
  return out;
}

// A deterministic generator, so that the texts are the same everywhere.
struct Generator {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 32);
  }
};

std::vector<std::string> randomTexts(int count) {
  static const char kAlphabet[] = "....aabbA x\n";
  Generator g;
  std::vector<std::string> texts;
  for (int i = 0; i < count; i++) {
    std::string t;
    int length = static_cast<int>(g.next() % 13);
    for (int j = 0; j < length; j++) t += kAlphabet[g.next() % (sizeof kAlphabet - 1)];
    texts.push_back(t);
  }
  return texts;
}

class LookupRecorded : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
    std::ofstream(dir.file("r.xml")) << kResources;
    ASSERT_EQ(Dravi_Load(handle, dir.file("r.xml").c_str()), 1);
  }
  void TearDown() override { Dravi_Exit(handle); }

  std::vector<std::string> lookup(const std::string &text, int mode) {
    Session s{text, 0, {}};
    int result = Dravi_Lookup(handle, &s, readText, collectCut, mode);
    s.cuts.push_back("=" + std::to_string(result));
    return s.cuts;
  }

  // The first cut as ms_findCut gives it: "start-end valid drl" per
  // reading, then the flags and the cut.
  std::string firstCut(const std::string &text) {
    Session s{text, 0, {}};
    LookupSource source(readText, &s);
    handle->lookupMode = 1;
    LookupSet set = ms_findCut(handle, &source);
    std::string line;
    for (const LookupResult &r : set.results)
      line += std::to_string(r.start) + "-" + std::to_string(r.end) + ":" +
              std::to_string(r.valid) + (r.drl != nullptr ? drlCompactText(r.drl) : "") + " ";
    return line + "u" + std::to_string(set.unknown) + "i" + std::to_string(set.ignore) + "c" +
           std::to_string(source.cut);
  }

  // Every line that the text gives.
  std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines{"> " + shown(text)};
    for (int mode : {1, 2}) {
      std::string line = std::to_string(mode) + ":";
      for (const std::string &cut : lookup(text, mode)) line += " [" + cut + "]";
      lines.push_back(line);
    }
    lines.push_back("f: " + firstCut(text));
    return lines;
  }

  TempDir dir;
  DraviHandle handle = nullptr;
};

std::vector<std::string> recordedLines() {
  const char *data = getenv("DRAVI_TEST_DATA");
  std::ifstream in(std::string(data != nullptr ? data : "tests") + "/mslex/data/lookup_recorded.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST_F(LookupRecorded, RandomTextsGiveTheRecordedResults) {
  std::vector<std::string> got;
  std::vector<std::string> texts = randomTexts(400);
  // Runs longer than any segment, where one cut spans them all.
  texts.push_back(std::string(40, '.'));
  texts.push_back("a" + std::string(25, '.') + "b..a..ab.b...ba");
  for (const std::string &text : texts)
    for (const std::string &line : linesOf(text)) got.push_back(line);

  if (const char *record = getenv("DRAVI_RECORD_LOOKUP")) {
    std::ofstream out(record);
    for (const std::string &line : got) out << line << "\n";
    GTEST_SKIP() << "recorded into " << record;
  }
  std::vector<std::string> expected = recordedLines();
  ASSERT_EQ(got.size(), expected.size()) << "data/lookup_recorded.txt missing or out of date";
  for (size_t i = 0; i < got.size(); i++) {
    // The line of the text that the difference belongs to.
    size_t head = i;
    while (head > 0 && expected[head].rfind("> ", 0) != 0) head--;
    ASSERT_EQ(got[i], expected[i]) << "text " << expected[head];
  }
}

// A run without blanks whose segments overlap is one cut with two
// readings per byte.  Looking it up takes time linear in its length: a
// megabyte in a few seconds (a tenth of it under the sanitizers).
TEST_F(LookupRecorded, LongOverlappingRunsTakeLinearTime) {
#if defined(__SANITIZE_ADDRESS__)
  const size_t length = 100 * 1024;
#else
  const size_t length = 1024 * 1024;
#endif
  for (int mode : {1, 2}) {
    Session s{std::string(length, '.'), 0, {}, true};
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(Dravi_Lookup(handle, &s, readText, collectCut, mode), 1);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 10.0) << "mode " << mode;
    ASSERT_EQ(s.cuts.size(), 1u);
    EXPECT_EQ(s.cuts[0], std::to_string(length / 2 + 2));
  }
}
