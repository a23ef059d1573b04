// Tests of the trace log.  The log is process-wide, so each test resets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/trace.h"
#include "dravi/dravi.h"
#include "support/temp_dir.h"

namespace {

// A file that cannot be opened yields an empty string, so a missing log shows up as a failed text
// search in the caller.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos;
       p = text.find(what, p + 1))
    n++;
  return n;
}

// Keeps the value of an environment variable and puts it back.
class SavedVariable {
 public:
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  explicit SavedVariable(const char *name) : name_(name) {
    const char *old = getenv(name);
    had_ = old != nullptr;
    if (had_) value_ = old;
  }
  // An unset variable is removed again rather than set to empty, because the two mean different
  // things to the log.
  ~SavedVariable() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char *name_;
  bool had_ = false;
  std::string value_;
};

// The members are constructed before SetUp runs, so the runner's values are saved before unsetenv
// touches them. TearDown resets the log while the directory object still exists; the variables are
// restored last, as members are destroyed in reverse order.
class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DRAVI_TRACE");  // the switch of whoever runs the tests
    TEST_traceReset();
  }
  void TearDown() override { TEST_traceReset(); }
  SavedVariable savedLogFile{"DRAVI_LOGFILE"};
  SavedVariable savedTrace{"DRAVI_TRACE"};
  TempDir dir;
};

}  // namespace

TEST_F(Trace, NothingIsCreatedWhileTheTraceIsOff) {
  std::string path = dir.file("off.log");
  // A usable file name is set, so only the switch can keep the file from appearing.
  setenv("DRAVI_LOGFILE", path.c_str(), 1);
  EXPECT_EQ(traceWrite("*** test/line\n"), 0);
  DraviHandle h = Dravi_Init();
  Dravi_SetDebugLevel(h, "Loader", "Error");
  Dravi_ErrorMessage(h);
  Dravi_Exit(h);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Trace, PatternIsExpandedAppendedToAndHeaderedAtEachStart) {
  std::string pattern = dir.file("dravi_%Y.log");
  setenv("DRAVI_LOGFILE", pattern.c_str(), 1);
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  // tm_year counts from 1900, so 126 gives the 2026 that %Y expands to.
  std::string path = dir.file("dravi_" + std::to_string(tm.tm_year + 1900) + ".log");

  traceEnable();
  EXPECT_GT(traceWrite("*** first/%s\n", "run"), 0);
  // Written and flushed at once.
  std::string text = readFile(path);
  EXPECT_NE(text.find("\n****\n* Log started at "), std::string::npos);
  EXPECT_NE(text.find("*** first/run\n"), std::string::npos);

  TEST_traceReset();  // a second process start, as far as the log can tell
  traceEnable();
  DraviHandle h = Dravi_Init();
  Dravi_SetDebugProc(h, nullptr, nullptr);
  Dravi_Exit(h);
  text = readFile(path);
  EXPECT_EQ(count(text, "* Log started at "), 2u);
  EXPECT_NE(text.find("*** first/run\n"), std::string::npos);  // appended
  EXPECT_NE(text.find("*** draviApi/Dravi_SetDebugProc\n"), std::string::npos);
  EXPECT_NE(text.find("*** draviApi/Dravi_Exit\n"), std::string::npos);
}

TEST_F(Trace, HeaderCarriesShortDateAndTime) {
  std::string path = dir.file("header.log");
  setenv("DRAVI_LOGFILE", path.c_str(), 1);
  traceEnable();
  traceWrite("x");
  std::string text = readFile(path);
  // "\n****\n* Log started at MM/DD/YY HH:MM:SS\n****\n"
  ASSERT_EQ(text.rfind("\n****\n* Log started at ", 0), 0u);
  // The text before the stamp is 23 characters: 6 for the line of stars with its newlines, 17 for
  // "* Log started at ". The stamp takes 17 more, so the rest begins at 40.
  std::string stamp = text.substr(23, 17);
  EXPECT_EQ(stamp[2], '/');
  EXPECT_EQ(stamp[5], '/');
  EXPECT_EQ(stamp[8], ' ');
  EXPECT_EQ(stamp[11], ':');
  EXPECT_EQ(stamp[14], ':');
  EXPECT_EQ(text.substr(40), "\n****\nx");
}

