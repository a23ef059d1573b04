// Tests of feature intersection, term unification and the feature
// comparisons of terms and lists.
#include <gtest/gtest.h>

#include <string>

#include "drl/drl_writer.h"
#include "drl/term.h"
#include "list_builder.h"

namespace {

// These functions take no handle, so a local table is enough for interning. Both operands of a
// case must use the same table, because names and string values are compared by pointer.
class DrlMergeCompare : public ::testing::Test {
 protected:
  LocalNames names;
  ListBuilder b{[this](const std::string &s) { return names(s); }};

  static std::string text(const Feature *f) {
    if (f == nullptr) return "(none)";
    char *t = Lst_featureText(f);
    std::string s = t;
    free(t);
    return s;
  }
};

// A result holds the values of x that also occur in y, and no common value means null. An x
// without values matches only if it carries C itself; C on an empty y does not help. In the S case
// the operands share only index 3, which prints as "left".
TEST_F(DrlMergeCompare, IntersectFeature) {
  struct Case {
    Feature *x, *y;
    const char *expected;
  };
  Case cases[] = {
      // x without values but with C takes y over, with C added.
      {b.str("A", {}, kFlagC), b.str("A", {"p", "q"}, kFlagN), "A[p,q,C,N]"},
      {b.str("A", {}), b.str("A", {"p"}), "(none)"},
      {b.str("A", {"p"}), b.str("A", {}, kFlagC), "(none)"},
      // x's order, x's C flag only; each x value as often as it matches.
      {b.str("A", {"r", "p", "q"}, kFlagC | kFlagA | kFlagN),
       b.str("A", {"q", "p", "s"}), "A[p,q,C]"},
      {b.str("A", {"p", "q"}), b.str("A", {"p", "p"}), "A[p,p]"},
      {b.str("A", {"p"}), b.str("A", {"q"}), "(none)"},
      {b.num("K", {3, -3}), b.num("K", {-3}), "K[-3]"},
      {b.sym("S", {1, 3}), b.sym("S", {3, 4}), "S[left]"},
  };
  // The operands are read again for the failure text and the name check, so they are freed last.
  // The result is a separate feature with no successor, so freeing it leaves x and y intact.
  for (const Case &c : cases) {
    Feature *r = Lst_intersectFeature(c.x, c.y);
    EXPECT_EQ(text(r), c.expected) << text(c.x) << " ^ " << text(c.y);
    if (r != nullptr) {
      EXPECT_EQ(r->name, c.x->name);
      EXPECT_EQ(r->next, nullptr);
    }
    Lst_freeFeatures(r);
    Lst_freeFeatures(c.x);
    Lst_freeFeatures(c.y);
  }
  EXPECT_EQ(Lst_intersectFeature(nullptr, nullptr), nullptr);
}

// Shared features are intersected and the others taken over: A[x,y] with A[y] gives A[y], and the
// empty C with its flag takes c. Each result goes to the front of the chain, so D, taken last,
// prints first. Sons and brothers keep their order, those of a before those of b.
TEST_F(DrlMergeCompare, MergeReversesInsertionOrder) {
  Term *a = b.word("w", 3,
                   {b.str("A", {"x", "y"}), b.str("B", {"b"}),
                    b.str("C", {}, kFlagC)},
                   {b.term({b.str("S", {"a1"})})});
  Lst_appendBrother(a, b.term({b.str("T", {"a2"})}));
  Term *bt = b.term({b.str("C", {"c"}), b.str("D", {"d"}), b.str("A", {"y"})},
                    {b.term({b.str("S", {"b1"})})});
  Lst_appendBrother(bt, b.term({b.str("T", {"b2"})}));

  Term *m = Lst_mergeTerms(a, bt);
  ASSERT_NE(m, nullptr);
  // Taken in the order A B C (from a), D (from b); the chain is reversed.
  EXPECT_EQ(drlCompactText(m),
            "(D[d] C[c,C] B[b] A[y](S[a1])(S[b1]))(T[a2])(T[b2]);");
  EXPECT_EQ(m->string, nullptr);
  EXPECT_EQ(m->offset, 0);
  // a and bt are used or freed separately later, so the merged list must share no terms with them.
  Lst_freeList(m);

  // A same-named pair without a common value fails the merge.
  Term *clash = b.term({b.str("B", {"other"})});
  EXPECT_EQ(Lst_mergeTerms(a, clash), nullptr);

  // One side empty: a copy of the other.
  Term *copy = Lst_mergeTerms(nullptr, clash);
  EXPECT_EQ(drlCompactText(copy), "(B[other]);");
  Lst_freeList(copy);
  copy = Lst_mergeTerms(clash, nullptr);
  EXPECT_EQ(drlCompactText(copy), "(B[other]);");
  Lst_freeList(copy);
  EXPECT_EQ(Lst_mergeTerms(nullptr, nullptr), nullptr);

  Lst_freeList(a);
  Lst_freeList(bt);
  Lst_freeList(clash);
}

// The merge result replaces the contents of the second term, while a stays as it was and serves
// every case. In the last case A[z] has no value in common with A[x,y], so D must not be merged
// either.
TEST_F(DrlMergeCompare, MergeIntoGivesWhatMergeTermsGives) {
  Term *a = b.term({b.str("case", {"up"}), b.str("A", {"x", "y"})});
  struct {
    Term *b;
    bool merges;
  } cases[] = {
      {b.word("w", 3, {b.str("C", {"c"}), b.str("A", {"y"}), b.str("D", {"d"})},
              {b.term({b.str("S", {"s"})})}),
       true},
      {b.term({b.str("D", {"d"})}), true},
      {b.term({}), true},
      {b.term({b.str("A", {"z"}), b.str("D", {"d"})}), false},
  };
  for (auto &c : cases) {
    // This has to run before Lst_mergeInto, which overwrites c.b.
    Term *expected = Lst_mergeTerms(a, c.b);
    std::string before = drlCompactText(c.b);
    EXPECT_EQ(Lst_mergeInto(a, c.b), c.merges);
    if (c.merges) {
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(drlCompactText(c.b), drlCompactText(expected));
      EXPECT_EQ(c.b->string, nullptr);
    } else {
      EXPECT_EQ(expected, nullptr);
      EXPECT_EQ(drlCompactText(c.b), before);  // unchanged on a clash
    }
    Lst_freeList(expected);
    Lst_freeList(c.b);
  }
  Lst_freeList(a);
}

// The result is 1 for equal feature sets, 2 when the second term has further features, and 0 when
// a feature of the first is absent or differs in the second. An additional value is not like an
// additional feature: A[x] against A[x,y] gives 0.
TEST_F(DrlMergeCompare, CompareFeatures) {
  struct Case {
    Term *t1, *t2;
    int expected;
  };
  Case cases[] = {
      // Same features, other feature order and other value order.
      {b.term({b.str("A", {"x", "y"}), b.num("K", {1})}),
       b.term({b.num("K", {1}), b.str("A", {"y", "x"})}), 1},
      // Types, strings and flags are not compared.
      {b.word("one", 1, {b.str("A", {"x"}, kFlagC)}),
       b.term({b.str("A", {"x"})}, {}, kTermCon), 1},
      {b.term({b.str("A", {"x"})}),
       b.term({b.str("A", {"x"}), b.bare("D")}), 2},
      {b.term({b.str("A", {"x"}), b.bare("D")}),
       b.term({b.str("A", {"x"})}), 0},
      {b.term({b.str("A", {"x"})}), b.term({b.str("A", {"x", "y"})}), 0},
      {b.term({b.str("A", {"x"})}), b.term({b.str("A", {"z"})}), 0},
      {b.term({b.str("A", {"x"})}), b.term({b.str("B", {"x"})}), 0},
      {b.term({}), b.term({}), 1},
      {b.term({}), b.term({b.bare("D")}), 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Lst_compareFeatures(c.t1, c.t2), c.expected)
        << drlCompactText(c.t1) << " vs " << drlCompactText(c.t2);
    Lst_freeList(c.t1);
    Lst_freeList(c.t2);
  }
  // Two null terms give 0, unlike two terms without features, which give 1.
  EXPECT_EQ(Lst_compareFeatures(nullptr, nullptr), 0);
}

// Each term of the first list needs a partner in the second, which may hold more: x and y are
// found among y, z, x, but q has no partner and gives 0. The test is therefore one-sided, and
// swapping the lists can change the result.
TEST_F(DrlMergeCompare, SameListsFindsPartnersInAnyOrder) {
  auto leaf = [&](const char *v) { return b.term({b.str("A", {v})}); };
  auto withSon = [&](const char *v, const char *s) {
    return b.term({b.str("A", {v})}, {leaf(s)});
  };
  struct Case {
    Term *l1, *l2;
    int expected;
  };
  Case cases[] = {
      {ListBuilder::chain({leaf("x"), leaf("y")}),
       ListBuilder::chain({leaf("y"), leaf("z"), leaf("x")}), 1},
      {ListBuilder::chain({leaf("x"), leaf("q")}),
       ListBuilder::chain({leaf("y"), leaf("x")}), 0},
      {withSon("x", "s"), ListBuilder::chain({leaf("y"), withSon("x", "s")}), 1},
      {withSon("x", "s"), withSon("x", "t"), 0},
      {withSon("x", "s"), leaf("x"), 0},  // B has no son
      {leaf("x"), withSon("x", "s"), 1},  // A's lack of a son is not checked
      // Only the first sons are compared.
      {b.term({b.str("A", {"x"})}, {leaf("s"), leaf("u")}),
       b.term({b.str("A", {"x"})}, {leaf("s"), leaf("v")}), 1},
      {leaf("x"), nullptr, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Lst_sameLists(c.l1, c.l2), c.expected)
        << drlCompactText(c.l1) << " in " << drlCompactText(c.l2);
    Lst_freeList(c.l1);
    Lst_freeList(c.l2);
  }
}

}  // namespace
