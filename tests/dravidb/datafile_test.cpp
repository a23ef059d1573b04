// Tests of data-file records: placement, reuse by exact length, reads.
#include <cstring>
#include <filesystem>

#include "db_fixture.h"
#include "dravidb/datafile.h"

using DataFile = DatabaseTest;

TEST_F(DataFile, ReleasedRecordsAreReusedOnlyAtTheSameLength) {
  char forty[40], fortyOne[41];
  memset(forty, 'a', sizeof forty);
  memset(fortyOne, 'b', sizeof fortyOne);
  int32_t first = dat_store(handle, sizeof forty, forty);
  EXPECT_EQ(first, 12);
  int32_t second = dat_store(handle, sizeof forty, forty);
  EXPECT_EQ(second, 52);
  ASSERT_EQ(dat_free(handle, sizeof forty, first), 1);

  EXPECT_EQ(dat_store(handle, sizeof fortyOne, fortyOne), 92);  // appended
  EXPECT_EQ(dat_store(handle, sizeof forty, forty), first);     // reused
  EXPECT_EQ(dat_store(handle, sizeof forty, forty), 133);       // none left

  // Two released places of one length are both reused.
  ASSERT_EQ(dat_free(handle, sizeof forty, second), 1);
  ASSERT_EQ(dat_free(handle, sizeof forty, 133), 1);
  int32_t a = dat_store(handle, sizeof forty, forty);
  int32_t b = dat_store(handle, sizeof forty, forty);
  EXPECT_TRUE((a == second && b == 133) || (a == 133 && b == second));
}

TEST_F(DataFile, ReadsAtAnOffsetAndReadsOn) {
  const char text[] = "0123456789";
  int32_t at = dat_store(handle, 10, text);
  ASSERT_GT(at, 0);
  char buffer[6] = {};
  ASSERT_EQ(dat_read(handle, at, 5, buffer), 1);
  EXPECT_STREQ(buffer, "01234");
  ASSERT_EQ(dat_read(handle, 0, 5, buffer), 1);  // on from the last read
  EXPECT_STREQ(buffer, "56789");
  EXPECT_EQ(dat_read(handle, 0, 1, buffer), 0);   // end of file
  EXPECT_EQ(dat_read(handle, at + 8, 5, buffer), 0);  // runs past the end

  // A read after a write reads what was written, wherever the stream stood.
  int32_t more = dat_store(handle, 3, "xyz");
  ASSERT_EQ(dat_read(handle, more, 3, buffer), 1);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
}

TEST_F(DataFile, RecordsSurviveReopen) {
  int32_t at = dat_store(handle, 5, "hello");
  ASSERT_EQ(dat_free(handle, 7, dat_store(handle, 7, "goodbye")), 1);
  reopen();
  char buffer[5];
  ASSERT_EQ(dat_read(handle, at, 5, buffer), 1);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(dat_store(handle, 7, "again!!"), at + 5);  // the released place
}

TEST_F(DataFile, BadArgumentsAreRefused) {
  EXPECT_EQ(dat_free(handle, 10, 0), 0);  // offset 0 is never a record
  EXPECT_EQ(dat_store(handle, -1, "x"), 0);
  Dravi_Close(handle);
  EXPECT_EQ(dat_store(handle, 1, "x"), 0);
  char c;
  EXPECT_EQ(dat_read(handle, 12, 1, &c), 0);
}