TEST_F(Trace, AFailedOpeningIsRetriedOnALaterWrite) {
  std::string sub = dir.file("later");
  std::string path = sub + "/t.log";
  setenv("DRAVI_LOGFILE", path.c_str(), 1);
  traceEnable();
  EXPECT_EQ(traceWrite("lost\n"), 0);  // directory does not exist yet
  std::filesystem::create_directory(sub);
  // Nothing is reset or enabled again in between, so the write itself must retry the opening. The
  // earlier text was dropped, not queued.
  EXPECT_GT(traceWrite("kept\n"), 0);
  std::string text = readFile(path);
  EXPECT_EQ(text.find("lost"), std::string::npos);
  EXPECT_NE(text.find("kept\n"), std::string::npos);
}

TEST_F(Trace, EmptyExpansionDropsTheWrite) {
  setenv("DRAVI_LOGFILE", "", 1);
  traceEnable();
  EXPECT_EQ(traceWrite("nothing\n"), 0);
}

TEST_F(Trace, DefaultNameLiesInTheTemporaryDirectory) {
  unsetenv("DRAVI_LOGFILE");
  const char *oldTmp = getenv("TMPDIR");
  // The fixture does not save TMPDIR, so the test restores it by hand. The check in between uses
  // EXPECT, which lets the test reach the restoration even when it fails.
  std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  traceEnable();
  EXPECT_GT(traceWrite("default\n"), 0);
  TEST_traceReset();
  if (oldTmp != nullptr)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  int found = 0;
  for (auto &entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(name.rfind("dravi_", 0), 0u);
    // The time in the name varies, so only the length is compared with a sample: 25 characters.
    EXPECT_EQ(name.size(), std::string("dravi_20261218-155400.log").size());
    EXPECT_NE(readFile(entry.path().string()).find("default\n"),
              std::string::npos);
    found++;
  }
  EXPECT_EQ(found, 1);
}

// DRAVI_TRACE switches the log on when it holds anything but "" or "0" at
// the first Dravi_Init.
TEST_F(Trace, EnvironmentSwitchIsReadAtInit) {
  struct Case {
    const char *value;  // nullptr: not set
    bool on;
  };
  const Case cases[] = {{"1", true},  {"yes", true}, {"00", true},
                        {"0", false}, {"", false},   {nullptr, false}};
  for (const Case &c : cases) {
    std::string shown = c.value == nullptr ? "unset" : "'" + std::string(c.value) + "'";
    SCOPED_TRACE("DRAVI_TRACE " + shown);
    // The switch is read once per start, so each case needs a reset to have its own value read.
    TEST_traceReset();
    // The case's index gives each one its own file, env0.log to env5.log, so a file left by an
    // earlier case cannot satisfy the existence check.
    std::string path = dir.file("env" + std::to_string(&c - cases) + ".log");
    setenv("DRAVI_LOGFILE", path.c_str(), 1);
    if (c.value != nullptr)
      setenv("DRAVI_TRACE", c.value, 1);
    else
      unsetenv("DRAVI_TRACE");
    DraviHandle h = Dravi_Init();
    EXPECT_EQ(traceOn, c.on);
    Dravi_SetDebugProc(h, nullptr, nullptr);
    Dravi_Exit(h);
    EXPECT_EQ(std::filesystem::exists(path), c.on);
    if (c.on) {
      EXPECT_NE(readFile(path).find("*** draviApi/Dravi_SetDebugProc\n"),
                std::string::npos);
    }
  }
}

// Without a handle the first trace write reads the switch; later changes of
// the variable are not seen.
TEST_F(Trace, EnvironmentSwitchIsReadOnceAtTheFirstWrite) {
  std::string path = dir.file("once.log");
  setenv("DRAVI_LOGFILE", path.c_str(), 1);
  setenv("DRAVI_TRACE", "1", 1);
  // There is no traceEnable here: this write has to read the switch itself.
  EXPECT_GT(traceWrite("*** first/write\n"), 0);
  unsetenv("DRAVI_TRACE");
  DraviHandle h = Dravi_Init();
  EXPECT_TRUE(traceOn);
  Dravi_Exit(h);
  EXPECT_NE(readFile(path).find("*** draviApi/Dravi_Exit\n"), std::string::npos);

  TEST_traceReset();
  setenv("DRAVI_TRACE", "0", 1);
  EXPECT_EQ(traceWrite("off\n"), 0);
  // The write above has already settled the switch as off, so neither this value nor the later
  // Dravi_Init may turn it on.
  setenv("DRAVI_TRACE", "1", 1);
  EXPECT_EQ(traceWrite("still off\n"), 0);
  h = Dravi_Init();
  EXPECT_FALSE(traceOn);
  Dravi_Exit(h);
  std::string text = readFile(path);
  EXPECT_EQ(text.find("off"), std::string::npos);
  // Only the first half opened the file; an opening in the second would have added another header.
  EXPECT_EQ(count(text, "* Log started at "), 1u);
}
