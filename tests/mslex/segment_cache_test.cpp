// Tests of the section cache: the character trees built from the index,
// finding and locking entries, eviction by fewest uses under a maximum,
// growth, and discarding.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/handle.h"
#include "dravi/dravi.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "mslex/segment_cache.h"
#include "mslex/segment_info.h"
#include "support/debug_messages.h"
#include "support/temp_dir.h"

namespace {

class SegmentCache : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1);
    Dravi_SetDebugProc(handle, &messages, collect);
    Dravi_SetDebugLevel(handle, "Database", "Error");
    // Section s1 holds "ab" and "abc"; s2 to s12 one text each.
    std::string xml =
        "<l><catdef><lx><name>lemma</name></lx></catdef>\n"
        "<paradigm id=\"s1\"><form><char>ab</char><drl>(lemma[ab])</drl></form>"
        "<form><char>abc</char><drl>(lemma[abc])</drl></form>"
        "<form><char>\xC3\xA4x</char><drl>(lemma[ax])</drl></form></paradigm>\n";
    for (int i = 2; i <= 12; i++)
      xml += "<paradigm id=\"s" + std::to_string(i) + "\"><form><char>t" + std::to_string(i) +
             "</char></form></paradigm>\n";
    xml += "</l>";
    std::ofstream(dir.file("l.xml")) << xml;
    ASSERT_EQ(Dravi_Load(handle, dir.file("l.xml").c_str()), 1);
  }
  void TearDown() override { Dravi_Exit(handle); }

  const char *name(const std::string &section) { return sdb_intern(handle, section.c_str()); }

  // The section names in the table, in any order.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (int32_t i = 0; i < handle->segCacheCount; i++) out.insert(handle->segCache[i].name);
    return out;
  }

  // The lemma of the segment whose info block is at offset.
  std::string lemmaAt(int32_t offset) {
    SegmentInfoPtr info = ms_readSegmentInfo(handle, offset);
    if (!info || !info->entries[0].drl) return "";
    return drlCompactText(info->entries[0].drl.get());
  }

  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<Message> messages;
};

}  // namespace

TEST_F(SegmentCache, TreeOfAPrefixAndItsExtension) {
  SectionTree *tree = ms_getSection(handle, name("s1"));
  ASSERT_NE(tree, nullptr);
  const std::vector<TreeNode> &n = tree->nodes;
  // Level 0: 'a', then the two-byte character U+00E4 as one code unit.
  ASSERT_EQ(tree->rootCount, 2u | kSortedLevel);
  EXPECT_EQ(n[0].character, 'a');
  EXPECT_EQ(n[1].character, 0x00E4);
  EXPECT_EQ(n[1].lower, 0x00E4);
  // Below 'a' one level with 'b'.
  ASSERT_EQ(n[0].count, 1u | kSortedLevel);
  const TreeNode &b = n[n[0].link];
  EXPECT_EQ(b.character, 'b');
  // Below 'b': the terminal of "ab" first, then 'c' with the terminal of
  // "abc".
  ASSERT_EQ(b.count, 2u | kSortedLevel);
  const TreeNode &end = n[b.link];
  const TreeNode &c = n[b.link + 1];
  EXPECT_EQ(end.character, 0);
  EXPECT_EQ(c.character, 'c');
  ASSERT_EQ(c.count, 1u | kSortedLevel);
  const TreeNode &endC = n[c.link];
  EXPECT_EQ(endC.character, 0);
  ASSERT_EQ(tree->terminals.size(), 3u);
  EXPECT_EQ(lemmaAt(tree->terminals[end.link].offset), "(lemma[ab]);");
  EXPECT_EQ(lemmaAt(tree->terminals[endC.link].offset), "(lemma[abc]);");
  // Every node is in one level: the tree has no more nodes than texts
  // need ("ab", "abc", "\u00e4x": 2 + 1 + 2 + 1 + 1 + 1).
  EXPECT_EQ(n.size(), 8u);
  EXPECT_EQ(ms_releaseSection(handle, name("s1")), 1);
  EXPECT_EQ(ms_releaseSection(handle, name("s1")), 0);
}

