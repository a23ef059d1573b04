// End-to-end tests of the dravi command-line tool on the sample grammar.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_run.h"
#include "support/temp_dir.h"

namespace {

using ToolRun = ShellRun;

// Runs the tool with a shell-quoted argument string and optional input.
ToolRun tool(const std::string &args, const std::string &input = "", const TempDir *dir = nullptr) {
  // The shared directory is made on the first call, whether or not that call passes its own dir,
  // and lives until the program ends. Runs without a dir overwrite the same stdin and stderr files
  // there, so calls must follow one another and never overlap.
  static TempDir scratch;
  const TempDir &d = dir != nullptr ? *dir : scratch;
  std::string in = d.file("stdin");
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // shell opens it. With no input the file is empty, so a tool that reads standard input meets end
  // of file at once instead of waiting for a terminal.
  std::ofstream(in) << input;
  // args reaches the shell as it stands, so the caller puts quotes around anything with blanks.
  // runShell adds the redirection of standard error behind the one added here.
  return runShell(std::string(DRAVI_TOOL) + " " + args + " <" + in, d.file("stderr"));
}

// "START-END\t"TEXT"\tlemma" for every reading, from the tool's output.
std::vector<std::string> readings(const std::string &output) {
  std::vector<std::string> out;
  for (const std::string &line : lines(output)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    std::string lemma;
    // The lemma is looked for in the third field alone. When that field is missing or has no
    // lemma, the lemma stays empty and the row still gets its separating blank, which is why
    // unknown words show two blanks before "unknown".
    size_t at = fields.size() > 2 ? fields[2].find("lemma[") : std::string::npos;
    // "lemma[" is 6 characters long. In "(lemma[house] cat[noun])" at is 1, the value starts at 7
    // and the bracket closes at 12, so the length is 12 - 1 - 6 = 5, which gives "house".
    if (at != std::string::npos) lemma = fields[2].substr(at + 6, fields[2].find(']', at) - at - 6);
    std::string row = fields[0] + " " + fields[1] + " " + lemma;
    // Fields behind the third are kept, so a mark such as "unknown" is part of the comparison.
    for (size_t i = 3; i < fields.size(); i++) row += " " + fields[i];
    out.push_back(row);
  }
  return out;
}

// The sample grammar is loaded once for the whole suite, and the tests share that database through
// the static members. A test must therefore leave it unchanged; the one that damages files works
// on a copy.
class Tool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    db = dir->file("english");
    std::string g = DRAVI_GRAMMARS;
    ToolRun r = tool("create " + db + " " + g + "/features.xml " + g + "/lexicon.xml", "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  // Holding the directory by pointer ties its life to the suite: it is destroyed after the last
  // test of the suite, not with the program's other static objects.
  static void TearDownTestSuite() { delete dir; }
  static TempDir *dir;
  static std::string db;
};

TempDir *Tool::dir = nullptr;
std::string Tool::db;

}  // namespace

