// Key operations: duplicates, searches, the cursor and the mark, key
// limits, and the exact block layouts of insertion, split, shift, join and
// root shrinking.
#include <cstring>

#include "btree_test_util.h"

namespace {

// A small tree per test: pool of 5 x 512 bytes, file with block size B.
class btreeOps : public BtreeTest {
 protected:
  void open(int blockSize = 512) {
    ASSERT_EQ(cbinit(0, 0), 1);
    h = cbcreate(path().c_str(), nullptr, blockSize);
    ASSERT_NE(h, nullptr);
  }
  // Flushes, checks the file and returns its bytes.
  std::vector<uint8_t> flushed() {
    EXPECT_EQ(cbflush(h), 1);
    EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
    return fileBytes(path());
  }
  // Keys of the leaf in block n (B-byte blocks), as "key/item" strings.
  static std::vector<std::string> leafKeys(const std::vector<uint8_t>& f, int B, int n) {
    std::vector<std::string> out;
    size_t b = static_cast<size_t>(n) * B;
    int cnt = static_cast<int>(word(f, b + 12));
    for (int i = 0; i < cnt; ++i) {
      size_t s = b + 20 + 12 * i;
      std::string k(reinterpret_cast<const char*>(&f[b + word(f, s)]), word(f, s + 4));
      out.push_back(k + "/" + std::to_string(static_cast<int32_t>(word(f, s + 8))));
    }
    return out;
  }
  static std::string key10(int i) {  // ten-byte keys: 22-byte leaf entries
    std::string s = "key" + std::to_string(1000000 + i);
    return s;
  }
  TreeHandle* h = nullptr;
};

TEST_F(btreeOps, DuplicateRules) {
  open();
  ASSERT_EQ(insert(h, "k", 1, 0), 1);
  EXPECT_EQ(insert(h, "k", 1, 1), -1);
  EXPECT_EQ(cberror(), CB_ERR_DUP_PAIR);
  EXPECT_EQ(cbfunction(), 14);
  EXPECT_EQ(insert(h, "k", 2, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_DUP_KEY);
  ASSERT_EQ(insert(h, "k", 2, 1), 1);
  // The two slots share one copy of k.
  std::vector<uint8_t> f = flushed();
  const size_t b = 512;
  EXPECT_EQ(word(f, b + 12), 2u);
  EXPECT_EQ(word(f, b + 16), 511u);
  EXPECT_EQ(word(f, b + 20), 511u);
  EXPECT_EQ(word(f, b + 32), 511u);
  // A key present only in another leaf still counts as a duplicate.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(insert(h, std::string(30, 'm') + std::to_string(i), i, 0), 1);
  ASSERT_GE(cbdepth(h), 2);
  EXPECT_EQ(insert(h, std::string(30, 'm') + "0", -100, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_DUP_KEY);
  EXPECT_EQ(insert(h, std::string(30, 'm') + "59", 1000, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_DUP_KEY);
}

TEST_F(btreeOps, ExactLeafLayout) {
  open(128);
  ASSERT_EQ(insert(h, "b", 2), 1);
  ASSERT_EQ(insert(h, "a", 1), 1);
  ASSERT_EQ(insert(h, "b", -3), 1);
  std::vector<uint8_t> f = flushed();
  ASSERT_EQ(f.size(), 256u);
  std::vector<uint8_t> want(128, 0);
  auto put = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) want[off + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 0xFFFFFFFFu);  // leaf
  put(12, 3);           // key_cnt
  put(16, 126);         // heap_end
  uint32_t slots[3][3] = {{126, 1, 1}, {127, 1, static_cast<uint32_t>(-3)}, {127, 1, 2}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) put(20 + 12 * i + 4 * j, slots[i][j]);
  want[126] = 'a';
  want[127] = 'b';
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.end()), want);
  // Control record: root 1, last block 1, leaves 1 and 1, depth 1.
  uint32_t ctl[7] = {128, 1, 1, 1, 1, 0, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(word(f, 4 * i), ctl[i]) << i;
}

TEST_F(btreeOps, SplitDividesBytesAndRootGetsFirstEntryOfSecondLeaf) {
  open(128);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(insert(h, key10(i), i), 1);
  EXPECT_EQ(cbdepth(h), 2);
  std::vector<uint8_t> f = flushed();
  // Balance rule: two entries stay, the new one joins two others.
  EXPECT_EQ(leafKeys(f, 128, 1), (std::vector<std::string>{key10(1) + "/1", key10(2) + "/2"}));
  EXPECT_EQ(leafKeys(f, 128, 2),
            (std::vector<std::string>{key10(3) + "/3", key10(4) + "/4", key10(5) + "/5"}));
  size_t root = static_cast<size_t>(word(f, 4)) * 128;
  EXPECT_EQ(word(f, 4), 3u);
  EXPECT_EQ(word(f, root + 0), 1u);   // low_path: first leaf
  EXPECT_EQ(word(f, root + 12), 1u);  // one separator
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[root + word(f, root + 20)]), word(f, root + 24)),
            key10(3));
  EXPECT_EQ(word(f, root + 28), 3u);  // its item
  EXPECT_EQ(word(f, root + 32), 2u);  // its child
  EntryList want;
  for (int i = 1; i <= 5; ++i) want.emplace_back(key10(i), i);
  EXPECT_EQ(forward(h), want);
}

