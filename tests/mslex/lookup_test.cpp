// Tests of lookup: cutting running text into segments of a small lexicon,
// through Dravi_Lookup (what callers see) and through ms_findCut (what the
// parser sees: valid states, cuts and utterance marks).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/handle.h"
#include "dravi/dravi.h"
#include "dravidb/database.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "drl/term.h"
#include "mslex/lookup.h"
#include "mslex/segment_cache.h"
#include "support/debug_messages.h"
#include "support/temp_dir.h"

namespace {

const char kFeatures[] = R"(<?xml version="1.0"?>
<features>
  <catdef><lx><name>lemma</name></lx></catdef>
  <catdef><mc><name>cat</name><val>noun</val><val>verb</val><val>punct</val></mc></catdef>
  <catdef><rd><name>num</name><val>sg</val><val>pl</val></rd></catdef>
  <catdef><cs><name>case</name><val>up</val><val>low</val></cs></catdef>
  <catdef><yy><name>unk</name></yy></catdef>
</features>
)";

// Start section "words" with plain words, a stem continuing in "pl" (an
// empty and an "s" ending), a stem whose number clashes with the plural
// ending, a full stop, and compounds through the reentry section "tail".
const char kLexicon[] = R"(<?xml version="1.0"?>
<lexicon>
<paradigm id="words" root="yes">
  <form><char>abc</char><drl>(lemma[abc] cat[noun])</drl></form>
  <form><char>def</char><drl>(lemma[def] case[low])</drl></form>
  <form><char>bank</char><drl>(lemma[bank] cat[noun])</drl></form>
  <form><char>bank</char><drl>(lemma[bank] cat[verb])</drl></form>
  <form><char>house</char><drl>(lemma[house] cat[noun])</drl><contin paradigm="pl"/></form>
  <form><char>mouse</char><drl>(lemma[mouse] num[sg])</drl><contin paradigm="pl"/></form>
  <form><char>.</char><drl>(cat[punct])</drl></form>
  <form><char>äpfel</char><drl>(lemma[apfel] cat[noun])</drl></form>
  <form><char>foot</char><drl>(lemma[foot] cat[noun])</drl><reentry paradigm="tail"/></form>
  <form><char>zap</char><drl>(lemma[zap])</drl><reentry paradigm="nowhere"/></form>
  <form><char>zap</char><drl>(lemma[zap] cat[verb])</drl></form>
</paradigm>
<paradigm id="pl">
  <form><char></char><drl>(num[sg])</drl></form>
  <form><char>s</char><drl>(num[pl])</drl></form>
</paradigm>
<paradigm id="tail">
  <form><char>ball</char><drl>(lemma[ball] cat[noun])</drl></form>
</paradigm>
</lexicon>
)";


// What a caller sees of one reading and of one cut.
struct Reading {
  std::string drl;  // compact text without the final ';'
  std::string text;
  int offset = 0;
  int length = 0;
  int duplicate = 0;
};
struct Cut {
  int unknown = 0;
  std::vector<Reading> readings;
};

// The client data of one lookup: the reader hands out the bytes of a
// text, then 0; the result function collects the cuts.
struct Session {
  std::string text;
  size_t at = 0;
  std::vector<Cut> cuts;
  size_t stopAfter = 0;  // 0: never stop
};

int readText(void *clientData) {
  Session *r = static_cast<Session *>(clientData);
  return r->at < r->text.size() ? static_cast<unsigned char>(r->text[r->at++]) : 0;
}

std::string withoutSemicolon(std::string text) {
  if (!text.empty() && text.back() == ';') text.pop_back();
  return text;
}

