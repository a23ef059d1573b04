// Tests of the stored form of a list and of sorting, against a real
// database.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "dravidb/datafile.h"
#include "drl/drl_writer.h"
#include "drl/stored_list.h"
#include "drl/term.h"

namespace {

class DrlStoredList : public DatabaseTest {
 protected:
  int32_t number(const char *name) { return sdb_symbolNumber(handle, name); }

  // Appends a raw record at the end of the data file.
  int32_t storeRaw(const std::vector<uint8_t> &bytes) {
    int32_t offset = dat_store(handle, static_cast<int32_t>(bytes.size()),
                               bytes.data());
    EXPECT_NE(offset, 0);
    return offset;
  }

  std::vector<uint8_t> readRaw(int32_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    EXPECT_EQ(dat_read(handle, offset, static_cast<int32_t>(length),
                       bytes.data()),
              1);
    return bytes;
  }

  static void put(std::vector<uint8_t> &out, std::initializer_list<int64_t> words) {
    for (int64_t w : words) {
      uint32_t u = static_cast<uint32_t>(w);
      for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
  }

  // (lx[dog,cat,C] sc[-3] no[N] (CON)) (<group> aj[yes]) with the first
  // term standing for "dog" at 5.
  Term *sample() {
    Term *first = b.word(
        "dog", 5,
        {b.str("lx", {"dog", "cat"}, kFlagC, kTypeLx), b.num("sc", {-3}),
         b.bare("no", kFlagN)},
        {b.term({}, {}, kTermCon)});
    Lst_appendBrother(first, b.term({b.sym("aj", {1})}, {}, kTermGroup));
    return first;
  }

  // The stored form of sample(), written out by hand.
  std::vector<uint8_t> sampleImage() {
    std::vector<uint8_t> out;
    put(out, {0, 1, 1, 1, 1, 5, 3});  // the "dog" term
    put(out, {1, 0, 0, 0, 0, 0, 0});  // its son, CON
    put(out, {4, 0, 0, 1, 0, 0, 0});  // its brother, the group term
    put(out, {20, number("aj"), 1, 1, 0, 0, 1});
    put(out, {0, number("lx"), 2, 1, 1, kFlagC, number("dog"), number("cat")});
    put(out, {19, number("sc"), 1, 1, 1, 0, -3});
    put(out, {24, number("no"), 0, 0, 0, kFlagN});
    put(out, {number("dog")});
    return out;
  }
};

TEST_F(DrlStoredList, RecordLayoutIsExact) {
  Term *list = sample();
  int32_t offset = Lst_storeTerm(handle, list);
  ASSERT_GE(offset, kDataHeaderSize);
  std::vector<uint8_t> expected = sampleImage();
  ASSERT_EQ(expected.size(), 3 * 28 + 4 * 24 + 4 * 4 + 4u);
  EXPECT_EQ(readRaw(offset, expected.size()), expected);
  // The record is exactly that long: the next one follows it directly.
  int32_t next = Lst_storeTerm(handle, list);
  EXPECT_EQ(next, offset + static_cast<int32_t>(expected.size()));

  Term *back = Lst_fetchTerm(handle, offset);
  std::string why;
  EXPECT_TRUE(sameStructure(list, back, &why)) << why;
  Lst_freeList(back);
  Lst_freeList(list);
}

// Random lists with every value kind, flags, strings, positions, sons and
// brothers survive storing and fetching.
class DrlRandomLists : public DrlStoredList {
 protected:
  std::mt19937 rng{20240611};
  int serial = 0;

  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  Feature *randomFeature(uint32_t type) {
    Feature *f = Lst_newFeature(type, intern("f" + std::to_string(type)));
    f->flags = static_cast<uint32_t>(pick(8));
    int kind = featureTypeKind(type);
    int count = kind == kKindNone ? 0 : pick(4);
    static const char *const pool[] = {"a", "b", "c", "\xc3\xa4rger",
                                       "with blank", "*var"};
    static const int32_t edges[] = {0, -1, 1, INT32_MIN, INT32_MAX, -3};
    for (int i = 0; i < count; i++) {
      ValueWord w = 0;
      if (kind == kKindString) {
        w = pick(8) == 0 ? stringWord(nullptr) : stringWord(intern(pool[pick(6)]));
      } else if (kind == kKindInteger) {
        w = integerWord(pick(2) ? edges[pick(6)] : static_cast<int32_t>(rng()));
      } else {
        w = pick(kMaxSymbolValue + 1);
      }
      Lst_addValue(f, w);
    }
    return f;
  }

