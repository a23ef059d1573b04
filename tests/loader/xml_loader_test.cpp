// Tests of loading XML resource files: declarations, partitions, trees of
// templates, synframes and subsets, paradigms and forms, and faulty files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/objects.h"
#include "base/handle.h"
#include "btree/btree.h"
#include "dravi/dravi.h"
#include "dravidb/database.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "drl/ptr_list.h"
#include "mslex/lexicon_store.h"
#include "mslex/segment_info.h"
#include "support/debug_messages.h"
#include "support/sound_database.h"
#include "support/temp_dir.h"
#include "treebase/features.h"
#include "treebase/treebase.h"

namespace {

// Declarations most cases need.
const char kFeatures[] = R"(<?xml version="1.0"?>
<features>
  <catdef><lx><name>lemma</name></lx></catdef>
  <catdef><mc><name>cat</name><val>noun</val><val>verb</val></mc></catdef>
  <catdef><tp><name>tpl</name></tp></catdef>
  <catdef><rd><name>num</name><val>sg</val><val>pl</val></rd></catdef>
</features>
)";

// Compact text without its final ';', "" for no tree.
std::string compact(const Term *list) {
  // An entry without a tree thus prints as nothing, so expected strings in this file read "|||1"
  // for an entry that holds only its flags.
  if (list == nullptr) return "";
  std::string text = drlCompactText(list);
  // The empty test comes first because back() on an empty string is undefined behaviour.
  if (!text.empty() && text.back() == ';') text.pop_back();
  return text;
}

// Gives a test its own scratch directory and a database newly opened for writing. load() feeds in
// XML text, then at(), segment() and stored() look at the messages, the lexicon and the tree
// partitions that came of it. Several loads in one test fill the same database and the same
// message list, which is how kFeatures gets declared before the files that use its features.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    stem = dir.file("gram");
    ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "w"), 1);
    Dravi_SetDebugProc(handle, &messages, collect);
    // At this level both warnings and errors arrive in messages; TreesGoToTheirPartitions needs
    // the former, BrokenAndMissingFiles the latter.
    Dravi_SetDebugLevel(handle, "Loader", "Warning");
  }
  // A test may close the database itself, as LoadNeedsADatabase does; then there is nothing to
  // check, but the handle still has to be given back.
  void TearDown() override {
    // Whatever the files held, faults and all, the database checks sound.
    if (handle->db != nullptr) {
      EXPECT_TRUE(soundDatabase(handle));
    }
    Dravi_Exit(handle);
  }

  // Writes text to a file of the scratch directory and loads it.
  int load(const std::string &text, const std::string &name = "res.xml") {
    // The path is kept because at() builds its prefix from it: at() finds messages about the file
    // loaded last, not about earlier ones.
    path = dir.file(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Dravi_Load opens the file.
    std::ofstream(path) << text;
    return Dravi_Load(handle, path.c_str());
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Message &m : messages) out.push_back(m.text);
    return out;
  }

  // The message at file:line, or "".
  std::string at(int line) const {
    std::string prefix = path + ":" + std::to_string(line) + " ";
    for (const Message &m : messages)
      if (m.text.rfind(prefix, 0) == 0) return m.text.substr(prefix.size());
    return "";
  }

  // The readings of a segment as compact texts with their sections.
  std::vector<std::string> segment(const char *section, const char *text) {
    // The lambda below captures nothing so that it can serve as a plain callback; the wanted text
    // and the results therefore travel through the client data pointer.
    struct Walk {
      const char *wanted;
      std::vector<std::string> out;
    } walk{text, {}};
    ms_dumpSection(handle, section, &walk, [](void *data, const char *t, const SegmentInfo *info) {
      Walk *w = static_cast<Walk *>(data);
      // Returning 1 keeps the walk going, so segments with another text are passed over rather
      // than ending it.
      if (std::string(t) != w->wanted || info == nullptr) return 1;
      // Adds one string per entry in the form tree|contin|reentry|flags, for example
      // "(cat[verb])||r|0". Null names become empty, and the flags repeat for each entry because
      // they belong to the whole segment.
      for (const SegmentInfoEntry &e : info->entries)
        w->out.push_back(compact(e.drl.get()) + "|" + (e.contin ? e.contin : "") + "|" +
                         (e.reentry ? e.reentry : "") + "|" + std::to_string(info->flags));
      return 1;
    });
    return walk.out;
  }

  // Counts the trees of a partition that have the feature with this value in their head; a null
  // result from the lookup counts as none.
  size_t stored(const char *partition, const char *feature, const char *value) {
    PtrList *lists = td_findLists(handle, partition, feature, value, kTrbHead);
    if (lists == nullptr) return 0;
    size_t n = lists->count;
    // The caller owns the trees as well as the list that holds them, so the items are released
    // first, then the list. The count was read before that.
    PtrList_forEach(lists, [](void *item) { Lst_freeList(static_cast<Term *>(item)); });
    PtrList_free(lists);
    return n;
  }

  TempDir dir;
  std::string stem, path;
  DraviHandle handle = nullptr;
  std::vector<Message> messages;
};

}  // namespace

