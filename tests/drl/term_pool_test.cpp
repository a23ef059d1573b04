// Tests of the recycled term and feature blocks.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "drl/term.h"
#include "drl/term_pool.h"

namespace {

// The pool hands blocks to calloc and free when AddressSanitizer watches.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

}  // namespace

TEST(TermPool, ReleasedBlocksComeBackZeroed) {
  std::vector<Term *> terms;
  for (int i = 0; i < 100; i++) {
    Term *t = Lst_newTerm(kTermOrdinary);
    ASSERT_NE(t, nullptr);
    Feature *f = Lst_newFeature(kTypeLx, "lemma");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Lst_addValue(f, stringWord("walk")), 1);
    Lst_appendFeature(t, f);
    t->offset = 7;
    terms.push_back(t);
  }
  std::set<void *> released;
  for (Term *t : terms) {
    released.insert(t);
    released.insert(t->features);
    Lst_freeList(t);
  }
  // New terms and features start empty whether or not their memory was
  // used before, and with a pool they reuse it.
  size_t reused = 0;
  for (int i = 0; i < 100; i++) {
    Term *t = Lst_newTerm(kTermOrdinary);
    Feature *f = Lst_newFeature(kTypeMc, "class");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t->features, nullptr);
    EXPECT_EQ(t->son, nullptr);
    EXPECT_EQ(t->offset, 0);
    EXPECT_EQ(f->count, 0);
    EXPECT_EQ(f->values, nullptr);
    EXPECT_EQ(f->next, nullptr);
    reused += released.count(t) + released.count(f);
    Lst_appendFeature(t, f);
    Lst_freeList(t);
  }
  if (kPooled) {
    EXPECT_GT(reused, 0u);
  }
}

TEST(TermPool, TermsMayBeReleasedOnAnotherThreadAndThreadsMayEnd) {
  // Terms made on one thread are released on another; both threads end
  // (their free lists with them) while the main thread goes on making
  // terms.
  std::vector<Term *> made(20000, nullptr);
  std::thread maker([&] {
    for (Term *&t : made) {
      t = Lst_newTerm(kTermOrdinary);
      Lst_appendFeature(t, Lst_newFeature(kTypeLx, "lemma"));
    }
  });
  maker.join();
  std::thread releaser([&] {
    for (Term *t : made) Lst_freeList(t);
  });
  releaser.join();
  for (int i = 0; i < 20000; i++) {
    Term *t = Lst_newTerm(kTermOrdinary);
    ASSERT_NE(t, nullptr);
    Lst_freeList(t);
  }
  // More releases than a free list keeps go back to the allocator.
  std::vector<Term *> many;
  for (size_t i = 0; i < kMaxPooledBlocks + 100; i++) many.push_back(Lst_newTerm(kTermOrdinary));
  for (Term *t : many) Lst_freeList(t);
}
