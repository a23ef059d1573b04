// Fault loops over loading the sample grammar and over storing lists: call
// N of the data file's and the index's I/O fails (from N on, as when the
// disk goes away, or only that once), for N = 1, 2, ... until a run makes
// no call N.  After each run the database is opened again with working
// I/O: it opens and answers, or the open fails with a message; what was
// stored before the faulted work is all there; and when no call reported a
// failure, the work is all there too.
//
// The index writes blocks that leave the pool between flushes and its
// control record only at a flush, so writes that stop for good (the
// persistent faults) can leave an index file as a crash does: blocks newer
// than the control record, or one key of a pair without the other.  Those
// runs are told apart by the index-file checker and Dravi_CheckDatabase,
// which must report them, and only counted; every other run must check
// sound and keep what was stored.
//
// Every run makes as many calls as a fault-free one, so the loops step N
// by a stride that keeps them to some dozens of runs; DRAVI_FAULT_STRIDE=1
// runs every N.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "btree/btree_check.h"
#include "btree/btree_io.h"
#include "dravi/dravi.h"
#include "dravidb/data_io.h"
#include "support/debug_messages.h"
#include "support/taken_results.h"
#include "support/temp_dir.h"

namespace {

// Counts the I/O calls of both files and makes the chosen ones fail with
// EIO: call failAt and every later one when persistent, else only call
// failAt.  failAt 0 fails nothing.
struct Faults {
  static inline long calls = 0;
  static inline long failAt = 0;
  static inline bool persistent = false;
  static inline bool fired = false;

  static bool hit() {
    ++calls;
    if (failAt == 0 || calls < failAt || (!persistent && calls > failAt)) return false;
    fired = true;
    errno = EIO;
    return true;
  }

  static void arm(long n, bool fromThenOn) {
    disarm();
    calls = 0;
    failAt = n;
    persistent = fromThenOn;
    fired = false;
    static btree::IoTable index;
    static DataIoTable data;
    index = btree::btreeIo();
    data = dataIo();
    btree::IoTable &i = btree::btreeIo();
    i.open = [](const char *p, int f, int m) { return hit() ? -1 : index.open(p, f, m); };
    i.close = [](int fd) {
      int r = index.close(fd);  // the descriptor is released either way
      return hit() ? -1 : r;
    };
    i.pread = [](int fd, void *b, size_t n, off_t o) -> ssize_t {
      return hit() ? -1 : index.pread(fd, b, n, o);
    };
    i.pwrite = [](int fd, const void *b, size_t n, off_t o) -> ssize_t {
      return hit() ? -1 : index.pwrite(fd, b, n, o);
    };
    DataIoTable &d = dataIo();
    d.open = [](const char *p, int f, int m) { return hit() ? -1 : data.open(p, f, m); };
    d.close = [](int fd) {
      int r = data.close(fd);
      return hit() ? -1 : r;
    };
    d.pread = [](int fd, void *b, size_t n, off_t o) -> ssize_t {
      return hit() ? -1 : data.pread(fd, b, n, o);
    };
    d.pwrite = [](int fd, const void *b, size_t n, off_t o) -> ssize_t {
      return hit() ? -1 : data.pwrite(fd, b, n, o);
    };
    d.size = [](int fd) -> off_t { return hit() ? -1 : data.size(fd); };
  }

