// The index library on several threads at once: files of their own
// through one small buffer pool, handles on one file walking and searching
// together, and an error state that belongs to the thread that caused it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "btree/btree.h"
#include "btree/btree_check.h"
#include "support/temp_dir.h"

namespace {

// Two of the tests fill index files with the keys of keyOf, let kThreads workers loose on them
// through onThreads, and compare what walk and cbfind return with the expected entries. The
// workers note failures as text, which the main thread asserts on after the join. The third test
// compares the error state of two threads. The buffer pool set up by cbinit is shared by the
// threads of a test and lasts until TearDown.
constexpr int kThreads = 4;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers slow every memory access, so these builds use a fifth of the keys.
constexpr int kKeys = 600;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kKeys = 600;
#else
constexpr int kKeys = 3000;
#endif
#else
constexpr int kKeys = 3000;
#endif

using Entries = std::vector<std::pair<std::string, int32_t>>;

// 100003 is prime and does not divide 7919, so each i below it gives a different key, and
// neighbours land far apart: 12 gives key95028, while 13 gives 102947 % 100003, key2944.
std::string keyOf(int i) { return "key" + std::to_string(i * 7919 % 100003); }

// The entries 0..kKeys-1 in the tree's order.
Entries expectedEntries() {
  Entries e;
  for (int i = 0; i < kKeys; i++) e.emplace_back(keyOf(i), i);
  // Pairs sort by key bytes first, so key10 comes before key9. The comparisons with walk depend on
  // the tree using this same order.
  std::sort(e.begin(), e.end());
  return e;
}

// Stops at the first result other than 1, so an error in mid-walk gives a short list, which then
// differs from the expected entries. A failure at the head gives an empty one.
Entries walk(TreeHandle* h) {
  Entries out;
  char key[64];
  int length = 0;
  int32_t item = 0;
  if (cbhead(h, &item) != 1 || cbkeyat(h, key, sizeof key, &length) != 1) return out;
  do {
    out.emplace_back(std::string(key, static_cast<size_t>(length)), item);
  } while (cbnextkey(h, &item, key, sizeof key, &length) == 1);
  return out;
}

// Each thread gets its own copy of body and its number k. The joins come before the return, so a
// lambda may capture the caller's locals by reference.
template <typename Body>
void onThreads(Body body) {
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; k++) threads.emplace_back(body, k);
  for (std::thread& t : threads) t.join();
}

class ThreadsIndex : public ::testing::Test {
 protected:
  // Few buffers, so that the threads take them from each other all the
  // time.
  void SetUp() override { ASSERT_EQ(cbinit(8, 512), 1); }
  void TearDown() override { cbexit(); }

  TempDir dir;
};

TEST_F(ThreadsIndex, FilesOfTheirOwnThroughOnePool) {
  // Sized before the threads start, and thread k touches only slot k, so no lock is needed.
  std::vector<std::string> failures(kThreads);
  onThreads([&](int k) {
    std::string path = dir.file("t" + std::to_string(k) + ".idx");
    TreeHandle* h = cbcreate(path.c_str(), nullptr, 512);
    if (h == nullptr) {
      failures[k] = std::string("create: ") + cberrorText(cberror());
      return;
    }
    // Seeding with k gives each thread a shuffle of its own that is the same on every run.
    std::mt19937 rng(static_cast<unsigned>(k));
    std::vector<int> order(kKeys);
    for (int i = 0; i < kKeys; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order) {
      std::string key = keyOf(i);
      if (cbinsert(h, key.data(), static_cast<int>(key.size()), i, 0) != 1) {
        failures[k] = "insert " + key + ": " + cberrorText(cberror());
        break;
      }
    }
    for (int i = 0; i < kKeys && failures[k].empty(); i += 7) {
      std::string key = keyOf(i);
      // No entry has item -1, so a search that leaves item unset cannot pass.
      int32_t item = -1;
      if (cbfind(h, key.data(), static_cast<int>(key.size()), &item) != CB_FOUND || item != i)
        failures[k] = "find " + key;
    }
    if (failures[k].empty() && walk(h) != expectedEntries()) failures[k] = "walk";
    // The handle is closed even after a failure, but the first failure noted is the one kept.
    if (cbclose(h) != 1 && failures[k].empty()) failures[k] = "close";
  });
  Entries expected = expectedEntries();
  for (int k = 0; k < kThreads; k++) {
    EXPECT_EQ(failures[k], "") << "thread " << k;
    std::string path = dir.file("t" + std::to_string(k) + ".idx");
    EXPECT_EQ(checkIndexFile(path), std::vector<std::string>{}) << path;
    EXPECT_TRUE(indexFileEntries(path) == expected) << path;
  }
}

