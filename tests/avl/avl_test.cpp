// Tests of the AVL tree against a std::set model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "avl/avl.h"

namespace {

// Compares instead of subtracting, since x - y can overflow, for instance with INT_MIN and 1.
int compareInts(const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Returning true keeps the walk going, so the vector receives the entries in the order visited.
bool collect(void *entry, void *clientData) {
  static_cast<std::vector<int> *>(clientData)->push_back(*static_cast<int *>(entry));
  return true;
}

// Counts 1 and 2 return true; the third visit returns false and ends the walk.
bool stopAtThree(void *, void *clientData) {
  return ++*static_cast<int *>(clientData) < 3;
}

// Shared by all calls of releaseInt, so a test has to set it to 0 before it counts.
int released = 0;
void releaseInt(void *entry) {
  released++;
  delete static_cast<int *>(entry);
}

}  // namespace

TEST(Avl, RandomOperationsMatchASetAndStayBalanced) {
  AvlTree *t = avl_create(compareInts);
  std::set<int> model;
  // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; step++) {
    int value = static_cast<int>(rng() % 2000);
    if (rng() % 3 != 0) {
      int *entry = new int(value);
      // The tree answers with the entry it now holds: the new one, or the equal one already there.
      // In the second case the new entry was not taken and stays the test's to delete.
      void *got = avl_insert(t, entry);
      if (model.insert(value).second) {
        EXPECT_EQ(got, entry);
      } else {
        EXPECT_NE(got, entry);
        EXPECT_EQ(*static_cast<int *>(got), value);
        delete entry;
      }
    } else {
      // A key on the stack is enough, as the comparison reads just an int. The removed entry comes
      // back to the caller, or null, which delete accepts.
      void *got = avl_remove(t, &value);
      EXPECT_EQ(got != nullptr, model.erase(value) == 1);
      delete static_cast<int *>(got);
    }
    if (step % 1000 == 0) {
      ASSERT_TRUE(avl_check(t));
    }
  }
  ASSERT_TRUE(avl_check(t));
  EXPECT_EQ(avl_count(t), model.size());
  std::vector<int> inOrder;
  avl_walk(t, collect, &inOrder);
  EXPECT_EQ(inOrder, std::vector<int>(model.begin(), model.end()));
  for (int v : {0, 1999, 1000}) {
    void *found = avl_find(t, &v);
    EXPECT_EQ(found != nullptr, model.count(v) == 1);
  }
  // An AVL tree stays below about 1.44 * log2(n + 2) levels. With 1000 entries this bound is about
  // 15.4, so a height of 15 passes and 16 fails.
  double bound = 1.45 * std::log2(static_cast<double>(model.size()) + 2) + 1;
  EXPECT_LE(avl_height(t), bound);
  released = 0;
  avl_destroy(t, releaseInt);
  EXPECT_EQ(released, static_cast<int>(model.size()));
}

TEST(Avl, AscendingInsertionStaysLogarithmic) {
  AvlTree *t = avl_create(compareInts);
  // The vector owns the entries and is never resized, so the pointers in the tree stay valid and
  // avl_destroy gets no release function.
  std::vector<int> values(4095);
  for (int i = 0; i < 4095; i++) {
    values[i] = i;
    avl_insert(t, &values[i]);
  }
  EXPECT_TRUE(avl_check(t));
  EXPECT_EQ(avl_height(t), 12);  // a perfect tree of 2^12 - 1 nodes
  avl_destroy(t, nullptr);
}

TEST(Avl, EmptyTreeAndEarlyStop) {
  AvlTree *t = avl_create(compareInts);
  int key = 5;
  EXPECT_EQ(avl_find(t, &key), nullptr);
  EXPECT_EQ(avl_remove(t, &key), nullptr);
  EXPECT_EQ(avl_height(t), 0);
  int values[] = {1, 2, 3, 4, 5};
  for (int &v : values) avl_insert(t, &v);
  int visits = 0;
  avl_walk(t, stopAtThree, &visits);
  EXPECT_EQ(visits, 3);
  avl_destroy(t, nullptr);
}