int collectCut(void *clientData, DraviObject list) {
  Session *c = static_cast<Session *>(clientData);
  Cut cut;
  cut.unknown = Dravi_IsUnknownWord(list);
  for (int i = 0;; i++) {
    DraviObject entry = Dravi_GetResult(list, i);
    if (entry == nullptr) break;
    Reading r;
    char *text = Dravi_GetString(entry);
    r.drl = withoutSemicolon(text != nullptr ? text : "");
    Dravi_Free(text);
    r.duplicate = Dravi_IsDuplicate(entry);
    DraviObject term = Dravi_GetFirstTerm(entry);
    if (term != nullptr) {
      char *s = Dravi_GetTermString(term);
      r.text = s != nullptr ? s : "";
      Dravi_Free(s);
      r.offset = Dravi_GetTermOffset(term);
      r.length = Dravi_GetTermLength(term);
      Dravi_FreeObject(term);
    }
    Dravi_FreeObject(entry);
    cut.readings.push_back(r);
  }
  Dravi_FreeObject(list);
  c->cuts.push_back(cut);
  return c->stopAfter == 0 || c->cuts.size() < c->stopAfter;
}

std::string compact(const Term *list) {
  return list != nullptr ? withoutSemicolon(drlCompactText(list)) : "";
}

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
    Dravi_SetDebugProc(handle, &messages, collect);
    Dravi_SetDebugLevel(handle, "Morphosyntax", "Error");
    Dravi_SetDebugLevel(handle, "Database", "Error");
    Dravi_SetDebugLevel(handle, "Loader", "Warning");
    ASSERT_EQ(load(kFeatures, "features.xml"), 1);
    ASSERT_EQ(load(kLexicon, "lexicon.xml"), 1);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    messages.clear();
  }
  void TearDown() override { Dravi_Exit(handle); }

  int load(const std::string &text, const std::string &name) {
    std::string path = dir.file(name);
    std::ofstream(path) << text;
    return Dravi_Load(handle, path.c_str());
  }

  std::vector<Cut> lookup(const std::string &text, int mode = 1, int *result = nullptr) {
    Session session{text, 0, {}, 0};
    int r = Dravi_Lookup(handle, &session, readText, collectCut, mode);
    if (result != nullptr) *result = r;
    return session.cuts;
  }

  // The cuts of Dravi_Lookup, as one line each: "?" for an unknown set,
  // then per reading "text@offset+length drl" (with "*" for a duplicate).
  std::vector<std::string> cuts(const std::string &text, int mode = 1) {
    Session session{text, 0, {}, 0};
    EXPECT_EQ(Dravi_Lookup(handle, &session, readText, collectCut, mode), 1);
    std::vector<std::string> lines;
    for (const Cut &c : session.cuts) {
      std::string line = c.unknown ? "?" : "";
      for (size_t i = 0; i < c.readings.size(); i++) {
        const Reading &r = c.readings[i];
        if (i > 0) line += " | ";
        line += "'" + r.text + "'@" + std::to_string(r.offset) + "+" + std::to_string(r.length) +
                " " + r.drl + (r.duplicate ? " *" : "");
      }
      lines.push_back(line);
    }
    return lines;
  }

  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const Message &m : messages) out.push_back(m.module + "/" + m.level + ": " + m.text);
    return out;
  }

  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<Message> messages;
};

// ms_findCut on its own: each result as "start-end valid drl", and the cut.
struct FindCutView {
  std::vector<std::string> results;
  int unknown = 0, ignore = 0, cut = 0;
  std::vector<int> utterance;
};

FindCutView findCut(DraviHandle handle, const std::string &text, int lookupMode) {
  Session session{text, 0, {}, 0};
  LookupSource source(readText, &session);
  handle->lookupMode = lookupMode;
  LookupSet set = ms_findCut(handle, &source);
  FindCutView view;
  for (const LookupResult &r : set.results) {
    view.results.push_back(std::to_string(r.start) + "-" + std::to_string(r.end) + " " +
                           std::to_string(r.valid) + " " + compact(r.drl));
    view.utterance.push_back(r.utterance);
  }
  view.unknown = set.unknown;
  view.ignore = set.ignore;
  view.cut = source.cut;
  return view;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Lookup, EmptyInputGivesOneEmptyList) {
  int result = 0;
  std::vector<Cut> got = lookup("", 1, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].unknown, 0);
  EXPECT_TRUE(got[0].readings.empty());
}

