// Tests of the term records, the feature-type table, linking, copies, the
// filtered copy, replacement and the pointer list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drl/drl_writer.h"
#include "drl/ptr_list.h"
#include "drl/term.h"
#include "list_builder.h"

namespace {

// Builds small term trees and feature chains, runs the Lst_ calls on them and compares the
// results, mostly as compact text, with the expected form. Tests in the fixture make their trees
// through its ListBuilder, and each test frees what it made. Where a call returns a new tree, the
// test also looks at the input afterwards, so sharing or changes to the source show up. The
// pointer list has a plain test of its own, with small callbacks that join the visited items into
// a string.
class DrlTermModel : public ::testing::Test {
 protected:
  // Declared before b, whose callback calls it through this, so it is constructed first and
  // destroyed last.
  LocalNames names;
  ListBuilder b{[this](const std::string &s) { return names(s); }};

  // The compact text, the quickest readable picture of a tree.
  static std::string text(const Term *list) { return drlCompactText(list); }
};

TEST_F(DrlTermModel, ValueKindsFollowTheTypeTable) {
  struct Case {
    uint32_t type;
    int values;
    int kind;
  };
  // The kind depends on the value count as well as the type: 17 gives none with no values and
  // integer with one. 43 has a table name but no known kind, and 1000 lies beyond the table.
  const Case cases[] = {
      {0, 1, kKindString},   {15, 1, kKindString},  {17, 0, kKindNone},
      {17, 1, kKindInteger}, {18, 0, kKindNone},    {18, 2, kKindInteger},
      {19, 1, kKindInteger}, {20, 1, kKindSymbol},  {28, 1, kKindSymbol},
      {24, 0, kKindNone},    {38, 0, kKindNone},    {41, 0, kKindNone},
      {42, 1, kKindString},  {43, 0, kKindUnknown}, {1000, 0, kKindUnknown},
  };
  for (const Case &c : cases) {
    Feature *f = Lst_newFeature(c.type, "f");
    // Integers are stored whatever the type, so a string or symbol kind can only come from the
    // type.
    for (int i = 0; i < c.values; i++) Lst_addValue(f, integerWord(i));
    EXPECT_EQ(Lst_valueKind(f), c.kind) << "type " << c.type;
    Lst_freeFeatures(f);
  }
  EXPECT_STREQ(featureTypeName(0), "lx");
  EXPECT_STREQ(featureTypeName(37), "vv");
  EXPECT_STREQ(featureTypeName(42), "zz");
  EXPECT_STREQ(featureTypeName(43), "--");
  // 43 is the last index with a name; the next one must give null.
  EXPECT_EQ(featureTypeName(44), nullptr);
  EXPECT_EQ(featureTypeByName("sl"), 28u);
  EXPECT_EQ(featureTypeByName("xx"), kUndeclaredType);
  EXPECT_STREQ(symbolValueName(0), "dummy");
  EXPECT_STREQ(symbolValueName(18), "special1");
  EXPECT_EQ(symbolValueName(19), nullptr);
  EXPECT_EQ(symbolValueName(-1), nullptr);
}

TEST_F(DrlTermModel, AppendKeepsOrder) {
  Term *root = b.term({b.str("A", {"r"})});
  Lst_appendSon(root, b.term({b.str("A", {"s1"})}));
  Lst_appendSon(root, b.term({b.str("A", {"s2"})}));
  Lst_appendBrother(root, b.term({b.str("A", {"b1"})}));
  Lst_appendBrother(root, b.term({b.str("A", {"b2"})}));
  // Sons print inside their parent's parentheses and brothers after them. Root is passed each
  // time, so the second son or brother must land behind the first.
  EXPECT_EQ(text(root), "(A[r](A[s1])(A[s2]))(A[b1])(A[b2]);");
  Lst_freeList(root);
}

TEST_F(DrlTermModel, CopiesTakeTheirShareOfTheTree) {
  // (A[r] (A[s] (A[g])) (A[t])) (A[b])
  Term *list = ListBuilder::chain(
      {b.word("root", 4,
              {b.str("A", {"r"}, kFlagC)},
              {b.term({b.str("A", {"s"})}, {b.term({b.str("A", {"g"})})}),
               b.term({b.str("A", {"t"})})}),
       b.term({b.str("A", {"b"})})});
  struct Case {
    Term *(*copy)(const Term *);
    const char *expected;
  };
  // The four copies differ in reach: the list keeps brother b, the term stands alone, the subtree
  // keeps grandson g but not b, and the head stops at the direct sons s and t.
  const Case cases[] = {
      {Lst_copyList, "(A[r,C](A[s](A[g]))(A[t]))(A[b]);"},
      {Lst_copyTerm, "(A[r,C]);"},
      {Lst_copySubtree, "(A[r,C](A[s](A[g]))(A[t]));"},
      {Lst_copyHead, "(A[r,C](A[s])(A[t]));"},
  };
  for (const Case &c : cases) {
    // Twice: a copy must not depend on earlier calls.
    for (int round = 0; round < 2; round++) {
      Term *copy = c.copy(list);
      EXPECT_EQ(text(copy), c.expected);
      ASSERT_NE(copy, nullptr);
      // The word pointer is shared with the source, while features and value arrays are new, so
      // freeing a copy must leave the source whole.
      EXPECT_EQ(copy->string, list->string);
      EXPECT_EQ(copy->offset, 4);
      EXPECT_EQ(copy->length, 4);
      EXPECT_NE(copy->features, list->features);
      EXPECT_NE(copy->features->values, list->features->values);
      Lst_freeList(copy);
    }
    EXPECT_EQ(c.copy(nullptr), nullptr);
  }
  EXPECT_EQ(text(list), "(A[r,C](A[s](A[g]))(A[t]))(A[b]);");
  Lst_freeList(list);
}

TEST_F(DrlTermModel, CopyValuesReplacesOnlyWhenThereAreValues) {
  Feature *from = b.str("A", {"x", "y"});
  Feature *empty = b.str("A", {});
  Feature *to = b.str("B", {"z"}, kFlagN);
  // An empty source still returns 1, and the target keeps its value z.
  ASSERT_EQ(Lst_copyValues(empty, to), 1);
  char *t = Lst_featureText(to);
  EXPECT_STREQ(t, "B[z,N]");
  free(t);
  ASSERT_EQ(Lst_copyValues(from, to), 1);
  t = Lst_featureText(to);
  // Only the values are replaced; the name B and the flag N stay those of the target.
  EXPECT_STREQ(t, "B[x,y,N]");
  free(t);
  EXPECT_NE(to->values, from->values);
  Feature *chain = b.str("A", {"x"});
  chain->next = b.bare("D", kFlagC);
  Feature *copy = Lst_copyFeatures(chain);
  t = Lst_featuresText(copy);
  EXPECT_STREQ(t, "A[x] D");
  free(t);
  Feature *one = Lst_copyFeature(chain);
  // Unlike Lst_copyFeatures, the single copy doesn't follow next, so D is left out.
  EXPECT_EQ(one->next, nullptr);
  Lst_freeFeatures(one);
  Lst_freeFeatures(copy);
  Lst_freeFeatures(chain);
  Lst_freeFeatures(from);
  Lst_freeFeatures(empty);
  Lst_freeFeatures(to);
}

TEST_F(DrlTermModel, FilterKeepsOnlyTheNamedFeatures) {
  DraviHandle h = Dravi_Init();
  Term *list = ListBuilder::chain(
      {b.term({b.str("A", {"x"}), b.str("K", {"k"}), b.str("B", {"y"})},
              {b.term({b.str("B", {"z"})})}),
       b.term({b.str("K", {"j"})})});
  // Without a filter the result is the argument, so a caller must compare the pointers before
  // freeing both.
  EXPECT_EQ(Lst_filterList(h, list), list);  // no filter: the list itself
  EXPECT_EQ(Lst_filterList(h, nullptr), nullptr);

  // The handle owns its filter array (Dravi_Exit releases it).
  const char **filter = static_cast<const char **>(calloc(2, sizeof(char *)));
  // The second slot stays null from calloc and follows the one name.
  filter[0] = names("K");
  h->featureFilter = filter;
  Term *filtered = Lst_filterList(h, list);
  ASSERT_NE(filtered, list);
  // The son had only B, so it loses its feature but stays in the tree as an empty term.
  EXPECT_EQ(text(filtered), "(K[k]())(K[j]);");
  EXPECT_EQ(text(list), "(A[x] K[k] B[y](B[z]))(K[j]);");
  Lst_freeList(filtered);
  Lst_freeList(list);
  Dravi_Exit(h);
}

TEST_F(DrlTermModel, ReplaceTermBuildsANewTree) {
  // (A[r] (A[s]) (A[t]) (A[u]))
  Term *s = b.term({b.str("A", {"s"})});
  Term *t = b.word("tee", 7, {b.str("A", {"t"})}, {b.term({b.str("A", {"g"})})});
  Term *u = b.word("you", 9, {b.str("A", {"u"})});
  // The root takes s, t and u as sons, so freeing list releases them too.
  Term *list = b.word("root", 1, {b.str("A", {"r"})}, {s, t, u});
  Term *nil = b.term({}, {}, kTermNil);
  Term *two = ListBuilder::chain({b.term({b.str("B", {"1"})}),
                                  b.term({b.str("B", {"2"})})});
  struct Case {
    const Term *target;
    const Term *replacement;
    const char *expected;
  };
  // Targets are matched by address. A nil term or null as replacement removes the target with its
  // sons, so g goes with t; a chain of two takes the target's place in order.
  const Case cases[] = {
      {t, nil, "(A[r](A[s])(A[u]));"},
      {t, nullptr, "(A[r](A[s])(A[u]));"},
      {t, two, "(A[r](A[s])(B[1])(B[2])(A[u]));"},
      {s, two, "(A[r](B[1])(B[2])(A[t](A[g]))(A[u]));"},
      {list, two, "(B[1])(B[2]);"},
      {nil, two, "(A[r](A[s])(A[t](A[g]))(A[u]));"},  // not in the tree
  };
  for (const Case &c : cases) {
    Term *result = Lst_replaceTerm(list, c.target, c.replacement);
    EXPECT_EQ(text(result), c.expected);
    // The terms kept from the original keep their words and positions.
    if (result != nullptr && c.target != list) {
      EXPECT_EQ(result->string, list->string);
      EXPECT_EQ(result->offset, 1);
      EXPECT_EQ(result->length, 4);
    }
    // The same two and nil serve later cases, so a result must hold copies of them that can be
    // freed here.
    Lst_freeList(result);
  }
  Term *result = Lst_replaceTerm(list, s, nil);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->son, nullptr);
  EXPECT_EQ(result->son->string, t->string);
  EXPECT_EQ(result->son->offset, 7);
  Lst_freeList(result);
  EXPECT_EQ(Lst_replaceTerm(nullptr, s, two), nullptr);
  EXPECT_EQ(text(list), "(A[r](A[s])(A[t](A[g]))(A[u]));");
  Lst_freeList(list);
  Lst_freeList(nil);
  Lst_freeList(two);
}