TEST_F(Loader, DeclaresFeaturesAndFillsTheHandle) {
  ASSERT_EQ(load(R"(<f><catdef><lx><name>lemma</name></lx></catdef>
<catdef><cs><name>case</name><val>up</val><val>low</val></cs></catdef>
<catdef><yy><name>unk</name><val>ignored</val></yy></catdef></f>)"),
            1);
  EXPECT_EQ(dbfs_getFeatureType(handle, "lemma"), 0);
  // This compares pointers, not texts: interning the same string again gives the same pointer, so
  // the handle must hold the interned name.
  EXPECT_EQ(handle->lxFeature, sdb_intern(handle, "lemma"));
  EXPECT_EQ(handle->yyFeature, sdb_intern(handle, "unk"));
  const char **values = dbfs_getValues(handle, "unk");  // name-only type: no values
  EXPECT_EQ(values[0], nullptr);
  free(values);
  ASSERT_NE(handle->upperCaseTerm, nullptr);
  // Of the two values declared for the cs feature, the second one, "low", is the one found in the
  // lower case term.
  EXPECT_EQ(compact(handle->lowerCaseTerm), "(case[low])");
  EXPECT_TRUE(messages.empty());
}

TEST_F(Loader, CatdefFaultsAreReportedWithTheirLines) {
  ASSERT_EQ(load(R"(<f>
<catdef><val>x</val></catdef>
<catdef><lx><name>first</name></lx><mc><name>second</name></mc></catdef>
<catdef/>
<catdef><mc><val>x</val></mc></catdef>
<catdef><mc/></catdef>
<catdef><mc><name></name></mc></catdef>
<catdef><mc><name>m</name>
  <val kind="left">links</val>
  <val kind="sideways">odd</val>
  <unrestricted/>
  <bogus/>
  <name>n</name>
  <val></val>
</mc></catdef>
</f>)"),
            1);
  EXPECT_EQ(at(2), "unknown element 'val'");
  EXPECT_EQ(dbfs_getFeatureType(handle, "first"), 0);
  EXPECT_EQ(dbfs_getFeatureType(handle, "second"), kUndeclaredFeature);  // ignored
  EXPECT_EQ(at(4), "Missing feature type in element");
  EXPECT_EQ(at(5), "expected 'name' element but found 'val'");
  EXPECT_EQ(at(6), "missing 'name' in element");
  EXPECT_EQ(at(7), "empty 'name' in element");
  // The kind attribute decides the number kept with a value: "left" gives 3, while the unknown
  // "sideways" gives 0.
  EXPECT_EQ(dbfs_checkValue(handle, "m", "links"), 3);
  EXPECT_EQ(dbfs_checkValue(handle, "m", "odd"), 0);
  EXPECT_EQ(at(12), "unknown element 'bogus'");
  EXPECT_EQ(at(13), "unexpected element 'name'");
  EXPECT_EQ(at(14), "empty 'name' in element");
}