TEST_F(ThreadsIndex, HandlesOnOneFileWalkAndSearchTogether) {
  std::string path = dir.file("shared.idx");
  TreeHandle* maker = cbcreate(path.c_str(), nullptr, 512);
  ASSERT_NE(maker, nullptr);
  for (int i = 0; i < kKeys; i++) {
    std::string key = keyOf(i);
    ASSERT_EQ(cbinsert(maker, key.data(), static_cast<int>(key.size()), i, 0), 1);
  }
  ASSERT_EQ(cbclose(maker), 1);
  Entries expected = expectedEntries();

  std::vector<std::string> failures(kThreads);
  onThreads([&](int k) {
    TreeHandle* h = cbopen(path.c_str(), nullptr);
    if (h == nullptr) {
      failures[k] = std::string("open: ") + cberrorText(cberror());
      return;
    }
    for (int round = 0; round < 3 && failures[k].empty(); round++) {
      if (walk(h) != expected) failures[k] = "walk";
      // Thread k looks up k, k + 5, k + 10 and so on, so the four threads search for different
      // keys: thread 1 takes 1, 6, 11.
      for (int i = k; i < kKeys && failures[k].empty(); i += 5) {
        std::string key = keyOf(i);
        int32_t item = -1;
        if (cbfind(h, key.data(), static_cast<int>(key.size()), &item) != CB_FOUND || item != i)
          failures[k] = "find " + key;
      }
    }
    if (cbclose(h) != 1 && failures[k].empty()) failures[k] = "close";
  });
  for (int k = 0; k < kThreads; k++) EXPECT_EQ(failures[k], "") << "thread " << k;
  EXPECT_EQ(checkIndexFile(path), std::vector<std::string>{});
}

// A failure is told to the thread that met it, whatever other threads do
// in between; a thread that starts sees no error.
TEST_F(ThreadsIndex, ErrorStateBelongsToItsThread) {
  std::string path = dir.file("e.idx");
  TreeHandle* h = cbcreate(path.c_str(), nullptr, 512);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(cbdelete(h, "absent", 6, 1), -1);
  ASSERT_EQ(cberror(), CB_ERR_EMPTY);
  // Saved for comparison after the other thread has failed in a different function with a
  // different error.
  int function = cbfunction(), context = cbcontext();

  int otherBefore = -1, otherAfter = -1, otherFunction = -1;
  std::thread other([&] {
    otherBefore = cberror();
    int32_t item = 0;
    cbfind(nullptr, "k", 1, &item);  // fails: not a handle
    otherAfter = cberror();
    otherFunction = cbfunction();
  });
  // After the join the other thread's writes are visible here, so plain ints are enough.
  other.join();
  EXPECT_EQ(otherBefore, CB_ERR_NONE);
  EXPECT_EQ(otherAfter, CB_ERR_TREE);
  EXPECT_STREQ(cbfunctionText(otherFunction), "cbfind");

  EXPECT_EQ(cberror(), CB_ERR_EMPTY);
  EXPECT_EQ(cbfunction(), function);
  EXPECT_EQ(cbcontext(), context);
  EXPECT_EQ(cbclose(h), 1);
}

}  // namespace