  static void disarm() {
    btree::btreeIoReset();
    dataIoReset();
  }
};

std::string grammarFile(const char *name) {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars/" + name;
}

// The stride of a loop whose fault-free run makes `calls` I/O calls.
long strideFor(long calls, long runs) {
  if (const char *s = getenv("DRAVI_FAULT_STRIDE")) return std::max(1L, atol(s));
#if defined(__SANITIZE_ADDRESS__)
  runs /= 4;  // every call is several times slower
#endif
  return std::max(1L, calls / runs) | 1;  // odd: the runs meet every kind of call
}

// Routes every module's errors of a handle into messages.
void collectErrors(DraviHandle handle, std::vector<Message> *messages) {
  Dravi_SetDebugProc(handle, messages, collect);
  for (const std::string &module : names(Dravi_GetDebugModuleNames(handle)))
    Dravi_SetDebugLevel(handle, module.c_str(), "Error");
}

// The readings of a lookup of text, one line per cut; sets *ok to the
// lookup's result.
struct Session {
  std::string text;
  size_t at = 0;
  std::vector<std::string> cuts;
};
int readText(void *data) {
  Session *s = static_cast<Session *>(data);
  return s->at < s->text.size() ? static_cast<unsigned char>(s->text[s->at++]) : 0;
}
int collectCut(void *data, DraviObject resultList) {
  std::string line = Dravi_IsUnknownWord(resultList) ? "?" : "";
  for (int i = 0;; i++) {
    DraviObject reading = Dravi_GetResult(resultList, i);
    if (reading == nullptr) break;
    line += " " + taken(Dravi_GetString(reading));
    Dravi_FreeObject(reading);
  }
  Dravi_FreeObject(resultList);
  static_cast<Session *>(data)->cuts.push_back(line);
  return 1;
}
std::vector<std::string> lookup(DraviHandle handle, const std::string &text, int *ok) {
  Session session{text, 0, {}};
  *ok = Dravi_Lookup(handle, &session, readText, collectCut, 1);
  return session.cuts;
}

// What the loops compare of a database.
struct Snapshot {
  std::vector<std::string> features;
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string> cuts;
  std::map<std::string, std::vector<std::string>> lists;  // partition -> texts
  bool operator==(const Snapshot &o) const {
    return features == o.features && sections == o.sections && cuts == o.cuts &&
           lists == o.lists;
  }
};

// The texts of the lists of a partition found under feature and value at
// the head, sorted.
std::vector<std::string> findLists(DraviHandle handle, const char *partition,
                                   const char *feature, const char *value) {
  std::vector<std::string> texts;
  DraviObject found = Dravi_FindLists(handle, partition, feature, value, 4);
  for (int i = 0;; i++) {
    DraviObject list = Dravi_GetVectorEntry(found, i);
    if (list == nullptr) break;
    texts.push_back(taken(Dravi_GetString(list)));
    Dravi_FreeObject(list);
  }
  Dravi_FreeObject(found);
  std::sort(texts.begin(), texts.end());
  return texts;
}

const char *const kPartitions[] = {"templates", "phrases"};

const char kSentence[] = "The books walked";

// A database opened again after a run: open, or null with a message.  A
// run whose writes failed leaves the writer's marker, and the database is
// then opened as for checking it.
class Reopened {
 public:
  explicit Reopened(const std::string &stem) : handle_(Dravi_Init()) {
    if (Dravi_Open(handle_, stem.c_str(), "r") == 1) {
      open_ = true;
      return;
    }
    EXPECT_STRNE(Dravi_ErrorMessage(handle_), "") << "a failed open says why";
    if (std::string(Dravi_ErrorMessage(handle_)).find("was being written") != std::string::npos) {
      marked_ = true;
      open_ = Dravi_Open(handle_, stem.c_str(), "c") == 1;
      EXPECT_TRUE(open_) << Dravi_ErrorMessage(handle_);
    }
  }
  ~Reopened() { Dravi_Exit(handle_); }
  Reopened(const Reopened &) = delete;
  Reopened &operator=(const Reopened &) = delete;

  bool open() const { return open_; }
  bool marked() const { return marked_; }  // the writer's marker was left
  DraviHandle handle() const { return handle_; }

  // What the checker finds wrong.
  std::vector<std::string> problems() {
    char **found = Dravi_CheckDatabase(handle_, 0);
    EXPECT_NE(found, nullptr) << Dravi_ErrorMessage(handle_);
    std::vector<std::string> texts;
    for (char **p = found; p != nullptr && *p != nullptr; p++) texts.push_back(*p);
    Dravi_Free(found);
    return texts;
  }

  Snapshot snapshot() {
    Snapshot s;
    s.features = names(Dravi_GetFeatureList(handle_));
    std::sort(s.features.begin(), s.features.end());
    for (const std::string &section : names(Dravi_GetSectionNames(handle_)))
      s.sections[section] = names(Dravi_GetSectionStrings(handle_, section.c_str()));
    for (const char *partition : kPartitions)
      s.lists[partition] = findLists(handle_, partition, "*", "*");
    int ok = 0;
    s.cuts = lookup(handle_, kSentence, &ok);
    // A lookup that fails says why.
    if (ok != 1) {
      EXPECT_STRNE(Dravi_ErrorMessage(handle_), "");
    }
    return s;
  }