// Each case: its name, the input, the cuts Dravi_Lookup delivers in mode 1.
struct CutCase {
  const char *name;
  const char *input;
  Lines expected;
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class LookupCuts : public Lookup, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LookupCuts, DeliversTheCutsInOrder) {
  EXPECT_EQ(cuts(GetParam().input), GetParam().expected) << "input '" << GetParam().input << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupCuts,
    ::testing::Values(
        // The first letter matches without regard to case; the reading
        // takes the upper-case term.
        CutCase{"UpperFirstLetter", "Abc", {"'Abc'@1+3 (lemma[abc] cat[noun] case[up])"}},
        CutCase{"LowerFirstLetter", "abc", {"'abc'@1+3 (lemma[abc] cat[noun] case[low])"}},
        CutCase{"UpperMultiByteFirstLetter",
                "\xc3\x84pfel",
                {"'\xc3\x84pfel'@1+6 (lemma[apfel] cat[noun] case[up])"}},
        // Only the first letter ignores case.
        CutCase{"OnlyTheFirstLetterIgnoresCase", "aBc", {"?'aBc'@1+3 (unk)"}},
        // A reading whose case features clash with the first letter goes;
        // the word is unknown, and at the end of input its end lies one
        // past its last byte.
        CutCase{"CaseClashMakesTheWordUnknown", "Def", {"?'Def'@1+3 (unk)"}},
        CutCase{"CaseAgreesWithTheReading", "def", {"'def'@1+3 (lemma[def] case[low])"}},
        // An unknown word takes the blank after it, not a full stop.
        CutCase{
            "UnknownWordTakesTheBlankAfterIt", "xyz qq", {"?'xyz '@1+4 (unk)", "?'qq'@5+2 (unk)"}},
        CutCase{"UnknownWordLeavesTheFullStop",
                "xyz.",
                {"?'xyz'@1+3 (unk)", "'.'@4+1 (cat[punct] case[low])"}},
        // Blanks that nothing matches are one reading without term.
        CutCase{"UnmatchedBlanksAreOneReadingWithoutTerm",
                "   abc",
                {"?''@0+0 (*NULL*)", "'abc'@4+3 (lemma[abc] cat[noun] case[low])"}},
        // A newline right after a cut is skipped.
        CutCase{"NewlineAfterACutIsSkipped",
                "abc\nabc",
                {"'abc'@1+3 (lemma[abc] cat[noun] case[low])",
                 "'abc'@5+3 (lemma[abc] cat[noun] case[low])"}},
        // Stem and ending unify; the empty ending is an ending like any
        // other, and the longer reading wins the cut.
        CutCase{"StemAndEndingUnify",
                "houses",
                {"'houses'@1+6 (lemma[house] cat[noun] num[pl] case[low])"}},
        CutCase{"EmptyEndingIsAnEnding",
                "house",
                {"'house'@1+5 (lemma[house] cat[noun] num[sg] case[low])"}},
        // A singular stem does not take the plural ending: "mouse" stands,
        // the "s" is left over.
        CutCase{"SingularStemRefusesThePluralEnding",
                "mouses",
                {"'mouse'@1+5 (lemma[mouse] num[sg] case[low])", "?'s'@6+1 (unk)"}},
        // A compound: both parts come in one cut.
        CutCase{"CompoundGivesBothPartsInOneCut",
                "football",
                {"'foot'@1+4 (lemma[foot] cat[noun] case[low]) | "
                 "'ball'@5+4 (lemma[ball] cat[noun] case[low])"}},
        // The first part of a compound without its second part is no
        // reading: the whole word is unknown.
        CutCase{"CompoundWithoutSecondPartIsUnknown", "footxyz", {"?'footxyz'@1+7 (unk)"}}),
    [](const ::testing::TestParamInfo<CutCase> &i) { return std::string(i.param.name); });

