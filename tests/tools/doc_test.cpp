// The examples of README.md and docs/ that the dravi tool can run: the
// resource-file and DRL examples load without a message, and the shell
// examples print what the text shows.  The examples are read from the
// documents themselves, so a change to either side that breaks them fails
// here.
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

const std::string kSource = DRAVI_SOURCE_DIR;

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fenced blocks of a Markdown file whose opening fence carries the
// given language word ("" for a fence without one).
std::vector<std::string> fencedBlocks(const std::string &document, const std::string &language) {
  std::vector<std::string> blocks;
  std::stringstream in(readFile(kSource + "/" + document));
  std::string line, block;
  bool inside = false, wanted = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      if (inside && wanted) blocks.push_back(block);
      if (!inside) {
        wanted = line.substr(3) == language;
        block.clear();
      }
      inside = !inside;
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// The words of a line joined by single blanks: the documents show tabs as
// blanks.
std::string words(const std::string &line) {
  std::stringstream s(line);
  std::string word, out;
  while (s >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// Runs a shell command in dir, with the tool and the sample grammar where
// the documents name them relative to the repository root.
ShellRun shell(const TempDir &dir, std::string command) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"build/tools/dravi", DRAVI_TOOL},
                          {"grammars/", kSource + "/grammars/"}}) {
    for (size_t at = command.find(from); at != std::string::npos;
         at = command.find(from, at + to.size()))
      command.replace(at, from.size(), to);
  }
  return runShell("cd " + dir.path() + " && " + command, dir.file("stderr"));
}

// The feature declarations, lexicon, partitions and trees of
// resource-files.md, as one resource file.
std::string resourceFileExamples() {
  std::string xml = "<resources>\n";
  for (const std::string &block : fencedBlocks("docs/resource-files.md", "xml")) xml += block;
  return xml + "</resources>\n";
}

}  // namespace

TEST(DocExamples, ResourceFileExamplesLoadWithoutMessages) {
  ASSERT_EQ(fencedBlocks("docs/resource-files.md", "xml").size(), 3u);
  TempDir dir;
  std::ofstream(dir.file("examples.xml")) << resourceFileExamples();
  ShellRun create = shell(dir, "DRAVI_TRACE=1 DRAVI_LOGFILE=trace.log "
                               "build/tools/dravi create doc examples.xml");
  EXPECT_EQ(create.status, 0);
  EXPECT_EQ(create.err, "");
  EXPECT_EQ(create.out, "");
  // The partition's index definition is announced in the trace log as the
  // text says.
  std::string trace = readFile(dir.file("trace.log"));
  EXPECT_NE(trace.find(":?: Creating index for 'cat' on 'rules' at position 4\n"),
            std::string::npos)
      << trace;

  // The lexicon reads as described: stem and ending unify, and the case
  // feature takes the case of the first letter.
  ShellRun lookup = shell(dir, "build/tools/dravi lookup -m plain doc 'Houses house'");
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  std::vector<std::string> got;
  for (const std::string &line : lines(lookup.out))
    if (!line.empty()) got.push_back(words(line));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "1-6 \"Houses\" (lemma[house] cat[noun] case[upper] num[pl]);",
                     "8-12 \"house\" (lemma[house] cat[noun] case[lower] num[sg]);"}));
}

TEST(DocExamples, DrlExamplesReadAgainstTheResourceFileDeclarations) {
  std::vector<std::string> blocks = fencedBlocks("docs/drl.md", "");
  ASSERT_FALSE(blocks.empty());
  TempDir dir;
  std::string xml = resourceFileExamples();
  std::string trees;
  for (const std::string &block : blocks) trees += "<synframe><drl>" + block + "</drl></synframe>\n";
  xml.insert(xml.rfind("</resources>"), trees);
  std::ofstream(dir.file("drl.xml")) << xml;
  ShellRun create = shell(dir, "build/tools/dravi create doc drl.xml");
  EXPECT_EQ(create.status, 0);
  EXPECT_EQ(create.err, "");
}

// README's tool example: the commands as written, and the first lines of
// output it shows.  Then the trace example of debugging.md on the same
// database.
TEST(DocExamples, ReadmeToolExamplePrintsWhatItShows) {
  std::vector<std::string> commands, shown;
  for (const std::string &block : fencedBlocks("README.md", "sh")) {
    if (block.find("build/tools/dravi create") == std::string::npos) continue;
    for (const std::string &line : lines(block)) {
      if (line.rfind("build/tools/dravi ", 0) == 0)
        commands.push_back(line);
      else if (line == "...")
        break;
      else
        shown.push_back(words(line));
    }
  }
  ASSERT_EQ(commands.size(), 2u);
  ASSERT_GE(shown.size(), 3u);
  TempDir dir;
  ShellRun create = shell(dir, commands[0]);
  EXPECT_EQ(create.status, 0);
  EXPECT_EQ(create.err, "");
  ShellRun lookup = shell(dir, commands[1]);
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  std::vector<std::string> got;
  for (const std::string &line : lines(lookup.out)) got.push_back(words(line));
  ASSERT_GE(got.size(), shown.size());
  got.resize(shown.size());
  EXPECT_EQ(got, shown);

  std::vector<std::string> trace = fencedBlocks("docs/debugging.md", "sh");
  ASSERT_EQ(trace.size(), 1u);
  ShellRun traced = shell(dir, lines(trace[0]).at(0));
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, lookup.out);
  std::string log = readFile(dir.file("trace.log"));
  EXPECT_EQ(log.rfind("\n****\n* Log started at ", 0), 0u);
  EXPECT_NE(log.find("*** draviApi/Dravi_Lookup\n"), std::string::npos);
}