// Status 0 goes with help on standard output, 2 with a command line the tool cannot use, and 1
// with a database it cannot open.
TEST(ToolUsage, HelpAndErrors) {
  struct {
    std::string args;
    int status;
    std::string out, err;  // substrings expected
  } cases[] = {
      {"--help", 0, "usage: dravi COMMAND", ""},
      {"lookup --help", 0, "usage: dravi lookup [-m MODE] DB [TEXT...]", ""},
      {"create --help", 0, "Create the database DB", ""},
      {"", 2, "", "usage: dravi COMMAND"},
      {"frobnicate", 2, "", "unknown command 'frobnicate'"},
      {"lookup", 2, "", "missing DB"},
      {"lookup -m sideways x", 2, "", "MODE is all, plain, duplicates or unknown"},
      {"features /nonexistent/db", 1, "", "Data file '/nonexistent/db.dat' does not exist"},
      {"strings x", 2, "", "expected DB SECTION"},
      {"check --help", 0, "usage: dravi check DB", ""},
      {"check", 2, "", "missing DB"},
      {"check a b", 2, "", "expected DB"},
      {"check /nonexistent/db", 1, "", "Data file '/nonexistent/db.dat' does not exist"},
  };
  for (auto &c : cases) {
    ToolRun r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    // An empty expected text is found at position 0 of any output, so such an entry asks nothing
    // of that stream.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
}

// Each row's files go first to create and then to load on the same database name, so the load
// meets whatever the create left behind. Both commands must end with the same status.
TEST(ToolLoading, LoaderErrorsGiveStatusOneAndKeepWhatLoaded) {
  TempDir d;
  std::string good = std::string(DRAVI_GRAMMARS) + "/features.xml";
  std::string bad = d.file("bad.xml");
  // The declaration of mood is complete on the first line and the fault comes on the second. That
  // is why the messages must carry ":2 " and why mood must be stored in spite of the error.
  std::ofstream(bad) << "<features><catdef><rd><name>mood</name></rd></catdef>\n<late/>\n";
  struct {
    std::string files;
    int status;
    std::string err;      // a substring expected; "" for no output at all
    // Only the last row differs: create fails on the XML file, while load fails earlier because
    // the create left no database to open.
    std::string loadErr;  // the same for the load after the create
  } cases[] = {
      {good, 0, "", ""},
      {bad, 1, "Loader Error: " + bad + ":2 ", "Loader Error: " + bad + ":2 "},
      {"/dev/null", 1, "Loader Error: XML error in file '/dev/null'",
       "Loader Error: XML error in file '/dev/null'"},
      {good + " " + bad, 1, "Loader Error: " + bad + ":2 ", "Loader Error: " + bad + ":2 "},
      // A file that cannot be loaded makes no database at all.
      {d.file("absent.xml"), 1, "Can't open xml file", "does not exist"},
  };
  int n = 0;
  for (auto &c : cases) {
    // The names follow the order of the rows: db0 for the good file, db1 for the bad one alone,
    // db4 for the absent one. The checks after the loop rely on these numbers, so a row put in
    // between shifts them.
    std::string db = d.file("db" + std::to_string(n++));
    for (const char *command : {"create ", "load "}) {
      ToolRun r = tool(command + db + " " + c.files, "", &d);
      const std::string &err = command[0] == 'c' ? c.err : c.loadErr;
      EXPECT_EQ(r.status, c.status) << command << c.files << ": " << r.err;
      // Searching for an empty text would always succeed, so silence needs an exact comparison.
      // The first row thus also shows that loading the same declarations a second time gives no
      // message.
      if (err.empty())
        EXPECT_EQ(r.err, "") << command << c.files;
      else
        EXPECT_NE(r.err.find(err), std::string::npos) << command << c.files << ": " << r.err;
    }
  }
  // db4 belongs to the row with the absent file. Neither the database itself nor a file under the
  // ".new" name may remain.
  EXPECT_FALSE(std::filesystem::exists(d.file("db4.dat")));
  EXPECT_FALSE(std::filesystem::exists(d.file("db4.new.dat")));
  // What precedes the fault is in the database.
  ToolRun features = tool("features " + d.file("db1"), "", &d);
  // The bad file went into db1 twice, by create and by load, yet mood must be listed only once.
  EXPECT_EQ(features.status, 0) << features.err;
  EXPECT_EQ(features.out, "mood\n");
}

TEST(ToolUsage, MissingAndImproperDataFilesAreToldApart) {
  TempDir d;
  // Only the .dat file is written, with no index beside it, and the message expected below still
  // speaks of the data file.
  std::ofstream(d.file("junk.dat")) << "not a data file";
  ToolRun missing = tool("lookup " + d.file("missing") + " word", "", &d);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Data file '" + d.file("missing") + ".dat' does not exist"),
            std::string::npos)
      << missing.err;
  ToolRun junk = tool("lookup " + d.file("junk") + " word", "", &d);
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.err.find("Not a proper data file '" + d.file("junk") + ".dat'"),
            std::string::npos)
      << junk.err;
}