TEST_F(Loader, TreesGoToTheirPartitions) {
  ASSERT_EQ(load(kFeatures, "features.xml"), 1);
  ASSERT_EQ(load(R"(<g>
<template><drl>(tpl[subj] cat[noun])</drl><drl>(tpl[obj] cat[noun])</drl></template>
<synframe><drl>(lemma[see] cat[verb])</drl></synframe>
<template></template>
</g>)"),
            1);
  // Both trees of the one template are stored even though the second draws a warning. The element
  // decides the partition: template fills "templates" and synframe fills "synframes".
  EXPECT_EQ(stored("templates", "tpl", "subj"), 1u);
  EXPECT_EQ(stored("templates", "tpl", "obj"), 1u);
  EXPECT_EQ(stored("synframes", "lemma", "see"), 1u);
  EXPECT_EQ(at(2), "specifing more than one drl may break comptibility in 'replace'");
  // Index 0 is this warning because loading features.xml first left no message in the list.
  EXPECT_EQ(messages[0].level, "Warning");
  EXPECT_EQ(at(4), "required drl  not found in 'replace'");
}

TEST_F(Loader, SubsetsNameThePartitionOfInstancesAndRules) {
  ASSERT_EQ(load(kFeatures, "features.xml"), 1);
  ASSERT_EQ(load(R"(<g>
<partition><name>rules</name><index location="TrbHead">cat</index>
  <index location="TrbSide">num</index><index location="TrbAnte">lemma</index></partition>
<subset partition="rules"><replace><drl>(cat[verb])</drl></replace>
  <instance><drl>(cat[noun] num[pl])</drl></instance></subset>
</g>)"),
            1);
  // The array ends with a null attribute and belongs to the caller, who releases it with free().
  IndexDef *defs = getIndexDefs(handle, "rules");
  ASSERT_NE(defs, nullptr);
  EXPECT_STREQ(defs[0].attribute, "cat");
  EXPECT_EQ(defs[1].attribute, nullptr);  // stopped at the wrong location
  free(defs);
  // The tree in replace and the one in instance both land in "rules", the partition named by the
  // enclosing subset.
  EXPECT_EQ(stored("rules", "cat", "verb"), 1u);
  EXPECT_EQ(stored("rules", "cat", "noun"), 1u);

  // An instance with no subset around it has no partition to go to. Here the whole load fails with
  // 0, unlike the faults that are only reported.
  EXPECT_EQ(load("<g><instance><drl>(cat[noun])</drl></instance></g>", "early.xml"), 0);
}

