// btree_test_util.h -- shared fixture of the B-tree tests: a fresh pool and
// a temporary directory per test, and helpers that read a tree back.
#ifndef DRAVI_TESTS_BTREE_BTREE_TEST_UTIL_H
#define DRAVI_TESTS_BTREE_BTREE_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "btree/btree.h"
#include "btree/btree_check.h"

using EntryList = std::vector<std::pair<std::string, int32_t>>;

// Gives every test its own directory and hides the length and pointer arguments of the C
// interface. The pool is global to the process, so a test makes it with cbinit itself and TearDown
// removes what is left. The tree helpers return the raw status codes, which the tests compare.
class BtreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "btree_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
    // of the template.
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
  }
  void TearDown() override {
    // A leftover pool would make the next test's cbinit fail. It goes before the directory does,
    // since cbexit still writes to open files.
    if (cbbufcnt() > 0) cbexit();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name = "t.idx") const { return dir_ + "/" + name; }

  static std::vector<uint8_t> fileBytes(const std::string& p) {
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeBytes(const std::string& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Reads four bytes, lowest first: 00 02 00 00 gives 512. The caller must ensure that off + 3
  // lies inside f.
  static uint32_t word(const std::vector<uint8_t>& f, size_t off) {
    return static_cast<uint32_t>(f[off]) | (static_cast<uint32_t>(f[off + 1]) << 8) |
           (static_cast<uint32_t>(f[off + 2]) << 16) | (static_cast<uint32_t>(f[off + 3]) << 24);
  }

  // Key at the cursor.
  static std::string keyAt(TreeHandle* h) {
    int len = -1;
    if (cbkeylen(h, &len) != 1 || len < 0) return "<no key>";
    // One extra byte leaves room for a terminator. The result is built from the length, so zero
    // bytes inside a key survive.
    std::vector<char> buf(static_cast<size_t>(len) + 1, 'x');
    cbkey(h, buf.data(), len + 1);
    return std::string(buf.data(), static_cast<size_t>(len));
  }
  // All entries walking forwards with cbhead/cbnext.
  static EntryList forward(TreeHandle* h) {
    EntryList out;
    int32_t item = 0;
    // Any status other than 1 ends the walk, so a read error looks like the end of the tree;
    // callers notice it by comparing the entries or their number.
    for (int r = cbhead(h, &item); r == 1; r = cbnext(h, &item)) out.emplace_back(keyAt(h), item);
    return out;
  }
  // All entries walking backwards with cbtail/cbprev, returned in order.
  static EntryList backward(TreeHandle* h) {
    EntryList out;
    int32_t item = 0;
    for (int r = cbtail(h, &item); r == 1; r = cbprev(h, &item)) out.emplace_back(keyAt(h), item);
    // Reversed so that the result can be compared directly with that of forward.
    return EntryList(out.rbegin(), out.rend());
  }
  static int insert(TreeHandle* h, const std::string& k, int32_t item, int dup = 1) {
    return cbinsert(h, k.data(), static_cast<int>(k.size()), item, dup);
  }
  static int erase(TreeHandle* h, const std::string& k, int32_t item) {
    return cbdelete(h, k.data(), static_cast<int>(k.size()), item);
  }
  static int find(TreeHandle* h, const std::string& k, int32_t* item) {
    return cbfind(h, k.data(), static_cast<int>(k.size()), item);
  }

  // The error state as text, for failure messages.
  static std::string errorState() {
    return std::string("error ") + std::to_string(cberror()) + " (" + cberrorText(cberror()) +
           ") in context " + std::to_string(cbcontext()) + " (" + cbcontextText(cbcontext()) + ")";
  }

  std::string dir_;
};

#endif  // DRAVI_TESTS_BTREE_BTREE_TEST_UTIL_H