TEST_F(Lookup, ReadingsInsideASetAreMarkedDuplicateAfterFiltering) {
  // Without a filter the two readings of "bank" differ in their category.
  EXPECT_EQ(cuts("bank abc", 1),
            (Lines{"'bank'@1+4 (lemma[bank] cat[noun] case[low]) | "
                   "'bank'@1+4 (lemma[bank] cat[verb] case[low])",
                   "?''@0+0 (*NULL*)", "'abc'@6+3 (lemma[abc] cat[noun] case[low])"}));
  EXPECT_EQ(cuts("bank abc", 2), (Lines{"", "", ""}));

  // Keeping only the lemma makes them equal: mode 2 delivers that set
  // alone, with the second reading marked.
  const char **filter = static_cast<const char **>(calloc(2, sizeof(char *)));
  filter[0] = sdb_intern(handle, "lemma");
  handle->featureFilter = filter;
  EXPECT_EQ(cuts("bank abc", 2),
            (Lines{"'bank'@1+4 (lemma[bank]) | 'bank'@1+4 (lemma[bank]) *", "", ""}));
  // Mode 0 neither filters nor marks.
  EXPECT_EQ(cuts("bank", 0),
            (Lines{"'bank'@1+4 (lemma[bank] cat[noun] case[low]) | "
                   "'bank'@1+4 (lemma[bank] cat[verb] case[low])"}));
}

TEST_F(Lookup, ModeThreeDeliversOnlyUnknownSets) {
  EXPECT_EQ(cuts("abc xyz abc", 3), (Lines{"", "?''@0+0 (*NULL*)", "?'xyz '@5+4 (unk)", ""}));
}

TEST_F(Lookup, ResultProcCanStopTheLookup) {
  Session session{"abc abc abc", 0, {}, 0};
  session.stopAfter = 2;
  EXPECT_EQ(Dravi_Lookup(handle, &session, readText, collectCut, 1), 1);
  EXPECT_EQ(session.cuts.size(), 2u);
}

TEST_F(Lookup, RefusesWithoutDatabaseOrProcedures) {
  Session session{"abc", 0, {}, 0};
  EXPECT_EQ(Dravi_Lookup(handle, &session, nullptr, collectCut, 1), 0);
  EXPECT_EQ(Dravi_Lookup(handle, &session, readText, nullptr, 1), 0);
  Dravi_Close(handle);
  EXPECT_EQ(Dravi_Lookup(handle, &session, readText, collectCut, 1), 0);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");
  EXPECT_TRUE(session.cuts.empty());
}

// ms_findCut cases: name, input, lookup mode, results, unknown, ignore, cut.
struct FindCutCase {
  const char *name;
  const char *input;
  int mode;
  Lines results;
  int unknown, ignore, cut;
};

void PrintTo(const FindCutCase &c, std::ostream *os) { *os << c.name; }

class LookupFindCut : public Lookup, public ::testing::WithParamInterface<FindCutCase> {};

