// Tests of the tree base: definitions, storing with the indexing rules,
// the three search modes and the exported calls.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "api/objects.h"
#include "btree/btree_check.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "drl/feature_types.h"
#include "drl/ptr_list.h"
#include "drl/term.h"
#include "support/database_fixture.h"
#include "treebase/features.h"
#include "treebase/treebase.h"

namespace {

// Fixture for the tree base tests. It builds small lists of terms, stores them and reads back what
// a search finds as compact texts, which compare easily. A test defines its indexes with
// trb_mkIndex before it stores, because store() hands trb_storeList the definitions as they stand
// at that moment.
class TreeBase : public DatabaseTest {
 protected:
  const char *name(const char *s) { return sdb_intern(handle, s); }

  Term *term(int type = kTermOrdinary) { return Lst_newTerm(type); }

  // Every value goes in as a string word whatever the feature type; a test that needs integer or
  // symbol values builds its feature by hand. An empty value list gives a feature with no values.
  Feature *feature(Term *t, const char *featureName, std::vector<const char *> values,
                   uint32_t type = 1) {
    Feature *f = Lst_newFeature(type, name(featureName));
    for (const char *v : values) Lst_addValue(f, stringWord(name(v)));
    Lst_appendFeature(t, f);
    return f;
  }

  // The lists found, as compact texts.
  std::vector<std::string> find(const char *partition, const char *featureName, const char *value,
                                int location, bool *failed = nullptr) {
    std::vector<std::string> out;
    PtrList *lists = td_findLists(handle, partition, featureName, value, location);
    // A null result is a failed search, while a list without items is a search that found nothing.
    // Both return an empty vector, so only this flag tells them apart.
    if (failed != nullptr) *failed = lists == nullptr;
    if (lists == nullptr) return out;
    for (PtrNode *n = lists->first; n != nullptr; n = n->next) {
      out.push_back(drlCompactText(static_cast<Term *>(n->item)));
      // The text has been taken by now, so the term can go. The node must outlive it, since the
      // loop still reads n->next.
      Lst_freeList(static_cast<Term *>(n->item));
    }
    PtrList_free(lists);
    return out;
  }

  // Consumes the list: it is freed here whether or not storing worked, so a caller that needs its
  // text or terms must take them first. The tests take an offset above 0 as success.
  int32_t store(const char *partition, Term *list) {
    IndexDef *defs = getIndexDefs(handle, partition);
    int32_t offset = trb_storeList(handle, defs, list);
    free(defs);
    Lst_freeList(list);
    return offset;
  }
};

}  // namespace

TEST_F(TreeBase, TwoValuesGiveTwoEntriesAndAnyValueFindsTheListTwice) {
  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  Term *head = term();
  feature(head, "cat", {"n", "v"});
  // Taken before store() frees the head.
  std::string text = drlCompactText(head);
  ASSERT_GT(store("P", head), 0);

  EXPECT_EQ(find("P", "cat", "v", kTrbHead), std::vector<std::string>{text});
  // The value "*" meets both index entries, cat:n and cat:v, and both lead to the same stored
  // list. The search does not merge them, so the text comes twice.
  EXPECT_EQ(find("P", "cat", "*", kTrbHead), (std::vector<std::string>{text, text}));
  // With "*" as the feature name the value no longer restricts the search.
  EXPECT_EQ(find("P", "*", "whatever", kTrbHead), (std::vector<std::string>{text, text}));
}

TEST_F(TreeBase, FeatureNameVariablesAreIndexedUnderHash) {
  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  Term *head = term();
  // A variable in place of the feature name could stand for cat, so the list is entered under cat
  // with "#" as its value.
  feature(head, "*f", {}, kTypeFeatureVariable);
  feature(head, "other", {"v"});
  ASSERT_GT(store("P", head), 0);
  EXPECT_EQ(find("P", "cat", "#", kTrbHead).size(), 1u);
  // The value v belongs to "other", which has no definition, so it must not turn up under cat.
  EXPECT_TRUE(find("P", "cat", "v", kTrbHead).empty());
}

