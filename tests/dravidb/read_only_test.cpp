// A database opened for reading is never written, a database being
// written carries its writer's marker, and a writer's close syncs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "btree/btree_io.h"
#include "dravidb/data_io.h"
#include "dravidb/database.h"
#include "dravidb/datafile.h"
#include "dravidb/symbols.h"
#include "support/database_fixture.h"
#include "support/taken_results.h"

namespace {

// Loads the sample grammar into a new pair for each test, then watches what later sessions do to
// its files. Two kinds of evidence are used: counting wrappers around the calls in both I/O
// tables, and snapshots of a file's bytes and modification time. The wrappers must be armed just
// before the calls of interest and are taken off again in TearDown. The remaining tests follow the
// ".writing" marker through a live writer, a dead one, an empty marker and a failed write.
std::string grammarFile(const char *name) {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars/" + name;
}

// Counts the calls of both I/O tables that could change a file.
struct WriteCalls {
  // The counters and saved tables are static because the wrappers are lambdas without captures and
  // can reach nothing else.
  static inline int opensForWriting = 0, writes = 0, syncs = 0, unlinks = 0;
  static inline btree::IoTable index;
  static inline DataIoTable data;
  // O_RDONLY is 0 and has no bit to test, so the flags that imply writing are looked for instead.
  // O_RDONLY | O_CREAT counts, since it may create a file.
  static bool writing(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
  // Saves both tables, then puts wrappers in front of the saved calls. Arming twice without disarm
  // between would save the wrappers themselves, and each would then call itself without end.
  static void arm() {
    opensForWriting = writes = syncs = unlinks = 0;
    index = btree::btreeIo();
    data = dataIo();
    btree::IoTable &i = btree::btreeIo();
    i.open = [](const char *p, int f, int m) {
      // The bool adds 0 or 1: O_RDONLY leaves the counter as it is, O_RDWR raises it by one.
      opensForWriting += writing(f);
      return index.open(p, f, m);
    };
    i.pwrite = [](int fd, const void *b, size_t n, off_t o) {
      writes++;
      return index.pwrite(fd, b, n, o);
    };
    i.fsync = [](int fd) {
      syncs++;
      return index.fsync(fd);
    };
    DataIoTable &d = dataIo();
    d.open = [](const char *p, int f, int m) {
      opensForWriting += writing(f);
      return data.open(p, f, m);
    };
    d.pwrite = [](int fd, const void *b, size_t n, off_t o) {
      writes++;
      return data.pwrite(fd, b, n, o);
    };
    d.fsync = [](int fd) {
      syncs++;
      return data.fsync(fd);
    };
    d.unlink = [](const char *p) {
      unlinks++;
      return data.unlink(p);
    };
  }
  // Goes back to the default tables, not the saved ones, so it may also be called when nothing was
  // armed.
  static void disarm() {
    btree::btreeIoReset();
    dataIoReset();
  }
};

// The time is compared to the nanosecond along with the bytes, so that rewriting a file with the
// same contents still shows as a change.
struct FileState {
  std::vector<char> bytes;
  struct timespec mtime;
  bool operator==(const FileState &o) const {
    return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// A missing file gives no bytes and a zero time, because st starts out zeroed.
FileState stateOf(const std::string &path) {
  FileState s;
  std::ifstream in(path, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(in), {});
  struct stat st {};
  stat(path.c_str(), &st);
  s.mtime = st.st_mtim;
  return s;
}

// Shared by both callbacks through their void pointer: text is the reading position and moves
// forward, cuts counts the results handed over.
struct Session {
  const char *text;
  int cuts;
};
int readText(void *data) {
  Session *s = static_cast<Session *>(data);
  // At the end the position stays on the NUL, so further calls keep returning 0. The cast keeps
  // bytes from 0x80 up positive.
  return *s->text != '\0' ? static_cast<unsigned char>(*s->text++) : 0;
}
// The callback owns the list it is given and must free it.
int countCut(void *data, DraviObject resultList) {
  static_cast<Session *>(data)->cuts++;
  Dravi_FreeObject(resultList);
  return 1;
}

// How many lists a search finds, or -1 when it fails.
int found(DraviHandle h, const char *partition, const char *feature, const char *value) {
  DraviObject v = Dravi_FindLists(h, partition, feature, value, 4);
  if (v == nullptr) return -1;
  int n = 0;
  // The first null entry ends the count. Each entry is an object of its own and is freed apart
  // from the vector.
  while (DraviObject list = Dravi_GetVectorEntry(v, n)) {
    Dravi_FreeObject(list);
    n++;
  }
  Dravi_FreeObject(v);
  return n;
}

// A database with the sample grammar loaded and closed.
class ReadOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "w"), 1) << Dravi_ErrorMessage(handle);
    for (const char *f : {"features.xml", "lexicon.xml", "templates.xml"})
      ASSERT_EQ(Dravi_Load(handle, grammarFile(f).c_str()), 1) << Dravi_ErrorMessage(handle);
    // Closed here so that a test starts without a marker and can reopen the same handle in the
    // mode it needs.
    ASSERT_EQ(Dravi_Close(handle), 1);
  }
  void TearDown() override {
    // Runs after a failed ASSERT too, so the wrappers do not leak into the next test.
    WriteCalls::disarm();
    Dravi_Exit(handle);
  }