TEST_F(Tool, ListsWhatTheDatabaseHolds) {
  ToolRun features = tool("features " + db);
  ASSERT_EQ(features.status, 0) << features.err;
  EXPECT_NE(features.out.find("lemma\n"), std::string::npos);
  ToolRun starts = tool("start-sections " + db);
  ASSERT_EQ(starts.status, 0);
  EXPECT_FALSE(starts.out.empty());
  ToolRun sections = tool("sections " + db);
  // A start section should also be a section, so the full list cannot be the shorter one.
  EXPECT_GE(lines(sections.out).size(), lines(starts.out).size());
  // The section name comes from the tool's own output, so the test does not depend on what the
  // grammar calls its sections.
  ToolRun strings = tool("strings " + db + " " + lines(starts.out)[0]);
  EXPECT_EQ(strings.status, 0);
  EXPECT_FALSE(strings.out.empty());
}

// Positions count from 1 and include both ends: "The" is 1-3, the blank 4-4 and "dogs" 5-8. Blanks
// and the period are pieces with readings of their own.
TEST_F(Tool, LooksUpSentencesIntoCutsAndReadings) {
  struct {
    std::string text;
    std::vector<std::string> readings;
  } cases[] = {
      {"The dogs walked.",
       {"1-3 \"The\" the", "4-4 \" \" blank", "5-8 \"dogs\" dog", "9-9 \" \" blank",
        "10-15 \"walked\" walk", "16-16 \".\" period"}},
      {"houses", {"1-6 \"houses\" house"}},
      {"zqx", {"1-3 \"zqx\"  unknown"}},
  };
  for (auto &c : cases) {
    // Single quotes make the text one argument for the shell, so a text in the table must not
    // contain a single quote itself.
    ToolRun r = tool("lookup " + db + " '" + c.text + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readings(r.out), c.readings) << c.text << "\n" << r.out;
  }
}

TEST_F(Tool, ReadsStandardInputAndFiltersByMode) {
  // With no TEXT argument the tool reads standard input, and the same word must give the same
  // output either way.
  ToolRun fromInput = tool("lookup " + db, "houses");
  ToolRun fromArgs = tool("lookup " + db + " houses");
  EXPECT_EQ(fromInput.out, fromArgs.out);
  ToolRun unknown = tool("lookup -m unknown " + db + " 'zqx houses'");
  ASSERT_EQ(unknown.status, 0);
  std::vector<std::string> got = readings(unknown.out);
  ASSERT_EQ(got.size(), 1u) << unknown.out;
  // In this mode the known word is dropped and the blank after "zqx" joins the unknown stretch,
  // hence 1-4 here where the lookup of "zqx" alone gives 1-3.
  EXPECT_EQ(got[0], "1-4 \"zqx \"  unknown");
}

TEST_F(Tool, ChecksTheDatabase) {
  ToolRun sound = tool("check " + db);
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  EXPECT_EQ(sound.out, db + ": sound\n");
  EXPECT_EQ(sound.err, "");

  // A copy whose data file lost its last records: every segment whose info
  // block lay there is a problem of its own line.
  std::string copy = dir->file("damaged");
  // The index is copied whole, so it still refers to records that are cut from the data file
  // below.
  std::filesystem::copy_file(db + ".idx", copy + ".idx");
  std::filesystem::copy_file(db + ".dat", copy + ".dat");
  std::filesystem::resize_file(copy + ".dat", std::filesystem::file_size(copy + ".dat") - 2000);
  ToolRun damaged = tool("check " + copy);
  EXPECT_EQ(damaged.status, 1);
  std::vector<std::string> problems = lines(damaged.out);
  ASSERT_FALSE(problems.empty());
  // rfind with position 0 matches only at the very start of the line.
  for (const std::string &line : problems) EXPECT_EQ(line.rfind("data: ", 0), 0u) << line;
  EXPECT_NE(damaged.out.find("lies past the end of the data file"), std::string::npos)
      << damaged.out;
  // The count in the closing message must equal the number of lines printed. The text stops at
  // "problem" so that it fits both singular and plural.
  EXPECT_NE(damaged.err.find(std::to_string(problems.size()) + " problem"), std::string::npos)
      << damaged.err;
}