TEST_F(btreeOps, FullLeafShiftsToSiblingsBeforeSplitting) {
  open(128);
  for (int i : {10, 20, 30, 40, 50}) ASSERT_EQ(insert(h, key10(i), i), 1);
  // Leaves [10 20] [30 40 50]; fill the left one.
  ASSERT_EQ(insert(h, key10(15), 15), 1);
  ASSERT_EQ(insert(h, key10(25), 25), 1);
  std::vector<uint8_t> f = flushed();
  ASSERT_EQ(leafKeys(f, 128, 1).size(), 4u);
  // The full left leaf pushes its last entry right instead of splitting.
  ASSERT_EQ(insert(h, key10(5), 5), 1);
  f = flushed();
  EXPECT_EQ(word(f, 8), 3u);  // no block was added
  EXPECT_EQ(leafKeys(f, 128, 1), (std::vector<std::string>{key10(5) + "/5", key10(10) + "/10",
                                                           key10(15) + "/15", key10(20) + "/20"}));
  EXPECT_EQ(leafKeys(f, 128, 2).front(), key10(25) + "/25");
  // The full right leaf (the parent's last child) pushes left: room was
  // made in the left leaf first.
  ASSERT_EQ(erase(h, key10(5), 5), 1);
  ASSERT_EQ(insert(h, key10(60), 60), 1);
  f = flushed();
  EXPECT_EQ(word(f, 8), 3u);
  EXPECT_EQ(leafKeys(f, 128, 1).back(), key10(25) + "/25");
  EXPECT_EQ(leafKeys(f, 128, 2), (std::vector<std::string>{key10(30) + "/30", key10(40) + "/40",
                                                           key10(50) + "/50", key10(60) + "/60"}));
}

TEST_F(btreeOps, JoinAndRootRemovalFeedTheFreeList) {
  open(128);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(insert(h, key10(i), i), 1);
  ASSERT_EQ(erase(h, key10(4), 4), 1);
  ASSERT_EQ(erase(h, key10(5), 5), 1);
  std::vector<uint8_t> f = flushed();
  EXPECT_EQ(cbdepth(h), 2);  // [1 2] [3]: too big to join
  ASSERT_EQ(erase(h, key10(2), 2), 1);
  f = flushed();
  // [1] and [3] joined into block 1; then the root had one child left.
  EXPECT_EQ(cbdepth(h), 1);
  EXPECT_EQ(word(f, 4), 1u);   // root
  EXPECT_EQ(word(f, 20), 3u);  // free list: old root, then leaf 2
  EXPECT_EQ(word(f, 3 * 128 + 4), 2u);
  EXPECT_EQ(word(f, 2 * 128 + 4), 0u);
  EXPECT_EQ(leafKeys(f, 128, 1), (std::vector<std::string>{key10(1) + "/1", key10(3) + "/3"}));
  // New blocks come from the free list.
  for (int i = 10; i < 13; ++i) ASSERT_EQ(insert(h, key10(i), i), 1);
  f = flushed();
  EXPECT_EQ(word(f, 8), 3u);
}