  TempDir dir;
  // Must be declared after dir, which its initializer uses.
  std::string stem = dir.file("gram");
  DraviHandle handle = nullptr;
};

}  // namespace

TEST_F(ReadOnly, ALookupSessionWritesNothingAndAnswersAsAWriterWould) {
  for (const char *ext : {".dat", ".idx"}) chmod((stem + ext).c_str(), 0444);
  // Taken before the reading session, to be compared with the files after it.
  FileState data = stateOf(stem + ".dat"), index = stateOf(stem + ".idx");

  // What a writer answers, on a copy, for the same questions.
  std::string copy = dir.file("copy");
  for (const char *ext : {".dat", ".idx"})
    std::filesystem::copy_file(stem + ext, copy + ext);
  DraviHandle writer = Dravi_Init();
  ASSERT_EQ(Dravi_Open(writer, copy.c_str(), "r+"), 1);
  const char *const values[] = {"*", "nosuchvalue"};
  std::vector<int> expected;
  for (const char *value : values) expected.push_back(found(writer, "templates", "*", value));
  Dravi_Exit(writer);

  // Armed once the writer is gone, so its calls are not counted, and before the open, so that the
  // reader's own open is.
  WriteCalls::arm();
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 1) << Dravi_ErrorMessage(handle);
  EXPECT_FALSE(std::filesystem::exists(stem + ".writing"));
  Session session{"The books walked", 0};
  EXPECT_EQ(Dravi_Lookup(handle, &session, readText, countCut, 1), 1)
      << Dravi_ErrorMessage(handle);
  // The text has three words, and at least one result is expected for each.
  EXPECT_GE(session.cuts, 3);
  // Names the index does not hold are interned in memory only; searches
  // for them find what a writer finds.
  for (size_t i = 0; i < 2; i++)
    EXPECT_EQ(found(handle, "templates", "*", values[i]), expected[i]) << values[i];
  // Guards the comparison above: two searches that both found nothing would agree as well.
  EXPECT_GT(expected[0], 0);
  EXPECT_EQ(found(handle, "nosuchpartition", "newfeature", "x"), 0);
  const char *fresh = sdb_intern(handle, "never stored");
  // The next checks compare pointers, not texts: a name that is not in the files still gets one
  // lasting copy and a number that leads back to it.
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(sdb_intern(handle, "never stored"), fresh);
  EXPECT_EQ(sdb_symbolName(handle, sdb_symbolNumber(handle, fresh)), fresh);
  DraviObject list = Dravi_MakeList(handle, "(lemma[unheard] class[noun])");
  EXPECT_NE(list, nullptr);

  // Writers fail and say why.
  std::string refusal = "Database '" + stem + "' is open for reading only";
  EXPECT_EQ(Dravi_Load(handle, grammarFile("features.xml").c_str()), 0);
  EXPECT_EQ(Dravi_ErrorMessage(handle), refusal);
  EXPECT_EQ(Dravi_StoreList(handle, list, "templates"), 0);
  EXPECT_EQ(Dravi_ErrorMessage(handle), refusal);
  EXPECT_EQ(dat_store(handle, 4, "abcd"), 0);
  // Goes to the index directly, below the database's own refusal, and shows that the tree refuses
  // by itself with its own error code.
  EXPECT_EQ(cbinsert(handle->db->tree, "k", 1, 1, 0), -1);
  EXPECT_EQ(cberror(), CB_ERR_READ_ONLY);
  Dravi_FreeObject(list);
  EXPECT_EQ(Dravi_Close(handle), 1);

  // Checked after the close, so that anything a reader's close might write or sync is counted too.
  EXPECT_EQ(WriteCalls::opensForWriting, 0);
  EXPECT_EQ(WriteCalls::writes, 0);
  EXPECT_EQ(WriteCalls::syncs, 0);
  EXPECT_EQ(WriteCalls::unlinks, 0);
  WriteCalls::disarm();
  EXPECT_TRUE(stateOf(stem + ".dat") == data);
  EXPECT_TRUE(stateOf(stem + ".idx") == index);
}