TEST_F(Loader, ParadigmsBecomeSectionsOfSegments) {
  ASSERT_EQ(load(kFeatures, "features.xml"), 1);
  ASSERT_EQ(load(R"(<lex>
<paradigm id="noun" root="YES" generate="No">
  <form><char>house</char><drl>(lemma[house] cat[noun])</drl><contin paradigm="plural"/></form>
  <form><char>bare</char></form>
  <form><drl>(cat[noun])</drl></form>
  <form><char>x</char><contin/><val>v</val><contin paradigm="plural"/></form>
  <other/>
</paradigm>
<paradigm id="plural"><form><char>s</char><drl>(num[pl])</drl></form></paradigm>
<form paradigm="verb"><char>walk</char><drl>(lemma[walk] cat[verb])</drl></form>
<form><char>lost</char></form>
<paradigm><form><char>y</char></form></paradigm>
</lex>)"),
            1);
  // Only "noun" has the root attribute, and its value "YES" is accepted in capitals.
  char **starts = Dravi_GetStartSections(handle);
  ASSERT_NE(starts, nullptr);
  EXPECT_STREQ(starts[0], "noun");
  EXPECT_EQ(starts[1], nullptr);
  Dravi_Free(starts);

  EXPECT_EQ(segment("noun", "house"),
            std::vector<std::string>{"(lemma[house] cat[noun])|plural||1"});
  // A form with neither tree nor continuation still gets one entry, with all its parts empty.
  EXPECT_EQ(segment("noun", "bare"), std::vector<std::string>{"|||1"});
  EXPECT_EQ(at(5), "expected 'char' element but found 'drl'");
  EXPECT_EQ(at(6), "contin requires 'paradigm' attribute ");
  // The contin without its attribute and the val are passed over, and the form goes on: the later
  // continuation "plural" still closes its entry.
  EXPECT_EQ(segment("noun", "x"), std::vector<std::string>{"|plural||1"});
  EXPECT_EQ(at(7), "expected 'form' element but found 'other'");
  EXPECT_EQ(segment("plural", "s"), std::vector<std::string>{"(num[pl])|||0"});
  // A form outside a paradigm names its section itself, so "walk" is found under "verb" although
  // no paradigm of that name exists.
  EXPECT_EQ(segment("verb", "walk"), std::vector<std::string>{"(lemma[walk] cat[verb])|||0"});
  EXPECT_EQ(at(11),
            "'paradigm' attribut is required for 'form' elements occurring outside of paradigm "
            "elements");
  EXPECT_EQ(at(12), "required attribute 'id' not found in 'paradigm'");
}

TEST_F(Loader, FormsCloseOneEntryPerContinuation) {
  ASSERT_EQ(load(kFeatures, "features.xml"), 1);
  ASSERT_EQ(load(R"(<lex><paradigm id="p">
<form><char>a</char><drl>(cat[noun])</drl><contin paradigm="c1"/><contin paradigm="c2"/>
  <drl>(cat[verb])</drl><reentry paradigm="r"/><drl>(num[sg])</drl></form>
<form><char>b</char><drl>(cat[noun])</drl><drl>(cat[verb])</drl><list>(num[pl])</list></form>
<form><char>a</char><drl>(cat[verb])</drl></form>
</paradigm></lex>)"),
            1);
  // One tree shared by two entries, a reentry, a tree after the last
  // entry dropped; then the same form again appends its entry.
  EXPECT_EQ(segment("p", "a"), (std::vector<std::string>{
                                   "(cat[noun])|c1||0", "(cat[noun])|c2||0", "(cat[verb])||r|0",
                                   "(cat[verb])|||0"}));
  // Form "b" has three trees and no continuation. Three entries come back: the first holds the
  // last tree, "(num[pl])", and the other two are empty.
  EXPECT_EQ(segment("p", "b"),
            (std::vector<std::string>{"(num[pl])|||0", "|||0", "|||0"}));
}

TEST_F(Loader, LexemesAreIndexedOnlyFromLemmaValues) {
  ASSERT_EQ(load(kFeatures, "features.xml"), 1);
  ASSERT_EQ(load(R"(<lex><paradigm id="n">
<form><char>house</char><drl>(lemma[house] cat[noun])</drl><contin paradigm="pl"/></form>
<form><char>thing</char><drl>(lemma cat[noun])</drl></form>
</paradigm></lex>)"),
            1);
  // Looks a lexeme up in the index directly: -1 when the name is no known symbol, 0 when the
  // symbol has no lexeme key or its block yields no info, otherwise the number of entries.
  auto lexemeEntries = [&](const char *lexeme) {
    int32_t sym = sdb_findSymbol(handle, lexeme);
    if (sym <= 0) return -1;
    IndexKey key = keys::lexeme(sym);
    int32_t item = 0;
    // The search answers 2 for an exact match; other results mean that the key itself is absent.
    if (cbfind(handle->db->tree, key.data(), key.length(), &item) != 2) return 0;
    SegmentInfoPtr info = ms_readSegmentInfo(handle, item);
    return info ? static_cast<int>(info->entries.size()) : 0;
  };
  EXPECT_EQ(lexemeEntries("house"), 1);
  // Either -1 or 0 will do here. "lemma" is a known symbol, being a feature name, while "thing"
  // may be no symbol at all.
  EXPECT_LE(lexemeEntries("lemma"), 0);  // a feature without value names none
  EXPECT_LE(lexemeEntries("thing"), 0);
}