  Term *randomList(int depth) {
    Term *first = nullptr;
    int terms = 1 + pick(3);
    for (int n = 0; n < terms; n++) {
      Term *t = Lst_newTerm(pick(5));
      // A distinct first feature keeps the terms of a chain apart, so the
      // feature comparison of the lists pairs each term with its copy.
      Feature *id = Lst_newFeature(kTypeLx, intern("lx"));
      Lst_addValue(id, stringWord(intern("t" + std::to_string(serial++))));
      Lst_appendFeature(t, id);
      std::vector<uint32_t> types;
      for (uint32_t type = 1; type <= kMaxFeatureType; type++)
        if (pick(8) == 0) types.push_back(type);
      for (uint32_t type : types) Lst_appendFeature(t, randomFeature(type));
      if (pick(2)) t->string = intern("w" + std::to_string(pick(20)));
      t->offset = pick(3) == 0 ? 0 : static_cast<int32_t>(rng());
      t->length = static_cast<int32_t>(rng() % 100);
      if (depth > 0 && pick(2)) t->son = randomList(depth - 1);
      if (first == nullptr)
        first = t;
      else
        Lst_appendBrother(first, t);
    }
    return first;
  }
};

TEST_F(DrlRandomLists, StoreThenFetchGivesTheSameList) {
  for (int i = 0; i < 200; i++) {
    Term *list = randomList(4);
    int32_t offset = Lst_storeTerm(handle, list);
    ASSERT_NE(offset, 0) << Dravi_ErrorMessage(handle);
    Term *back = Lst_fetchTerm(handle, offset);
    ASSERT_NE(back, nullptr) << drlCompactText(list);
    std::string why;
    EXPECT_TRUE(sameStructure(list, back, &why))
        << why << "\n" << drlCompactText(list) << "\n" << drlCompactText(back);
    EXPECT_EQ(Lst_sameLists(list, back), 1);
    EXPECT_EQ(Lst_sameLists(back, list), 1);
    EXPECT_EQ(drlCompactText(back), drlCompactText(list));
    Lst_freeList(back);
    Lst_freeList(list);
  }
}

TEST_F(DrlStoredList, EmptyListsAndMissingDatabaseFail) {
  EXPECT_EQ(Lst_storeTerm(handle, nullptr), 0);
  EXPECT_EQ(Lst_fetchTerm(handle, 0), nullptr);
  EXPECT_EQ(Lst_fetchTerm(handle, -40), nullptr);
  Term *list = sample();
  int32_t offset = Lst_storeTerm(handle, list);
  ASSERT_NE(offset, 0);
  DraviHandle bare = Dravi_Init();
  EXPECT_EQ(Lst_storeTerm(bare, list), 0);
  EXPECT_EQ(Lst_fetchTerm(bare, offset), nullptr);
  Dravi_Exit(bare);
  Lst_freeList(list);
}

TEST_F(DrlStoredList, ANameThatCannotBeStoredFailsTheWholeRecord) {
  Term *list = sample();
  int32_t before = Lst_storeTerm(handle, list);
  int32_t length = static_cast<int32_t>(sampleImage().size());
  // Not interned and too long for the symbol store.
  std::string tooLong(kMaxSymbolLength + 10, 'n');
  Feature *bad = Lst_newFeature(kTypeRd, intern("rd"));
  Lst_addValue(bad, stringWord(tooLong.c_str()));
  Lst_appendFeature(list->son, bad);
  EXPECT_EQ(Lst_storeTerm(handle, list), 0);
  // Nothing was written: the next record goes where the failed one would.
  Term *plain = sample();
  EXPECT_EQ(Lst_storeTerm(handle, plain), before + length);
  Lst_freeList(plain);
  Lst_freeList(list);
}

TEST_F(DrlStoredList, DamagedRecordsFailCleanly) {
  Term *list = sample();
  Lst_storeTerm(handle, list);  // makes the symbols known
  std::vector<uint8_t> image = sampleImage();

  // Every record cut short (and placed last, so reading runs into the end
  // of the file) gives null, never part of a tree.
  EXPECT_EQ(Lst_fetchTerm(handle, dat_alloc(handle, 28)), nullptr);  // at the end
  for (size_t cut = 1; cut < image.size(); cut++) {
    std::vector<uint8_t> part(image.begin(), image.begin() + cut);
    EXPECT_EQ(Lst_fetchTerm(handle, storeRaw(part)), nullptr) << "cut at " << cut;
  }

  // Field damage at known places: the lx feature record starts at 112.
  struct Case {
    const char *what;
    size_t at;
    int bytes;  // 2 for the 16-bit count, else 4
    uint32_t word;
    bool fetches;  // whether a list still comes back
  };
  const Case cases[] = {
      {"negative value count", 112 + 8, 2, 0xFFFF, false},
      {"value count beyond the record", 112 + 8, 2, 0x7FFF, false},
      {"unknown feature name", 112 + 4, 4, 999999, false},
      {"unknown string value", 112 + 24, 4, 888888, false},
      {"unknown term string", 196, 4, 777777, true},
      {"presence words other than 1", 4, 4, 0x80000000, true},
      {"feature type 43, past the table", 112, 4, 43, false},
      {"feature type far past the table", 112, 4, 0xFFFFFFFF, false},
      {"term type 5, past the group", 0, 4, 5, false},
      {"negative term type of a son", 28, 4, 0xFFFFFFFF, false},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = image;
    for (int i = 0; i < c.bytes; i++)
      bad[c.at + i] = static_cast<uint8_t>(c.word >> (8 * i));
    Term *back = Lst_fetchTerm(handle, storeRaw(bad));
    EXPECT_EQ(back != nullptr, c.fetches) << c.what;
    if (back != nullptr && c.at == 196) {
      EXPECT_EQ(back->string, nullptr);
    }
    Lst_freeList(back);
  }

  // A run of term records each claiming a son, up to the end of the file.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 100000; i++) put(deep, {0, 1, 0, 0, 0, 0, 0});
  EXPECT_EQ(Lst_fetchTerm(handle, storeRaw(deep)), nullptr);

  // Random damage: whatever comes back is a sound tree (ASan checks).
  std::mt19937 rng(7);
  for (int i = 0; i < 300; i++) {
    std::vector<uint8_t> bad = image;
    for (int k = 0; k < 1 + static_cast<int>(rng() % 4); k++)
      bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    Term *back = Lst_fetchTerm(handle, storeRaw(bad));
    if (back != nullptr) drlCompactText(back);
    Lst_freeList(back);
  }
  Lst_freeList(list);
}

using DrlSortList = DatabaseTest;

TEST_F(DrlSortList, FeaturesValuesAndBrothersComeInOrder) {
  for (const char *s : {"Z", "Y", "X", "v3", "v2", "v1"}) intern(s);
  auto at = [&](int32_t offset, const char *tag) {
    Term *t = b.term({b.str("X", {tag})});
    t->offset = offset;
    return t;
  };
  Term *list = ListBuilder::chain(
      {b.term({b.str("X", {"v1", "v2", "v3"}), b.num("Y", {3, 1, 2}),
               b.str("Z", {"v1"})},
              {at(9, "s9"), at(-2, "s-2"), at(4, "s4a"), at(4, "s4b")}),
       at(-1, "b-1")});
  list->offset = 3;
  list = Lst_sortList(handle, list);
  EXPECT_EQ(drlCompactText(list),
            "(X[b-1])(Z[v1] Y[3,1,2] X[v3,v2,v1](X[s-2])(X[s4a])(X[s4b])"
            "(X[s9]));");
  Lst_freeList(list);

  // Without a database the list is returned as it is.
  DraviHandle bare = Dravi_Init();
  Term *t = ListBuilder::chain({at(2, "two"), at(1, "one")});
  EXPECT_EQ(Lst_sortList(bare, t), t);
  EXPECT_EQ(drlCompactText(t), "(X[two])(X[one]);");
  Dravi_Exit(bare);
  Lst_freeList(t);
}

}  // namespace
