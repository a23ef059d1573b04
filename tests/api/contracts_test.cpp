// Every failure of an exported function stores a message, and a miss is
// no failure: list and search functions answer "nothing" with an empty
// result and keep NULL (or 0) for failures, so a caller never has to guess
// from a message that a success does not clear.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "api/objects.h"
#include "btree/btree.h"
#include "dravidb/symbols.h"
#include "mslex/lexicon_store.h"
#include "support/database_fixture.h"
#include "treebase/features.h"
#include "treebase/treebase.h"

namespace {

constexpr const char *kEarlier = "an earlier failure";

// Entries of a NULL-terminated array, which is freed; -1 for NULL.
int entries(char **list) {
  if (list == nullptr) return -1;
  int n = 0;
  while (list[n] != nullptr) n++;
  Dravi_Free(list);
  return n;
}

// Entries of a vector object, which is freed; -1 for NULL.
int entries(DraviObject vector) {
  if (vector == nullptr) return -1;
  int n = asVector(vector)->count;
  Dravi_FreeObject(vector);
  return n;
}

class Contracts : public DatabaseTest {
 protected:
  void TearDown() override {
    if (broken != nullptr) {
      handle->db->tree = sound;
      cbclose(broken);
    }
    DatabaseTest::TearDown();
  }

  // Puts an index in place of the database's whose control record is sound
  // and whose root block is garbage: every search of it fails.
  void breakIndex() {
    std::string path = dir.file("broken.idx");
    TreeHandle *t = cbcreate(path.c_str(), nullptr, 512);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(cbinsert(t, "k", 1, 0, 0), 1);
    ASSERT_EQ(cbclose(t), 1);
    std::vector<char> bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GE(bytes.size(), 1024u);
    uint32_t root = 0;
    for (int i = 0; i < 4; i++)
      root |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 + i]))
              << (8 * i);
    ASSERT_GT(root, 0u);
    std::fill(bytes.begin() + root * 512, bytes.begin() + (root + 1) * 512,
              '\xff');
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    broken = cbopen(path.c_str(), nullptr);
    ASSERT_NE(broken, nullptr);
    sound = handle->db->tree;
    handle->db->tree = broken;
  }

  // A list object of one term with cat[n].
  DraviObject catList() {
    EXPECT_EQ(dbfs_setFeatureType(handle, "cat", 1), 1);
    DraviObject list = Dravi_MakeList(handle, "(cat[n])");
    EXPECT_NE(list, nullptr);
    return list;
  }

  TreeHandle *broken = nullptr;
  TreeHandle *sound = nullptr;
};

TEST_F(Contracts, MissesAreEmptyResultsAndLeaveTheMessage) {
  DraviObject list = catList();
  ASSERT_EQ(trb_mkIndex(handle, "P", "cat", kTrbHead), 1);
  ASSERT_EQ(Dravi_StoreList(handle, list, "P"), 1);
  Dravi_FreeObject(list);
  // Keys of every type follow the tree base keys, so searches that miss
  // stop before a greater key (x) as well as past the last key (a
  // partition named after every other).
  sdb_intern(handle, "x");

  struct {
    const char *what;
    std::function<int()> count;
    int expected;
  } cases[] = {
      {"features when none but cat is declared",
       [&] { return entries(Dravi_GetFeatureList(handle)); }, 1},
      {"a value never indexed",
       [&] { return entries(Dravi_FindLists(handle, "P", "cat", "v", 4)); }, 0},
      {"a feature never indexed",
       [&] { return entries(Dravi_FindLists(handle, "P", "x", "*", 4)); }, 0},
      {"another location",
       [&] { return entries(Dravi_FindLists(handle, "P", "*", "*", 1)); }, 0},
      {"a partition past every key",
       [&] { return entries(Dravi_FindLists(handle, "zzz", "*", "*", 4)); }, 0},
      {"a hit",
       [&] { return entries(Dravi_FindLists(handle, "P", "cat", "n", 4)); }, 1},
      {"sections of an empty lexicon",
       [&] { return entries(Dravi_GetSectionNames(handle)); }, 0},
      {"start sections of an empty lexicon",
       [&] { return entries(Dravi_GetStartSections(handle)); }, 0},
      {"segments of an unknown section",
       [&] { return entries(Dravi_GetSectionStrings(handle, "none")); }, 0},
  };
  for (auto &c : cases) {
    setErrorMessage(handle, "%s", kEarlier);
    EXPECT_EQ(c.count(), c.expected) << c.what;
    EXPECT_STREQ(Dravi_ErrorMessage(handle), kEarlier) << c.what;
  }
}

