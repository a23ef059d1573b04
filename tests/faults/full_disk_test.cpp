// A disk that fills up during a load: the load stops at the first write
// that fails, reports it once with the system's reason, and fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "btree/btree_io.h"
#include "dravi/dravi.h"
#include "dravidb/data_io.h"
#include "support/debug_messages.h"
#include "support/taken_results.h"
#include "support/temp_dir.h"

namespace {

std::string grammarFile(const char *name) {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars/" + name;
}

// Writes of one file's table fail with ENOSPC from write number failAt on.
struct FullDisk {
  static inline long writes = 0, failAt = 0;
  static inline btree::IoTable index;
  static inline DataIoTable data;
  static bool full() { return ++writes >= failAt; }
  static void arm(bool onIndex, long n) {
    writes = 0;
    failAt = n;
    index = btree::btreeIo();
    data = dataIo();
    if (onIndex)
      btree::btreeIo().pwrite = [](int fd, const void *b, size_t n, off_t o) -> ssize_t {
        if (!full()) return index.pwrite(fd, b, n, o);
        errno = ENOSPC;
        return -1;
      };
    else
      dataIo().pwrite = [](int fd, const void *b, size_t n, off_t o) -> ssize_t {
        if (!full()) return data.pwrite(fd, b, n, o);
        errno = ENOSPC;
        return -1;
      };
  }
  static void disarm() {
    btree::btreeIoReset();
    dataIoReset();
  }
};

struct FullDiskCase {
  const char *name;
  bool onIndex;  // the index's writes fail, else the data file's
  long failAt;
  // A record that could not be written leaves the writer's marker; index
  // blocks are all written by the close, once the disk has room again.
  bool leavesMarker;
};

const FullDiskCase kCases[] = {
    {"FirstDataWrite", false, 1, true},
    {"LaterDataWrite", false, 200, true},
    {"FirstIndexWrite", true, 1, false},
    {"LaterIndexWrite", true, 40, false},
};

class FullDiskLoad : public ::testing::TestWithParam<FullDiskCase> {
 protected:
  void TearDown() override {
    FullDisk::disarm();
    Dravi_Exit(handle);
  }
  TempDir dir;
  DraviHandle handle = Dravi_Init();
};

}  // namespace

TEST_P(FullDiskLoad, StopsAtTheFirstFailedWriteAndSaysWhy) {
  const FullDiskCase &c = GetParam();
  std::string stem = dir.file("gram");
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "w"), 1);
  ASSERT_EQ(Dravi_Load(handle, grammarFile("features.xml").c_str()), 1);
  std::vector<Message> messages;
  Dravi_SetDebugProc(handle, &messages, collect);
  for (const std::string &module : names(Dravi_GetDebugModuleNames(handle)))
    Dravi_SetDebugLevel(handle, module.c_str(), "Warning");

  std::string lexicon = grammarFile("lexicon.xml");
  FullDisk::arm(c.onIndex, c.failAt);
  EXPECT_EQ(Dravi_Load(handle, lexicon.c_str()), 0);
  long writes = FullDisk::writes;
  FullDisk::disarm();
  EXPECT_EQ(Dravi_ErrorMessage(handle),
            "Can't write the database of xml file '" + lexicon + "': No space left on device");
  // Once the disk is full, the load goes no further than the form it was
  // at (a load to the end makes thousands of writes).
  EXPECT_LE(writes, c.failAt + 100);
  ASSERT_EQ(messages.size(), 1u) << messages.front().text;
  EXPECT_EQ(messages[0].text, Dravi_ErrorMessage(handle));
  EXPECT_EQ(Dravi_Close(handle), 1);
  if (c.leavesMarker) {
    EXPECT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 0);
    EXPECT_NE(std::string(Dravi_ErrorMessage(handle)).find("run 'dravi check"), std::string::npos);
  } else {
    EXPECT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 1) << Dravi_ErrorMessage(handle);
  }
}

INSTANTIATE_TEST_SUITE_P(Loads, FullDiskLoad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FullDiskCase> &info) {
                           return std::string(info.param.name);
                         });
