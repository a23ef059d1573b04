// Tests of the file pair: stem and mode rules, creating, opening, closing
// and the storage duties of the handle calls.
#include <dirent.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dravidb/datafile.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "support/database_fixture.h"

namespace {

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into the result. The empty braces stand for the end-of-stream iterator.
std::vector<uint8_t> readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The count includes the descriptor that the directory walk itself holds open. Only the difference
// between two calls means anything, not the number itself.
int openDescriptors() {
  int n = 0;
  for (auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    n++;
  }
  return n;
}

}  // namespace

// A dot counts only after the last separator and past the first character. In "my.dir\\gram" the
// dot lies before the backslash, so the name stays whole, while "a.b.c" loses just ".c".
TEST(StemRule, CutsTheLastExtensionOnly) {
  struct {
    const char *name, *stem;
  } cases[] = {
      {"C:\\data\\gram.dat", "C:\\data\\gram"},
      {"gram", "gram"},
      {"gram.", "gram"},
      {"a.b.c", "a.b"},
      {"my.dir\\gram", "my.dir\\gram"},
      {".gram", ".gram"},  // the first character is never examined
      {".", "."},
      // '/' separates directories too on this platform.
      {"dir.x/gram", "dir.x/gram"},
      {"../gram", "../gram"},
      {"/home/a.b/gram", "/home/a.b/gram"},
      {"/home/a.b/gram.idx", "/home/a.b/gram"},
      {"./gram.dat", "./gram"},
  };
  for (auto &c : cases) EXPECT_EQ(db_stemOf(c.name), c.stem) << c.name;
}

TEST(OpenModes, OnlyReadAndWriteFormsAreAccepted) {
  TempDir dir;
  DraviHandle h = Dravi_Init();
  std::string name = dir.file("m.dat");
  // The files must exist before the loop, or the "r" rows would fail for want of a file and not
  // because of their mode.
  ASSERT_EQ(Dravi_Open(h, name.c_str(), "w+"), 1);
  struct {
    const char *mode;
    int result;
  } cases[] = {
      {"r", 1}, {"r+", 1}, {"r+b", 1}, {"w", 1}, {"w+x", 1},
      {"rb", 0}, {"a", 0}, {"", 0}, {"wb", 0}, {"x+", 0},
  };
  // All rows share one handle, so each accepted mode opens over the database left by the row
  // before. What follows "r+" or "w+" is ignored, but "rb" and "wb" fail because their second
  // character is no plus.
  for (auto &c : cases) {
    EXPECT_EQ(Dravi_Open(h, name.c_str(), c.mode), c.result) << c.mode;
    if (c.result == 0) {
      EXPECT_EQ(std::string(Dravi_ErrorMessage(h)), std::string("Invalid mode ") + c.mode);
      EXPECT_NE(h->db, nullptr);  // the open database stays
    }
  }
  EXPECT_EQ(Dravi_Open(h, "", "r"), 0);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "Invalid file name ''");
  Dravi_Exit(h);
}

TEST_F(DatabaseTest, NewDataFileIsTwelveBytesAndIndexHoldsOnlyTheCounter) {
  std::vector<uint8_t> data = readBytes(stem + ".dat");
  ASSERT_EQ(data.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 8, data.end()),
            (std::vector<uint8_t>{0x56, 0x41, 0x52, 0x44}));
  // The time is stored low byte first. The top byte is cast before the shift because a plain byte
  // promotes to signed int, where 0x80 or more shifted by 24 would not fit.
  uint32_t created = data[4] | data[5] << 8 | data[6] << 16 | static_cast<uint32_t>(data[7]) << 24;
  EXPECT_LE(std::labs(static_cast<long>(created) - static_cast<long>(time(nullptr) & 0xffffffff)), 5);

  auto entries = indexEntries();
  ASSERT_EQ(entries.size(), 1u);
  // The length 6 is needed because the key contains zero bytes; without it the string would end
  // after the two 0x01 bytes.
  EXPECT_EQ(entries[0].first, std::string("\x01\x01\0\0\0\0", 6));
  EXPECT_EQ(entries[0].second, 0);
  EXPECT_EQ(handle->db->maxSymIdx, 0);
}