TEST_F(Contracts, NothingDeclaredIsAnEmptyFeatureList) {
  char **features = Dravi_GetFeatureList(handle);
  ASSERT_NE(features, nullptr);
  EXPECT_EQ(features[0], nullptr);
  Dravi_Free(features);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "");
}

TEST_F(Contracts, CallerErrorsStoreAMessage) {
  DraviObject list = catList();
  DraviObject empty = passListObj(nullptr);
  std::string early = dir.file("early.xml");
  std::ofstream(early) << "<g>\n<instance><drl>(cat[n])</drl></instance></g>\n";

  struct {
    const char *what;
    std::function<bool()> failed;
    std::string message;
  } cases[] = {
      {"store without object",
       [&] { return Dravi_StoreList(handle, nullptr, "P") == 0; },
       "No list to store"},
      {"store of an empty list",
       [&] { return Dravi_StoreList(handle, empty, "P") == 0; },
       "No list to store"},
      {"store without partition",
       [&] { return Dravi_StoreList(handle, list, nullptr) == 0; },
       "No partition given"},
      {"find without partition",
       [&] {
         return Dravi_FindLists(handle, nullptr, "cat", "n", 4) == nullptr;
       },
       "No partition given"},
      {"find without feature",
       [&] { return Dravi_FindLists(handle, "P", nullptr, "n", 4) == nullptr; },
       "No feature name given"},
      {"find without value",
       [&] {
         return Dravi_FindLists(handle, "P", "cat", nullptr, 4) == nullptr;
       },
       "No value given"},
      {"list without text",
       [&] { return Dravi_MakeList(handle, nullptr) == nullptr; },
       "No DRL text given"},
      {"a tree before any subset",
       [&] { return Dravi_Load(handle, early.c_str()) == 0; },
       early + ":2 no partition specified for 'instance'"},
  };
  for (auto &c : cases) {
    setErrorMessage(handle, "%s", kEarlier);
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_EQ(std::string(Dravi_ErrorMessage(handle)), c.message) << c.what;
  }
  Dravi_FreeObject(empty);
  Dravi_FreeObject(list);

  // Without a database the search fails like the guarded functions.
  Dravi_Close(handle);
  EXPECT_EQ(Dravi_FindLists(handle, "P", "cat", "n", 4), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");
}

TEST_F(Contracts, IndexFailuresStoreAMessage) {
  DraviObject list = catList();
  // Known names: the lexicon readers ask the symbol store, which answers
  // from memory, and then the index.
  sdb_intern(handle, "S");
  breakIndex();

  struct {
    const char *what;
    std::function<bool()> failed;
    const char *message;
  } cases[] = {
      {"features", [&] { return Dravi_GetFeatureList(handle) == nullptr; },
       "Can't list the declared features"},
      {"partitions", [&] { return Dravi_GetPartitionList(handle) == nullptr; },
       "Can't list the partitions"},
      {"find",
       [&] { return Dravi_FindLists(handle, "P", "cat", "n", 4) == nullptr; },
       "Can't search partition 'P'"},
      {"store", [&] { return Dravi_StoreList(handle, list, "P") == 0; },
       "Can't read the index definitions of partition 'P'"},
      {"sections", [&] { return Dravi_GetSectionNames(handle) == nullptr; },
       "Can't list the sections"},
      {"start sections",
       [&] { return Dravi_GetStartSections(handle) == nullptr; },
       "Can't list the start sections"},
      {"section strings",
       [&] { return Dravi_GetSectionStrings(handle, "S") == nullptr; },
       "Can't list the segments of section 'S'"},
      {"segments",
       [&] {
         return Dravi_GetSegments(handle, "S", nullptr,
                                  [](void *, DraviObject segment) {
                                    Dravi_FreeObject(segment);
                                    return 1;
                                  }) == 0;
       },
       "Can't read the segments of section 'S'"},
  };
  for (auto &c : cases) {
    setErrorMessage(handle, "%s", kEarlier);
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_STREQ(Dravi_ErrorMessage(handle), c.message) << c.what;
  }
  Dravi_FreeObject(list);
}

}  // namespace
