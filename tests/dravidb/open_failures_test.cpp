// Opening a damaged, missing, unreadable or marked pair fails with a
// message that names the file and the cause.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "btree/btree_io.h"
#include "dravidb/data_io.h"
#include "support/database_fixture.h"

namespace {

// Makes a new, closed pair for each row of a table, damages it in that row's way, then expects
// opens in modes "r" and "r+" to fail with one exact message. Some rows change the files
// themselves through the byte helpers; others replace the open call in an I/O table, or leave the
// marker of a process that has ended. Since the I/O tables are shared by the whole process, the
// fixture resets them after each case.
std::vector<char> readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const std::vector<char> &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Rewrites the whole file with some bytes replaced, so its length stays the same. The range from
// at to at plus the number of new bytes must lie inside the file.
void patch(const std::string &path, size_t at, std::vector<char> bytes) {
  std::vector<char> all = readBytes(path);
  std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<long>(at));
  writeBytes(path, all);
}

// Makes one path fail to open and passes other paths on to the system. The target is static, so
// the lambda captures nothing and can be stored as a plain function; a second call replaces the
// target for both tables.
void refuseOpen(bool index, const std::string &path) {
  static std::string target;
  target = path;
  auto fn = [](const char *p, int f, int m) -> int {
    if (target == p) {
      // Setting errno here gives "Permission denied" even to a root user, whom file modes would
      // not stop.
      errno = EACCES;
      return -1;
    }
    return ::open(p, f, m);
  };
  if (index)
    btree::btreeIo().open = fn;
  else
    dataIo().open = fn;
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct OpenCase {
  const char *name;
  // Damages the pair of stem S.
  std::function<void(const std::string &stem)> damage;
  const char *message;  // %1 stands for the stem
};

// Each search starts again at the beginning of the text, so the stem itself must not contain "%1".
std::string expand(std::string text, const std::string &stem) {
  for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, stem);
  return text;
}

std::string deadWriterMarker() {
  pid_t child = fork();
  // _exit leaves without flushing the output buffers copied from the parent. The wait then reaps
  // the child, so its number no longer names a process.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::to_string(child) + " " + host + "\n";
}

// Words in the data file are read low byte first: X A R D at offset 8 gives 0x44524158, and 0, 0,
// 2, 0 at offset 0 gives 0x00020000. ShortData starts with the accepted version, 0x00010000, so
// that its length is what is wrong.
const OpenCase kCases[] = {
    {"MissingData", [](const std::string &s) { std::filesystem::remove(s + ".dat"); },
     "Data file '%1.dat' does not exist"},
    {"MissingIndex", [](const std::string &s) { std::filesystem::remove(s + ".idx"); },
     "Can't open index file '%1.idx': No such file or directory"},
    {"EmptyData", [](const std::string &s) { writeBytes(s + ".dat", {}); },
     "Not a proper data file '%1.dat': the file is empty"},
    {"ShortData", [](const std::string &s) { writeBytes(s + ".dat", {0, 0, 1, 0, 9}); },
     "Not a proper data file '%1.dat': 5 bytes, shorter than its header"},
    {"WrongMagic", [](const std::string &s) { patch(s + ".dat", 8, {'X', 'A', 'R', 'D'}); },
     "Not a proper data file '%1.dat': wrong magic number 0x44524158"},
    {"WrongVersion", [](const std::string &s) { patch(s + ".dat", 0, {0, 0, 2, 0}); },
     "Not a proper data file '%1.dat': format version 0x00020000, not 0x00010000"},
    {"EmptyIndex", [](const std::string &s) { writeBytes(s + ".idx", {}); },
     "Can't open index file '%1.idx': the file is empty"},
    {"ShortIndex",
     [](const std::string &s) {
       std::vector<char> b = readBytes(s + ".idx");
       b.resize(100);
       writeBytes(s + ".idx", b);
     },
     "Can't open index file '%1.idx': 100 bytes, shorter than one block"},
    {"DamagedControlRecord", [](const std::string &s) { patch(s + ".idx", 12, {0x7f}); },
     "Can't open index file '%1.idx': damaged control record (parity error)"},
    {"SmallerBlocks",
     [](const std::string &s) {
       std::filesystem::remove(s + ".idx");
       // A complete index, properly closed, that differs from the expected one in its block size.
       TreeHandle *t = cbcreate((s + ".idx").c_str(), nullptr, 256);
       cbclose(t);
     },
     "Can't open index file '%1.idx': block size 256, not 512"},
    {"LargerBlocks",
     [](const std::string &s) {
       // The block size word and the parity of a control record of 1024.
       std::vector<char> b(1024, 0);
       // Byte 1 is the high byte of the size word: 4 * 256 = 1024. Byte 29 holds the matching
       // parity, so the record does not count as damaged.
       b[1] = 4;
       b[29] = 4;
       writeBytes(s + ".idx", b);
     },
     "Can't open index file '%1.idx': block size 1024, not 512"},
    {"UnreadableData", [](const std::string &s) { refuseOpen(false, s + ".dat"); },
     "Can't open data file '%1.dat': Permission denied"},
    {"UnreadableIndex", [](const std::string &s) { refuseOpen(true, s + ".idx"); },
     "Can't open index file '%1.idx': Permission denied"},
    {"BeingWritten",
     [](const std::string &s) { std::ofstream(s + ".writing") << deadWriterMarker(); },
     "Database '%1' was being written when its writer stopped; run 'dravi check %1'"},
};

class OpenFailure : public ::testing::TestWithParam<OpenCase> {
 protected:
  // The tables are reset before the handle is given up, so that its exit runs on the real calls.
  void TearDown() override {
    btree::btreeIoReset();
    dataIoReset();
    Dravi_Exit(handle);
  }
  TempDir dir;
  DraviHandle handle = Dravi_Init();
};

}  // namespace

TEST_P(OpenFailure, NamesTheFileAndTheCause) {
  const OpenCase &c = GetParam();
  std::string stem = dir.file("gram");
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "w"), 1);
  ASSERT_EQ(Dravi_Close(handle), 1);
  c.damage(stem);
  // The damage is done once, so the second open also shows that the first failure left the same
  // state behind.
  for (const char *mode : {"r", "r+"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Dravi_Open(handle, stem.c_str(), mode), 0);
    EXPECT_EQ(Dravi_ErrorMessage(handle), expand(c.message, stem));
    // "Success" is the system's text for errno 0; it would show up if a message were built from an
    // errno that no call had set.
    EXPECT_EQ(std::string(Dravi_ErrorMessage(handle)).find("Success"), std::string::npos);
    EXPECT_EQ(handle->db, nullptr);
  }
  // Only the case that made one has a marker: a failed open leaves none.
  EXPECT_EQ(std::filesystem::exists(stem + ".writing"), std::string(c.name) == "BeingWritten");
}

INSTANTIATE_TEST_SUITE_P(Pairs, OpenFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OpenCase> &info) {
                           return std::string(info.param.name);
                         });
