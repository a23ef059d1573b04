// A database reopened in a new handle looks up exactly as it did right
// after loading: the case representation terms and the unknown-word
// feature come back with the declarations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dravi/dravi.h"
#include "support/temp_dir.h"

namespace {

// The one client data of a lookup serves the reader and the result
// procedure.
struct Input {
  const char *text;
  size_t at;
  std::vector<std::string> out;
};

int readInput(void *data) {
  Input *in = static_cast<Input *>(data);
  unsigned char c = static_cast<unsigned char>(in->text[in->at]);
  if (c != 0) in->at++;
  return c;
}

int collect(void *data, DraviObject resultList) {
  auto *out = &static_cast<Input *>(data)->out;
  for (int i = 0;; i++) {
    DraviObject list = Dravi_GetResult(resultList, i);
    if (list == nullptr) break;
    char *text = Dravi_GetString(list);
    out->push_back(std::string(Dravi_IsUnknownWord(resultList) ? "?" : "") + (text ? text : ""));
    Dravi_Free(text);
    Dravi_FreeObject(list);
  }
  Dravi_FreeObject(resultList);
  return 1;
}

std::vector<std::string> lookUp(DraviHandle h, const char *text, int mode) {
  Input in{text, 0, {}};
  EXPECT_EQ(Dravi_Lookup(h, &in, readInput, collect, mode), 1) << Dravi_ErrorMessage(h);
  return in.out;
}

}  // namespace

TEST(ReopenedDatabase, LooksUpAsRightAfterLoading) {
  const char *data = getenv("DRAVI_TEST_DATA");
  ASSERT_NE(data, nullptr);
  std::string grammars = std::string(data) + "/../grammars/";
  TempDir dir;
  std::string stem = dir.file("english");

  // Capitals, a proper noun in lower case, unknown words in both cases.
  const char *texts[] = {"The dogs walked.", "London is old", "london", "Houses",
                         "zqx Zqx", "I i", "the Cities"};
  const int modes[] = {1, 2};

  DraviHandle loaded = Dravi_Init();
  ASSERT_EQ(Dravi_Open(loaded, stem.c_str(), "w"), 1);
  ASSERT_EQ(Dravi_Load(loaded, (grammars + "features.xml").c_str()), 1);
  ASSERT_EQ(Dravi_Load(loaded, (grammars + "lexicon.xml").c_str()), 1);
  std::vector<std::vector<std::string>> before;
  for (const char *t : texts)
    for (int m : modes) before.push_back(lookUp(loaded, t, m));
  ASSERT_EQ(Dravi_Close(loaded), 1);
  Dravi_Exit(loaded);

  DraviHandle reopened = Dravi_Init();
  ASSERT_EQ(Dravi_Open(reopened, stem.c_str(), "r"), 1);
  size_t k = 0;
  for (const char *t : texts)
    for (int m : modes) {
      EXPECT_EQ(lookUp(reopened, t, m), before[k]) << t << " mode " << m;
      k++;
    }
  // The readings do depend on the declarations: an unknown word carries
  // the unknown-word feature.
  std::vector<std::string> unknown = lookUp(reopened, "zqx", 1);
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_NE(unknown[0].find("unknown"), std::string::npos) << unknown[0];
  Dravi_Exit(reopened);
}