TEST_P(LookupFindCut, GivesTheReadingsOfTheFirstCut) {
  const FindCutCase &c = GetParam();
  FindCutView got = findCut(handle, c.input, c.mode);
  EXPECT_EQ(got.results, c.results) << "input '" << c.input << "'";
  EXPECT_EQ(got.unknown, c.unknown);
  EXPECT_EQ(got.ignore, c.ignore);
  EXPECT_EQ(got.cut, c.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupFindCut,
    ::testing::Values(
        // Compound parts are valid 1, and the cut is the end of the last.
        FindCutCase{
            "CompoundPartsAreValidOne",
            "football",
            1,
            {"0-3 1 (cat[noun] lemma[foot] case[low])", "4-7 1 (cat[noun] lemma[ball] case[low])"},
            0,
            0,
            7},
        // The unknown word's term follows the lookup mode.
        FindCutCase{"UnknownWordModeZero", "Xyz ", 0, {"0-3 2 "}, 1, 0, 3},
        FindCutCase{"UnknownWordModeOne", "Xyz ", 1, {"0-3 2 (unk)"}, 1, 0, 3},
        FindCutCase{"UnknownWordModeTwo",
                    "Xyz ",
                    2,
                    {"0-3 2 (unk lemma[xyz] cat[noun,verb,punct])"},
                    1,
                    0,
                    3},
        FindCutCase{"LeadingBlanksAreAnIgnoredUnknown", "   x", 1, {"0-2 2 "}, 1, 1, 2},
        // The provisional "house" is dropped: nothing links it to the end.
        FindCutCase{"ProvisionalStemIsDropped",
                    "houses",
                    1,
                    {"0-5 2 (lemma[house] cat[noun] num[pl] case[low])"},
                    0,
                    0,
                    5},
        // A reentry section that cannot be loaded ends its visit: the
        // reading of the next entry of the same segment starts at 0 and is
        // complete.
        FindCutCase{"MissingReentrySectionEndsItsVisit",
                    "zap",
                    1,
                    {"0-2 2 (cat[verb] lemma[zap] case[low])"},
                    0,
                    0,
                    2}),
    [](const ::testing::TestParamInfo<FindCutCase> &i) { return std::string(i.param.name); });

TEST_F(Lookup, UnknownWordAtTheEndOfInputEndsTheUtterance) {
  FindCutView got = findCut(handle, "qq", 1);
  EXPECT_EQ(got.results, (Lines{"0-2 2 (unk)"}));
  EXPECT_EQ(got.utterance, (std::vector<int>{1}));
  got = findCut(handle, "qq ", 1);
  EXPECT_EQ(got.utterance, (std::vector<int>{0}));
}

TEST_F(Lookup, MissingSectionsAreReportedAndThatPathYieldsNothing) {
  findCut(handle, "zap", 1);
  EXPECT_EQ(messageTexts(), (Lines{"Database/Error: Cannot find section 'nowhere'",
                                   "Morphosyntax/Error: Cannot load section 'nowhere'"}));
}

TEST(LookupWithoutRoot, EveryCutIsAnUnknownWord) {
  TempDir dir;
  DraviHandle handle = Dravi_Init();
  ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
  std::vector<Message> messages;
  Dravi_SetDebugProc(handle, &messages, collect);
  Dravi_SetDebugLevel(handle, "Morphosyntax", "Error");
  std::ofstream(dir.file("l.xml"))
      << "<l><paradigm id=\"w\"><form><char>abc</char></form></paradigm></l>";
  ASSERT_EQ(Dravi_Load(handle, dir.file("l.xml").c_str()), 1);
  Session session{"abc d", 0, {}, 0};
  EXPECT_EQ(Dravi_Lookup(handle, &session, readText, collectCut, 0), 1);
  ASSERT_EQ(session.cuts.size(), 2u);
  EXPECT_EQ(session.cuts[0].unknown, 1);
  EXPECT_EQ(session.cuts[0].readings[0].drl, "()");  // no yy feature declared
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].text, "No root section found");
  Dravi_Exit(handle);
}

// Lexicons with empty segments where a word starts, and with sections that
// continue in themselves through empty segments, must not stop lookup
// from advancing.  Runs under a time bound; a hang ends the program.
TEST(LookupEmptySegments, NoLexiconMakesLookupStandStill) {
  TempDir dir;
  DraviHandle handle = Dravi_Init();
  ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
  std::ofstream(dir.file("l.xml")) << R"(<l>
<catdef><lx><name>lemma</name></lx></catdef>
<catdef><yy><name>unk</name></yy></catdef>
<paradigm id="w" root="yes">
  <form><char></char><drl>(lemma[nothing])</drl></form>
  <form><char>abc</char><drl>(lemma[abc])</drl></form>
  <form><char>foot</char><drl>(lemma[foot])</drl><reentry paradigm="hollow"/></form>
  <form><char>loop</char><drl>(lemma[loop])</drl><contin paradigm="self"/></form>
</paradigm>
<paradigm id="hollow"><form><char></char><drl>(lemma[air])</drl></form></paradigm>
<paradigm id="self">
  <form><char></char><contin paradigm="self"/></form>
  <form><char>x</char></form>
  <form><char></char></form>
</paradigm>
<paradigm id="w2" root="yes"><form><char></char><contin paradigm="w2"/></form></paradigm>
</l>)";
  ASSERT_EQ(Dravi_Load(handle, dir.file("l.xml").c_str()), 1);

  auto run = std::async(std::launch::async, [handle] {
    Session session{"abc foot loopx loop", 0, {}, 0};
    int result = Dravi_Lookup(handle, &session, readText, collectCut, 1);
    std::vector<std::string> lines;
    for (const Cut &c : session.cuts) {
      std::string line = c.unknown ? "?" : "";
      for (const Reading &r : c.readings) line += "'" + r.text + "' " + r.drl + ";";
      lines.push_back(line);
    }
    return std::make_pair(result, lines);
  });
  if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "lookup did not finish";
    _exit(1);
  }
  auto [result, lines] = run.get();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(lines, (Lines{"'abc' (lemma[abc]);", "?'' (*NULL*);", "?'foot ' (unk);",
                          "'loopx' (lemma[loop]);", "?'' (*NULL*);",
                          "'loop' (lemma[loop]);"}));
  Dravi_Exit(handle);
}

