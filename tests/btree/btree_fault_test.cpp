// Failing I/O and damaged files: every failure is a clean -1 (or null),
// never a crash, and a file whose writes were all retried stays sound.
#include <cerrno>
#include <cstring>
#include <set>

#include "btree/btree_io.h"
#include "btree_test_util.h"

namespace {

// Makes I/O call number failAt (counting open, close, pread and pwrite)
// fail with EIO; failAt 0 fails nothing.
struct FaultInjector {
  static inline long calls = 0;
  static inline long failAt = 0;
  static inline bool fired = false;
  // Calls are numbered from 1 and only an exact match fails, so an armed run fails at most one
  // call and later ones reach the real function. With failAt 0 nothing matches, as the count is
  // already 1 at the first test.
  static bool hit() {
    if (++calls == failAt) {
      fired = true;
      errno = EIO;
      return true;
    }
    return false;
  }
  static void arm(long n) {
    calls = 0;
    failAt = n;
    fired = false;
    auto& io = btree::btreeIo();
    // The table is reset before it is copied; otherwise a second arm would save the hooks as the
    // real functions and they would call themselves. The static is initialised only once, so the
    // assignment below refreshes it on later calls.
    btree::btreeIoReset();
    static btree::IoTable real = io;
    real = io;
    io.open = [](const char* p, int f, int m) { return hit() ? -1 : real.open(p, f, m); };
    io.close = [](int fd) {
      int r = real.close(fd);  // the descriptor is released either way
      return hit() ? -1 : r;
    };
    io.pread = [](int fd, void* b, size_t n, off_t o) -> ssize_t {
      return hit() ? -1 : real.pread(fd, b, n, o);
    };
    io.pwrite = [](int fd, const void* b, size_t n, off_t o) -> ssize_t {
      return hit() ? -1 : real.pwrite(fd, b, n, o);
    };
  }
  static void disarm() { btree::btreeIoReset(); }
};

class btreeFault : public BtreeTest {
 protected:
  void TearDown() override {
    // An ASSERT can leave a test while the hooks are installed, so they are removed before the
    // base class cleans up.
    FaultInjector::disarm();
    BtreeTest::TearDown();
  }
};

using Model = std::set<std::pair<std::string, int32_t>>;

// Gives 8 to 30 equal letters followed by the number: key(24) is nine times d, then 24. The number
// keeps the keys distinct while their lengths vary.
std::string key(int i) { return std::string(static_cast<size_t>(8 + i % 23), static_cast<char>('a' + i % 7)) + std::to_string(i); }

// A workload of inserts (splits, new levels), deletes (joins), a modify, a
// flush and cursor walks on a small pool; the model records what succeeded.
void workload(TreeHandle* h, Model* model) {
  // Only a return of 1 changes the model, so an operation hit by the fault must leave the tree's
  // entries as they were. These keys do not clash with the seed's, which use 200 to 259.
  for (int i = 0; i < 120; ++i) {
    std::string k = key(i);
    if (cbinsert(h, k.data(), static_cast<int>(k.size()), i, 1) == 1) model->insert({k, i});
    if (i == 60) cbflush(h);
  }
  int32_t item;
  for (int r = cbhead(h, &item); r == 1; r = cbnext(h, &item)) {
  }
  for (int i = 0; i < 120; i += 3) {
    std::string k = key(i);
    if (cbdelete(h, k.data(), static_cast<int>(k.size()), i) == 1) model->erase({k, i});
  }
  std::string a = key(1), b = "modified";
  if (cbmodify(h, a.data(), static_cast<int>(a.size()), 1, b.data(), static_cast<int>(b.size()), 1, 0) == 1) {
    model->erase({a, 1});
    model->insert({b, 1});
  }
  for (int r = cbtail(h, &item); r == 1; r = cbprev(h, &item)) {
  }
}

TEST_F(btreeFault, EveryFailingCallIsCleanAndRetriedWritesKeepTheFileSound) {
  const std::string seed = path("seed.idx");
  {
    ASSERT_EQ(cbinit(4, 512), 1);
    TreeHandle* h = cbcreate(seed.c_str(), nullptr, 128);
    ASSERT_NE(h, nullptr);
    for (int i = 200; i < 260; ++i) ASSERT_EQ(insert(h, key(i), i), 1);
    ASSERT_EQ(cbexit(), 1);
  }
  const std::vector<uint8_t> seedBytes = fileBytes(seed);
  Model seedModel;
  for (int i = 200; i < 260; ++i) seedModel.insert({key(i), i});

  // Each run starts from the same seed bytes and fails one call further on. The first run in which
  // nothing fires made fewer than n calls, so by then every call has had its turn to fail.
  long n = 1;
  for (; n < 100000; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    writeBytes(path(), seedBytes);
    ASSERT_EQ(cbinit(4, 512), 1);
    FaultInjector::arm(n);
    Model model = seedModel;
    TreeHandle* h = cbopen(path().c_str(), nullptr);
    if (h) workload(h, &model);
    // The hooks are still armed here, so the I/O of the shutdown is put to the test too.
    int exitResult = cbexit();
    FaultInjector::disarm();
    if (!FaultInjector::fired) break;
    if (exitResult != 1 || !h) continue;  // the last writes may be lost
    // Failed operations changed nothing; later flushes wrote what a failed
    // write had left dirty.
    EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
    // The set is ordered by key bytes and then by item, the order in which the leaf chain must
    // list the entries.
    EXPECT_EQ(indexFileEntries(path()), EntryList(model.begin(), model.end()));
    if (HasFailure()) break;
  }
  EXPECT_GT(n, 50);  // the workload made many I/O calls
  EXPECT_FALSE(FaultInjector::fired);
}

TEST_F(btreeFault, FailingCreateIsClean) {
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 50);
    ASSERT_EQ(cbinit(0, 0), 1);
    FaultInjector::arm(n);
    TreeHandle* h = cbcreate(path().c_str(), nullptr, 0);
    bool fired = FaultInjector::fired;
    FaultInjector::disarm();
    // The first n that the create does not reach ends the loop.
    if (!fired) {
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(cbexit(), 1);
      break;
    }
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(cberror(), CB_ERR_NONE);
    // The path is free again: a second create works.
    TreeHandle* again = cbcreate(path().c_str(), nullptr, 0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(cbexit(), 1);
    EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
  }
}