TEST_F(DatabaseTest, WrongMagicFailsAndKeepsThePreviousDatabase) {
  sdb_intern(handle, "kept");
  TempDir other;
  std::string bad = other.file("bad");
  {
    // A second handle creates the file and is released at once, so the header is on disk before it
    // is read and altered below.
    DraviHandle h2 = Dravi_Init();
    ASSERT_EQ(Dravi_Open(h2, bad.c_str(), "w"), 1);
    Dravi_Exit(h2);
  }
  std::vector<uint8_t> data = readBytes(bad + ".dat");
  // Flipping this byte turns 0x56 into 0xa9. Bytes 8 to 11 are then a9 41 52 44, which read low
  // byte first give the 0x445241a9 of the expected message.
  data[8] ^= 0xff;
  writeBytes(bad + ".dat", data);

  Database *before = handle->db;
  EXPECT_EQ(Dravi_Open(handle, (bad + ".dat").c_str(), "r"), 0);
  EXPECT_EQ(std::string(Dravi_ErrorMessage(handle)),
            "Not a proper data file '" + bad + ".dat': wrong magic number 0x445241a9");
  EXPECT_EQ(handle->db, before);
  EXPECT_EQ(sdb_findSymbol(handle, "kept"), 1);
}

TEST_F(DatabaseTest, OpenFailuresName) {
  TempDir other;
  // A data file that is not there is named as missing; one that is there
  // but holds no header of this format (empty, short) is not a proper one,
  // and a directory cannot be read.
  std::ofstream(other.file("empty.dat")).flush();
  std::ofstream(other.file("short.dat")) << "DRAV";
  std::filesystem::create_directory(other.file("folder.dat"));
  struct {
    const char *stem;
    const char *message;
  } cases[] = {
      {"none", "Data file '%s.dat' does not exist"},
      {"empty", "Not a proper data file '%s.dat': the file is empty"},
      {"short", "Not a proper data file '%s.dat': 4 bytes, shorter than its header"},
      {"folder", "Can't read data file '%s.dat': Is a directory"},
  };
  for (auto &c : cases) {
    std::string stem = other.file(c.stem);
    char expected[512];
    // The message is itself the format string, so each row of the table needs exactly one %s,
    // which takes the stem.
    snprintf(expected, sizeof expected, c.message, stem.c_str());
    EXPECT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 0) << c.stem;
    EXPECT_STREQ(Dravi_ErrorMessage(handle), expected);
  }

  // A data file without its index: the message names the index and the
  // data stream is closed again.
  std::string lonely = other.file("lonely");
  {
    DraviHandle h2 = Dravi_Init();
    ASSERT_EQ(Dravi_Open(h2, lonely.c_str(), "w"), 1);
    Dravi_Exit(h2);
  }
  // With only the index gone, the data file still opens and the failure comes at the second step,
  // when a stream is already there to be closed.
  std::filesystem::remove(lonely + ".idx");
  int descriptors = openDescriptors();
  EXPECT_EQ(Dravi_Open(handle, lonely.c_str(), "r"), 0);
  EXPECT_EQ(std::string(Dravi_ErrorMessage(handle)),
            "Can't open index file '" + lonely + ".idx': No such file or directory");
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_NE(handle->db, nullptr);

  // Creation in a directory that does not exist.
  std::string nowhere = other.file("no/such/dir/g");
  // The data file could not be created here either. That the error names the marker shows that the
  // marker is made first.
  EXPECT_EQ(Dravi_Open(handle, nowhere.c_str(), "w"), 0);
  EXPECT_EQ(std::string(Dravi_ErrorMessage(handle)),
            "Can't create the marker file '" + nowhere + ".writing': No such file or directory");
}

TEST_F(DatabaseTest, CloseWithoutDatabaseSucceedsAndGuardFails) {
  EXPECT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(handle->db, nullptr);
  EXPECT_EQ(Dravi_Close(handle), 1);
  EXPECT_FALSE(requireDatabase(handle));
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");
}