 private:
  DraviHandle handle_;
  bool open_ = false;
  bool marked_ = false;
};

// Copies the database files of stem `from` to stem `to`.
void copyDatabase(const std::string &from, const std::string &to) {
  for (const char *ext : {".dat", ".idx"})
    std::filesystem::copy_file(from + ext, to + ext,
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(to + ".writing");  // a marker left by the run before
}

// One faulted run of work on a database: how it went.
struct Outcome {
  bool reported = false;  // some call said that it failed
  bool fired = false;     // a call was made to fail
  long calls = 0;
};

// Opens stem, arms the faults, runs work (which returns false when a call
// of it failed), closes and releases the handle, then disarms the faults.
template <typename Work>
Outcome faultedRun(const std::string &stem, long failAt, bool persistent, Work work) {
  Outcome run;
  std::vector<Message> messages;
  DraviHandle handle = Dravi_Init();
  EXPECT_EQ(Dravi_Open(handle, stem.c_str(), "r+"), 1) << Dravi_ErrorMessage(handle);
  collectErrors(handle, &messages);
  Faults::arm(failAt, persistent);
  bool worked = work(handle);
  int closed = Dravi_Close(handle);
  // Whatever is still held in memory goes now, with the faults still on.
  Dravi_Exit(handle);
  run.fired = Faults::fired;
  run.calls = Faults::calls;
  Faults::disarm();
  run.reported = !worked || closed != 1 || !messages.empty();
  return run;
}

class FaultLoop : public ::testing::Test {
 protected:
  void TearDown() override { Faults::disarm(); }

  // Runs work on copies of the base database, first without faults, then
  // with call N failing for N = 1, 1 + stride, ... until a run makes no
  // call N, in about `runs` runs; after each run check(reopened database,
  // run, the snapshot of the fault-free run) judges the result.
  template <typename Work, typename Check>
  void loop(bool persistent, long runs, Work work, Check check) {
    copyDatabase(base, work_);
    Outcome clean = faultedRun(work_, 0, persistent, work);
    ASSERT_FALSE(clean.reported);
    Snapshot full;
    {
      Reopened db(work_);
      ASSERT_TRUE(db.open());
      full = db.snapshot();
    }
    const long stride = strideFor(clean.calls, runs);
    long damaged = 0;
    for (long n = 1;; n += stride) {
      SCOPED_TRACE("failing call " + std::to_string(n) + (persistent ? " and on" : " once"));
      ASSERT_LE(n, clean.calls + stride) << "the runs make ever more calls";
      copyDatabase(base, work_);
      Outcome run = faultedRun(work_, n, persistent, work);
      std::vector<std::string> problems = checkIndexFile(work_ + ".idx");
      Reopened db(work_);
      // Only a session that saw a failure leaves the marker behind.
      if (db.marked()) {
        EXPECT_TRUE(run.reported);
      }
      if (problems.empty() && db.open()) problems = db.problems();
      if (!problems.empty()) {
        // As after a crash: the index kept some of the blocks written
        // before the writes stopped for good.  A failure that did not stop
        // the writes must never leave it, and the failing call said so.
        EXPECT_TRUE(persistent) << problems.front();
        EXPECT_TRUE(run.reported);
        // The session's marker stays, so a plain open refuses the pair
        // and names the check instead of serving what is left.
        EXPECT_TRUE(db.marked()) << problems.front();
        damaged++;
        if (db.open()) db.snapshot();  // answers or fails, but never crashes
      } else if (db.open()) {
        check(db, run, full);
      }
      if (!run.fired || HasFailure()) break;
    }
    if (damaged > 0)
      RecordProperty("runs_leaving_the_index_as_a_crash_does", std::to_string(damaged));
  }

  // Makes the base database: a fresh one that `setup` fills.
  template <typename Setup>
  void makeBase(Setup setup) {
    DraviHandle handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, base.c_str(), "w"), 1);
    setup(handle);
    ASSERT_EQ(Dravi_Close(handle), 1);
    Dravi_Exit(handle);
  }

  TempDir dir;
  const std::string base = dir.file("base");
  const std::string work_ = dir.file("work");
};

