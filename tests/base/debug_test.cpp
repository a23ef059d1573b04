// Tests of the debug channel, the level functions and the name lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/debug.h"
#include "dravi/dravi.h"

namespace {

// Holds copies, so the checks do not depend on how long the strings passed to the proc stay valid.
struct Received {
  std::string module, level, text;
};

int collect(void *clientData, const char *module, const char *level,
            const char *text) {
  static_cast<std::vector<Received> *>(clientData)
      ->push_back({module, level, text});
  // A value other than 0 and 1, to show that debugMessage reports delivery with its own 1 and does
  // not pass on the proc's answer.
  return 7;
}

// The list itself must not be null; the loop relies on the null entry at its end.
std::vector<std::string> names(char **list) {
  std::vector<std::string> out;
  for (char **p = list; *p != nullptr; p++) out.push_back(*p);
  return out;
}

class DebugChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    h = Dravi_Init();
    // The channel keeps the address of got, which as a member of the fixture outlives the handle
    // released in TearDown.
    ASSERT_EQ(Dravi_SetDebugProc(h, &got, collect), 1);
  }
  void TearDown() override { Dravi_Exit(h); }
  DraviHandle h = nullptr;
  std::vector<Received> got;
};

}  // namespace

TEST(NameLists, AreOneBlockWithNullEntryAndStringsAfterThePointers) {
  struct {
    char **list;
    std::vector<std::string> expected;
  } cases[] = {
      {Dravi_GetDebugModuleNames(nullptr),
       {"Database", "Morphosyntax", "Loader", "Transducer"}},
      {Dravi_GetDebugLevelNames(nullptr),
       {"None", "Error", "Warning", "Trace", "Debug"}},
  };
  for (auto &c : cases) {
    ASSERT_NE(c.list, nullptr);
    EXPECT_EQ(names(c.list), c.expected);
    size_t n = c.expected.size();
    // For the four module names, entries 0 to 3 are strings, entry 4 is null and the text starts
    // right behind it, at c.list + 5.
    EXPECT_EQ(c.list[n], nullptr);
    // Strings follow the pointer array directly, packed in order.
    char *text = reinterpret_cast<char *>(c.list + n + 1);
    // Each string starts one byte past the terminator of the one before: "Database" takes 8 + 1
    // bytes, so "Morphosyntax" is expected 9 bytes further on.
    for (size_t i = 0; i < n; i++) {
      EXPECT_EQ(c.list[i], text);
      text += c.expected[i].size() + 1;
    }
    Dravi_Free(c.list);  // one release frees everything (checked by ASan)
  }
}

TEST_F(DebugChannel, LevelsFilterPerModule) {
  // All levels start at "None": nothing is delivered.
  for (int m = 0; m < kDebugModuleCount; m++)
    EXPECT_EQ(debugMessage(h, m, kLevelError, "quiet"), 0);
  EXPECT_TRUE(got.empty());

  // A level lets through messages of that severity and the more serious ones, for its own module
  // alone. Here Loader errors pass, while Loader warnings and Database errors do not.
  ASSERT_EQ(Dravi_SetDebugLevel(h, "Loader", "Error"), 1);
  EXPECT_EQ(debugMessage(h, kModLoader, kLevelError, "%s:%d bad", "f.xml", 3),
            1);
  EXPECT_EQ(debugMessage(h, kModLoader, kLevelWarning, "too verbose"), 0);
  EXPECT_EQ(debugMessage(h, kModDatabase, kLevelError, "other module"), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].module, "Loader");
  EXPECT_EQ(got[0].level, "Error");
  EXPECT_EQ(got[0].text, "f.xml:3 bad");

  ASSERT_EQ(Dravi_SetDebugLevel(h, "Transducer", "Debug"), 1);
  // Error, Warning, Trace and Debug all pass at the most verbose level; with the Loader message
  // from before that makes 5.
  for (int level = kLevelError; level <= kLevelDebug; level++)
    EXPECT_EQ(debugMessage(h, kModTransducer, level, "x"), 1);
  EXPECT_EQ(got.size(), 5u);
  EXPECT_EQ(got.back().level, "Debug");
}

