// Tests of the pool of texts kept once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dravidb/text_pool.h"

// Interns texts and compares the returned pointers: equal texts must share one address, different
// texts must not. The pool keeps copies of its own, so the caller's strings may go away. A pointer
// stays good while the pool grows, until clear empties it.
TEST(TextPool, EqualTextsShareOneCopyAndOthersDoNot) {
  TextPool pool;
  std::string a = "walks", b = "walks";
  const char *first = pool.intern(a);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, a.c_str());
  EXPECT_EQ(pool.intern(b), first);
  EXPECT_STREQ(first, "walks");
  // A view need not end in a NUL: only its bytes are taken.
  EXPECT_EQ(pool.intern(std::string_view("walkstall", 5)), first);
  EXPECT_NE(pool.intern("walk"), first);
  const char *empty = pool.intern("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, '\0');
  // A view without data counts as the empty text and shares its copy, so the pool holds three
  // texts: walks, walk and the empty one.
  EXPECT_EQ(pool.intern(std::string_view()), empty);
  EXPECT_EQ(pool.size(), 3u);
}

TEST(TextPool, ManyTextsStayWhereTheyAreAsThePoolGrows) {
  TextPool pool;
  std::vector<std::string> texts;
  std::vector<const char *> copies;
  for (int i = 0; i < 100000; i++) {
    texts.push_back("t" + std::to_string(i * 7919));
    copies.push_back(pool.intern(texts.back()));
    ASSERT_NE(copies.back(), nullptr);
  }
  // A text longer than a chunk, among the others.
  std::string big(70000, 'x');
  const char *bigCopy = pool.intern(big);
  ASSERT_NE(bigCopy, nullptr);
  EXPECT_EQ(std::string(bigCopy), big);
  EXPECT_EQ(pool.size(), texts.size() + 1);
  // A set of addresses, not of contents: its size shows that no two texts were given the same
  // place.
  std::set<const char *> distinct(copies.begin(), copies.end());
  EXPECT_EQ(distinct.size(), texts.size());
  // Read again after all insertions, since growth is what could have moved or overwritten an early
  // copy.
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_STREQ(copies[i], texts[i].c_str());
    ASSERT_EQ(pool.intern(texts[i]), copies[i]) << i;
  }
  EXPECT_EQ(pool.intern(big), bigCopy);
  pool.clear();
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_STREQ(pool.intern("again"), "again");
}
