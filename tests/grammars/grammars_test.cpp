// Loads the English sample grammar of grammars/ and checks what it puts in
// the database: that it loads without a single complaint, that its
// sections hang together (every continuation and reentry names a section
// that exists), and that loading it a second time changes nothing but the
// segment information blocks, which hold every entry twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dravi/dravi.h"
#include "mslex/lexicon_store.h"
#include "mslex/segment_info.h"
#include "support/debug_messages.h"
#include "support/sound_database.h"
#include "support/taken_results.h"
#include "support/temp_dir.h"

namespace {

std::string grammarDir() {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars";
}

// The resource files, declarations first: the others' trees need them.
std::vector<std::string> grammarFiles() {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(grammarDir()))
    if (entry.path().extension() == ".xml") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
    bool fa = a.size() >= 12 && a.compare(a.size() - 12, 12, "features.xml") == 0;
    bool fb = b.size() >= 12 && b.compare(b.size() - 12, 12, "features.xml") == 0;
    return fa != fb ? fa : a < b;
  });
  return files;
}

// One entry of a segment: its tree as compact text, its continuation and
// its reentry section ("" for none); hasTree is false for an entry
// without a tree.
struct Entry {
  std::string drl, contin, reentry;
  bool hasTree = false;
  bool operator==(const Entry &o) const {
    return drl == o.drl && contin == o.contin && reentry == o.reentry && hasTree == o.hasTree;
  }
};

// Segment text -> its entries in stored order.
using Section = std::map<std::string, std::vector<Entry>>;

int addSegment(void *data, DraviObject segment) {
  Section *section = static_cast<Section *>(data);
  std::vector<Entry> &entries = (*section)[taken(Dravi_GetString(segment))];
  for (int i = 0;; i++) {
    DraviObject info = Dravi_GetSegmentInfo(segment, i);
    if (info == nullptr) break;
    Entry e;
    DraviObject list = Dravi_GetList(info);
    e.hasTree = list != nullptr;
    if (list != nullptr) e.drl = taken(Dravi_GetString(list));
    Dravi_FreeObject(list);
    e.contin = taken(Dravi_GetSeginfoContin(info));
    e.reentry = taken(Dravi_GetSeginfoReentry(info));
    Dravi_FreeObject(info);
    entries.push_back(e);
  }
  Dravi_FreeObject(segment);
  return 1;
}

// Everything the listings show about the database.
struct Snapshot {
  std::vector<std::string> startSections, sectionNames, features;
  std::map<std::string, std::vector<std::string>> strings;
  std::map<std::string, Section> sections;
};

class SampleGrammar : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, dir.file("english").c_str(), "w"), 1);
    Dravi_SetDebugProc(handle, &messages, collect);
    Dravi_SetDebugLevel(handle, "Loader", "Warning");
    Dravi_SetDebugLevel(handle, "Database", "Warning");
  }
  void TearDown() override {
    EXPECT_TRUE(soundDatabase(handle));
    Dravi_Exit(handle);
  }

  // Loads every file; each must load without any message.
  void loadAll() {
    std::vector<std::string> files = grammarFiles();
    ASSERT_GE(files.size(), 2u);
    for (const std::string &file : files) {
      messages.clear();
      EXPECT_EQ(Dravi_Load(handle, file.c_str()), 1) << file << ": " << Dravi_ErrorMessage(handle);
      for (const Message &m : messages)
        ADD_FAILURE() << m.module << " " << m.level << ": " << m.text;
    }
  }

  Snapshot snapshot() {
    Snapshot s;
    s.startSections = names(Dravi_GetStartSections(handle));
    s.sectionNames = names(Dravi_GetSectionNames(handle));
    s.features = names(Dravi_GetFeatureList(handle));
    for (const std::string &name : s.sectionNames) {
      s.strings[name] = names(Dravi_GetSectionStrings(handle, name.c_str()));
      EXPECT_EQ(Dravi_GetSegments(handle, name.c_str(), &s.sections[name], addSegment), 1);
    }
    return s;
  }

  // The flags of every segment block of a section.
  std::set<int> flagsOf(const char *section) {
    std::set<int> flags;
    ms_dumpSection(handle, section, &flags, [](void *data, const char *, const SegmentInfo *info) {
      static_cast<std::set<int> *>(data)->insert(info->flags);
      return 1;
    });
    return flags;
  }

  size_t templatesNamed(const char *name) {
    DraviObject found = Dravi_FindLists(handle, "templates", "tpl", name, 4);
    size_t n = 0;
    while (DraviObject entry = Dravi_GetVectorEntry(found, static_cast<int>(n))) {
      Dravi_FreeObject(entry);
      n++;
    }
    Dravi_FreeObject(found);
    return n;
  }

  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<Message> messages;
};