// Loading more forms between lookups on the same handle: the new forms
// are found, because storing segment information discards the section's
// tree.
TEST_F(Lookup, FormsLoadedBetweenLookupsAreFound) {
  EXPECT_EQ(cuts("abd"), (Lines{"?'abd'@1+3 (unk)"}));
  ASSERT_EQ(load(R"(<l><paradigm id="words"><form><char>abd</char><drl>(lemma[abd])</drl></form>
</paradigm></l>)",
                 "more.xml"),
            1);
  EXPECT_EQ(cuts("abd"), (Lines{"'abd'@1+3 (lemma[abd] case[low])"}));
  EXPECT_EQ(cuts("abc"), (Lines{"'abc'@1+3 (lemma[abc] cat[noun] case[low])"}));
}

// A segment stored again between lookups moves to a new block; lookup
// reads the new one, with every entry.
TEST_F(Lookup, ASegmentStoredAgainIsReadAnew) {
  EXPECT_EQ(cuts("abc"), (Lines{"'abc'@1+3 (lemma[abc] cat[noun] case[low])"}));
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(load(R"(<l><paradigm id="words"><form><char>abc</char><drl>(lemma[other])</drl></form>
</paradigm></l>)",
                   "again.xml"),
              1);
  }
  EXPECT_EQ(cuts("abc"),
            (Lines{"'abc'@1+3 (lemma[abc] cat[noun] case[low]) | 'abc'@1+3 (lemma[other] "
                   "case[low]) | 'abc'@1+3 (lemma[other] case[low]) *"}));
}

// A released block's place is reused by the next block of its length: the
// reading there is the new segment's, not the one lookup saw before.
TEST_F(Lookup, AReusedBlockPlaceGivesTheNewReading) {
  EXPECT_EQ(cuts("abc"), (Lines{"'abc'@1+3 (lemma[abc] cat[noun] case[low])"}));
  ASSERT_EQ(load(R"(<l><paradigm id="words">
<form><char>abc</char><drl>(cat[verb])</drl></form>
<form><char>ghi</char><drl>(cat[punct])</drl></form></paradigm></l>)",
                 "reuse.xml"),
            1);
  EXPECT_EQ(cuts("ghi"), (Lines{"'ghi'@1+3 (cat[punct] case[low])"}));
}

// Looking up writes nothing: the input texts of readings are held in
// memory, not stored as symbols.
TEST_F(Lookup, LeavesTheDatabaseUnchanged) {
  int32_t symbols = handle->db->maxSymIdx;
  EXPECT_EQ(cuts("abc qqq zzz"), (Lines{"'abc'@1+3 (lemma[abc] cat[noun] case[low])",
                                        "?''@0+0 (*NULL*)", "?'qqq '@5+4 (unk)",
                                        "?'zzz'@9+3 (unk)"}));
  EXPECT_EQ(handle->db->maxSymIdx, symbols);
}

