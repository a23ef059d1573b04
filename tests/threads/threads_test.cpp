// Handles on several threads at once, built from the sample grammar: each
// thread with a handle on a database of its own, handles on one database
// opened for lookup, and handles that come and go while others work.
// Every lookup must give exactly what it gives on a single thread, and the
// files must come out as a single thread makes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/trace.h"
#include "dravi/dravi.h"
#include "support/taken_results.h"
#include "support/temp_dir.h"

namespace {

constexpr int kThreads = 4;

// Fewer rounds under the sanitizers, which run each lookup many times
// slower; the interleavings they watch show up in a few rounds already.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRounds = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kRounds = 4;
#else
constexpr int kRounds = 25;
#endif
#else
constexpr int kRounds = 25;
#endif

std::string grammarFile(const char *name) {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars/" + name;
}

// Running text: capitals, endings, clitics, punctuation and unknown words.
const char *const kTexts[] = {
    "The dogs walked to the houses. A girl was singing songs in the garden.",
    "London is old, and the Cities are older; the boys' friends can't come.",
    "zqx Zqx the Cities I i. Houses, trees and mountains, books and cups!",
    "Teachers gave the students letters, and a bird sang in the tree.",
};

struct Input {
  const char *text;
  size_t at;
  std::string out;
};

int readInput(void *data) {
  Input *in = static_cast<Input *>(data);
  unsigned char c = static_cast<unsigned char>(in->text[in->at]);
  if (c != 0) in->at++;
  return c;
}

int collect(void *data, DraviObject resultList) {
  std::string &out = static_cast<Input *>(data)->out;
  out += Dravi_IsUnknownWord(resultList) ? "?[" : "[";
  for (int i = 0;; i++) {
    DraviObject list = Dravi_GetResult(resultList, i);
    if (list == nullptr) break;
    out += taken(Dravi_GetString(list)) + "|";
    Dravi_FreeObject(list);
  }
  out += "]";
  Dravi_FreeObject(resultList);
  return 1;
}

// Every text in both lookup modes, as one string per lookup; a failed
// lookup shows as its message.
std::vector<std::string> lookUpAll(DraviHandle h) {
  std::vector<std::string> results;
  for (const char *text : kTexts)
    for (int mode : {1, 2}) {
      Input in{text, 0, {}};
      if (Dravi_Lookup(h, &in, readInput, collect, mode) != 1)
        in.out = std::string("lookup failed: ") + Dravi_ErrorMessage(h);
      results.push_back(in.out);
    }
  return results;
}

// Loads the grammar into a new database at stem through the handle.
bool build(DraviHandle h, const std::string &stem) {
  return Dravi_Open(h, stem.c_str(), "w") == 1 &&
         Dravi_Load(h, grammarFile("features.xml").c_str()) == 1 &&
         Dravi_Load(h, grammarFile("lexicon.xml").c_str()) == 1;
}

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data file without the creation time in bytes 4 to 7 of its header.
std::string dataBytes(const std::string &stem) {
  std::string bytes = fileBytes(stem + ".dat");
  if (bytes.size() >= 8) bytes.replace(4, 4, 4, '\0');
  return bytes;
}

// Runs body(k) on kThreads threads at once, and returns when all are done.
template <typename Body>
void onThreads(Body body) {
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; k++) threads.emplace_back(body, k);
  for (std::thread &t : threads) t.join();
}

// What a thread saw: a failure text ("" when all went well) and the
// number of lookup rounds that differed from the single-threaded run.
struct Outcome {
  std::string failure;
  int differing = 0;
  std::vector<std::string> firstDifference;
};

void expectAllAlike(const std::vector<Outcome> &outcomes, const std::vector<std::string> &expected) {
  for (size_t k = 0; k < outcomes.size(); k++) {
    EXPECT_EQ(outcomes[k].failure, "") << "thread " << k;
    EXPECT_EQ(outcomes[k].differing, 0) << "thread " << k;
    if (outcomes[k].differing > 0) {
      EXPECT_EQ(outcomes[k].firstDifference, expected) << "thread " << k;
    }
  }
}

// Looks the texts up rounds times and counts the rounds unlike expected.
void lookUpRounds(DraviHandle h, int rounds, const std::vector<std::string> &expected,
                  Outcome *o) {
  for (int r = 0; r < rounds; r++) {
    std::vector<std::string> got = lookUpAll(h);
    if (got != expected && o->differing++ == 0) o->firstDifference = got;
  }
}

