// database_fixture.h -- a handle with a fresh database in a scratch directory.
#ifndef DRAVI_TESTS_SUPPORT_DATABASE_FIXTURE_H
#define DRAVI_TESTS_SUPPORT_DATABASE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/handle.h"
#include "btree/btree.h"
#include "dravi/dravi.h"
#include "dravidb/database.h"
#include "support/temp_dir.h"

// Gives each test an open handle on a newly created database in a scratch directory, and lets the
// test close and reopen that database or list its index. SetUp must have opened the handle before
// either helper runs.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    stem = dir.file("gram");
    ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "w"), 1) << Dravi_ErrorMessage(handle);
  }
  void TearDown() override { Dravi_Exit(handle); }

  void reopen() {
    ASSERT_EQ(Dravi_Close(handle), 1);
    ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r+"), 1) << Dravi_ErrorMessage(handle);
  }

  // Every (key, item) of the index, in order.
  std::vector<std::pair<std::string, int32_t>> indexEntries() {
    std::vector<std::pair<std::string, int32_t>> out;
    TreeHandle *t = handle->db->tree;
    int32_t item = 0;
    for (int s = cbhead(t, &item); s == 1; s = cbnext(t, &item)) {
      int length = 0;
      cbkeylen(t, &length);
      // One byte more than the key, to match the buffer size of length + 1 given to cbkey; the
      // resize below drops that byte again.
      std::string key(static_cast<size_t>(length) + 1, '\0');
      cbkey(t, key.data(), length + 1);
      key.resize(static_cast<size_t>(length));
      out.emplace_back(key, item);
    }
    return out;
  }

  // Destroyed after TearDown has run, so the directory goes only once Dravi_Exit has returned.
  TempDir dir;
  std::string stem;
  DraviHandle handle = nullptr;
};

#endif  // DRAVI_TESTS_SUPPORT_DATABASE_FIXTURE_H