// Another database on the same handle starts with an empty cache.
TEST_F(Lookup, ReopeningStartsAFreshCache) {
  EXPECT_EQ(cuts("abc"), (Lines{"'abc'@1+3 (lemma[abc] cat[noun] case[low])"}));
  EXPECT_GT(handle->segCacheCount, 0);
  ASSERT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(handle->segCacheCount, 0);
  ASSERT_EQ(Dravi_Open(handle, dir.file("other").c_str(), "w"), 1);
  ASSERT_EQ(load(kFeatures, "features.xml"), 1);
  ASSERT_EQ(load(R"(<l><paradigm id="words" root="yes">
<form><char>abc</char><drl>(lemma[other])</drl></form></paradigm></l>)",
                 "other.xml"),
            1);
  EXPECT_EQ(cuts("abc"), (Lines{"'abc'@1+3 (lemma[other] case[low])"}));
}

TEST_F(Lookup, LongInputAndLongUnknownWords) {
  // A word far longer than any symbol keeps its offset and length; its
  // lexeme is cut to what the symbol store takes.
  std::string word(5000, 'q');
  std::string text = word + " abc";
  Session session{text, 0, {}, 0};
  ASSERT_EQ(Dravi_Lookup(handle, &session, readText, collectCut, 1), 1);
  ASSERT_EQ(session.cuts.size(), 2u);
  EXPECT_EQ(session.cuts[0].readings[0].offset, 1);
  EXPECT_EQ(session.cuts[0].readings[0].length, 5001);
  EXPECT_EQ(session.cuts[1].readings[0].offset, 5002);

  FindCutView got = findCut(handle, word, 2);
  ASSERT_EQ(got.results.size(), 1u);
  EXPECT_NE(got.results[0].find("lemma[" + std::string(kMaxSymbolLength, 'q') + "]"),
            std::string::npos);

  // Many cuts: offsets keep counting past 16 bits.
  std::string many;
  for (int i = 0; i < 15000; i++) many += "abc ";
  Session manyCuts{many, 0, {}, 0};
  ASSERT_EQ(Dravi_Lookup(handle, &manyCuts, readText, collectCut, 0), 1);
  ASSERT_EQ(manyCuts.cuts.size(), 30000u);
  EXPECT_EQ(manyCuts.cuts[29998].readings[0].offset, 1 + 4 * 14999);
}

// A section that continues in itself after every character: the walk over
// a long run of such characters is bounded, and lookup goes on to the end.
TEST(LookupLongChains, ContinuationsInASectionOfItsOwnAreBounded) {
  TempDir dir;
  DraviHandle handle = Dravi_Init();
  ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
  std::ofstream(dir.file("l.xml")) << R"(<l>
<catdef><lx><name>lemma</name></lx></catdef>
<paradigm id="r" root="yes">
  <form><char>r</char><drl>(lemma[r])</drl><contin paradigm="r"/></form>
  <form><char>r</char><drl>(lemma[r])</drl></form>
  <form><char> </char></form>
</paradigm>
</l>)";
  ASSERT_EQ(Dravi_Load(handle, dir.file("l.xml").c_str()), 1);
  auto run = std::async(std::launch::async, [handle] {
    Session session{std::string(6000, 'r') + " r", 0, {}, 0};
    int result = Dravi_Lookup(handle, &session, readText, collectCut, 0);
    return std::make_pair(result, session.cuts);
  });
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "lookup did not finish";
    _exit(1);
  }
  auto [result, got] = run.get();
  EXPECT_EQ(result, 1);
  // One cut covers the run and the blank, in pieces that are no longer
  // than the walk may go deep; the last "r" is the next cut.
  ASSERT_EQ(got.size(), 2u);
  int furthest = 0;
  for (const Reading &r : got[0].readings) {
    if (r.offset == 0) continue;  // the blank, a reading without term
    EXPECT_LE(r.length, 1024);
    furthest = std::max(furthest, r.offset + r.length - 1);
  }
  EXPECT_EQ(got[0].readings.front().offset, 1);
  EXPECT_EQ(furthest, 6001);
  ASSERT_EQ(got[1].readings.size(), 1u);
  EXPECT_EQ(got[1].readings[0].text, "r");
  EXPECT_EQ(got[1].readings[0].offset, 6002);
  Dravi_Exit(handle);
}