class ThreadsLookup : public ::testing::Test {
 protected:
  // The single-threaded run: a database built and looked up once (which
  // stores the word forms it meets), then reopened for lookup.
  void SetUp() override {
    stem = dir.file("shared");
    DraviHandle h = Dravi_Init();
    ASSERT_TRUE(build(h, stem)) << Dravi_ErrorMessage(h);
    lookUpAll(h);
    ASSERT_EQ(Dravi_Close(h), 1);
    ASSERT_EQ(Dravi_Open(h, stem.c_str(), "r"), 1) << Dravi_ErrorMessage(h);
    expected = lookUpAll(h);
    Dravi_Exit(h);
    for (const std::string &r : expected) ASSERT_EQ(r.find("lookup failed"), std::string::npos) << r;
  }

  TempDir dir;
  std::string stem;
  std::vector<std::string> expected;
};

TEST_F(ThreadsLookup, EachThreadBuildsAndReadsItsOwnDatabase) {
  std::vector<Outcome> outcomes(kThreads);
  onThreads([&](int k) {
    Outcome &o = outcomes[k];
    DraviHandle h = Dravi_Init();
    std::string own = dir.file("own" + std::to_string(k));
    if (!build(h, own)) {
      o.failure = std::string("build: ") + Dravi_ErrorMessage(h);
    } else {
      lookUpAll(h);  // stores the word forms, as the single-threaded run did
      lookUpRounds(h, kRounds, expected, &o);
      if (Dravi_Close(h) != 1) o.failure = std::string("close: ") + Dravi_ErrorMessage(h);
    }
    Dravi_Exit(h);
  });
  expectAllAlike(outcomes, expected);
  // Built at the same time, each pair is byte for byte what one thread
  // alone built, but for the time of creation.
  std::string dat = dataBytes(stem), idx = fileBytes(stem + ".idx");
  for (int k = 0; k < kThreads; k++) {
    std::string own = dir.file("own" + std::to_string(k));
    EXPECT_TRUE(dataBytes(own) == dat) << own << ".dat";
    EXPECT_TRUE(fileBytes(own + ".idx") == idx) << own << ".idx";
  }
}

TEST_F(ThreadsLookup, HandlesShareOneDatabaseOpenedForLookup) {
  std::string dat = fileBytes(stem + ".dat"), idx = fileBytes(stem + ".idx");
  std::vector<Outcome> outcomes(kThreads);
  onThreads([&](int k) {
    Outcome &o = outcomes[k];
    DraviHandle h = Dravi_Init();
    if (Dravi_Open(h, stem.c_str(), "r") != 1) {
      o.failure = std::string("open: ") + Dravi_ErrorMessage(h);
    } else {
      lookUpRounds(h, kRounds, expected, &o);
      if (Dravi_Close(h) != 1) o.failure = std::string("close: ") + Dravi_ErrorMessage(h);
    }
    Dravi_Exit(h);
  });
  expectAllAlike(outcomes, expected);
  EXPECT_TRUE(fileBytes(stem + ".dat") == dat);
  EXPECT_TRUE(fileBytes(stem + ".idx") == idx);
}

// No handle lives outside the threads, so the index buffer pool is started
// and stopped again and again while other threads use it.
TEST_F(ThreadsLookup, HandlesComeAndGoWhileOthersLookUp) {
  std::vector<Outcome> outcomes(kThreads);
  onThreads([&](int k) {
    Outcome &o = outcomes[k];
    for (int r = 0; r < 3 * kRounds && o.failure.empty(); r++) {
      DraviHandle h = Dravi_Init();
      if (h == nullptr) {
        o.failure = "no handle";
        break;
      }
      if (Dravi_Open(h, stem.c_str(), "r") != 1)
        o.failure = std::string("open: ") + Dravi_ErrorMessage(h);
      else
        lookUpRounds(h, 1, expected, &o);
      Dravi_Exit(h);
    }
  });
  expectAllAlike(outcomes, expected);
}

// Threads that trace at once share one log file, opened once, and every
// line arrives whole.
TEST(ThreadsTrace, AllThreadsWriteOneLog) {
  TempDir dir;
  std::string path = dir.file("threads.log");
  setenv("DRAVI_LOGFILE", path.c_str(), 1);
  TEST_traceReset();
  traceEnable();
  constexpr int kLines = 200;
  onThreads([](int k) {
    for (int i = 0; i < kLines; i++) traceWrite("thread %d line %d\n", k, i);
  });
  TEST_traceReset();
  unsetenv("DRAVI_LOGFILE");

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t logs = 0;
  std::vector<int> next(kThreads, 0);
  for (const std::string &line : lines) {
    if (line.rfind("* Log started at ", 0) == 0) logs++;
    int k = -1, i = -1;
    if (sscanf(line.c_str(), "thread %d line %d", &k, &i) != 2) continue;
    ASSERT_TRUE(k >= 0 && k < kThreads) << line;
    EXPECT_EQ(i, next[k]) << line;  // each thread's lines in its order
    next[k] = i + 1;
  }
  EXPECT_EQ(logs, 1u);
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

}  // namespace