TEST_F(btreeOps, DeletingEverythingLeavesAnEmptyTree) {
  open(128);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(insert(h, key10(i), i), 1);
  ASSERT_GE(cbdepth(h), 3);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(erase(h, key10((i * 7) % 300), (i * 7) % 300), 1) << i;
  EXPECT_EQ(cbdepth(h), 0);
  std::vector<uint8_t> f = flushed();
  EXPECT_EQ(word(f, 4), 0u);
  EXPECT_EQ(word(f, 12), 0u);
  EXPECT_EQ(word(f, 16), 0u);
  int32_t item;
  EXPECT_EQ(cbhead(h, &item), -3);
  EXPECT_EQ(cbtail(h, &item), -2);
  EXPECT_EQ(erase(h, "x", 1), -1);
  EXPECT_EQ(cberror(), CB_ERR_EMPTY);
  EXPECT_EQ(cbcontext(), 25);
  ASSERT_EQ(insert(h, "again", 1), 1);
  EXPECT_EQ(forward(h), (EntryList{{"again", 1}}));
  flushed();
}

TEST_F(btreeOps, EmptyTreeCursor) {
  open();
  int32_t item = 77;
  EXPECT_EQ(cbcurr(h, &item), -2);  // a new handle is before the first entry
  EXPECT_EQ(cbhead(h, &item), -3);
  EXPECT_EQ(cbnext(h, &item), -3);
  EXPECT_EQ(cbtail(h, &item), -2);
  EXPECT_EQ(cbprev(h, &item), -2);
  EXPECT_EQ(find(h, "a", &item), -3);
  EXPECT_EQ(item, 77);
  char buf[4];
  EXPECT_EQ(cbkey(h, buf, 4), -3);
}

TEST_F(btreeOps, FindPositions) {
  open();
  for (auto& e : EntryList{{"b", 2}, {"d", 4}, {"d", -1}, {"f", 6}}) ASSERT_EQ(insert(h, e.first, e.second), 1);
  struct Case {
    const char* key;
    int result;
    int32_t item;
  };
  for (Case c : {Case{"a", 3, 2}, Case{"b", 2, 2}, Case{"c", 3, -1}, Case{"d", 2, 4}, Case{"e", 3, 6},
                 Case{"f", 2, 6}}) {
    int32_t item = 0;
    EXPECT_EQ(find(h, c.key, &item), c.result) << c.key;
    EXPECT_EQ(item, c.item) << c.key;
  }
  // Negative items lie before (key, 0) and are not seen.
  int32_t item = 99;
  EXPECT_EQ(find(h, "g", &item), -3);
  EXPECT_EQ(item, 99);
  EXPECT_EQ(cbnext(h, &item), -3);
  EXPECT_EQ(cbprev(h, &item), 1);
  EXPECT_EQ(item, 6);
  // cbfinditem positions on (key, item).
  item = -1;
  EXPECT_EQ(cbfinditem(h, "d", 1, &item), 2);
  EXPECT_EQ(item, -1);
  item = 0;
  EXPECT_EQ(cbfinditem(h, "d", 1, &item), 3);
  EXPECT_EQ(item, 4);
  item = 5;
  EXPECT_EQ(cbfinditem(h, "d", 1, &item), 3);
  EXPECT_EQ(item, 6);
}

TEST_F(btreeOps, FindPrefix) {
  open();
  ASSERT_EQ(insert(h, "abc", 1), 1);
  ASSERT_EQ(insert(h, "abz", 2), 1);
  struct Case {
    const char* key;
    int result;
    const char* positioned;
  };
  for (Case c : {Case{"ab", 2, "abc"}, Case{"abd", 3, "abz"}, Case{"abz", 2, "abz"}, Case{"", 3, "abc"},
                 Case{"abza", -3, nullptr}, Case{"b", -3, nullptr}}) {
    int32_t item = 0;
    EXPECT_EQ(cbfindprefix(h, c.key, static_cast<int>(std::strlen(c.key)), &item), c.result) << c.key;
    EXPECT_EQ(cbfunction(), 17);
    if (c.positioned) {
      EXPECT_EQ(keyAt(h), c.positioned) << c.key;
    }
  }
}

