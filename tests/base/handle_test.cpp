// Tests of the handle record, the last-error message and the guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/live_handles.h"
#include "base/handle.h"
#include "dravi/dravi.h"

TEST(Handle, ErrorMessageIsEmptyOnAFreshHandleAndKeptAfterSuccess) {
  DraviHandle h = Dravi_Init();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(Dravi_ErrorMessage(h), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "");

  EXPECT_FALSE(requireDatabase(h));
  EXPECT_STREQ(Dravi_ErrorMessage(h), "No open database");

  // A later success does not clear the message.
  EXPECT_EQ(Dravi_SetDebugLevel(h, "Loader", "Error"), 1);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "No open database");
  Dravi_Exit(h);
}

TEST(Handle, NewMessageReplacesTheOldOne) {
  DraviHandle h = Dravi_Init();
  setErrorMessage(h, "first %d", 1);
  setErrorMessage(h, "second %s", "try");
  EXPECT_STREQ(Dravi_ErrorMessage(h), "second try");
  Dravi_Exit(h);
}

TEST(Handle, MessageIsCutAt1023Characters) {
  DraviHandle h = Dravi_Init();
  std::string longText(5000, 'x');
  setErrorMessage(h, "%s", longText.c_str());
  EXPECT_EQ(std::string(Dravi_ErrorMessage(h)), std::string(1023, 'x'));
  setErrorMessage(h, "%s", std::string(1023, 'y').c_str());
  EXPECT_EQ(std::string(Dravi_ErrorMessage(h)).size(), 1023u);
  Dravi_Exit(h);
}

TEST(Handle, FreshHandleStartsZeroed) {
  DraviHandle h = Dravi_Init();
  EXPECT_EQ(h->db, nullptr);
  for (int level : h->debugLevel) EXPECT_EQ(level, 0);
  EXPECT_EQ(h->debugProc, nullptr);
  EXPECT_EQ(h->segCache, nullptr);
  EXPECT_EQ(h->fixedValues, nullptr);
  EXPECT_EQ(h->featureFilter, nullptr);
  Dravi_Exit(h);
}

TEST(Handle, LiveCountFollowsInitAndExit) {
  int32_t before = liveHandleCount();
  DraviHandle a = Dravi_Init();
  DraviHandle b = Dravi_Init();
  EXPECT_EQ(liveHandleCount(), before + 2);
  Dravi_Exit(a);
  EXPECT_EQ(liveHandleCount(), before + 1);
  Dravi_Exit(b);
  EXPECT_EQ(liveHandleCount(), before);
  Dravi_Exit(nullptr);  // ignored
  EXPECT_EQ(liveHandleCount(), before);
}

// Dravi_Free is the release function of the blocks the library hands out:
// a name list goes in one call, a block from malloc and NULL are accepted,
// and the handle works on afterwards.  (Under AddressSanitizer a name list
// that is not one block, or a Dravi_Free that does not release, fails.)
TEST(Handle, FreeReleasesLibraryBlocksAndAcceptsNull) {
  DraviHandle h = Dravi_Init();
  char **names = Dravi_GetDebugLevelNames(h);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "None");
  Dravi_Free(names);
  Dravi_Free(malloc(16));
  Dravi_Free(nullptr);
  EXPECT_EQ(Dravi_SetDebugLevel(h, "Loader", "Warning"), 1);
  EXPECT_STREQ(Dravi_GetDebugLevel(h, "Loader"), "Warning");
  EXPECT_STREQ(Dravi_ErrorMessage(h), "");
  Dravi_Exit(h);
}