TEST_F(SegmentCache, ASectionIsLoadedOnceAndCountsItsUses) {
  SegCacheEntry *first = ms_findSection(handle, name("s1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->uses, 0);
  SectionTree *tree = first->tree;
  // Another copy of the name reaches the same entry.
  std::string copy = "s1";
  SegCacheEntry *second = ms_findSection(handle, copy.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tree, tree);
  EXPECT_EQ(second->uses, 1);
  EXPECT_EQ(second->name, name("s1"));
  EXPECT_EQ(handle->segCacheCount, 1);
  EXPECT_EQ(handle->segCacheCapacity, 10);
}

TEST_F(SegmentCache, ASectionWithoutSegmentsIsReportedAndNotEntered) {
  for (const char *section : {"nothing", "lemma"}) {  // unknown; a symbol, but no section
    messages.clear();
    EXPECT_EQ(ms_getSection(handle, section), nullptr);
    ASSERT_EQ(messages.size(), 1u) << section;
    EXPECT_EQ(messages[0].module, "Database");
    EXPECT_EQ(messages[0].level, "Error");
    EXPECT_EQ(messages[0].text, std::string("Cannot find section '") + section + "'");
  }
  EXPECT_EQ(handle->segCacheCount, 0);
  EXPECT_EQ(sdb_findSymbol(handle, "nothing"), -1);  // no symbol was added
}

// Each case: its name, the maximum, the sections found in order ("+" locks
// one and keeps it locked), the sections left in the table, and its capacity.
struct EvictionCase {
  const char *name;
  int maximum;
  std::vector<std::string> steps;
  std::set<std::string> kept;
  int capacity;
};

void PrintTo(const EvictionCase &c, std::ostream *os) { *os << c.name; }

class SegmentCacheEviction : public SegmentCache,
                             public ::testing::WithParamInterface<EvictionCase> {};

TEST_P(SegmentCacheEviction, EvictsTheUnlockedEntryWithFewestUses) {
  const EvictionCase &c = GetParam();
  ASSERT_EQ(Dravi_SetSectionCacheLimit(handle, c.maximum), 1);
  for (const std::string &step : c.steps) {
    if (step[0] == '+')
      ASSERT_NE(ms_getSection(handle, name(step.substr(1))), nullptr) << step;
    else
      ASSERT_NE(ms_findSection(handle, name(step)), nullptr) << step;
  }
  EXPECT_EQ(names(), c.kept);
  EXPECT_EQ(handle->segCacheCapacity, c.capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentCacheEviction,
    ::testing::Values(
        // s1 was used again, s2 not: s2 goes when s3 comes.
        EvictionCase{"FewerUsesGoFirst", 2, {"s1", "s1", "s2", "s3"}, {"s1", "s3"}, 2},
        // A locked entry stays even with fewer uses.
        EvictionCase{"LockedEntryStays", 2, {"+s1", "s2", "s2", "s3"}, {"s1", "s3"}, 2},
        // When every entry is locked the table grows past the maximum.
        EvictionCase{"AllLockedGrowsPastMaximum", 2, {"+s1", "+s2", "s3"}, {"s1", "s2", "s3"}, 12},
        // Growth by 10, up to the maximum when it lies within the step.
        EvictionCase{"GrowsByTen",
                     0,
                     {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"},
                     {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"},
                     20},
        EvictionCase{"GrowsUpToTheMaximum",
                     11,
                     {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s1",
                      "s2", "s3", "s4", "s6", "s7", "s8", "s9", "s10", "s11", "s12"},
                     {"s1", "s2", "s3", "s4", "s6", "s7", "s8", "s9", "s10", "s11", "s12"},
                     11}),
    [](const ::testing::TestParamInfo<EvictionCase> &i) { return std::string(i.param.name); });

TEST_F(SegmentCache, EqualUsesEvictTheFirstInTableOrder) {
  ASSERT_EQ(Dravi_SetSectionCacheLimit(handle, 2), 1);
  ms_findSection(handle, name("s2"));
  ms_findSection(handle, name("s3"));
  const char *first = handle->segCache[0].name;
  ms_findSection(handle, name("s4"));
  std::set<std::string> kept = names();
  EXPECT_EQ(kept.count(first), 0u);
  EXPECT_EQ(kept.count("s4"), 1u);
}

TEST_F(SegmentCache, LoweringTheLimitEvictsAtOnce) {
  for (const char *s : {"s1", "s2", "s3"}) ms_findSection(handle, name(s));
  ms_findSection(handle, name("s2"));
  EXPECT_EQ(Dravi_SetSectionCacheLimit(handle, -1), 0);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "Invalid section cache limit -1");
  EXPECT_EQ(Dravi_GetSectionCacheLimit(handle), 0);
  ASSERT_EQ(Dravi_SetSectionCacheLimit(handle, 1), 1);
  EXPECT_EQ(Dravi_GetSectionCacheLimit(handle), 1);
  EXPECT_EQ(names(), (std::set<std::string>{"s2"}));
  // The table stays searchable: the kept entry is found, others load.
  EXPECT_EQ(ms_findSection(handle, name("s2"))->uses, 2);
  ASSERT_NE(ms_findSection(handle, name("s1")), nullptr);
  EXPECT_EQ(names(), (std::set<std::string>{"s1"}));
}

TEST_F(SegmentCache, DiscardingSparesLockedEntries) {
  ASSERT_NE(ms_getSection(handle, name("s1")), nullptr);
  for (const char *s : {"s2", "s3", "s4"}) ms_findSection(handle, name(s));
  EXPECT_EQ(ms_discardSection(handle, name("s1")), 0);  // locked
  EXPECT_EQ(ms_discardSection(handle, name("s3")), 1);
  EXPECT_EQ(ms_discardSection(handle, name("s3")), 0);  // gone already
  EXPECT_EQ(names(), (std::set<std::string>{"s1", "s2", "s4"}));
  for (const char *s : {"s1", "s2", "s4"}) {
    SegCacheEntry *e = ms_findSection(handle, name(s));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->uses, 1) << s;  // found, not loaded again
  }
  ms_releaseSection(handle, name("s1"));
  ASSERT_EQ(Dravi_SetSectionCacheLimit(handle, 7), 1);
  ms_discardCache(handle);
  EXPECT_EQ(handle->segCacheCount, 0);
  EXPECT_EQ(handle->segCacheCapacity, 0);
  EXPECT_EQ(handle->segCache, nullptr);
  EXPECT_EQ(handle->segCacheMaximum, 7);
  EXPECT_NE(ms_findSection(handle, name("s2")), nullptr);
}

TEST(SegmentTree, TheFirstOffsetOfATextStays) {
  const uint16_t ab[] = {'a', 'b', 0};
  const uint16_t a[] = {'a', 0};
  const uint16_t b[] = {'b', 0};
  CharNode *root = static_cast<CharNode *>(calloc(1, sizeof(CharNode)));
  root->character = 'a';
  EXPECT_EQ(ms_insertString(ab, 5, root), 1);
  EXPECT_EQ(ms_insertString(ab, 9, root), 0);
  EXPECT_EQ(ms_insertString(a, 7, root), 1);
  EXPECT_EQ(ms_insertString(b, 8, root), 1);
  EXPECT_EQ(root->next_char->next_char->offset, 5);
  // "a" ends in a terminal after the 'b' of "ab" at depth 1.
  EXPECT_EQ(root->next_char->character, 'b');
  EXPECT_EQ(root->next_char->alternative->character, 0);
  EXPECT_EQ(root->next_char->alternative->offset, 7);
  EXPECT_EQ(root->alternative->character, 'b');
  ms_freeTree(root);
}