TEST_F(btreeOps, KeyCopiesAndTerminator) {
  open();
  ASSERT_EQ(insert(h, "hello", 1), 1);
  int32_t item;
  ASSERT_EQ(cbhead(h, &item), 1);
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(cbkey(h, buf, 8), 1);
  EXPECT_EQ(std::string(buf, 7), std::string("hello\0#", 7));
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(cbkey(h, buf, 5), 1);
  EXPECT_EQ(std::string(buf, 6), "hello#");
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(cbkey(h, buf, 3), 1);
  EXPECT_EQ(std::string(buf, 4), "hel#");
  int len = 0;
  ASSERT_EQ(cbkeylen(h, &len), 1);
  EXPECT_EQ(len, 5);
}

TEST_F(btreeOps, LongestKey) {
  open();
  std::string longest(476, 'x'), tooLong(477, 'y');
  ASSERT_EQ(insert(h, longest, 1), 1);
  EXPECT_EQ(insert(h, tooLong, 2), -1);
  EXPECT_EQ(cbmodify(h, longest.data(), 476, 1, tooLong.data(), 477, 1, 1), -1);
  ASSERT_EQ(insert(h, std::string(476, 'w'), 3), 1);
  ASSERT_EQ(insert(h, std::string(476, 'z'), 3), 1);
  std::vector<uint8_t> f = flushed();
  EXPECT_EQ(word(f, 512 + 12), 1u);  // one such entry per leaf
  EXPECT_EQ(forward(h), (EntryList{{std::string(476, 'w'), 3}, {longest, 1}, {std::string(476, 'z'), 3}}));
  // Keys are limited by the block size too.
  TreeHandle* small = cbcreate(path("small.idx").c_str(), nullptr, 64);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(insert(small, std::string(28, 'a'), 1), 1);
  EXPECT_EQ(insert(small, std::string(29, 'a'), 1), -1);
  ASSERT_EQ(cbclose(small), 1);
}

TEST_F(btreeOps, CursorFollowsChangesOfAllHandles) {
  open(128);
  TreeHandle* other = cbopen(path().c_str(), nullptr);
  ASSERT_NE(other, nullptr);
  for (int i = 0; i < 40; i += 2) ASSERT_EQ(insert(h, key10(i), i), 1);
  int32_t item = 0;
  ASSERT_EQ(find(other, key10(20), &item), 2);
  ASSERT_EQ(cbmark(other), 1);
  ASSERT_EQ(find(other, key10(30), &item), 2);
  // Many inserts through the first handle: splits, shifts, a new root.
  for (int i = 1; i < 400; i += 2) ASSERT_EQ(insert(h, key10(i), i), 1);
  ASSERT_EQ(cbcurr(other, &item), 1);
  EXPECT_EQ(item, 30);
  EXPECT_EQ(keyAt(other), key10(30));
  // Deleting entries before the cursor keeps it; deleting its entry moves
  // it to the next one.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(erase(h, key10(i), i), 1) << i << " " << errorState();
  ASSERT_EQ(cbcurr(other, &item), 1);
  EXPECT_EQ(item, 30);
  ASSERT_EQ(erase(h, key10(30), 30), 1);
  ASSERT_EQ(cbcurr(other, &item), 1);
  EXPECT_EQ(item, 31);
  // The mark was on 20, which is gone: it rests on the entry after it.
  ASSERT_EQ(cbfindmark(other, &item), 1);
  EXPECT_EQ(item, 31);
  // Deleting the rest leaves the cursor after the last entry.
  for (int i = 31; i < 400; ++i) {
    if (i >= 40 && i % 2 == 0) continue;  // never inserted
    ASSERT_EQ(erase(h, key10(i), i), 1) << i << " " << errorState();
  }
  EXPECT_EQ(cbcurr(other, &item), -3);
  ASSERT_EQ(cbclose(other), 1);
  flushed();
}

