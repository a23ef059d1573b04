// db_fixture.h -- a test fixture with a handle and a new database in a
// scratch directory, and a list builder that interns in it.
#ifndef DRAVI_TESTS_DRL_DB_FIXTURE_H
#define DRAVI_TESTS_DRL_DB_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "base/handle.h"
#include "dravi/dravi.h"
#include "dravidb/symbols.h"
#include "list_builder.h"
#include "support/temp_dir.h"

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Dravi_Open(handle, dir.file("drl.dat").c_str(), "w"), 1)
        << Dravi_ErrorMessage(handle);
  }
  void TearDown() override {
    Dravi_Close(handle);
    Dravi_Exit(handle);
  }

  const char *intern(const std::string &s) {
    return sdb_intern(handle, s.c_str());
  }

  TempDir dir;
  DraviHandle handle = nullptr;
  ListBuilder b{[this](const std::string &s) { return intern(s); }};
};

#endif  // DRAVI_TESTS_DRL_DB_FIXTURE_H
