// Killing `dravi load` at any moment leaves the database it adds to either
// as it was, checking sound, or with the whole new lexicon.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shell_run.h"
#include "support/temp_dir.h"

namespace {

// A lexicon of `paradigms` paradigms of four forms each, all new words.
// The tool's index buffers hold 2 MB: the lexicon must make an index
// larger than that, so that blocks reach the file before the load ends.
void writeLexicon(const std::string &path, int paradigms) {
  std::ofstream out(path);
  out << "<lexicon>\n";
  for (int p = 0; p < paradigms; p++) {
    std::string id = "gen" + std::to_string(p);
    out << "<paradigm id=\"" << id << "\" root=\"yes\">\n";
    for (int f = 0; f < 4; f++) {
      std::string w = "zq" + std::to_string(p) + "x" + std::to_string(f);
      out << "<form><char>" << w << "</char><drl>(lemma[" << w
          << "] class[noun] num[sg] person[3] ntype[count])</drl></form>\n";
    }
    out << "</paradigm>\n";
  }
  out << "</lexicon>\n";
}

ShellRun tool(const std::string &args, const TempDir &dir) {
  return runShell(std::string(DRAVI_TOOL) + " " + args + " </dev/null", dir.file("stderr"));
}

void sleepMs(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace

TEST(ToolKillLoop, AKilledLoadLeavesTheOldDatabaseOrTheNewOne) {
#if defined(__SANITIZE_ADDRESS__)
  const int paradigms = 5000, kills = 4;
#else
  const int paradigms = 6000, kills = 6;
#endif
  TempDir dir;
  std::string g = DRAVI_GRAMMARS, db = dir.file("english"), lexicon = dir.file("big.xml");
  writeLexicon(lexicon, paradigms);
  ShellRun made = tool("create " + db + " " + g + "/features.xml " + g + "/lexicon.xml", dir);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string oldSections = tool("sections " + db, dir).out;

  // The database once the whole lexicon is in (on a copy), and how long
  // the load takes.
  std::string full = dir.file("full");
  for (const char *ext : {".dat", ".idx"})
    std::ifstream(db + ext, std::ios::binary) >>
        std::ofstream(full + ext, std::ios::binary).rdbuf();
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  ShellRun loaded = tool("load " + full + " " + lexicon, dir);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  const std::string newSections = tool("sections " + full, dir).out;
  ASSERT_NE(newSections, oldSections);
  long loadMs = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;

  int oldSeen = 0, newSeen = 0;
  for (int k = 1; k <= kills; k++) {
    long after = loadMs * k / (kills + 1) + 1;  // kills spread over the load
    SCOPED_TRACE("killed after " + std::to_string(after) + " ms");
    pid_t child = fork();
    if (child == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(DRAVI_TOOL, "dravi", "load", db.c_str(), lexicon.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    sleepMs(after);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    ShellRun check = tool("check " + db, dir);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    ShellRun sections = tool("sections " + db, dir);
    ASSERT_EQ(sections.status, 0) << sections.err;
    if (sections.out == oldSections) {
      oldSeen++;
    } else {
      EXPECT_EQ(sections.out, newSections) << "neither the old database nor the new one";
      newSeen++;
      // Back to the old database for the next kill.
      ASSERT_EQ(tool("create " + db + " " + g + "/features.xml " + g + "/lexicon.xml", dir).status,
                0);
    }
    if (HasFailure()) break;
  }
  RecordProperty("old", oldSeen);
  RecordProperty("new", newSeen);
  EXPECT_GT(oldSeen, 0);
}
