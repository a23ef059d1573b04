// Buffer pool, files, headers, handles and the error state.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "btree_test_util.h"

namespace {

using btreePool = BtreeTest;

// A count of 0 selects the default of 5 buffers, while other counts below the minimum are raised
// to 4, which covers both 2 and -3. Sizes 0, 16 and 31 all become 512, and 1024 is kept. Each
// round must end with cbexit, because cbinit fails while a pool exists.
TEST_F(btreePool, InitChoosesDefaultsAndMinimums) {
  struct Case {
    int count, size, wantCount, wantSize;
  };
  for (Case c : {Case{0, 0, 5, 512}, Case{2, 16, 4, 512}, Case{7, 1024, 7, 1024}, Case{-3, 31, 4, 512}}) {
    ASSERT_EQ(cbinit(c.count, c.size), 1);
    EXPECT_EQ(cbbufcnt(), c.wantCount);
    EXPECT_EQ(cbbufsize(), c.wantSize);
    ASSERT_EQ(cbexit(), 1);
    // Zero buffers is how the rest of the tests recognise that no pool exists; the fixture's
    // TearDown relies on it.
    EXPECT_EQ(cbbufcnt(), 0);
    EXPECT_EQ(cbbufsize(), 0);
  }
}

TEST_F(btreePool, SecondInitFailsAndKeepsFirstPool) {
  ASSERT_EQ(cbinit(6, 256), 1);
  // The refused call asks for defaults, so a pool wrongly rebuilt would show as 5 buffers of 512
  // bytes instead of 6 of 256.
  EXPECT_EQ(cbinit(0, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_POOL);
  EXPECT_EQ(cbcontext(), 4);
  EXPECT_EQ(cbfunction(), 1);
  EXPECT_EQ(cbbufcnt(), 6);
  EXPECT_EQ(cbbufsize(), 256);
}

TEST_F(btreePool, CallsWithoutPool) {
  EXPECT_EQ(cbexit(), -1);
  EXPECT_EQ(cberror(), CB_ERR_NO_POOL);
  EXPECT_EQ(cbcontext(), 3);
  // Unlike cbexit, this call signals failure with 0, which is also its answer to a request for 0
  // buffers. Only cberror tells the two apart.
  EXPECT_EQ(cbaddbufs(2), 0);
  EXPECT_EQ(cberror(), CB_ERR_NO_POOL);
  EXPECT_EQ(cbcontext(), 4);
  EXPECT_EQ(cbrmbufs(2), 0);
  EXPECT_EQ(cberror(), CB_ERR_NO_POOL);
  // Without a pool the buffer size is 0, so the block size check fails first.
  EXPECT_EQ(cbcreate(path().c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(cberror(), CB_ERR_BLOCK_SIZE);
  EXPECT_EQ(cbcontext(), 9);
  EXPECT_EQ(cbopen(path().c_str(), nullptr), nullptr);
  EXPECT_EQ(cberror(), CB_ERR_NO_POOL);
  EXPECT_EQ(cbcontext(), 2);
}

TEST_F(btreePool, AddAndRemoveBuffers) {
  ASSERT_EQ(cbinit(0, 0), 1);
  // The default pool has 5 buffers and 4 must stay, so only 1 of the 10 goes; the result is the
  // number really removed.
  EXPECT_EQ(cbrmbufs(10), 1);  // never below 4
  EXPECT_EQ(cbbufcnt(), 4);
  EXPECT_EQ(cbrmbufs(1), 0);
  EXPECT_EQ(cbaddbufs(3), 3);
  EXPECT_EQ(cbbufcnt(), 7);
  EXPECT_EQ(cbaddbufs(0), 0);
  // Dirty buffers are written before they go: the tree survives.
  TreeHandle* h = cbcreate(path().c_str(), nullptr, 0);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(insert(h, "key" + std::to_string(i), i), 1);
  // The pool shrinks from 7 to 4 while the tree is open and holds unflushed inserts. Losing a
  // changed buffer here would show in the walk below or in the check of the closed file.
  EXPECT_EQ(cbrmbufs(3), 3);
  EXPECT_EQ(forward(h).size(), 200u);
  ASSERT_EQ(cbclose(h), 1);
  EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
  EXPECT_EQ(indexFileEntries(path()).size(), 200u);
}

TEST_F(btreePool, CreateBlockSizes) {
  ASSERT_EQ(cbinit(0, 0), 1);
  struct Case {
    int asked;
    int got;  // -1: refused
  };
  // Size 0 takes the pool's buffer size of 512, 10 is raised to 48, and 48 and 200 are used as
  // given. 1024 is refused because a block must fit into a 512-byte buffer, and -1 is refused as
  // well.
  for (Case c : {Case{0, 512}, Case{10, 48}, Case{48, 48}, Case{200, 200}, Case{1024, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.asked);
    // Every round creates the same path again. That works only because the previous handle was
    // closed: creating over an open file fails.
    TreeHandle* h = cbcreate(path().c_str(), nullptr, c.asked);
    if (c.got < 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(cberror(), CB_ERR_BLOCK_SIZE);
      EXPECT_EQ(cbcontext(), 9);
      continue;
    }
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(cbclose(h), 1);
    EXPECT_EQ(cbblksize(path().c_str()), c.got);
    // An empty tree consists of block 0 alone, so the file is exactly one block long.
    EXPECT_EQ(fileBytes(path()).size(), static_cast<size_t>(c.got));
  }
}

TEST_F(btreePool, NewFileLayout) {
  ASSERT_EQ(cbinit(0, 0), 1);
  TreeHandle* h = cbcreate(path().c_str(), nullptr, 512);
  ASSERT_NE(h, nullptr);
  // Block 0 is written at once, before any flush.
  std::vector<uint8_t> f = fileBytes(path());
  ASSERT_EQ(f.size(), 512u);
  EXPECT_EQ(word(f, 0), 512u);
  // With the words between them zero, the word at 28 equals the block size word: 512 is 0x200.
  EXPECT_EQ(word(f, 28), 0x200u);
  // Skips the two words checked above, bytes 0 to 3 and 28 to 31; the rest of the block must be
  // zero, including the root at 4 and the depth at 24.
  for (size_t i = 4; i < f.size(); ++i)
    if (i < 28 || i >= 32) {
      ASSERT_EQ(f[i], 0) << i;
    }
  EXPECT_EQ(cbdepth(h), 0);
  ASSERT_EQ(cbclose(h), 1);
  EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
}

TEST_F(btreePool, DamagedControlRecordIsRefused) {
  ASSERT_EQ(cbinit(0, 0), 1);
  TreeHandle* h = cbcreate(path().c_str(), nullptr, 512);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(insert(h, "a", 1), 1);
  ASSERT_EQ(cbclose(h), 1);
  const std::vector<uint8_t> good = fileBytes(path());
  // The control record is the first 32 bytes of block 0, and its last word is covered too. Damage
  // to the check word itself must be noticed like damage to the data.
  for (size_t off = 0; off < 32; ++off) {
    SCOPED_TRACE(off);
    std::vector<uint8_t> bad = good;
    // Flips a single bit in a fresh copy of the good bytes, so damage from earlier rounds does not
    // add up.
    bad[off] ^= 0x10;
    writeBytes(path(), bad);
    EXPECT_EQ(cbopen(path().c_str(), nullptr), nullptr);
    EXPECT_EQ(cberror(), CB_ERR_PARITY);
    EXPECT_EQ(cbcontext(), 7);
    EXPECT_EQ(cbblksize(path().c_str()), -1);
    EXPECT_EQ(cberror(), CB_ERR_PARITY);
    EXPECT_EQ(cbcontext(), 7);
  }
  // Twenty bytes are less than the 32-byte record, so reading fails before parity can be tested
  // and the error is a different one.
  writeBytes(path(), std::vector<uint8_t>(good.begin(), good.begin() + 20));
  EXPECT_EQ(cbblksize(path().c_str()), -1);
  EXPECT_EQ(cberror(), CB_ERR_GET_BLOCK);
  EXPECT_EQ(cbblksize(path("missing.idx").c_str()), -1);
  EXPECT_EQ(cberror(), CB_ERR_OPEN);
  // Both calls report the same error for a missing file, but the context differs: 7 from
  // cbblksize, 2 from cbopen.
  EXPECT_EQ(cbcontext(), 7);
  EXPECT_EQ(cbopen(path("missing.idx").c_str(), nullptr), nullptr);
  EXPECT_EQ(cberror(), CB_ERR_OPEN);
  EXPECT_EQ(cbcontext(), 2);
}

TEST_F(btreePool, BlockSizeAboveBufferSizeIsRefusedAtOpen) {
  ASSERT_EQ(cbinit(0, 1024), 1);
  TreeHandle* h = cbcreate(path().c_str(), nullptr, 1024);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(cbclose(h), 1);
  // The buffer size is fixed when the pool is made, so going from 1024 to 512 takes a cbexit and a
  // new cbinit.
  ASSERT_EQ(cbexit(), 1);
  ASSERT_EQ(cbinit(0, 512), 1);
  EXPECT_EQ(cbopen(path().c_str(), nullptr), nullptr);
  EXPECT_EQ(cberror(), CB_ERR_BLOCK_SIZE);
  EXPECT_EQ(cbcontext(), 2);
}

TEST_F(btreePool, HandlesOnOnePathShareTheHeader) {
  ASSERT_EQ(cbinit(0, 0), 1);
  TreeHandle* a = cbcreate(path().c_str(), nullptr, 0);
  ASSERT_NE(a, nullptr);
  TreeHandle* b = cbopen(path().c_str(), nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(insert(a, "k" + std::to_string(i), i), 1);
  // No flush comes between the inserts through one handle and the walk through the other, so b
  // must see a's changes in memory.
  EXPECT_EQ(forward(b).size(), 100u);
  EXPECT_EQ(cbdepth(b), cbdepth(a));
  ASSERT_EQ(erase(b, "k5", 5), 1);
  int32_t item = 0;
  // 3 is CB_NOT_FOUND; a successful find returns 2, not 1.
  EXPECT_EQ(find(a, "k5", &item), 3);
  // Truncating a file that is open is refused.
  EXPECT_EQ(cbcreate(path().c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(cberror(), CB_ERR_CREATE);
  ASSERT_EQ(cbclose(a), 1);
  EXPECT_EQ(cbclose(a), -1);  // a stale handle is recognised
  EXPECT_EQ(cberror(), CB_ERR_TREE);
  EXPECT_EQ(cbcontext(), 10);
  // The file stays open through b.
  ASSERT_EQ(insert(b, "late", 7), 1);
  ASSERT_EQ(cbclose(b), 1);
  TreeHandle* c = cbopen(path().c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(find(c, "late", &item), 2);
  EXPECT_EQ(item, 7);
  // 100 inserted, "k5" deleted and "late" added leaves 100.
  EXPECT_EQ(forward(c).size(), 100u);
  ASSERT_EQ(cbclose(c), 1);
  EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
}

TEST_F(btreePool, ControlRecordOnDiskLagsUntilFlush) {
  ASSERT_EQ(cbinit(0, 0), 1);
  TreeHandle* h = cbcreate(path().c_str(), nullptr, 0);
  ASSERT_NE(h, nullptr);
  // The number keeps keys distinct once the letters repeat after 26. The 60 keys hold 10 * 21 + 50
  // * 22 = 1310 bytes, more than one 512-byte block can take, so the root has to split and the
  // depth becomes 2.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(insert(h, std::string(20, 'a' + i % 26) + std::to_string(i), i), 1);
  ASSERT_EQ(cbdepth(h), 2);
  std::vector<uint8_t> f = fileBytes(path());
  // The file is read past the pool, so it shows what was really written: the control record still
  // describes the empty tree although cbdepth already says 2.
  EXPECT_EQ(word(f, 4), 0u);   // root
  EXPECT_EQ(word(f, 24), 0u);  // depth
  ASSERT_EQ(cbflush(h), 1);
  f = fileBytes(path());
  EXPECT_NE(word(f, 4), 0u);
  EXPECT_EQ(word(f, 24), 2u);
  EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
  ASSERT_EQ(cbclose(h), 1);
}

TEST_F(btreePool, ExitClosesAndFlushesOpenHandles) {
  ASSERT_EQ(cbinit(0, 0), 1);
  TreeHandle* a = cbcreate(path("a.idx").c_str(), nullptr, 0);
  // Blocks of 128 bytes share the pool's 512-byte buffers with the default-sized blocks of the
  // other tree.
  TreeHandle* b = cbcreate(path("b.idx").c_str(), nullptr, 128);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Alternating the inserts makes both trees compete for the 5 buffers, and neither is closed
  // before cbexit.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(insert(a, "a" + std::to_string(i), i), 1);
    ASSERT_EQ(insert(b, "b" + std::to_string(i), i), 1);
  }
  ASSERT_EQ(cbexit(), 1);
  EXPECT_EQ(cbdepth(a), -1);  // handles are gone
  for (const char* name : {"a.idx", "b.idx"}) {
    EXPECT_EQ(checkIndexFile(path(name)), std::vector<std::string>{});
    EXPECT_EQ(indexFileEntries(path(name)).size(), 50u);
  }
}

// The named error numbers and statuses are the published numbers, and
// each error has its own text.
TEST_F(btreePool, NamedNumbers) {
  struct Case {
    int name, number;
    const char* text;
  };
  const Case errors[] = {
      {CB_ERR_NONE, 0, "no error"},
      {CB_ERR_CREATE, 1, "cannot create a btree file"},
      {CB_ERR_OPEN, 2, "cannot open a btree file"},
      {CB_ERR_NO_POOL, 3, "no buffer pool"},
      {CB_ERR_POOL, 4, "buffer pool error"},
      {CB_ERR_MEMORY, 5, "out of memory"},
      {CB_ERR_GET_BLOCK, 6, "error getting disk block"},
      {CB_ERR_EMPTY_BLOCK, 7, "error getting empty block"},
      {CB_ERR_PUT_BLOCK, 8, "error putting disk block"},
      {CB_ERR_RELEASE_BLOCK, 9, "error releasing disk block"},
      {CB_ERR_FLUSH, 10, "error flushing blocks to disk"},
      {CB_ERR_CLOSE_FILE, 11, "error closing LRU buffered file"},
      {CB_ERR_PARITY, 12, "control record parity error"},
      {CB_ERR_BLOCK_SIZE, 13, "btree block size error"},
      {CB_ERR_CONTROL, 14, "invalid control record pointer"},
      {CB_ERR_TREE, 15, "invalid tree pointer"},
      {CB_ERR_CURSOR, 16, "invalid block or index cursor"},
      {CB_ERR_DUP_KEY, 17, "duplicate key not allowed"},
      {CB_ERR_DUP_PAIR, 18, "duplicate key/item pair"},
      {CB_ERR_EMPTY, 19, "tree has no index entries"},
      {CB_ERR_CORRUPT, 20, "node in tree is corrupted"},
      {CB_ERR_NOT_FOUND, 21, "key not found"},
      {CB_ERR_NO_MARK, 22, "no mark in index"},
  };
  for (const Case& c : errors) {
    EXPECT_EQ(c.name, c.number) << c.text;
    EXPECT_STREQ(cberrorText(c.name), c.text);
  }
  const Case statuses[] = {
      {CB_OK, 1, "ok"},           {CB_FAIL, -1, "fail"},
      {CB_FOUND, 2, "found"},     {CB_NOT_FOUND, 3, "not found"},
      {CB_BEFORE_FIRST, -2, "before first"}, {CB_AFTER_LAST, -3, "after last"},
  };
  // The texts of the statuses only label a failure; unlike the error texts they are not compared
  // with anything.
  for (const Case& c : statuses) EXPECT_EQ(c.name, c.number) << c.text;
}

// Each text table is probed at its last valid number and one past it: 26 and 27, 23 and 24, 50 and
// 51. Numbers outside a table yield a fixed "Unknown" text.
TEST_F(btreePool, ErrorTextsAndReport) {
  EXPECT_STREQ(cbfunctionText(0), "no function set");
  EXPECT_STREQ(cbfunctionText(26), "cbblksize");
  EXPECT_STREQ(cbfunctionText(27), "Unknown cbt function number");
  EXPECT_STREQ(cbfunctionText(-1), "Unknown cbt function number");
  EXPECT_STREQ(cberrorText(18), "duplicate key/item pair");
  EXPECT_STREQ(cberrorText(22), "no mark in index");
  EXPECT_STREQ(cberrorText(23), "index file is open for reading only");
  EXPECT_STREQ(cberrorText(24), "Unknown cbt error number");
  EXPECT_STREQ(cbcontextText(42), "re-syncronizing parent and child nodes");
  EXPECT_STREQ(cbcontextText(50), "positioning to mark in index");
  EXPECT_STREQ(cbcontextText(51), "Unknown cbt context number");
  // Fails for want of a pool, which sets the error, context and function that the report below
  // must show.
  EXPECT_EQ(cbexit(), -1);
  // The report goes to the installed trace function, never to a stream.
  static std::string reported;
  // The string is static because a lambda used as a plain function pointer cannot capture locals.
  // It therefore outlives a run and is cleared in case the test is repeated in one process.
  reported.clear();
  cbsettrace([](const char *format, va_list args) {
    char text[256];
    int n = vsnprintf(text, sizeof text, format, args);
    // Appends, so the report may arrive in one call or in several.
    reported += text;
    return n;
  });
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  cbreport();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  cbsettrace(nullptr);
  EXPECT_EQ(reported, "context: releasing all resources, function: cbexit\nno buffer pool\n");
  cbreport();  // without a trace function the report is dropped
}

}  // namespace