// Damage applied to a fresh file of depth 2 (block size 128).
struct Damage {
  const char* what;
  size_t offset;   // absolute file offset
  uint32_t value;  // written as a little-endian word
  // Needed where the control record is damaged but another check is the target: a stale parity
  // would stop the open first.
  bool fixParity;  // recompute the control record's parity afterwards
  int openError;   // CB_ERR_NONE: the open succeeds
  int useError;    // error of the first failing operation; CB_ERR_NONE: all succeed
};

class btreeCorrupt : public BtreeTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(btreeCorrupt, DamageGivesCleanError) {
  const Damage d = GetParam();
  ASSERT_EQ(cbinit(0, 0), 1);
  TreeHandle* h = cbcreate(path().c_str(), nullptr, 128);
  ASSERT_NE(h, nullptr);
  // An entry takes 22 bytes, a 12-byte slot and the ten-byte key, and a leaf has 108 bytes after
  // its 20-byte header. Four entries fit, so twelve keys need at least three leaves.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(insert(h, "key" + std::to_string(1000000 + i), i), 1);
  ASSERT_EQ(cbdepth(h), 2);  // root in block 3 over leaves 1, 2, 4
  ASSERT_EQ(cbclose(h), 1);
  std::vector<uint8_t> f = fileBytes(path());
  if (d.offset == SIZE_MAX) {
    f.resize(f.size() - 100);  // a truncated last block
  } else {
    for (int i = 0; i < 4; ++i) f.at(d.offset + i) = static_cast<uint8_t>(d.value >> (8 * i));
  }
  if (d.fixParity) {
    uint32_t p = 0;
    // The parity is the XOR of the fourteen 16-bit little-endian words in the first 28 bytes.
    // Changing the root from 3 to 99 changes it by 3 ^ 99 = 96.
    for (int i = 0; i < 28; i += 2) p ^= f[i] | (f[i + 1] << 8);
    for (int i = 0; i < 4; ++i) f[28 + i] = static_cast<uint8_t>(p >> (8 * i));
  }
  writeBytes(path(), f);

