// Tests of Dravi_MakeList: DRL text to a list object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravi/dravi.h"
#include "support/temp_dir.h"
#include "treebase/features.h"

namespace {

// Keeps just the text of each message and drops the module and level names. clientData has to be
// the vector given to Dravi_SetDebugProc.
int collect(void *clientData, const char *, const char *, const char *text) {
  static_cast<std::vector<std::string> *>(clientData)->push_back(text);
  return 1;
}

}  // namespace

TEST(MakeList, NeedsADatabaseAndReportsBadTextOnTheDebugChannel) {
  DraviHandle h = Dravi_Init();
  EXPECT_EQ(Dravi_MakeList(h, "(cat[noun])"), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "No open database");

  TempDir dir;
  ASSERT_EQ(Dravi_Open(h, dir.file("g").c_str(), "w"), 1);
  // Declares cat before any list text uses it. The name dog stays undeclared, which is what makes
  // the first text below fail.
  ASSERT_EQ(dbfs_setFeatureType(h, "cat", 1), 1);
  std::vector<std::string> messages;
  Dravi_SetDebugProc(h, &messages, collect);
  // The proc alone delivers nothing, because a module's level starts at "None"; Loader has to let
  // errors through for messages to fill.
  Dravi_SetDebugLevel(h, "Loader", "Error");

  EXPECT_EQ(Dravi_MakeList(h, "(dog[x])"), nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("Feature 'dog' has not been declared"), std::string::npos);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "No open database");  // left alone

  DraviObject list = Dravi_MakeList(h, "(cat[noun] (cat[det]))");
  ASSERT_NE(list, nullptr);
  DraviObject head = Dravi_GetFirstTerm(list);
  DraviObject son = Dravi_GetSonTerm(head);
  // The value list ends with a null entry and is released as one block, so values[0] needs no
  // release of its own.
  char **values = Dravi_GetFeatureValues(son, "cat");
  ASSERT_NE(values, nullptr);
  EXPECT_STREQ(values[0], "det");
  Dravi_Free(values);
  // The caller's references, given back in any order, release everything
  // once (checked under ASan).
  Dravi_FreeObject(list);
  Dravi_FreeObject(son);
  Dravi_FreeObject(head);
  Dravi_Exit(h);
}