TEST_F(btreeOps, MarkRestoresCursor) {
  open();
  int32_t item = 0;
  EXPECT_EQ(cbfindmark(h, &item), -1);
  EXPECT_EQ(cberror(), CB_ERR_NO_MARK);
  EXPECT_EQ(cbcontext(), 50);
  ASSERT_EQ(cbmark(h), 1);  // a mark of "before the first entry"
  EXPECT_EQ(cbfindmark(h, &item), -2);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(insert(h, "k" + std::to_string(i), i), 1);
  ASSERT_EQ(find(h, "k5", &item), 2);
  ASSERT_EQ(cbmark(h), 1);
  ASSERT_EQ(cbhead(h, &item), 1);
  ASSERT_EQ(insert(h, "k0a", 100), 1);  // before the mark: it follows
  ASSERT_EQ(cbfindmark(h, &item), 1);
  EXPECT_EQ(item, 5);
  EXPECT_EQ(cbnext(h, &item), 1);
  EXPECT_EQ(item, 6);
}

TEST_F(btreeOps, Modify) {
  open(128);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(insert(h, key10(i), i, 0), 1);
  // Same leaf, replaced in place; then across leaves.
  ASSERT_EQ(cbmodify(h, key10(3).data(), 10, 3, key10(3).data(), 10, 33, 0), 1);
  const std::string far = key10(100);
  ASSERT_EQ(cbmodify(h, key10(4).data(), 10, 4, far.data(), 10, 4, 0), 1);
  EXPECT_EQ(cbmodify(h, key10(5).data(), 10, 5, key10(6).data(), 10, 6, 1), -1);
  EXPECT_EQ(cberror(), CB_ERR_DUP_PAIR);
  EXPECT_EQ(cbmodify(h, key10(5).data(), 10, 5, key10(6).data(), 10, 7, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_DUP_KEY);
  EXPECT_EQ(cbmodify(h, key10(4).data(), 10, 4, key10(99).data(), 10, 1, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_NOT_FOUND);
  EXPECT_EQ(cbmodify(h, key10(7).data(), 10, 7, key10(7).data(), 10, 7, 0), 1);
  EXPECT_EQ(cbfunction(), 16);
  int32_t item = 0;
  EXPECT_EQ(find(h, key10(3), &item), 2);
  EXPECT_EQ(item, 33);
  EXPECT_EQ(find(h, far, &item), 2);
  EXPECT_EQ(item, 4);
  EXPECT_EQ(find(h, key10(4), &item), 3);
  EXPECT_EQ(forward(h).size(), 30u);
  flushed();
}

int reverseCompare(const void* a, int alen, const void* b, int blen) {
  int n = std::min(alen, blen);
  int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  if (c == 0) c = alen - blen;
  return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

TEST_F(btreeOps, CustomComparisonOrdersKeys) {
  ASSERT_EQ(cbinit(0, 0), 1);
  h = cbcreate(path().c_str(), reverseCompare, 128);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(insert(h, key10(i), i), 1);
  EntryList walked = forward(h);
  ASSERT_EQ(walked.size(), 100u);
  EXPECT_EQ(walked.front().second, 99);
  EXPECT_EQ(walked.back().second, 0);
  ASSERT_EQ(cbflush(h), 1);
  EXPECT_EQ(checkIndexFile(path(), reverseCompare), std::vector<std::string>{});
  EXPECT_FALSE(checkIndexFile(path()).empty());  // not in bytewise order
}

TEST_F(btreeOps, InvalidArguments) {
  open();
  int32_t item;
  EXPECT_EQ(cbinsert(nullptr, "a", 1, 1, 1), -1);
  EXPECT_EQ(cberror(), CB_ERR_TREE);
  EXPECT_EQ(cbinsert(h, nullptr, 3, 1, 1), -1);
  EXPECT_EQ(cbcontext(), 10);
  EXPECT_EQ(cbinsert(h, "a", -1, 1, 1), -1);
  EXPECT_EQ(cbfind(h, nullptr, 2, &item), -1);
  EXPECT_EQ(cbdepth(reinterpret_cast<TreeHandle*>(&item)), -1);
  EXPECT_EQ(cberror(), CB_ERR_TREE);
  ASSERT_EQ(cbinsert(h, nullptr, 0, 1, 1), 1);  // the empty key
  EXPECT_EQ(cbfind(h, nullptr, 0, &item), 2);
  EXPECT_EQ(item, 1);
}

}  // namespace