bool contains(const std::vector<std::string> &list, const std::string &name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST_F(SampleGrammar, LoadsSilentlyAndHangsTogether) {
  loadAll();
  Snapshot s = snapshot();

  // Word classes begin a word; ending sections and second parts do not.
  for (const char *root : {"noun", "verb", "adj", "det", "pron", "prep", "punct", "variant"})
    EXPECT_TRUE(contains(s.startSections, root)) << root;
  for (const char *ending : {"noun-plural", "verb-ending", "adj-degree", "neg-part", "ever-part"}) {
    EXPECT_TRUE(contains(s.sectionNames, ending)) << ending;
    EXPECT_FALSE(contains(s.startSections, ending)) << ending;
  }
  for (const std::string &root : s.startSections) EXPECT_TRUE(contains(s.sectionNames, root));

  // Every entry has a tree, and every section an entry continues in or
  // re-enters exists and is not a place where a word may begin.
  size_t forms = 0;
  for (const auto &[name, segments] : s.sections) {
    for (const auto &[text, entries] : segments) {
      ASSERT_FALSE(entries.empty()) << name << " '" << text << "'";
      for (const Entry &e : entries) {
        forms++;
        EXPECT_TRUE(e.hasTree) << name << " '" << text << "'";
        for (const std::string &target : {e.contin, e.reentry}) {
          if (target.empty()) continue;
          EXPECT_TRUE(contains(s.sectionNames, target)) << name << " '" << text << "' -> " << target;
          EXPECT_FALSE(contains(s.startSections, target)) << target;
        }
      }
    }
  }
  EXPECT_GT(forms, 500u);

  // Section strings come in byte order; blanks survive as segments.
  EXPECT_EQ(s.strings["verb-ending"], (std::vector<std::string>{"e", "ed", "es", "ing", "s"}));
  EXPECT_TRUE(contains(s.strings["punct"], " "));
  EXPECT_TRUE(contains(s.strings["punct"], "\t"));
  EXPECT_TRUE(std::is_sorted(s.strings["noun"].begin(), s.strings["noun"].end()));

  // A stem and its complete form share one segment: two entries, one of
  // them continuing into the plural endings.
  const std::vector<Entry> &book = s.sections["noun"]["book"];
  ASSERT_EQ(book.size(), 2u);
  EXPECT_EQ(book[0].contin, "");
  EXPECT_EQ(book[1].contin, "noun-plural");
  EXPECT_EQ(s.sections["clitic"]["'s"].size(), 3u);
  EXPECT_EQ(s.sections["compound"]["can"].at(0).reentry, "neg-part");

  // Spelling variants are never generated; the rest may be.
  EXPECT_EQ(flagsOf("variant"), std::set<int>{1});
  EXPECT_EQ(flagsOf("noun"), std::set<int>{0});

  for (const char *feature : {"lemma", "class", "initial", "unknown", "tpl", "chars", "num", "stem", "slot"})
    EXPECT_TRUE(contains(s.features, feature)) << feature;
  EXPECT_EQ(templatesNamed("subject"), 1u);
}

TEST_F(SampleGrammar, LoadingTwiceDoublesOnlyTheSegmentEntries) {
  loadAll();
  Snapshot once = snapshot();
  size_t templates = templatesNamed("object");
  loadAll();
  Snapshot twice = snapshot();

  EXPECT_EQ(twice.startSections, once.startSections);
  EXPECT_EQ(twice.sectionNames, once.sectionNames);
  EXPECT_EQ(twice.features, once.features);
  EXPECT_EQ(twice.strings, once.strings);
  ASSERT_EQ(twice.sections.size(), once.sections.size());
  for (const auto &[name, segments] : once.sections) {
    const Section &again = twice.sections[name];
    ASSERT_EQ(again.size(), segments.size()) << name;
    for (const auto &[text, entries] : segments) {
      auto it = again.find(text);
      ASSERT_NE(it, again.end()) << name << " '" << text << "'";
      // The second copy follows the first, entry for entry.
      std::vector<Entry> doubled = entries;
      doubled.insert(doubled.end(), entries.begin(), entries.end());
      EXPECT_EQ(it->second, doubled) << name << " '" << text << "'";
    }
  }
  // Stored trees are stored again.
  EXPECT_EQ(templatesNamed("object"), 2 * templates);
}

}  // namespace