  h = cbopen(path().c_str(), nullptr);
  if (d.openError != CB_ERR_NONE) {
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(cberror(), d.openError);
    return;
  }
  ASSERT_NE(h, nullptr);
  int firstError = CB_ERR_NONE;
  // Only the first error is kept, since later ones may be mere consequences. Just -1 counts: -2
  // and -3 are the normal ends of a walk.
  auto note = [&](int r) {
    if (r == -1 && firstError == CB_ERR_NONE) firstError = cberror();
  };
  int32_t item;
  int r, guard = 0;
  // The guard stops a walk that a damaged chain would lead round in circles. It is not cleared
  // between the walks: after 12 forward steps the backward walk may take 188.
  for (r = cbhead(h, &item); r == 1 && guard < 100; r = cbnext(h, &item)) ++guard;
  note(r);
  for (r = cbtail(h, &item); r == 1 && guard < 200; r = cbprev(h, &item)) ++guard;
  note(r);
  for (int i = 0; i < 12; ++i) {
    std::string k = "key" + std::to_string(1000000 + i);
    note(cbfind(h, k.data(), 10, &item) == -1 ? -1 : 0);
    note(cbinsert(h, (k + "x").data(), 11, i, 1));
    note(cbdelete(h, k.data(), 10, i));
  }
  // Damage that breaks no structure shows up only in the key operations: with the item of slot 0
  // changed from 0 to 55, the walks succeed and the delete of (key, 0) is the first call to fail.
  EXPECT_EQ(firstError, d.useError);
  cbclose(h);
}

// Offsets are the block number times 128, so block 3 starts at 384. Within a leaf, the left
// sibling is at 4, the right at 8, the key count at 12, the heap end at 16 and the first slot at
// 20, made of offset, length and item.
constexpr size_t kLeaf1 = 128, kLeaf2 = 256, kRoot = 384, kLeaf4 = 512;

INSTANTIATE_TEST_SUITE_P(
    Table, btreeCorrupt,
    ::testing::Values(
        Damage{"parity", 28, 0x1234, false, CB_ERR_PARITY, CB_ERR_NONE},
        Damage{"block size too large", 0, 4096, true, CB_ERR_BLOCK_SIZE, CB_ERR_NONE},
        Damage{"block size too small", 0, 16, true, CB_ERR_BLOCK_SIZE, CB_ERR_NONE},
        Damage{"root out of range", 4, 99, true, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"root names a leaf", 4, 1, true, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"depth too large", 24, 5, true, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"first leaf out of range", 12, 1000, true, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"free list names a block in use", 20, 2, true, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf key_cnt huge", kLeaf1 + 12, 1000, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf key_cnt negative", kLeaf2 + 12, 0xFFFFFFFF, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf heap_end inside slots", kLeaf1 + 16, 30, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf key offset past block", kLeaf1 + 20, 500, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf key length huge", kLeaf2 + 24, 0x7FFFFFFF, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf marked free", kLeaf2, 0, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf right sibling out of range", kLeaf1 + 8, 777, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf right sibling is internal", kLeaf1 + 8, 3, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        // Chains that would lead a walk round for ever.
        Damage{"leaf right sibling is itself", kLeaf1 + 8, 1, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf chain cycles forwards", kLeaf4 + 8, 2, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"leaf chain cycles backwards", kLeaf2 + 4, 4, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"last leaf links to the first", kLeaf4 + 8, 1, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"first leaf has a left sibling", kLeaf1 + 4, 4, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        // "key1000001" becomes "key0000001", below the key of slot 0.
        Damage{"leaf slots out of order", kLeaf1 + 98, 0x3079656b, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"root low_path to itself", kRoot, 3, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"root child zero", kRoot + 32, 0, false, CB_ERR_NONE, CB_ERR_DUP_PAIR},
        Damage{"root key_cnt huge", kRoot + 12, 50, false, CB_ERR_NONE, CB_ERR_CORRUPT},
        Damage{"truncated file", SIZE_MAX, 0, false, CB_ERR_NONE, CB_ERR_GET_BLOCK},
        Damage{"leaf item changed", kLeaf1 + 28, 55, false, CB_ERR_NONE, CB_ERR_NOT_FOUND}),
    [](const ::testing::TestParamInfo<Damage>& i) {
      // Test names may hold only letters, digits and underscores, so "root key_cnt huge" becomes
      // root_key_cnt_huge. The descriptions must stay distinct after this replacement.
      std::string s = i.param.what;
      for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return s;
    });

}  // namespace