TEST_F(DebugChannel, MessagesAreCutAt1023Characters) {
  Dravi_SetDebugLevel(h, "Database", "Debug");
  std::string text(3000, 'm');
  // A message that is cut still counts as delivered, so the result is 1.
  ASSERT_EQ(debugMessage(h, kModDatabase, kLevelError, "%s", text.c_str()), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, std::string(1023, 'm'));
}

TEST_F(DebugChannel, UnknownModuleCodeIsNotDelivered) {
  Dravi_SetDebugLevel(h, "Database", "Debug");
  // Module codes run from 0 to 3: 4 is the first beyond the end and -1 lies before the start. Both
  // have to be refused before they are used as an index.
  EXPECT_EQ(debugMessage(h, 4, kLevelError, "x"), 0);
  EXPECT_EQ(debugMessage(h, -1, kLevelError, "x"), 0);
  EXPECT_TRUE(got.empty());
}

TEST_F(DebugChannel, NullProcSwitchesTheChannelOffAndANewProcReplaces) {
  Dravi_SetDebugLevel(h, "Database", "Error");
  EXPECT_EQ(Dravi_SetDebugProc(h, nullptr, nullptr), 1);
  // The level is still "Error" here; the missing proc alone stops the message.
  EXPECT_EQ(debugMessage(h, kModDatabase, kLevelError, "x"), 0);

  std::vector<Received> other;
  Dravi_SetDebugProc(h, &got, collect);
  Dravi_SetDebugProc(h, &other, collect);  // releases the first adapter
  // The level set at the start survives both changes of proc. One proc is active at a time, so the
  // message goes to other and got stays empty.
  EXPECT_EQ(debugMessage(h, kModDatabase, kLevelError, "y"), 1);
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].text, "y");
}

TEST_F(DebugChannel, CodeNamesFallBackForUnknownValues) {
  EXPECT_STREQ(debugModuleName(2), "Loader");
  // Unknown codes give a printable text and not null, so the result can go straight into a
  // message.
  EXPECT_STREQ(debugModuleName(9), "(?)");
  EXPECT_STREQ(debugLevelName(-1), "(?)");
}

TEST(DebugLevels, SetAndGet) {
  DraviHandle h = Dravi_Init();
  EXPECT_STREQ(Dravi_GetDebugLevel(h, "Morphosyntax"), "None");
  ASSERT_EQ(Dravi_SetDebugLevel(h, "Morphosyntax", "Warning"), 1);
  EXPECT_STREQ(Dravi_GetDebugLevel(h, "Morphosyntax"), "Warning");
  EXPECT_STREQ(Dravi_GetDebugLevel(h, "Loader"), "None");
  // Names are matched with their case. The getter reports an unknown or null name by returning
  // null and leaves the handle's error message as it was.
  EXPECT_EQ(Dravi_GetDebugLevel(h, "loader"), nullptr);
  EXPECT_EQ(Dravi_GetDebugLevel(h, nullptr), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "");  // no message stored
  Dravi_Exit(h);
}

TEST(DebugLevels, BadNamesAreRefusedModuleFirst) {
  struct {
    const char *module, *level, *message;
  } cases[] = {
      {"loader", "Error", "Invalid debug module name loader"},
      {"loader", "bogus", "Invalid debug module name loader"},
      {"Loader", "error", "Invalid debug level name error"},
      {"Loader", "", "Invalid debug level name "},
  };
  for (auto &c : cases) {
    // A fresh handle for each row, because a handle keeps its last message: the first two rows
    // expect the same text, and a message left over from row one would satisfy row two.
    DraviHandle h = Dravi_Init();
    EXPECT_EQ(Dravi_SetDebugLevel(h, c.module, c.level), 0);
    EXPECT_STREQ(Dravi_ErrorMessage(h), c.message);
    // A refused call changes no level, even when the module name was valid and just the level name
    // was bad.
    EXPECT_STREQ(Dravi_GetDebugLevel(h, "Loader"), "None");
    Dravi_Exit(h);
  }
}
