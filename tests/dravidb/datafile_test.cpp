// Tests of data-file records: placement, reuse by exact length, reads.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dravidb/data_io.h"
#include "dravidb/datafile.h"
#include "support/database_fixture.h"

using DataFile = DatabaseTest;

namespace {

// While alive, every read or write of the data file fails with EIO.
struct FailingData {
  explicit FailingData(bool reads, bool writes) {
    if (reads)
      dataIo().pread = [](int, void *, size_t, off_t) -> ssize_t {
        errno = EIO;
        return -1;
      };
    if (writes)
      dataIo().pwrite = [](int, const void *, size_t, off_t) -> ssize_t {
        errno = EIO;
        return -1;
      };
  }
  ~FailingData() { dataIoReset(); }
};

}  // namespace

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

TEST_F(DataFile, ReadsSeeEveryWriteWhereverTheRecordsLie) {
  // Records small and large (one larger than the read window), rewritten
  // in place between reads, read back at their offsets, across the ends
  // of the window and reading on from one record into the next.
  std::vector<std::pair<int32_t, std::string>> records;
  for (int i = 0; i < 400; i++) {
    size_t length = i == 200 ? 100000 : 1 + (i * 37) % 600;
    std::string bytes(length, static_cast<char>('a' + i % 26));
    int32_t offset = dat_store(handle, static_cast<int32_t>(length), bytes.data());
    ASSERT_NE(offset, 0);
    records.emplace_back(offset, bytes);
  }
  auto check = [&](size_t i) {
    std::string got(records[i].second.size(), '\0');
    ASSERT_EQ(dat_read(handle, records[i].first, static_cast<int32_t>(got.size()), got.data()), 1);
    ASSERT_EQ(got, records[i].second) << i;
  };
  for (size_t i = 0; i < records.size(); i++) check(i);
  for (size_t i = records.size(); i-- > 0;) check(i);
  // A record released and stored again at the same place: the next read
  // gives the new bytes, though the old ones were read just before.
  check(10);
  std::string changed(records[10].second.size(), '#');
  ASSERT_EQ(dat_free(handle, static_cast<int32_t>(changed.size()), records[10].first), 1);
  ASSERT_EQ(dat_store(handle, static_cast<int32_t>(changed.size()), changed.data()), records[10].first);
  records[10].second = changed;
  check(10);
  // Reading on: offset 0 continues where the last read ended.
  std::string two(records[11].second.size() + records[12].second.size(), '\0');
  ASSERT_EQ(dat_read(handle, records[11].first, static_cast<int32_t>(records[11].second.size()),
                     two.data()),
            1);
  ASSERT_EQ(dat_read(handle, 0, static_cast<int32_t>(records[12].second.size()),
                     two.data() + records[11].second.size()),
            1);
  EXPECT_EQ(two, records[11].second + records[12].second);
  // Past the end of the file a read fails.
  char byte;
  EXPECT_EQ(dat_read(handle, records.back().first + static_cast<int32_t>(records.back().second.size()),
                     1, &byte),
            0);
  reopen();
  for (size_t i = 0; i < records.size(); i++) check(i);
}

TEST_F(DataFile, AFailedWriteChangesNoStoredRecord) {
  char forty[40];
  memset(forty, 'a', sizeof forty);
  int32_t kept = dat_store(handle, sizeof forty, forty);
  int32_t released = dat_store(handle, sizeof forty, forty);
  ASSERT_EQ(dat_free(handle, sizeof forty, released), 1);
  {
    FailingData failing(false, true);
    EXPECT_EQ(dat_store(handle, 5, "hello"), 0);          // at the end
    EXPECT_EQ(dat_store(handle, sizeof forty, forty), 0);  // in the released place
  }
  // The end was not handed out twice: a record of the failed one's length
  // stored now goes after the record appended first.
  int32_t appended = dat_store(handle, 10, "0123456789");
  EXPECT_EQ(appended, released + 40);
  EXPECT_EQ(dat_store(handle, 5, "HELLO"), appended + 10);
  // The released place was not lost either.
  memset(forty, 'b', sizeof forty);
  EXPECT_EQ(dat_store(handle, sizeof forty, forty), released);
  char buffer[40];
  ASSERT_EQ(dat_read(handle, appended, 10, buffer), 1);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  ASSERT_EQ(dat_read(handle, kept, 40, buffer), 1);
  EXPECT_EQ(std::string(buffer, 40), std::string(40, 'a'));
}

TEST_F(DataFile, AFailedReadLeavesNoStaleWindow) {
  const std::string large(5000, 'L');  // read past the window
  int32_t small = dat_store(handle, 3, "abc");
  int32_t big = dat_store(handle, static_cast<int32_t>(large.size()), large.data());
  reopen();
  std::string buffer(large.size(), '\0');
  {
    FailingData failing(true, false);
    EXPECT_EQ(dat_read(handle, small, 3, buffer.data()), 0);
    EXPECT_EQ(dat_read(handle, big, static_cast<int32_t>(large.size()), buffer.data()), 0);
  }
  ASSERT_EQ(dat_read(handle, small, 3, buffer.data()), 1);
  EXPECT_EQ(buffer.substr(0, 3), "abc");
  ASSERT_EQ(dat_read(handle, big, static_cast<int32_t>(large.size()), buffer.data()), 1);
  EXPECT_EQ(buffer, large);
}