TEST_F(DrlTermModel, FreeListReleasesDeepAndLongTrees) {
  // Deep enough that recursion per level would overflow a small stack.
  Term *root = Lst_newTerm(0);
  Term *deepest = root;
  for (int i = 0; i < 200000; i++) {
    deepest->son = Lst_newTerm(0);
    deepest = deepest->son;
    Lst_appendFeature(deepest, b.str("A", {"x"}));
  }
  // The first son heads the deep chain, so one tree is both 200000 levels deep and over 1000
  // brothers wide.
  for (int i = 0; i < 1000; i++) Lst_appendBrother(root->son, Lst_newTerm(0));
  Lst_freeList(root);
  Lst_freeList(nullptr);
  Lst_freeFeatures(nullptr);
}

// Returns 0 on a match, as strcmp does, which is how PtrList_find recognises the item.
int compareText(const void *key, const void *item) {
  return std::string(static_cast<const char *>(key)) !=
         static_cast<const char *>(item);
}

void collect(void *item, void *out) {
  *static_cast<std::string *>(out) += static_cast<const char *>(item);
}

// Global because PtrList_forEach passes its callback nothing but the item; clear it before each
// use.
std::string visited;
void collectGlobal(void *item) { visited += static_cast<const char *>(item); }

TEST(DrlPtrList, PushCopyReverseFindCount) {
  EXPECT_EQ(PtrList_count(nullptr), 0);
  EXPECT_EQ(PtrList_copy(nullptr), nullptr);
  EXPECT_EQ(PtrList_free(nullptr), nullptr);
  PtrList *list = PtrList_new();
  // The items are local arrays, so freeing a list may release its nodes but not what they point
  // to.
  char a[] = "a", bb[] = "b", c[] = "c";
  PtrList_push(list, c);
  PtrList_push(list, bb);
  PtrList_push(list, a);  // front insertion: a b c
  EXPECT_EQ(PtrList_count(list), 3);

  PtrList *copy = PtrList_copy(list);
  std::string order;
  PtrList_forEachArg(copy, collect, &order);
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(PtrList_count(copy), 3);

  PtrList_reverse(list);
  visited.clear();
  PtrList_forEach(list, collectGlobal);
  EXPECT_EQ(visited, "cba");
  // The result is the stored pointer, not the equal text used as key.
  EXPECT_EQ(PtrList_find(list, "b", compareText), bb);
  EXPECT_EQ(PtrList_find(list, "z", compareText), nullptr);

  EXPECT_EQ(PtrList_free(list), nullptr);
  // The copy has nodes of its own.
  order.clear();
  PtrList_forEachArg(copy, collect, &order);
  EXPECT_EQ(order, "abc");
  PtrList_free(copy);
}

}  // namespace