TEST_F(Loader, LongSegmentTextsAreRefusedWithFileAndLine) {
  std::string text(257, 'a');
  ASSERT_EQ(load("<l><paradigm id=\"p\">\n<form><char>" + text + "</char></form>\n<form><char>" +
                 std::string(256, 'b') + "</char></form></paradigm></l>"),
            1);
  EXPECT_EQ(at(2), "segment text of 257 bytes is longer than 256 bytes");
  EXPECT_TRUE(segment("p", text.c_str()).empty());
  EXPECT_EQ(segment("p", std::string(256, 'b').c_str()).size(), 1u);
}

TEST_F(Loader, BrokenAndMissingFiles) {
  // The parser reads ahead in chunks: what lies well before the fault is
  // loaded, then the parser's reason arrives with file and line.
  std::string text = "<f>\n";
  for (int i = 0; i < 2000; i++)
    text += "<catdef><rd><name>f" + std::to_string(i) + "</name></rd></catdef>\n";
  text += "<catdef><rd><name>num</name></rd>\n</f>\n";  // line 2003 closes the wrong element
  ASSERT_EQ(load(text), 1);
  EXPECT_EQ(dbfs_getFeatureType(handle, "f0"), 1);
  // Stops well short of f1999, since declarations close to the fault may be lost with the chunk in
  // which the parser fails.
  EXPECT_EQ(dbfs_getFeatureType(handle, "f1900"), 1);
  EXPECT_EQ(dbfs_getFeatureType(handle, "num"), kUndeclaredFeature);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().module, "Loader");
  EXPECT_EQ(messages.back().level, "Error");
  EXPECT_EQ(messages.back().text.rfind(path + ":2003 ", 0), 0u) << messages.back().text;

  std::string missing = dir.file("none.xml");
  EXPECT_EQ(Dravi_Load(handle, missing.c_str()), 0);
  EXPECT_EQ(std::string(Dravi_ErrorMessage(handle)),
            "Can't open xml file '" + missing + "': No such file or directory");
  // The failure is given both as the handle's error message and on the debug channel, in the same
  // words.
  EXPECT_EQ(messages.back().text, Dravi_ErrorMessage(handle));

  // Without this the message of the missing file could be taken for that of the empty one.
  messages.clear();
  EXPECT_EQ(load(""), 1);
  ASSERT_FALSE(messages.empty());
  // An empty file is no failure of the load, which returns 1, but it is reported; this message
  // names the file without a line.
  EXPECT_EQ(messages.back().text, "XML error in file '" + path + "'");
}

TEST_F(Loader, ExternalEntitiesAreNotRead) {
  std::string secret = dir.file("secret.txt");
  std::ofstream(secret) << "SECRET";
  // The entity points at a readable file in the scratch directory, so a loader that followed it
  // would succeed and the name would become "aSECRET".
  ASSERT_EQ(load("<?xml version=\"1.0\"?>\n<!DOCTYPE f [<!ENTITY x SYSTEM \"file://" + secret +
                 "\">]>\n<f><catdef><lx><name>a&x;</name></lx></catdef></f>"),
            1);
  EXPECT_EQ(sdb_findSymbol(handle, "aSECRET"), -1);
}

TEST_F(Loader, LoadNeedsADatabase) {
  Dravi_Close(handle);
  // The file does not exist, yet the message is about the database: that check comes before the
  // file is opened.
  EXPECT_EQ(Dravi_Load(handle, "whatever.xml"), 0);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");
}