// The database is first opened by its stem and then created again under the ".dat" name; both lead
// to the same pair of files. Old buffers written out after the new files were made would show up
// as a data file longer than 12 bytes, extra index entries or a symbol "old" that is still found.
TEST_F(DatabaseTest, CreatingTheOpenStemAgainGivesAFreshCleanDatabase) {
  ASSERT_GT(sdb_symbolNumber(handle, "old"), 0);
  char record[40] = "old record";
  ASSERT_GE(dat_store(handle, sizeof record, record), 12);
  // No flush: the old database's state lives in buffers when it is created
  // again.
  ASSERT_EQ(Dravi_Open(handle, (stem + ".dat").c_str(), "w"), 1) << Dravi_ErrorMessage(handle);
  ASSERT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(readBytes(stem + ".dat").size(), 12u);
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 1);
  EXPECT_EQ(handle->db->maxSymIdx, 0);
  EXPECT_EQ(sdb_findSymbol(handle, "old"), -1);
  EXPECT_EQ(indexEntries().size(), 1u);
}

TEST(StorageDuties, TheFirstHandleStartsThePoolAndTheLastRemovesIt) {
  // The pool is shared by the whole process, so this holds only if every earlier test has released
  // its handles.
  ASSERT_EQ(cbbufcnt(), 0);
  DraviHandle a = Dravi_Init();
  EXPECT_EQ(cbbufcnt(), 5);
  EXPECT_EQ(cbbufsize(), 512);
  cbaddbufs(3);  // a restart of the pool would bring it back to 5
  DraviHandle b = Dravi_Init();
  EXPECT_EQ(cbbufcnt(), 8);
  // The handle that started the pool goes first, which shows that the pool lasts as long as some
  // handle is left: 5 buffers plus 3 stay 8 until the second exit.
  Dravi_Exit(a);
  EXPECT_EQ(cbbufcnt(), 8);
  Dravi_Exit(b);
  EXPECT_EQ(cbbufcnt(), 0);
}

TEST(StorageDuties, ExitClosesTheDatabaseAndWritesIt) {
  TempDir dir;
  std::string stem = dir.file("exit");
  DraviHandle h = Dravi_Init();
  ASSERT_EQ(Dravi_Open(h, stem.c_str(), "w"), 1);
  ASSERT_EQ(sdb_symbolNumber(h, "persisted"), 1);
  Dravi_Exit(h);  // no explicit close
  h = Dravi_Init();
  ASSERT_EQ(Dravi_Open(h, stem.c_str(), "r"), 1);
  EXPECT_EQ(sdb_findSymbol(h, "persisted"), 1);
  Dravi_Exit(h);
}

namespace {
// An exit handler takes no arguments, so the handle has to be global. It is set only in the child
// process that runs the exit test.
DraviHandle exitHandle = nullptr;
void releaseAtExit() { Dravi_Exit(exitHandle); }
}  // namespace

// exit() does not destroy local objects, so the temporary directory is still there when the
// handler closes the database with its pending symbol. A failed open leaves through _exit(3),
// which skips the handlers and gives a code the test rejects.
TEST(StorageDuties, TheLastHandleCanBeReleasedFromAnExitHandler) {
  // Registered before the storage layer makes its first list, so it runs
  // after anything that layer registers on its own.
  EXPECT_EXIT(
      {
        TempDir dir;
        atexit(releaseAtExit);
        exitHandle = Dravi_Init();
        if (Dravi_Open(exitHandle, dir.file("x").c_str(), "w") != 1) _exit(3);
        sdb_intern(exitHandle, "pending");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StorageDuties, TheBufferPoolCanBeResized) {
  EXPECT_EQ(Dravi_SetIndexBufferCount(100), 0);  // no pool without a handle
  DraviHandle h = Dravi_Init();
  EXPECT_EQ(Dravi_SetIndexBufferCount(100), 100);
  // The call returns the count actually in force: a request for 2 is raised to the minimum of 4,
  // while 5 and 100 are taken as given.
  EXPECT_EQ(Dravi_SetIndexBufferCount(2), 4);
  EXPECT_EQ(Dravi_SetIndexBufferCount(5), 5);
  Dravi_Exit(h);
}
