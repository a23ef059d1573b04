// Tests of the symbol store.
#include <algorithm>
#include <climits>
#include <map>
#include <random>

#include "btree/btree.h"
#include "btree/btree_check.h"
#include "dravidb/database.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "support/database_fixture.h"

using Symbols = DatabaseTest;

// Checks that the symbol store gives names consecutive numbers from 1 and finds each by the other,
// in memory and after a reopen. A symbol takes two index entries, one for each direction, beside
// one counter that holds the highest number. Several checks compare pointers on purpose: a name
// has one copy per session, however it was reached. The reopen between steps drops what is in
// memory, so that later answers must come from the files. The last tests write index entries by
// hand to bring the counter near or to its limit.
TEST_F(Symbols, NumbersStartAtOneAndPersistAcrossReopen) {
  const char *first = sdb_intern(handle, "noun");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(sdb_findSymbol(handle, "noun"), 1);
  size_t keys = indexEntries().size();
  EXPECT_EQ(keys, 3u);  // counter, name to number, number to name

  std::string copy = "noun";
  EXPECT_EQ(sdb_intern(handle, copy.c_str()), first);  // same pointer
  EXPECT_EQ(sdb_symbolNumber(handle, "noun"), 1);
  EXPECT_EQ(indexEntries().size(), keys);  // nothing added

  reopen();
  EXPECT_EQ(handle->db->maxSymIdx, 1);
  EXPECT_EQ(sdb_findSymbol(handle, "noun"), 1);
  EXPECT_STREQ(sdb_symbolName(handle, 1), "noun");
  EXPECT_EQ(sdb_symbolNumber(handle, "verb"), 2);
  EXPECT_EQ(sdb_symbolName(handle, 1), sdb_intern(handle, "noun"));
}

TEST_F(Symbols, UnknownNumbersAndNamesGiveNothing) {
  sdb_intern(handle, "a");
  sdb_intern(handle, "b");
  EXPECT_EQ(sdb_symbolName(handle, 0), nullptr);
  EXPECT_EQ(sdb_symbolName(handle, handle->db->maxSymIdx + 1), nullptr);
  // Zero, negative numbers and numbers above the counter all give null.
  EXPECT_EQ(sdb_symbolName(handle, -4), nullptr);
  EXPECT_EQ(sdb_findSymbol(handle, "c"), -1);
  // A null name gives 0, unlike an unknown name, which gives -1 when searched for.
  EXPECT_EQ(sdb_symbolNumber(handle, nullptr), 0);
  EXPECT_EQ(sdb_intern(handle, nullptr), nullptr);
  EXPECT_EQ(sdb_findSymbol(handle, "c"), -1);  // a lookup adds nothing
}

TEST_F(Symbols, TheEmptyNameIsASymbolToo) {
  // An empty text is a name like others and takes a number; a null pointer does not.
  EXPECT_EQ(sdb_symbolNumber(handle, ""), 1);
  reopen();
  EXPECT_STREQ(sdb_symbolName(handle, 1), "");
}

TEST_F(Symbols, NamesTooLongForTheIndexAreRefusedWithoutAChange) {
  std::string longest(kMaxSymbolLength, 'x');
  std::string tooLong(kMaxSymbolLength + 1, 'y');
  EXPECT_EQ(sdb_symbolNumber(handle, longest.c_str()), 1);
  // Taken with the longest accepted name already stored, so that any trace of the refused one
  // would show.
  auto before = indexEntries();

  EXPECT_EQ(sdb_symbolNumber(handle, tooLong.c_str()), -1);
  EXPECT_EQ(sdb_intern(handle, tooLong.c_str()), nullptr);
  EXPECT_EQ(sdb_findSymbol(handle, tooLong.c_str()), -1);
  EXPECT_NE(std::string(Dravi_ErrorMessage(handle)).find("Name too long"),
            std::string::npos);
  EXPECT_EQ(indexEntries(), before);
  EXPECT_EQ(handle->db->maxSymIdx, 1);

  // The refused name used up no number: the next one gets 2, not 3.
  EXPECT_EQ(sdb_symbolNumber(handle, "next"), 2);
  reopen();
  EXPECT_EQ(sdb_symbolName(handle, 1), std::string(longest));
  EXPECT_STREQ(sdb_symbolName(handle, 2), "next");
}

