// The library never writes to its host's standard output or standard
// error: with the trace log off, loading the sample grammar with an
// indexed partition, looking text up and using the tree base leave both
// descriptors untouched, and the progress lines of index definitions reach
// the debug channel instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "btree/btree.h"
#include "dravi/dravi.h"
#include "drl/term.h"
#include "support/debug_messages.h"
#include "support/temp_dir.h"

namespace {

std::string grammar(const char *file) {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars/" + file;
}

// A partition indexed by class at the head, and one instance stored in it.
const char kPartition[] = R"(<g>
<partition><name>rules</name><index location="TrbHead">class</index></partition>
<subset partition="rules"><instance><drl>(class[noun] num[pl])</drl></instance></subset>
</g>)";

// Sends descriptors 1 and 2 to files of a scratch directory until
// restore(), which answers what each received.
class CapturedOutput {
 public:
  explicit CapturedOutput(const TempDir &dir)
      : outPath_(dir.file("fd1")), errPath_(dir.file("fd2")) {
    fflush(stdout);
    fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
  }
  ~CapturedOutput() { restore(); }

  void restore() {
    if (savedOut_ < 0) return;
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
  }
  std::string out() const { return read(outPath_); }
  std::string err() const { return read(errPath_); }

 private:
  static std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string outPath_, errPath_;
  int savedOut_ = -1, savedErr_ = -1;
};

struct Input {
  const char *text;
  size_t at;
};

int readText(void *data) {
  Input *in = static_cast<Input *>(data);
  return static_cast<unsigned char>(
      in->text[in->text[in->at] != '\0' ? in->at++ : in->at]);
}

int dropResult(void *, DraviObject resultList) {
  Dravi_FreeObject(resultList);
  return 1;
}

class QuietLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(traceOn);
    handle = Dravi_Init();
    ASSERT_EQ(Dravi_Open(handle, dir.file("english").c_str(), "w"), 1);
    Dravi_SetDebugProc(handle, &messages, collect);
  }
  void TearDown() override { Dravi_Exit(handle); }

  // Loads the sample grammar and the indexed partition.
  void loadAll() {
    for (const char *file : {"features.xml", "lexicon.xml", "templates.xml"})
      EXPECT_EQ(Dravi_Load(handle, grammar(file).c_str()), 1) << file;
    std::string rules = dir.file("rules.xml");
    std::ofstream(rules) << kPartition;
    EXPECT_EQ(Dravi_Load(handle, rules.c_str()), 1);
    EXPECT_EQ(Dravi_Load(handle, rules.c_str()),
              1);  // the definition exists: a failure line
  }

  TempDir dir;
  DraviHandle handle = nullptr;
  std::vector<Message> messages;
};

TEST_F(QuietLibrary, LoadLookupAndTreeBaseWriteNothingToStdoutOrStderr) {
  // Every module at its most verbose: the channel, not the streams, gets
  // all of it.
  for (const char *module :
       {"Database", "Morphosyntax", "Loader", "Transducer"})
    ASSERT_EQ(Dravi_SetDebugLevel(handle, module, "Debug"), 1);
  CapturedOutput captured(dir);
  loadAll();
  Input input{"The dogs walked. zqx", 0};
  EXPECT_EQ(Dravi_Lookup(handle, &input, readText, dropResult, 1), 1);
  DraviObject list = Dravi_MakeList(handle, "(class[verb])");
  EXPECT_EQ(Dravi_StoreList(handle, list, "rules"), 1);
  Dravi_FreeObject(list);
  DraviObject found = Dravi_FindLists(handle, "rules", "class", "noun", 4);
  EXPECT_NE(found, nullptr);
  Dravi_FreeObject(found);
  // Resource files that cannot be read: libxml2's own I/O messages stay
  // out of the streams too.
  std::string bad = dir.file("bad.xml");
  std::ofstream(bad) << "<features><feature";
  Dravi_Load(handle, bad.c_str());
  EXPECT_EQ(Dravi_Load(handle, dir.path().c_str()), 0);
  EXPECT_STREQ(Dravi_ErrorMessage(handle),
               ("Can't open xml file '" + dir.path() + "': Is a directory").c_str());
  EXPECT_EQ(Dravi_Load(handle, dir.file("missing.xml").c_str()), 0);
  // A feature of a type no declaration gives, and the index library's
  // report of its error state.
  Feature odd{};
  odd.type = 99;
  EXPECT_EQ(Lst_valueKind(&odd), 0);
  cbreport();
  captured.restore();

  EXPECT_EQ(captured.out(), "");
  EXPECT_EQ(captured.err(), "");
  EXPECT_FALSE(messages.empty());
}

TEST_F(QuietLibrary, IndexDefinitionLinesReachTheDebugChannel) {
  ASSERT_EQ(Dravi_SetDebugLevel(handle, "Database", "Trace"), 1);
  loadAll();
  std::string rules = dir.file("rules.xml");
  std::vector<std::string> database;
  for (const Message &m : messages)
    if (m.module == "Database") database.push_back(m.level + " " + m.text);
  std::vector<std::string> expected = {
      "Trace " + rules +
          ":2:?: Creating index for 'class' on 'rules' at position 4",
      "Trace " + rules + ":2:?: Index creation succeeded",
      "Trace " + rules + ":2:?: Found 1 indexes",
      "Trace " + rules +
          ":2:?: Creating index for 'class' on 'rules' at position 4",
      "Warning " + rules + ":2:?: Index creation failed",
      "Trace " + rules + ":2:?: Found 1 indexes",
  };
  EXPECT_EQ(database, expected);

  // At "Warning" only the failure comes through.
  messages.clear();
  ASSERT_EQ(Dravi_SetDebugLevel(handle, "Database", "Warning"), 1);
  EXPECT_EQ(Dravi_Load(handle, rules.c_str()), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, rules + ":2:?: Index creation failed");
}

}  // namespace