// The features of the base database are declared and flushed; the loops
// fault the lexicon's load.
class LoadFaults : public FaultLoop {
 protected:
  void SetUp() override {
    makeBase([](DraviHandle handle) {
      ASSERT_EQ(Dravi_Load(handle, grammarFile("features.xml").c_str()), 1);
    });
    Reopened db(base);
    ASSERT_TRUE(db.open());
    declared = db.snapshot().features;
    ASSERT_GE(declared.size(), 20u);
  }

  void loadLoop(bool persistent) {
    auto load = [](DraviHandle handle) {
      int lexicon = Dravi_Load(handle, grammarFile("lexicon.xml").c_str());
      int templates = Dravi_Load(handle, grammarFile("templates.xml").c_str());
      return lexicon == 1 && templates == 1;
    };
    loop(persistent, 40, load, [&](Reopened &db, const Outcome &run, const Snapshot &full) {
      ASSERT_TRUE(std::any_of(full.cuts.begin(), full.cuts.end(), [](const std::string &cut) {
        return cut.find("lemma[book]") != std::string::npos;
      }));
      ASSERT_EQ(full.lists.at("templates").size(), 6u);
      Snapshot got = db.snapshot();
      for (const std::string &f : declared)
        EXPECT_TRUE(std::binary_search(got.features.begin(), got.features.end(), f))
            << "lost the declaration of " << f;
      if (!run.reported) {
        EXPECT_TRUE(got == full) << "a failure went unreported";
      }
    });
  }

  std::vector<std::string> declared;
};

// The base database has the features, a partition indexed by lemma at
// the head and some lists stored in it; the loops fault storing more.
class StoreFaults : public FaultLoop {
 protected:
  static std::string phrase(int i) {
    return "(lemma[w" + std::to_string(i) + "] class[verb] (class[noun] pcase[nom] toleft) " +
           "(class[noun] pcase[acc] toright))";
  }

  // Stores the lists of phrases first to last; false when one failed.
  static bool store(DraviHandle handle, int first, int last) {
    bool ok = true;
    for (int i = first; i <= last; i++) {
      // Reading the text looks its names up in the index, which may fail.
      DraviObject list = Dravi_MakeList(handle, phrase(i).c_str());
      if (list == nullptr || Dravi_StoreList(handle, list, "phrases") != 1) ok = false;
      Dravi_FreeObject(list);
    }
    return ok;
  }

  void SetUp() override {
    std::string partition = dir.file("phrases.xml");
    std::ofstream(partition) << "<grammar><partition><name>phrases</name>"
                                "<index location=\"TrbHead\">lemma</index></partition></grammar>\n";
    makeBase([&](DraviHandle handle) {
      ASSERT_EQ(Dravi_Load(handle, grammarFile("features.xml").c_str()), 1);
      ASSERT_EQ(Dravi_Load(handle, partition.c_str()), 1);
      ASSERT_TRUE(store(handle, 1, kBefore));
    });
    Reopened db(base);
    ASSERT_TRUE(db.open());
    for (int i = 1; i <= kBefore; i++) {
      std::string lemma = "w" + std::to_string(i);
      before.push_back(findLists(db.handle(), "phrases", "lemma", lemma.c_str()));
      ASSERT_EQ(before.back().size(), 1u) << lemma;
    }
  }

  void storeLoop(bool persistent) {
    auto work = [](DraviHandle handle) { return store(handle, kBefore + 1, kBefore + 30); };
    loop(persistent, 100, work, [&](Reopened &db, const Outcome &run, const Snapshot &full) {
      ASSERT_EQ(full.lists.at("phrases").size(), kBefore + 30u);
      for (int i = 1; i <= kBefore; i++) {
        std::string lemma = "w" + std::to_string(i);
        EXPECT_EQ(findLists(db.handle(), "phrases", "lemma", lemma.c_str()), before[i - 1])
            << "lost the list of " << lemma;
      }
      if (!run.reported) {
        EXPECT_TRUE(db.snapshot() == full) << "a failure went unreported";
      }
    });
  }

  static constexpr int kBefore = 8;
  std::vector<std::vector<std::string>> before;
};

TEST_F(StoreFaults, StoringListsWhileTheDiskFails) { storeLoop(true); }

TEST_F(StoreFaults, StoringListsWithOneFailingCall) { storeLoop(false); }

TEST_F(LoadFaults, LoadingTheLexiconWhileTheDiskFails) { loadLoop(true); }

TEST_F(LoadFaults, LoadingTheLexiconWithOneFailingCall) { loadLoop(false); }

}  // namespace