TEST_F(Symbols, LongRandomRunAgreesWithAMapAcrossReopen) {
  // The fixed seed makes every run use the same names.
  std::mt19937 rng(11);
  std::map<std::string, int32_t> model;
  auto randomName = [&] {
    // The two bytes of one UTF-8 letter are drawn separately, so names may hold half a character;
    // the store has to treat them as plain bytes.
    static const char letters[] = "abcdefghij\xc3\xa4-_";
    std::string s;
    // About a third of the names have 0 to 199 bytes, the empty name included. The others have 1
    // to 12, which makes repeats likely.
    size_t length = rng() % 3 == 0 ? rng() % 200 : 1 + rng() % 12;
    for (size_t i = 0; i < length; i++) s += letters[rng() % (sizeof letters - 1)];
    return s;
  };
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 1500; i++) {
      std::string name = randomName();
      int32_t n = sdb_symbolNumber(handle, name.c_str());
      // The number is worked out before the insertion: with 5 names known, a new one is entered as
      // 6. For a known name nothing is inserted, and it points to the number given earlier.
      auto [it, added] = model.emplace(name, static_cast<int32_t>(model.size() + 1));
      ASSERT_EQ(n, it->second) << name;
      (void)added;
    }
    reopen();
    for (auto &[name, number] : model) {
      ASSERT_EQ(sdb_findSymbol(handle, name.c_str()), number);
    }
    for (auto &[name, number] : model) {
      const char *back = sdb_symbolName(handle, number);
      ASSERT_NE(back, nullptr);
      ASSERT_EQ(name, back);
      ASSERT_EQ(back, sdb_intern(handle, name.c_str()));
    }
  }
  EXPECT_EQ(handle->db->maxSymIdx, static_cast<int32_t>(model.size()));
  // Closed first, because the check reads the index from its file.
  ASSERT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(checkIndexFile(stem + ".idx"), std::vector<std::string>{});
}

TEST_F(Symbols, NamesLookedUpByNumberAloneAreAllRightBeforeAndAfterAllAreRead) {
  // Enough symbols that misses by number make all names be read at once.
  const int count = 3000;
  // 7919 and 100003 are both prime, so the names differ for all i used here, and their order is
  // not that of the numbers: 1 gives sym7919, 13 gives sym2944.
  auto nameOf = [](int i) { return "sym" + std::to_string(i * 7919 % 100003); };
  for (int i = 1; i <= count; i++) ASSERT_EQ(sdb_symbolNumber(handle, nameOf(i).c_str()), i);
  // Drops the names just interned, so that each lookup by number starts as a miss.
  reopen();

  std::vector<int> order;
  for (int i = 1; i <= count; i++) order.push_back(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (size_t k = 0; k < order.size(); k++) {
    int number = order[k];
    const char *name = sdb_symbolName(handle, number);
    ASSERT_NE(name, nullptr) << number;
    ASSERT_EQ(nameOf(number), name) << number;
    // A few misses are answered one by one; many make every name be read.
    if (k < 10) {
      // The tenth miss must still be answered singly; when exactly the store changes over is left
      // open.
      EXPECT_FALSE(handle->db->allNamesRead);
    }
  }
  EXPECT_TRUE(handle->db->allNamesRead);
  for (int i = 1; i <= count; i++)
    ASSERT_EQ(sdb_symbolName(handle, i), sdb_intern(handle, nameOf(i).c_str())) << i;
  // Numbers beyond the store's and symbols added afterwards still behave.
  EXPECT_EQ(sdb_symbolName(handle, count + 1), nullptr);
  EXPECT_EQ(sdb_symbolNumber(handle, "late"), count + 1);
  EXPECT_STREQ(sdb_symbolName(handle, count + 1), "late");
  ASSERT_EQ(Dravi_Close(handle), 1);
  EXPECT_EQ(checkIndexFile(stem + ".idx"), std::vector<std::string>{});
}

// A damaged index may give a name a number near the top of the range: the
// name is still found, and the table by number does not grow to match it.
TEST_F(Symbols, AHugeNumberFromADamagedIndexTakesNoHugeTable) {
  const int32_t huge = 2000000000;
  IndexKey counter = keys::symbolCounter();
  IndexKey name = keys::nameToNumber("stray");
  IndexKey number = keys::numberToName(huge, "stray");
  // The counter entry is deleted and inserted again with a new value, in place of an update.
  ASSERT_EQ(cbdelete(handle->db->tree, counter.data(), counter.length(), 0), 1);
  ASSERT_EQ(cbinsert(handle->db->tree, counter.data(), counter.length(), huge, 0), 1);
  ASSERT_EQ(cbinsert(handle->db->tree, name.data(), name.length(), huge, 0), 1);
  ASSERT_EQ(cbinsert(handle->db->tree, number.data(), number.length(), 0, 0), 1);
  // The counter is read when the database is opened, so the forged entries take effect here.
  reopen();
  EXPECT_EQ(sdb_findSymbol(handle, "stray"), huge);
  EXPECT_STREQ(sdb_symbolName(handle, huge), "stray");
  EXPECT_EQ(sdb_symbolNumber(handle, "next"), huge + 1);
  // 1 << 22 is 4194304 slots, far below the two thousand million that a table reaching up to huge
  // would need.
  EXPECT_LT(handle->db->itop.size(), size_t{1} << 22);
}

// A counter at the top of the range gives no new number.
TEST_F(Symbols, ACounterAtTheEndOfTheRangeAddsNoSymbol) {
  IndexKey key = keys::symbolCounter();
  ASSERT_EQ(cbdelete(handle->db->tree, key.data(), key.length(), 0), 1);
  ASSERT_EQ(cbinsert(handle->db->tree, key.data(), key.length(), INT32_MAX, 0), 1);
  reopen();
  EXPECT_EQ(sdb_symbolNumber(handle, "fresh"), -1);
  EXPECT_NE(std::string(Dravi_ErrorMessage(handle)).find("symbol counter"), std::string::npos);
  // The counter keeps its value: one more would not fit in 32 bits.
  EXPECT_EQ(handle->db->maxSymIdx, INT32_MAX);
}
