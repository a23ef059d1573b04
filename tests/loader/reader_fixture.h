// reader_fixture.h -- a handle with a fresh database of declared features,
// its debug messages collected, and the trace log captured on demand.
#ifndef DRAVI_TESTS_LOADER_READER_FIXTURE_H
#define DRAVI_TESTS_LOADER_READER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/handle.h"
#include "base/trace.h"
#include "dravi/dravi.h"
#include "dravidb/symbols.h"
#include "drl/term.h"
#include "loader/drl_reader.h"
#include "support/temp_dir.h"
#include "treebase/features.h"

struct DebugRecord {
  std::string module;
  std::string level;
  std::string text;
};

// A list that releases itself.
struct ListDeleter {
  void operator()(Term *list) const { Lst_freeList(list); }
};
using List = std::unique_ptr<Term, ListDeleter>;

// Switches the trace log on into a file of the test's own; text() switches
// it off again and returns what was written.
class TraceCapture {
 public:
  explicit TraceCapture(const std::string &path) : path_(path) {
    TEST_traceReset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    setenv("DRAVI_LOGFILE", path_.c_str(), 1);
    traceEnable();
  }
  ~TraceCapture() {
    TEST_traceReset();
    unsetenv("DRAVI_LOGFILE");
  }
  std::string text() {
    TEST_traceReset();
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Dravi_Open(handle, dir.file("gram").c_str(), "w"), 1)
        << Dravi_ErrorMessage(handle);
    Dravi_SetDebugProc(handle, &messages, collect);
    ASSERT_EQ(Dravi_SetDebugLevel(handle, "Loader", "Error"), 1);
  }
  void TearDown() override { Dravi_Exit(handle); }

  static int collect(void *data, const char *module, const char *level,
                     const char *text) {
    static_cast<std::vector<DebugRecord> *>(data)->push_back(
        DebugRecord{module, level, text});
    return 0;
  }

  void declare(const char *name, int type) {
    ASSERT_EQ(dbfs_setFeatureType(handle, name, type), 1) << name;
  }
  void declareValue(const char *feature, const char *value, int kind) {
    ASSERT_GE(dbfs_addValue(handle, feature, value, kind), 0) << value;
  }

  // The features most tests use: string features A, B, D and F (F with the
  // declared values f1 and f2), the integer feature K, the symbol feature
  // S whose grammar binds "ja" to kind 1 (yes) and "links" to kind 3
  // (left), "ch", "lt", "rt", and "neg" of kind none (type 24).
  void declareCommon() {
    declare("A", 1);
    declare("B", 1);
    declare("D", 1);
    declare("F", 1);
    declareValue("F", "f1", 0);
    declareValue("F", "f2", 0);
    declare("K", 19);
    declare("S", 20);
    declareValue("S", "ja", 1);
    declareValue("S", "links", 3);
    declare("ch", 10);
    declare("lt", 17);
    declare("rt", 18);
    declare("neg", 24);
  }

  List read(const std::string &text, const char *fileName = nullptr,
            int32_t line = 0, int modCode = kModLoader) {
    return List(drlRead(handle, text.c_str(), fileName, line, modCode));
  }

  const char *name(const char *text) { return sdb_intern(handle, text); }

  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const DebugRecord &m : messages) out.push_back(m.text);
    return out;
  }

  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<DebugRecord> messages;
};

#endif  // DRAVI_TESTS_LOADER_READER_FIXTURE_H