TEST_F(ReadOnly, AWritersCloseSyncsBothFilesAndRemovesItsMarker) {
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r+"), 1);
  // The marker names this process.
  std::ifstream marker(stem + ".writing");
  // Stays 0 if the marker is missing or does not begin with a number, and 0 is never this
  // process's number.
  long pid = 0;
  marker >> pid;
  EXPECT_EQ(pid, static_cast<long>(getpid()));
  // A new name gives the session something to store before its close.
  ASSERT_GT(sdb_symbolNumber(handle, "new name"), 0);
  // Armed after the open and the new name, so the count covers the syncs of the close alone.
  WriteCalls::arm();
  EXPECT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(WriteCalls::syncs, 2);  // the data file and the index
  EXPECT_FALSE(std::filesystem::exists(stem + ".writing"));
}

TEST_F(ReadOnly, AMarkerKeepsOtherOpenersOutAndACheckOpensAStaleOne) {
  // Ends before the host name, which is why the check below looks for a prefix.
  std::string live = "Database '" + stem + "' is being written by process " +
                     std::to_string(getpid()) + " on ";
  std::string stale = "Database '" + stem +
                      "' was being written when its writer stopped; run 'dravi check " + stem + "'";
  // A live writer in this process: a second handle is refused in every mode.
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r+"), 1);
  DraviHandle other = Dravi_Init();
  for (const char *mode : {"r", "r+", "c", "w"}) {
    EXPECT_EQ(Dravi_Open(other, stem.c_str(), mode), 0) << mode;
    // With a start position of 0, rfind can match only at the beginning, so this tests that the
    // message starts with live.
    EXPECT_EQ(std::string(Dravi_ErrorMessage(other)).rfind(live, 0), 0u)
        << mode << ": " << Dravi_ErrorMessage(other);
  }
  ASSERT_EQ(Dravi_Close(handle), 1);
  // The handle that was refused four times is still usable once the writer has removed its marker.
  EXPECT_EQ(Dravi_Open(other, stem.c_str(), "r"), 1) << Dravi_ErrorMessage(other);
  ASSERT_EQ(Dravi_Close(other), 1);

  // A marker whose process has ended.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // The temporary stream closes at the end of the statement, so the marker is complete before the
  // next open reads it.
  std::ofstream(stem + ".writing") << child << " " << host << "\n";
  for (const char *mode : {"r", "r+"}) {
    EXPECT_EQ(Dravi_Open(other, stem.c_str(), mode), 0) << mode;
    EXPECT_EQ(Dravi_ErrorMessage(other), stale) << mode;
  }
  // Mode "c" gets past a stale marker, though a live one kept it out above; it opens the database
  // for reading only.
  EXPECT_EQ(Dravi_Open(other, stem.c_str(), "c"), 1) << Dravi_ErrorMessage(other);
  EXPECT_TRUE(other->db->readOnly);
  ASSERT_EQ(Dravi_Close(other), 1);
  EXPECT_TRUE(std::filesystem::exists(stem + ".writing"));  // the check's to clear

  // An empty marker (its writer stopped while making it) is stale too; a
  // new database replaces what it marks.
  std::ofstream(stem + ".writing", std::ios::trunc).flush();
  EXPECT_EQ(Dravi_Open(other, stem.c_str(), "r"), 0);
  EXPECT_EQ(Dravi_ErrorMessage(other), stale);
  // Mode "w" takes over a stale marker, and the close after it removes the marker as any writer's
  // close does.
  EXPECT_EQ(Dravi_Open(other, stem.c_str(), "w"), 1) << Dravi_ErrorMessage(other);
  ASSERT_EQ(Dravi_Close(other), 1);
  EXPECT_FALSE(std::filesystem::exists(stem + ".writing"));
  Dravi_Exit(other);
}

TEST_F(ReadOnly, ASessionWhoseWriteFailedLeavesItsMarker) {
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r+"), 1);
  // Lets the write fail as a broken disk would; the open has already been done with the real
  // calls.
  dataIo().pwrite = [](int, const void *, size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(dat_store(handle, 4, "abcd"), 0);
  // The real calls are back before the close, so the marker stays because of the remembered error
  // and not because of a new failure.
  dataIoReset();
  EXPECT_EQ(db_writeError(handle), EIO);
  Dravi_Close(handle);
  EXPECT_TRUE(std::filesystem::exists(stem + ".writing"));
  EXPECT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 0);
}
