// sound_database.h -- the integrity check (Dravi_CheckDatabase) as a gtest
// assertion: EXPECT_TRUE(soundDatabase(handle)) after a test has built a
// database.
#ifndef DRAVI_TESTS_SUPPORT_SOUND_DATABASE_H
#define DRAVI_TESTS_SUPPORT_SOUND_DATABASE_H

#include <gtest/gtest.h>

#include "dravi/dravi.h"

// Success when the handle's open database checks sound; otherwise the
// problems found (the first 20), or why the check could not run.
inline ::testing::AssertionResult soundDatabase(DraviHandle handle) {
  char **problems = Dravi_CheckDatabase(handle, 20);
  if (problems == nullptr)
    return ::testing::AssertionFailure() << "the check failed: " << Dravi_ErrorMessage(handle);
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (problems[0] != nullptr) {
    result = ::testing::AssertionFailure() << "the database has problems:";
    for (char **p = problems; *p != nullptr; p++) result << "\n  " << *p;
  }
  Dravi_Free(problems);
  return result;
}

#endif  // DRAVI_TESTS_SUPPORT_SOUND_DATABASE_H