TEST_F(TreeBase, ValueVariablesAreIndexedWhenTheyNameTheAttribute) {
  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  Term *a = term();
  feature(a, "x", {"*cat1"}, kTypeValueVariable);  // attribute as substring
  Term *b = term();
  feature(b, "x", {"*y"}, kTypeValueVariable);  // neither: not indexed
  ASSERT_GT(store("P", a), 0);
  ASSERT_GT(store("P", b), 0);
  // Both lists are stored, but only "*cat1" contains "cat"; a count of 2 would mean that "*y" had
  // been indexed too.
  EXPECT_EQ(find("P", "cat", "#", kTrbHead).size(), 1u);
}

TEST_F(TreeBase, LocationsSelectDependentsAndAutGroupsStandForTheirSons) {
  ASSERT_EQ(trb_mkIndex(handle, "P", "w", kTrbAnte), 1);
  ASSERT_EQ(trb_mkIndex(handle, "P", "w", kTrbPost), 1);
  ASSERT_EQ(trb_mkIndex(handle, "P", "w", kTrbDepend), 1);
  ASSERT_EQ(trb_mkIndex(handle, "P", "w", kTrbHead), 1);
  // (head[w:h] AUT((s1[w:a]) (s2[w:b]) CON) (later[w:c]))
  Term *head = term();
  feature(head, "w", {"h"});
  // The group is the first son, so its own sons take its place before the head: b counts as
  // kTrbAnte although s2 is the second term inside the group.
  Term *group = term(kTermAut);
  Term *s1 = term();
  feature(s1, "w", {"a"});
  Term *s2 = term();
  feature(s2, "w", {"b"});
  Lst_appendSon(group, s1);
  Lst_appendSon(group, s2);
  Lst_appendSon(group, term(kTermCon));
  Lst_appendSon(head, group);
  Term *later = term();
  feature(later, "w", {"c"});
  Lst_appendSon(head, later);
  ASSERT_GT(store("P", head), 0);

  // The rows expecting 0 matter as much as the others: they show that a value is not also entered
  // under a wrong location. kTrbDepend covers dependents on both sides, so a and c are both found
  // there.
  struct {
    const char *value;
    int location;
    size_t found;
  } cases[] = {
      {"a", kTrbAnte, 1}, {"b", kTrbAnte, 1}, {"c", kTrbAnte, 0}, {"h", kTrbAnte, 0},
      {"c", kTrbPost, 1}, {"a", kTrbPost, 0}, {"a", kTrbDepend, 1}, {"c", kTrbDepend, 1},
      {"h", kTrbHead, 1}, {"a", kTrbHead, 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(find("P", "w", c.value, c.location).size(), c.found) << c.value << " " << c.location;
}

TEST_F(TreeBase, MissBeforeAGreaterKeyFailsAndBeyondTheLastKeyIsEmpty) {
  // Nothing of the tree base is stored yet: every search key lies beyond
  // the last key of the index.
  std::vector<int32_t> offsets;
  EXPECT_TRUE(trb_findOffsets(handle, "P", "cat", kTrbHead, "n", kFindExact, &offsets));
  EXPECT_TRUE(offsets.empty());
  EXPECT_TRUE(trb_findOffsets(handle, "P", "cat", kTrbHead, "n", kFindAnyValue, &offsets));
  EXPECT_TRUE(offsets.empty());

  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  Term *head = term();
  feature(head, "cat", {"n"});
  ASSERT_GT(store("P", head), 0);
  // Now a greater key follows every miss: the search fails.
  bool failed = false;
  // "P" is already in use as the partition name, while "brand-new" has not been used before; both
  // misses must fail alike.
  EXPECT_TRUE(find("P", "cat", "P", kTrbHead, &failed).empty());
  EXPECT_TRUE(failed);
  EXPECT_TRUE(find("P", "cat", "brand-new", kTrbHead, &failed).empty());
  EXPECT_TRUE(failed);
  EXPECT_EQ(find("P", "cat", "n", kTrbHead, &failed).size(), 1u);
  EXPECT_FALSE(failed);
}

TEST_F(TreeBase, DefinitionsAreUniqueLimitedAndListPartitions) {
  char **partitions = Dravi_GetPartitionList(handle);
  ASSERT_NE(partitions, nullptr);
  // Without partitions the result is still an array, holding just the closing null.
  EXPECT_EQ(partitions[0], nullptr);
  Dravi_Free(partitions);

  EXPECT_EQ(trb_mkIndex(handle, "templates", "cat", kTrbHead), 1);
  EXPECT_EQ(trb_mkIndex(handle, "templates", "cat", kTrbHead), 0);  // exists
  EXPECT_EQ(trb_mkIndex(handle, "frames", "cat", kTrbAnte), 1);
  partitions = Dravi_GetPartitionList(handle);
  std::vector<std::string> names;
  for (char **p = partitions; *p != nullptr; p++) names.push_back(*p);
  Dravi_Free(partitions);
  // The order is that of definition, not of the alphabet, and templates appears once.
  EXPECT_EQ(names, (std::vector<std::string>{"templates", "frames"}));

  // Starts at 1 because cat already takes one place in templates. The definition in frames does
  // not count, as the limit holds for each partition.
  for (int i = 1; i < kMaxIndexDefs; i++)
    ASSERT_EQ(trb_mkIndex(handle, "templates", ("f" + std::to_string(i)).c_str(), kTrbHead), 1);
  EXPECT_EQ(trb_mkIndex(handle, "templates", "one-too-many", kTrbHead), 0);
  // A return of 0 also means that the definition exists, so the message is checked to show that
  // the limit was the reason.
  EXPECT_NE(std::string(Dravi_ErrorMessage(handle)).find("19 index definitions"),
            std::string::npos);
  IndexDef *defs = getIndexDefs(handle, "templates");
  int n = 0;
  while (defs[n].attribute != nullptr) n++;
  EXPECT_EQ(n, kMaxIndexDefs);
  // Compares pointers, not texts: the partition name must be the interned symbol itself.
  EXPECT_EQ(defs[0].partition, sdb_intern(handle, "templates"));
  free(defs);
}

TEST_F(TreeBase, DefinitionsThatAreTheLastKeysOfTheIndexAreRead) {
  // Definition keys (type 6, sub-type 1) are the greatest keys here.
  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  // No greater key follows the definitions, so reading them has to end properly at the end of the
  // index.
  IndexDef *defs = getIndexDefs(handle, "P");
  ASSERT_NE(defs, nullptr);
  EXPECT_STREQ(defs[0].attribute, "cat");
  EXPECT_EQ(defs[1].attribute, nullptr);
  free(defs);
}

TEST_F(TreeBase, IntegerAndSymbolValuesAreIndexedByTheirText) {
  ASSERT_EQ(trb_mkIndex(handle, "P", "pos", kTrbHead), 1);
  ASSERT_EQ(trb_mkIndex(handle, "P", "dir", kTrbHead), 1);
  Term *head = term();
  Feature *pos = Lst_newFeature(19, name("pos"));  // integer kind
  Lst_addValue(pos, integerWord(-7));
  Lst_appendFeature(head, pos);
  Feature *dir = Lst_newFeature(20, name("dir"));  // symbol kind
  // A symbol value is added as a bare number, without a conversion to a word, yet is searched by
  // its text.
  Lst_addValue(dir, 4);                            // "right"
  Lst_appendFeature(head, dir);
  ASSERT_GT(store("P", head), 0);
  EXPECT_EQ(find("P", "pos", "-7", kTrbHead).size(), 1u);
  EXPECT_EQ(find("P", "dir", "right", kTrbHead).size(), 1u);
}

TEST_F(TreeBase, ExportedStoreAndFind) {
  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  Term *head = term();
  feature(head, "cat", {"n"});
  DraviObject list = passListObj(head);
  EXPECT_EQ(Dravi_StoreList(handle, list, "P"), 1);
  // The object can be stored again because storing leaves its list intact; head is also still read
  // below, before the object is freed.
  EXPECT_EQ(Dravi_StoreList(handle, list, "P"), 1);  // a second copy
  DraviObject found = Dravi_FindLists(handle, "P", "cat", "n", kTrbHead);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(asVector(found)->count, 2);
  DraviObject first = Dravi_GetVectorEntry(found, 0);
  EXPECT_EQ(Lst_sameLists(Dravi_GetTermFromListObject(first), head), 1);
  Dravi_FreeObject(first);
  Dravi_FreeObject(found);
  Dravi_FreeObject(list);

  DraviObject empty = passListObj(nullptr);
  EXPECT_EQ(Dravi_StoreList(handle, empty, "P"), 0);
  Dravi_FreeObject(empty);
  Dravi_Close(handle);
  // The list is null here too, but the closed database is what gets reported, and the handle still
  // serves for the message.
  EXPECT_EQ(Dravi_StoreList(handle, nullptr, "P"), 0);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");
}

TEST_F(TreeBase, ThousandsOfTreesAgreeWithABruteForceScan) {
  const char *features[] = {"cat", "num", "case"};
  const char *values[] = {"a", "b", "c", "d", "e"};
  const int locations[] = {kTrbAnte, kTrbPost, kTrbDepend, kTrbHead};
  for (const char *f : features)
    for (int loc : locations) ASSERT_EQ(trb_mkIndex(handle, "R", f, loc), 1);
  // Read once and reused for all the trees, which is why this test calls trb_storeList directly
  // instead of store().
  IndexDef *defs = getIndexDefs(handle, "R");

  // expected[(feature, value, location)] = the trees indexed there; a tree
  // is listed once per key however many of its terms carry the value.
  std::map<std::tuple<std::string, std::string, int>, std::set<int>> expected;
  int tree = 0;
  // A fixed seed gives the same trees on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  auto randomTerm = [&](Term *t) {
    for (const char *f : features) {
      if (rng() % 2) continue;
      std::set<std::string> chosen;
      std::vector<const char *> vs;
      // Draws one or two values and drops a repeat, so a feature never carries the same value
      // twice.
      for (int k = 0, n = 1 + rng() % 2; k < n; k++) {
        const char *v = values[rng() % 5];
        if (chosen.insert(v).second) vs.push_back(v);
      }
      feature(t, f, vs);
    }
  };
  // Files the current tree under each value of the term. It reads tree by reference, so tree must
  // be set before the call.
  auto count = [&](const Term *t, int loc) {
    for (const Feature *f = t->features; f != nullptr; f = f->next)
      for (int i = 0; i < f->count; i++)
        expected[{f->name, wordString(f->values[i]), loc}].insert(tree);
  };
  const int kTrees = 2000;
  for (int i = 0; i < kTrees; i++) {
    tree = i;
    Term *head = term();
    randomTerm(head);
    int sons = rng() % 4;
    for (int s = 0; s < sons; s++) {
      Term *son = term();
      randomTerm(son);
      Lst_appendSon(head, son);
    }
    // Counting comes before storing and freeing, as it walks the terms.
    count(head, kTrbHead);
    int index = 0;
    for (const Term *s = head->son; s != nullptr; s = s->brother, index++) {
      count(s, kTrbDepend);
      // With three sons, the first is filed under kTrbDepend and kTrbAnte, the other two under
      // kTrbDepend and kTrbPost.
      count(s, index == 0 ? kTrbAnte : kTrbPost);
    }
    ASSERT_GT(trb_storeList(handle, defs, head), 0);
    Lst_freeList(head);
  }
  free(defs);
  for (const char *f : features)
    for (const char *v : values)
      for (int loc : locations) {
        std::vector<int32_t> offsets;
        // The return value is left aside: a miss before a greater key returns false, and the empty
        // offsets already say what is compared.
        trb_findOffsets(handle, "R", f, loc, v, kFindExact, &offsets);
        auto it = expected.find({f, v, loc});
        // Sizes show double entries too: if two later sons of one tree both have cat:a, the set
        // holds that tree once, so a second offset for it would make the counts differ.
        EXPECT_EQ(offsets.size(), it == expected.end() ? 0u : it->second.size())
            << f << " " << v << " " << loc;
      }
  // Closed first, so that the check reads the finished index file.
  ASSERT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(checkIndexFile(stem + ".idx"), std::vector<std::string>{});
}
