// Tests of the lexicon store: segments with their info blocks, the lexeme
// index, start sections, the listings and the walk over a section, and the
// exported listing functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/objects.h"
#include "base/handle.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravi/dravi.h"
#include "dravidb/data_io.h"
#include "dravidb/database.h"
#include "dravidb/datafile.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "drl/stored_list.h"
#include "drl/term.h"
#include "mslex/lexicon_store.h"
#include "mslex/segment_info.h"
#include "support/sound_database.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the number low byte first. The conversion to unsigned makes the shifts well defined for
// negative values: -1 gives FF FF FF FF, and 300 gives 2C 01 00 00.
void le32(Bytes &out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// One entry to build: the reading (a value of the string feature "rd", or
// "" for no term) and the optional section names.
struct EntryPlan {
  std::string reading;
  const char *contin = nullptr;
  const char *reentry = nullptr;
};

// Copies a list that ends with a null pointer; a null list gives an empty vector. The list itself
// is not released, so the caller still has to do that.
std::vector<std::string> stringsOf(char **list) {
  std::vector<std::string> out;
  for (char **p = list; p != nullptr && *p != nullptr; p++) out.emplace_back(*p);
  return out;
}
// The cast only lets both list types share one loop; nothing is written through it.
std::vector<std::string> stringsOf(const char **list) {
  return stringsOf(const_cast<char **>(list));
}

// Opens a new database for each test. info() and add() go through the store, while indexEntries(),
// itemOf() and readRecord() look straight at the index and the data file, so that a test can check
// the stored bytes without relying on the store's own reading functions.
class LexiconStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Dravi_Init();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Dravi_Open(handle, dir.file("lex").c_str(), "w"), 1) << Dravi_ErrorMessage(handle);
  }
  void TearDown() override {
    // What the store built checks sound, unless a test damaged it.
    if (!damaged && handle->db != nullptr) {
      EXPECT_TRUE(soundDatabase(handle));
    }
    Dravi_Exit(handle);
  }

  // Null passes through, so a section name left out of an EntryPlan stays absent in the entry.
  const char *intern(const char *s) { return s != nullptr ? sdb_intern(handle, s) : nullptr; }
  // Only looks the name up and gives -1 for an unknown one, so a check does not itself add the
  // symbol it asks about.
  int32_t sym(const char *s) { return sdb_findSymbol(handle, s); }

  // A one-term list (rd[reading]).
  Term *term(const std::string &reading) {
    // The caller owns the term returned here; the tests hand it to an entry's drl or to a
    // TermTree, which release it.
    Term *t = Lst_newTerm(0);
    Feature *f = Lst_newFeature(1, intern("rd"));
    Lst_addValue(f, stringWord(intern(reading.c_str())));
    Lst_appendFeature(t, f);
    return t;
  }

  SegmentInfoPtr info(int32_t flags, const std::vector<EntryPlan> &plans) {
    SegmentInfoPtr i = ms_newSegmentInfo(static_cast<int>(plans.size()));
    // An empty plan list asks for zero entries, which ms_newSegmentInfo refuses with null.
    if (i == nullptr) return nullptr;
    i->flags = flags;
    for (size_t k = 0; k < plans.size(); k++) {
      // An empty reading leaves drl null, which is how an entry without a term is expressed.
      if (!plans[k].reading.empty()) i->entries[k].drl.reset(term(plans[k].reading));
      i->entries[k].contin = intern(plans[k].contin);
      i->entries[k].reentry = intern(plans[k].reentry);
    }
    return i;
  }

  int add(const char *section, const char *text, int32_t flags,
          const std::vector<EntryPlan> &plans) {
    // The info lives only until this function returns, so the store must have written what it
    // needs by then.
    SegmentInfoPtr i = info(flags, plans);
    return ms_addSegmentInfo(handle, section, text, i.get());
  }

  // Every (key, item) of the index, in order.
  std::vector<std::pair<Bytes, int32_t>> indexEntries() {
    std::vector<std::pair<Bytes, int32_t>> out;
    TreeHandle *t = handle->db->tree;
    int32_t item = 0;
    // Both cbhead and cbnext answer 1 as long as they stand on an entry; an empty index ends the
    // loop before its first round.
    for (int s = cbhead(t, &item); s == 1; s = cbnext(t, &item)) {
      int length = 0;
      cbkeylen(t, &length);
      // The buffer is one byte longer than the key, and cbkey is told that size. The resize below
      // cuts it back so that keys compare byte for byte with the expected ones.
      Bytes key(static_cast<size_t>(length) + 1);
      cbkey(t, key.data(), length + 1);
      key.resize(static_cast<size_t>(length));
      out.emplace_back(key, item);
    }
    return out;
  }
  // The entries whose key has the given type byte.
  std::vector<std::pair<Bytes, int32_t>> entriesOfType(uint8_t type) {
    // The first byte of a key tells its kind: the tests below use 3 for segments, 4 for start
    // sections and 7 for lexemes.
    std::vector<std::pair<Bytes, int32_t>> out;
    for (auto &e : indexEntries())
      if (!e.first.empty() && e.first[0] == type) out.push_back(e);
    return out;
  }

  // The item of an exact key, or nullopt.
  std::optional<int32_t> itemOf(const IndexKey &key) {
    int32_t item = 0;
    // Only 2 stands for an exact match. Without this test the item of some other key, or the
    // initial 0, could pass for the answer.
    if (cbfind(handle->db->tree, key.data(), key.length(), &item) != 2) return std::nullopt;
    return item;
  }
  std::optional<int32_t> segmentOffset(const char *section, const char *text) {
    int32_t s = sym(section);
    // An unknown section gives -1, from which no meaningful key could be built.
    if (s <= 0) return std::nullopt;
    return itemOf(keys::segment(s, text));
  }

  Bytes readRecord(int32_t offset, int32_t length) {
    Bytes b(static_cast<size_t>(length));
    // Reads the bytes as they lie in the file, without decoding them, so that layouts can be
    // compared exactly.
    EXPECT_EQ(dat_read(handle, offset, length, b.data()), 1);
    return b;
  }

  // Overwrites bytes of the data file in place.
  void patch(int32_t offset, const Bytes &bytes) {
    // Set before the write so that the teardown skips its check even if the write fails halfway.
    damaged = true;
    // Writes past the store, straight to the file descriptor, because the store itself would not
    // produce such blocks.
    ASSERT_EQ(pwrite(handle->db->dataFd, bytes.data(), bytes.size(), offset),
              static_cast<ssize_t>(bytes.size()));
    // Drops the bytes the database still holds from earlier reads; otherwise the next read could
    // miss the patch.
    handle->db->window.clear();
  }

  std::string text(const Term *t) { return drlCompactText(t); }

  TempDir dir;
  DraviHandle handle = nullptr;
  bool damaged = false;  // set by patch: the teardown does not check
};

// ---- segment information and info blocks ---------------------------------

TEST(SegmentInfoTest, NewSegmentInfoTakesCountsFromOneTo32767) {
  // Tries both ends of the range. The upper one, 32767, is the largest signed 16-bit number.
  const struct {
    int count;
    bool made;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {3, true}, {32767, true}, {32768, false}};
  for (const auto &c : cases) {
    SegmentInfoPtr i = ms_newSegmentInfo(c.count);
    ASSERT_EQ(i != nullptr, c.made) << c.count;
    // A refused count has no info to look into; the assertion above has already confirmed that
    // null was expected.
    if (i == nullptr) continue;
    EXPECT_EQ(i->count(), c.count);
    EXPECT_EQ(i->flags, 0);
    for (const SegmentInfoEntry &e : i->entries) {
      EXPECT_EQ(e.drl, nullptr);
      EXPECT_EQ(e.contin, nullptr);
      EXPECT_EQ(e.reentry, nullptr);
    }
  }
}

TEST(SegmentInfoTest, BlocksEncodeByteExactAndDecodeBack) {
  // A block is a head of 8 bytes, flags then count, followed by 12 bytes per entry: term offset,
  // link and reentry, each as a little-endian 32-bit number. The three cases are thus 8, 20 and 32
  // bytes long; in the last one 300 appears as 2C 01 0 0.
  const struct {
    InfoBlock block;
    Bytes bytes;
  } cases[] = {
      {{0, {}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {{1, {{-1, 0, 0}}},
       {1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, {{0x12345678, 0x0102, 7}, {300, 0, 0x7FFFFFFF}}},
       {0,    0,    0,    0,    2,    0,    0,    0,    0x78, 0x56, 0x34, 0x12, 0x02, 0x01,
        0,    0,    7,    0,    0,    0,    0x2C, 0x01, 0,    0,    0,    0,    0,    0,
        0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encodeInfoBlock(c.block), c.bytes);
    // size() must agree with the encoded length, 8 + 12 * entries, since it is computed apart from
    // the bytes.
    EXPECT_EQ(c.block.size(), static_cast<int32_t>(c.bytes.size()));
    InfoBlock back;
    ASSERT_TRUE(decodeInfoBlock(c.bytes.data(), c.bytes.size(), &back));
    EXPECT_EQ(back.flags, c.block.flags);
    ASSERT_EQ(back.entries.size(), c.block.entries.size());
    for (size_t i = 0; i < back.entries.size(); i++) {
      EXPECT_EQ(back.entries[i].drlOffset, c.block.entries[i].drlOffset);
      EXPECT_EQ(back.entries[i].link, c.block.entries[i].link);
      EXPECT_EQ(back.entries[i].reentry, c.block.entries[i].reentry);
    }
  }
}

TEST(SegmentInfoTest, DecodingRefusesCountsThatDoNotMatchTheBytes) {
  Bytes one = encodeInfoBlock(InfoBlock{0, {{-1, 0, 0}}});
  // Replaces only bytes 4 to 7, the count, and keeps the length at 20 bytes, so that count and
  // length contradict each other.
  auto withCount = [&](int32_t count) {
    Bytes b = one;
    Bytes c;
    le32(c, count);
    std::copy(c.begin(), c.end(), b.begin() + 4);
    return b;
  };
  // The length has to be exactly 8 + 12 * count. The valid block has 20 bytes for count 1; count 2
  // would need 32 and count 0 only 8, so both are refused, as are blocks of 7, 19 and 21 bytes.
  const struct {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"head cut short", Bytes(one.begin(), one.begin() + 7)},
      {"entry cut short", Bytes(one.begin(), one.end() - 1)},
      {"one byte too many", [&] { Bytes b = one; b.push_back(0); return b; }()},
      {"count 2 for one entry", withCount(2)},
      {"count 0 with an entry", withCount(0)},
      {"negative count", withCount(-1)},
      {"huge count", withCount(0x7FFFFFFF)},
      {"count above the 16-bit limit", withCount(32768)},
  };
  for (const auto &c : cases) {
    InfoBlock block;
    EXPECT_FALSE(decodeInfoBlock(c.bytes.data(), c.bytes.size(), &block)) << c.what;
  }
}

// ---- storing segments -----------------------------------------------------

TEST_F(LexiconStoreTest, StoresOneKeyAndAByteExactBlock) {
  ASSERT_EQ(add("nouns", "Haus", 1,
                {{"house", "plural", nullptr}, {"", nullptr, "suffix"}, {"home", nullptr, nullptr}}),
            1);
  int32_t nouns = sym("nouns");
  ASSERT_GT(nouns, 0);

  // A segment key is the type byte, the section's symbol number in four bytes, the text and a
  // closing zero: 1 + 4 + 4 + 1 = 10 bytes for "Haus".
  Bytes expectedKey = {3};
  le32(expectedKey, nouns);
  for (char c : std::string("Haus")) expectedKey.push_back(static_cast<uint8_t>(c));
  expectedKey.push_back(0);
  auto segments = entriesOfType(3);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].first, expectedKey);
  int32_t offset = segments[0].second;
  ASSERT_GE(offset, kDataHeaderSize);

  // Three entries make 8 + 12 * 3 = 44 bytes.
  Bytes raw = readRecord(offset, 8 + 12 * 3);
  InfoBlock block;
  ASSERT_TRUE(decodeInfoBlock(raw.data(), raw.size(), &block));
  // The term offsets are taken from the decoded block because the test cannot know where the terms
  // were put; the rest is fixed. An entry without a term has offset -1, and an absent section name
  // is 0.
  Bytes expected;
  le32(expected, 1);
  le32(expected, 3);
  le32(expected, block.entries[0].drlOffset);
  le32(expected, sym("plural"));
  le32(expected, 0);
  le32(expected, -1);
  le32(expected, 0);
  le32(expected, sym("suffix"));
  le32(expected, block.entries[2].drlOffset);
  le32(expected, 0);
  le32(expected, 0);
  EXPECT_EQ(raw, expected);

  // The drl offsets hold the stored terms.
  TermTree first(Lst_fetchTerm(handle, block.entries[0].drlOffset));
  TermTree third(Lst_fetchTerm(handle, block.entries[2].drlOffset));
  // Fresh terms serve for comparison; the TermTree owners release them, like those fetched from
  // the file.
  TermTree houseTerm(term("house")), homeTerm(term("home"));
  EXPECT_EQ(text(first.get()), text(houseTerm.get()));
  EXPECT_EQ(text(third.get()), text(homeTerm.get()));
}

TEST_F(LexiconStoreTest, EntriesReadBackAsStored) {
  const struct {
    EntryPlan plan;
    int32_t flags;
  } cases[] = {
      {{"walk", nullptr, nullptr}, 0},
      {{"walk", "verbs-ed", nullptr}, 1},
      {{"walk", nullptr, "clitic"}, 0},
      {{"walk", "verbs-ed", "clitic"}, 1},
      {{"", nullptr, nullptr}, 0},
      {{"", "verbs-ed", "clitic"}, 0},
  };
  int n = 0;
  for (const auto &c : cases) {
    // Each case gets a form of its own. Under a shared text the entries would be appended to one
    // block, and the count of 1 below would fail.
    std::string form = "form" + std::to_string(n++);
    ASSERT_EQ(add("verbs", form.c_str(), c.flags, {c.plan}), 1);
    std::optional<int32_t> offset = segmentOffset("verbs", form.c_str());
    ASSERT_TRUE(offset);

    std::optional<InfoBlock> block = ms_readInfoBlock(handle, *offset);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->entries.size(), 1u);
    EXPECT_EQ(block->flags, c.flags);
    const InfoBlockEntry &e = block->entries[0];
    // No term is stored as -1, whereas a real offset lies behind the header of the data file.
    if (c.plan.reading.empty())
      EXPECT_EQ(e.drlOffset, -1) << form;
    else
      EXPECT_GE(e.drlOffset, kDataHeaderSize) << form;
    // Zero can stand for "no section" because the numbers of real symbols are above 0.
    EXPECT_EQ(e.link, c.plan.contin != nullptr ? sym(c.plan.contin) : 0) << form;
    EXPECT_EQ(e.reentry, c.plan.reentry != nullptr ? sym(c.plan.reentry) : 0) << form;

    // The block holds only offsets and symbol numbers; this second reader turns them back into
    // terms and names.
    SegmentInfoPtr back = ms_readSegmentInfo(handle, *offset);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags, c.flags);
    ASSERT_EQ(back->count(), 1);
    const SegmentInfoEntry &b = back->entries[0];
    if (c.plan.reading.empty()) {
      EXPECT_EQ(b.drl, nullptr);
    } else {
      TermTree expected(term(c.plan.reading));
      ASSERT_NE(b.drl, nullptr);
      EXPECT_EQ(text(b.drl.get()), text(expected.get()));
    }
    // Section names come back as the interned strings.
    EXPECT_EQ(b.contin, intern(c.plan.contin));
    EXPECT_EQ(b.reentry, intern(c.plan.reentry));
  }
}

TEST_F(LexiconStoreTest, StoringAFormAgainAppendsItsEntriesInOrder) {
  ASSERT_EQ(add("nouns", "Bank", 0, {{"bench", nullptr, nullptr}}), 1);
  // Remembered now, because appending writes a longer block elsewhere and the key will then point
  // there.
  int32_t firstOffset = *segmentOffset("nouns", "Bank");
  ASSERT_EQ(add("nouns", "Bank", 1, {{"bank", "plural", nullptr}, {"", nullptr, nullptr}}), 1);
  ASSERT_EQ(add("nouns", "Bank", 0, {{"bench", nullptr, nullptr}}), 1);

  auto segments = entriesOfType(3);
  ASSERT_EQ(segments.size(), 1u) << "one key per segment text";
  SegmentInfoPtr back = ms_readSegmentInfo(handle, segments[0].second);
  ASSERT_NE(back, nullptr);
  // One entry, then two, then one: the third call repeats the reading "bench", and the entry is
  // kept again rather than merged with the first.
  ASSERT_EQ(back->count(), 4);
  EXPECT_EQ(back->flags, 0) << "the block takes the flags of the form stored last";
  // The readings in the order of the calls; null marks the entry that was stored without a term.
  const char *readings[] = {"bench", "bank", nullptr, "bench"};
  for (int i = 0; i < 4; i++) {
    if (readings[i] == nullptr) {
      EXPECT_EQ(back->entries[i].drl, nullptr);
      continue;
    }
    TermTree expected(term(readings[i]));
    ASSERT_NE(back->entries[i].drl, nullptr) << i;
    EXPECT_EQ(text(back->entries[i].drl.get()), text(expected.get())) << i;
  }
  EXPECT_EQ(back->entries[1].contin, intern("plural"));

  // The first block (one entry, 20 bytes) was released to the free space.
  int32_t released = firstOffset;
  // The first block had one entry, so its length is 8 + 12 = 20. The second had three and 44
  // bytes, so its release belongs to another length.
  IndexKey freeKey = keys::released(20);
  // Searches for key and item together, as several released blocks of one length can share the
  // key; the item must be the old offset.
  EXPECT_EQ(cbfinditem(handle->db->tree, freeKey.data(), freeKey.length(), &released), 2);
}

TEST_F(LexiconStoreTest, SegmentsOfOneTextInTwoSectionsStaySeparate) {
  ASSERT_EQ(add("nouns", "run", 0, {{"n", nullptr, nullptr}}), 1);
  ASSERT_EQ(add("verbs", "run", 0, {{"v", nullptr, nullptr}, {"v2", nullptr, nullptr}}), 1);
  // The section's number stands before the text in the key, so the two blocks for "run" do not
  // touch: one has a single entry, the other two.
  EXPECT_EQ(ms_readSegmentInfo(handle, *segmentOffset("nouns", "run"))->count(), 1);
  EXPECT_EQ(ms_readSegmentInfo(handle, *segmentOffset("verbs", "run"))->count(), 2);
}

TEST_F(LexiconStoreTest, SegmentTextsUpTo256BytesAreStored) {
  const struct {
    size_t length;
    bool stored;
  } cases[] = {{1, true}, {255, true}, {256, true}, {257, false}, {1000, false}};
  for (const auto &c : cases) {
    std::string form(c.length, 'a');
    // Gives the five forms different first letters: length 255 has 255 % 26 = 21 and so 'V', 256
    // has 'W' and 257 has 'X'.
    form[0] = static_cast<char>('A' + (c.length % 26));
    // Clears the message so that the one checked below comes from this length and not from an
    // earlier refusal.
    setErrorMessage(handle, "%s", "");
    EXPECT_EQ(add("long", form.c_str(), 0, {{"x", nullptr, nullptr}}), c.stored ? 1 : -1)
        << c.length;
    SegmentInfoPtr lexInfo = info(0, {{"x", nullptr, nullptr}});
    // The limit holds for the form's text in the lexeme index too. All forms go to the same
    // lexeme, so its block counts the accepted ones.
    EXPECT_EQ(ms_addLexemeInfo(handle, form.c_str(), "lexeme", lexInfo.get()), c.stored ? 1 : -1)
        << c.length;
    if (c.stored) {
      EXPECT_TRUE(segmentOffset("long", form.c_str())) << c.length;
    } else {
      EXPECT_NE(strstr(Dravi_ErrorMessage(handle), "longer than 256 bytes"), nullptr)
          << Dravi_ErrorMessage(handle);
    }
  }
  // The longest text comes back whole through the listing.
  char **strings = ms_getSectionStrings(handle, "long");
  std::vector<std::string> texts = stringsOf(strings);
  Dravi_Free(strings);
  ASSERT_EQ(texts.size(), 3u);
  std::set<size_t> lengths;
  for (const std::string &t : texts) lengths.insert(t.size());
  // Comparing lengths is enough, since the three stored forms differ in length.
  EXPECT_EQ(lengths, (std::set<size_t>{1, 255, 256}));
  // The refused lexeme forms added no entries.
  SegmentInfoPtr lex = ms_readSegmentInfo(handle, *itemOf(keys::lexeme(sym("lexeme"))));
  ASSERT_NE(lex, nullptr);
  // One entry for each of the accepted lengths 1, 255 and 256.
  EXPECT_EQ(lex->count(), 3);
}

TEST_F(LexiconStoreTest, RefusesMissingArguments) {
  SegmentInfoPtr one = info(0, {{"x", nullptr, nullptr}});
  // An info made without ms_newSegmentInfo can have no entries; the store refuses it just like a
  // null one.
  SegmentInfo empty;
  EXPECT_EQ(ms_addSegmentInfo(handle, nullptr, "a", one.get()), -1);
  EXPECT_EQ(ms_addSegmentInfo(handle, "s", nullptr, one.get()), -1);
  EXPECT_EQ(ms_addSegmentInfo(handle, "s", "a", nullptr), -1);
  EXPECT_EQ(ms_addSegmentInfo(handle, "s", "a", &empty), -1);
  EXPECT_EQ(ms_addLexemeInfo(handle, "a", nullptr, one.get()), -1);
  EXPECT_EQ(ms_addLexemeInfo(handle, nullptr, "lx", one.get()), -1);
  // This function reports failure as 0, unlike the two above, which use -1.
  EXPECT_EQ(ms_addStartSection(handle, nullptr), 0);
  // A refused call must leave no key behind, neither for a segment nor for a lexeme.
  EXPECT_TRUE(entriesOfType(3).empty());
  EXPECT_TRUE(entriesOfType(7).empty());
}

TEST_F(LexiconStoreTest, ABlockHoldsAtMost32767Entries) {
  // Empty entries keep the test small: no terms are written, only one block of 8 + 12 * 32767 =
  // 393212 bytes.
  SegmentInfoPtr full = ms_newSegmentInfo(kMaxSegmentEntries);
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(ms_addSegmentInfo(handle, "big", "x", full.get()), 1);
  int32_t offset = *segmentOffset("big", "x");
  SegmentInfoPtr one = info(0, {{"y", nullptr, nullptr}});
  // One more entry would make 32768, above the limit. The sum is refused, although each of the two
  // infos is acceptable by itself.
  EXPECT_EQ(ms_addSegmentInfo(handle, "big", "x", one.get()), -1);
  EXPECT_NE(strstr(Dravi_ErrorMessage(handle), "Too many entries"), nullptr);
  EXPECT_EQ(*segmentOffset("big", "x"), offset) << "the old block stays";
  SegmentInfoPtr back = ms_readSegmentInfo(handle, offset);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count(), kMaxSegmentEntries);
}

TEST_F(LexiconStoreTest, AFailedWriteIsReportedAndKeepsTheOldBlock) {
  ASSERT_EQ(add("nouns", "Tor", 0, {{"gate", nullptr, nullptr}}), 1);
  int32_t oldOffset = *segmentOffset("nouns", "Tor");
  // Make the data file refuse writes.
  dataIo().pwrite = [](int, const void *, size_t, off_t) -> ssize_t {
    // Fails as a full disk would. The hook is reached through a function without a handle, so it
    // affects all data file writes until dataIoReset().
    errno = ENOSPC;
    return -1;
  };
  // The three calls fail at different points: this one has no term, so the block is the first
  // thing to be written; the next already fails at its term; the last has no old block to fall
  // back on.
  EXPECT_EQ(add("nouns", "Tor", 0, {{"", "x", nullptr}}), -1) << "block not written";
  EXPECT_EQ(add("nouns", "Tor", 0, {{"goal", nullptr, nullptr}}), -1) << "term not written";
  EXPECT_EQ(add("nouns", "Tür", 0, {{"", nullptr, nullptr}}), -1) << "new segment";
  SegmentInfoPtr lexInfo = info(0, {{"", nullptr, nullptr}});
  EXPECT_EQ(ms_addLexemeInfo(handle, "Tor", "tor", lexInfo.get()), -1);
  // The real calls must be back before the teardown and before other tests use a data file.
  dataIoReset();

  // The key may move to a new block only after that block is written; a failed write therefore
  // leaves the old entries reachable.
  EXPECT_EQ(*segmentOffset("nouns", "Tor"), oldOffset);
  // A new segment gets its key only after its block is written, so no key is left that points at
  // nothing.
  EXPECT_FALSE(segmentOffset("nouns", "Tür"));
  EXPECT_TRUE(entriesOfType(7).empty());
  SegmentInfoPtr back = ms_readSegmentInfo(handle, oldOffset);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count(), 1);
}

// ---- reading damaged blocks ------------------------------------------------

TEST_F(LexiconStoreTest, ReadingSpecialOffsets) {
  // Offset 0 means "no block" and reads as one without entries. That is a success here, but
  // ms_readSegmentInfo gives null for it because an info has at least one entry.
  std::optional<InfoBlock> none = ms_readInfoBlock(handle, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->entries.empty());
  EXPECT_EQ(ms_readSegmentInfo(handle, 0), nullptr) << "no entries";
  // A negative offset, two small ones that cannot begin a block, and one of 1 GiB, far beyond the
  // end of the file.
  for (int32_t bad : {-1, 5, 11, 1 << 30}) {
    EXPECT_FALSE(ms_readInfoBlock(handle, bad)) << bad;
    EXPECT_EQ(ms_readSegmentInfo(handle, bad), nullptr) << bad;
  }
}

TEST_F(LexiconStoreTest, ACorruptBlockFailsCleanly) {
  struct Damage {
    const char *what;
    // In a block with one entry, 4 is the count, 8 the term offset, 12 the continuation and 16 the
    // reentry.
    int fieldOffset;  // byte offset in the block
    int32_t value;
    // Tells two kinds of damage apart: a bad count already stops the decoding, while a bad offset
    // or symbol number shows only when it is resolved. Reading the whole segment info fails in
    // either case.
    bool blockReads;  // ms_readInfoBlock still succeeds
  };
  // A count of 30000 is within the limit but needs 360008 bytes, more than the file has; 40000 is
  // above the limit itself.
  const Damage cases[] = {
      {"huge count", 4, 0x7FFFFFFF, false},
      {"negative count", 4, -5, false},
      {"count beyond the file", 4, 30000, false},
      {"count above the limit", 4, 40000, false},
      {"count zero", 4, 0, true},
      {"term offset inside the header", 8, 4, true},
      {"term offset beyond the file", 8, 1 << 28, true},
      {"unknown continuation section", 12, 999999, true},
      {"unknown reentry section", 16, 999999, true},
  };
  int n = 0;
  for (const Damage &d : cases) {
    // A section for each case, so that the walk below meets just the one damaged block.
    std::string section = "damaged" + std::to_string(n++);
    ASSERT_EQ(add(section.c_str(), "w", 0, {{"word", nullptr, nullptr}}), 1);
    int32_t offset = *segmentOffset(section.c_str(), "w");
    Bytes value;
    le32(value, d.value);
    patch(offset + d.fieldOffset, value);

    EXPECT_EQ(ms_readInfoBlock(handle, offset).has_value(), d.blockReads) << d.what;
    EXPECT_EQ(ms_readSegmentInfo(handle, offset), nullptr) << d.what;
    int calls = 0;
    // The walk reports the damage with 0 and does not call the visitor for the block, so a visitor
    // need not expect a null info from it.
    EXPECT_EQ(ms_dumpSection(handle, section.c_str(), &calls,
                             [](void *c, const char *, const SegmentInfo *) {
                               ++*static_cast<int *>(c);
                               return 1;
                             }),
              0)
        << d.what;
    EXPECT_EQ(calls, 0) << d.what;
    // The exported walk fails in the same way.
    EXPECT_EQ(Dravi_GetSegments(handle, section.c_str(), nullptr,
                                [](void *, DraviObject o) {
                                  Dravi_FreeObject(o);
                                  return 1;
                                }),
              0)
        << d.what;
    if (!d.blockReads) {
      // An unreadable old block is not extended, and its key stays.
      EXPECT_EQ(add(section.c_str(), "w", 0, {{"", nullptr, nullptr}}), -1) << d.what;
      EXPECT_EQ(*segmentOffset(section.c_str(), "w"), offset) << d.what;
    }
  }
}

// ---- the lexeme index --------------------------------------------------------

TEST_F(LexiconStoreTest, LexemeBlocksGatherAllFormsWithTheirTexts) {
  SegmentInfoPtr house = info(0, {{"sg", nullptr, nullptr}});
  // Two entries in one call; both have to receive the text of the form "Häuser".
  SegmentInfoPtr houses = info(1, {{"pl", nullptr, nullptr}, {"pl2", "x", nullptr}});
  ASSERT_EQ(ms_addSegmentInfo(handle, "nouns", "Haus", house.get()), 1);
  ASSERT_EQ(ms_addLexemeInfo(handle, "Haus", "haus", house.get()), 1);
  ASSERT_EQ(ms_addLexemeInfo(handle, "Häuser", "haus", houses.get()), 1);
  // The caller's terms are left as they were.
  EXPECT_EQ(house->entries[0].drl->string, nullptr);
  EXPECT_EQ(houses->entries[1].drl->string, nullptr);

  auto lexemes = entriesOfType(7);
  ASSERT_EQ(lexemes.size(), 1u);
  // A lexeme key has no text: only the type byte and the symbol number, 5 bytes in all. This is
  // why all forms of a lexeme meet in one block.
  Bytes expectedKey = {7};
  le32(expectedKey, sym("haus"));
  EXPECT_EQ(lexemes[0].first, expectedKey);

  SegmentInfoPtr back = ms_readSegmentInfo(handle, lexemes[0].second);
  ASSERT_NE(back, nullptr);
  // One entry from "Haus" and two from "Häuser", in the order of the calls.
  ASSERT_EQ(back->count(), 3);
  // The flags come from the second call, as with segments: the last one stored decides.
  EXPECT_EQ(back->flags, 1);
  const char *forms[] = {"Haus", "Häuser", "Häuser"};
  const char *readings[] = {"sg", "pl", "pl2"};
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(back->entries[i].drl, nullptr);
    // The term's string holds the form, which the key cannot tell; it comes back as the interned
    // pointer.
    EXPECT_EQ(back->entries[i].drl->string, intern(forms[i])) << i;
    TermTree expected(term(readings[i]));
    EXPECT_EQ(text(back->entries[i].drl.get()), text(expected.get()));
  }
  EXPECT_EQ(back->entries[2].contin, intern("x"));

  // The segment's own term carries no form text, and lexemes are no
  // sections.
  SegmentInfoPtr segment = ms_readSegmentInfo(handle, *segmentOffset("nouns", "Haus"));
  EXPECT_EQ(segment->entries[0].drl->string, nullptr);
  const char **names = ms_getSectionNames(handle);
  EXPECT_EQ(stringsOf(names), std::vector<std::string>{"nouns"});
  Dravi_Free(names);
}

// ---- start sections ------------------------------------------------------------

TEST_F(LexiconStoreTest, StartSectionsAreKeptOnceAndListed) {
  // No start sections is no error: the result is a list with only the terminator, and it still has
  // to be released.
  const char **none = ms_getStartSections(handle);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], nullptr);
  Dravi_Free(none);

  // "words" comes twice and both calls report success, but only one key may result.
  for (const char *s : {"words", "numbers", "words"}) EXPECT_EQ(ms_addStartSection(handle, s), 1);
  auto starts = entriesOfType(4);
  ASSERT_EQ(starts.size(), 2u);
  for (auto &e : starts) {
    EXPECT_EQ(e.first.size(), 5u);
    // The key alone says it all: type byte and symbol number are 5 bytes, and the item 0 refers to
    // no block.
    EXPECT_EQ(e.second, 0);
  }
  Bytes wordsKey = {4};
  le32(wordsKey, sym("words"));
  // The place of "words" among the two keys depends on which symbol got the smaller number, so the
  // test asks instead of assuming.
  EXPECT_EQ(starts[sym("words") < sym("numbers") ? 0 : 1].first, wordsKey);

  // Start sections are the last keys here: the walk ends past the last key.
  const char **names = ms_getStartSections(handle);
  ASSERT_NE(names, nullptr);
  // A set, because the names come in the order of their keys, not of the calls.
  EXPECT_EQ(std::set<std::string>(names, names + 2), (std::set<std::string>{"words", "numbers"}));
  EXPECT_EQ(names[2], nullptr);
  // Equal pointers show that the list refers to the symbol table's strings; only the list itself
  // is released.
  EXPECT_EQ(names[0], intern(names[0])) << "the names are the interned strings";
  Dravi_Free(names);

  char **exported = Dravi_GetStartSections(handle);
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(stringsOf(exported).size(), 2u);
  Dravi_Free(exported);

  // Start sections are not sections with segments.
  const char **sections = ms_getSectionNames(handle);
  ASSERT_NE(sections, nullptr);
  EXPECT_EQ(sections[0], nullptr);
  Dravi_Free(sections);
}

// ---- listings -----------------------------------------------------------------

TEST_F(LexiconStoreTest, SectionNamesOfAnEmptyDatabaseAreOnlyTheTerminator) {
  // Runs the same checks on the internal function and the exported one; both results are released
  // with Dravi_Free.
  for (char **names : {const_cast<char **>(ms_getSectionNames(handle)),
                       Dravi_GetSectionNames(handle)}) {
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names[0], nullptr);
    Dravi_Free(names);
  }
}

TEST_F(LexiconStoreTest, EverySectionWithSegmentsIsNamedOnce) {
  // 300 sections: numbers above 255 share low bytes with smaller ones, and
  // the sections' keys are the last of the index.
  std::set<std::string> expected;
  // Symbol numbers such as 1 and 257 have the same low byte, which comes first in the key. A
  // listing that compared only part of the number would mix up such sections.
  for (int i = 0; i < 300; i++) {
    std::string name = "s" + std::to_string(i);
    expected.insert(name);
    ASSERT_EQ(add(name.c_str(), "b", 0, {{"", nullptr, nullptr}}), 1);
    // The second segment makes sure that a section with several keys is still named once.
    ASSERT_EQ(add(name.c_str(), "a", 0, {{"", nullptr, nullptr}}), 1);
  }
  // Marking "s7" as a start section must not name it twice, and a start section without segments
  // must not be named at all.
  ms_addStartSection(handle, "s7");
  ms_addStartSection(handle, "not-a-section");
  const char **names = ms_getSectionNames(handle);
  ASSERT_NE(names, nullptr);
  std::vector<std::string> got = stringsOf(names);
  Dravi_Free(names);
  // The size is checked apart from the set below, which would hide a name that came twice.
  EXPECT_EQ(got.size(), 300u);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
}

TEST_F(LexiconStoreTest, SectionStringsComeInKeyOrderInOneBlock) {
  // Stored out of order and with the empty text among them, so the order of the result can only
  // come from the index.
  for (const char *form : {"b", "ä", "ab", "a", "A", ""})
    ASSERT_EQ(add("letters", form, 0, {{"", nullptr, nullptr}}), 1);
  ASSERT_EQ(add("other", "zz", 0, {{"", nullptr, nullptr}}), 1);

  for (char **strings : {ms_getSectionStrings(handle, "letters"),
                         Dravi_GetSectionStrings(handle, "letters")}) {
    ASSERT_NE(strings, nullptr);
    // The order is that of the bytes: 'A' is 0x41 and 'a' 0x61, "a" comes before "ab" because its
    // closing zero is smaller, and "ä" comes last because its UTF-8 form begins with 0xC3.
    EXPECT_EQ(stringsOf(strings), (std::vector<std::string>{"", "A", "a", "ab", "b", "ä"}));
    // One block: the texts lie behind the pointer array.
    EXPECT_EQ(strings[0], reinterpret_cast<char *>(strings + 7));
    Dravi_Free(strings);
  }
}

TEST_F(LexiconStoreTest, StringsOfASectionWithoutSegmentsAreOnlyTheTerminator) {
  ASSERT_EQ(add("full", "x", 0, {{"", nullptr, nullptr}}), 1);
  ASSERT_EQ(ms_addStartSection(handle, "empty"), 1);
  // The null pointer is cast so that the list has one element type. A start section without
  // segments, an unknown name and null all give an empty listing.
  for (const char *section : {"empty", "never-seen", static_cast<const char *>(nullptr)}) {
    char **strings = Dravi_GetSectionStrings(handle, section);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings[0], nullptr);
    Dravi_Free(strings);
  }
  EXPECT_EQ(sym("never-seen"), -1) << "listing adds no symbol";
}

// ---- walking a section ---------------------------------------------------------

struct Visit {
  std::string text;
  int count;
  std::vector<std::string> terms;
};

struct Recorder {
  DraviHandle handle;
  std::vector<Visit> visits;
  int stopAfter = -1;      // stop once this many were seen
  bool useIndex = false;   // list sections and store a segment on every call
};

// Copies the text and renders the terms at once, so that the recorded visits do not depend on what
// the walk does with its data afterwards. A missing term is noted as "-".
int recordVisit(void *clientData, const char *text, const SegmentInfo *info) {
  Recorder *r = static_cast<Recorder *>(clientData);
  Visit v{text, info->count(), {}};
  for (const SegmentInfoEntry &e : info->entries)
    v.terms.push_back(e.drl != nullptr ? drlCompactText(e.drl.get()) : "-");
  r->visits.push_back(v);
  // Uses the index in the middle of the walk: listing the sections moves through the same tree,
  // and the new segment adds a key to it. The walk has to find its place again afterwards.
  if (r->useIndex) {
    const char **names = ms_getSectionNames(r->handle);
    Dravi_Free(names);
    SegmentInfoPtr i = ms_newSegmentInfo(1);
    std::string form = "new" + std::to_string(r->visits.size());
    // The segment goes to another section, so the walk must not visit it.
    ms_addSegmentInfo(r->handle, "elsewhere", form.c_str(), i.get());
    sdb_symbolNumber(r->handle, form.c_str());
  }
  // A negative stopAfter lets the walk run to its end. With 1, the first visit already gives 1 <
  // 1, which is false and stops the walk.
  return r->stopAfter < 0 || static_cast<int>(r->visits.size()) < r->stopAfter;
}

TEST_F(LexiconStoreTest, WalkVisitsEverySegmentInKeyOrder) {
  ASSERT_EQ(add("walk", "c", 0, {{"three", nullptr, nullptr}}), 1);
  ASSERT_EQ(add("walk", "a", 0, {{"one", nullptr, nullptr}, {"", nullptr, nullptr}}), 1);
  ASSERT_EQ(add("walk", "b", 0, {{"two", nullptr, nullptr}}), 1);
  // A further section holding the same text "a": the walk must stop where the section number in
  // the key changes.
  ASSERT_EQ(add("zother", "a", 0, {{"no", nullptr, nullptr}}), 1);

  const struct {
    const char *what;
    int stopAfter;
    bool useIndex;
    std::vector<std::string> texts;
  } cases[] = {
      {"all", -1, false, {"a", "b", "c"}},
      {"stop at once", 1, false, {"a"}},
      {"stop after two", 2, false, {"a", "b"}},
      {"visitor uses the index", -1, true, {"a", "b", "c"}},
  };
  for (const auto &c : cases) {
    Recorder r{handle, {}, c.stopAfter, c.useIndex};
    // Being stopped by the visitor counts as success, so the result is 1 in these cases too.
    EXPECT_EQ(ms_dumpSection(handle, "walk", &r, recordVisit), 1) << c.what;
    std::vector<std::string> texts;
    for (const Visit &v : r.visits) texts.push_back(v.text);
    EXPECT_EQ(texts, c.texts) << c.what;
    ASSERT_FALSE(r.visits.empty());
    // The first segment in key order is "a", although it was stored second; it has two entries,
    // the second without a term.
    EXPECT_EQ(r.visits[0].count, 2);
    EXPECT_EQ(r.visits[0].terms[1], "-");
  }
  Recorder none{handle, {}, -1, false};
  // An unknown section is a walk with nothing to visit, not an error.
  EXPECT_EQ(ms_dumpSection(handle, "unknown", &none, recordVisit), 1);
  EXPECT_TRUE(none.visits.empty());
}

TEST_F(LexiconStoreTest, WalkOfTheLastSectionEndsPastTheLastKey) {
  // Segment keys are the last of the index: the walk meets its end.
  ASSERT_EQ(add("only", "x", 0, {{"", nullptr, nullptr}}), 1);
  // Two segments, so that the walk has to step on once before it meets the end of the index.
  ASSERT_EQ(add("only", "y", 0, {{"", nullptr, nullptr}}), 1);
  Recorder r{handle, {}, -1, false};
  EXPECT_EQ(ms_dumpSection(handle, "only", &r, recordVisit), 1);
  EXPECT_EQ(r.visits.size(), 2u);
  char **strings = ms_getSectionStrings(handle, "only");
  EXPECT_EQ(stringsOf(strings), (std::vector<std::string>{"x", "y"}));
  Dravi_Free(strings);
}

// ---- Dravi_GetSegments ------------------------------------------------------

struct Collected {
  std::vector<DraviObject> segments;
  int stopAfter = -1;
};

int collect(void *clientData, DraviObject segment) {
  Collected *c = static_cast<Collected *>(clientData);
  // Keeps the object without taking a further reference: the callback owns what it is given, so
  // each test has to free the collected objects itself.
  c->segments.push_back(segment);
  return c->stopAfter < 0 || static_cast<int>(c->segments.size()) < c->stopAfter;
}

TEST_F(LexiconStoreTest, GetSegmentsHandsOutSegmentObjects) {
  ASSERT_EQ(add("nouns", "Hund", 0, {{"dog", "plural", nullptr}, {"", nullptr, "clitic"}}), 1);
  ASSERT_EQ(add("nouns", "Katze", 0, {{"cat", nullptr, nullptr}}), 1);
  Collected c;
  ASSERT_EQ(Dravi_GetSegments(handle, "nouns", &c, collect), 1);
  ASSERT_EQ(c.segments.size(), 2u);

  DraviObject hund = c.segments[0];
  SegmentObject *s = asSegment(hund);
  ASSERT_NE(s, nullptr);
  // The single reference is the one handed to the callback.
  EXPECT_EQ(hund->refCount, 1);
  EXPECT_STREQ(s->text, "Hund");
  ASSERT_EQ(s->count, 2);
  for (int i = 0; i < 2; i++) EXPECT_EQ(s->entries[i]->refCount, 1);

  // Each call gives the test a reference of its own, released separately further down.
  DraviObject first = Dravi_GetSegmentInfo(hund, 0);
  DraviObject second = Dravi_GetSegmentInfo(hund, 1);
  // An index equal to the count is out of range and gives null.
  EXPECT_EQ(Dravi_GetSegmentInfo(hund, 2), nullptr);
  // The names are copies for the caller, to be released with free(); a name the entry does not
  // have comes back as null.
  char *contin = Dravi_GetSeginfoContin(first);
  char *reentry = Dravi_GetSeginfoReentry(second);
  EXPECT_STREQ(contin, "plural");
  EXPECT_STREQ(reentry, "clitic");
  EXPECT_EQ(Dravi_GetSeginfoReentry(first), nullptr);
  free(contin);
  free(reentry);
  DraviObject list = Dravi_GetList(first);
  ASSERT_NE(list, nullptr);
  TermTree dog(term("dog"));
  EXPECT_EQ(drlCompactText(Dravi_GetTermFromListObject(list)), drlCompactText(dog.get()));
  EXPECT_EQ(Dravi_GetList(second), nullptr) << "no list object for an entry without term";
  char *segmentText = Dravi_GetString(hund);
  EXPECT_STREQ(segmentText, "Hund");
  free(segmentText);

  // Release the segment before the parts taken from it.
  Dravi_FreeObject(hund);
  // The parts hold on to what they need, so they can still be released after the segment they came
  // from.
  Dravi_FreeObject(first);
  Dravi_FreeObject(list);
  Dravi_FreeObject(second);

  // And the other way round: parts first, then the segment.
  DraviObject katze = c.segments[1];
  DraviObject info = Dravi_GetSegmentInfo(katze, 0);
  DraviObject catList = Dravi_GetList(info);
  Dravi_FreeObject(catList);
  Dravi_FreeObject(info);
  Dravi_FreeObject(katze);
}

TEST_F(LexiconStoreTest, GetSegmentsStopsWhenTheCallbackSaysSo) {
  for (const char *form : {"a", "b", "c"})
    ASSERT_EQ(add("s", form, 0, {{"x", nullptr, nullptr}}), 1);
  Collected c;
  c.stopAfter = 1;
  // Stopped after the first of three segments, the walk still returns 1 and hands out no more
  // objects.
  EXPECT_EQ(Dravi_GetSegments(handle, "s", &c, collect), 1);
  ASSERT_EQ(c.segments.size(), 1u);
  for (DraviObject o : c.segments) Dravi_FreeObject(o);

  Collected all;
  EXPECT_EQ(Dravi_GetSegments(handle, "unknown", &all, collect), 1);
  EXPECT_TRUE(all.segments.empty());
  // Without a callback there is no one to take the objects, so the call fails with 0.
  EXPECT_EQ(Dravi_GetSegments(handle, "s", nullptr, nullptr), 0);
}

TEST_F(LexiconStoreTest, ACallbackThatClosesTheDatabaseEndsTheWalk) {
  // Two segments are stored: after the first call the walk would still have "b" to visit, had the
  // database stayed open.
  for (const char *form : {"a", "b"}) ASSERT_EQ(add("s", form, 0, {{"x", nullptr, nullptr}}), 1);
  struct Closer {
    DraviHandle handle;
    int calls;
  } closer{handle, 0};
  EXPECT_EQ(Dravi_GetSegments(handle, "s", &closer,
                              [](void *d, DraviObject o) {
                                Closer *c = static_cast<Closer *>(d);
                                c->calls++;
                                // The object is released while the database is still open, and
                                // only then is the database closed under the running walk.
                                Dravi_FreeObject(o);
                                Dravi_Close(c->handle);
                                return 1;
                              }),
            1);
  // After the callback the walk has to notice that the database is gone and end before it touches
  // the index again. It counts as finished, with the result 1.
  EXPECT_EQ(closer.calls, 1);
}

// ---- without a database ---------------------------------------------------------

TEST_F(LexiconStoreTest, ExportedFunctionsNeedAnOpenDatabase) {
  ASSERT_EQ(Dravi_Close(handle), 1);
  int calls = 0;
  // The calls run while the table is being filled; the loop below only looks at their results.
  const struct {
    const char *what;
    bool failed;
  } cases[] = {
      {"Dravi_GetSectionNames", Dravi_GetSectionNames(handle) == nullptr},
      {"Dravi_GetSectionStrings", Dravi_GetSectionStrings(handle, "s") == nullptr},
      {"Dravi_GetStartSections", Dravi_GetStartSections(handle) == nullptr},
      {"Dravi_GetSegments", Dravi_GetSegments(handle, "s", &calls,
                                              [](void *c, DraviObject o) {
                                                ++*static_cast<int *>(c);
                                                Dravi_FreeObject(o);
                                                return 1;
                                              }) == 0},
  };
  for (const auto &c : cases) EXPECT_TRUE(c.failed) << c.what;
  // The callback must not have run at all without a database.
  EXPECT_EQ(calls, 0);
  EXPECT_STREQ(Dravi_ErrorMessage(handle), "No open database");

  SegmentInfoPtr one = ms_newSegmentInfo(1);
  // The functions behind the exported ones check for the database too, and each keeps its own sign
  // of failure: -1, 0 or null.
  EXPECT_EQ(ms_addSegmentInfo(handle, "s", "a", one.get()), -1);
  EXPECT_EQ(ms_addLexemeInfo(handle, "a", "l", one.get()), -1);
  EXPECT_EQ(ms_addStartSection(handle, "s"), 0);
  EXPECT_EQ(ms_getSectionNames(handle), nullptr);
  EXPECT_EQ(ms_getStartSections(handle), nullptr);
  EXPECT_EQ(ms_getSectionStrings(handle, "s"), nullptr);
  EXPECT_EQ(ms_dumpSection(handle, "s", nullptr, recordVisit), 0);
  EXPECT_EQ(ms_readSegmentInfo(handle, 12), nullptr);
  // With a database open, offset 0 reads as an empty block; without one it fails as well.
  EXPECT_FALSE(ms_readInfoBlock(handle, 0));
}

TEST_F(LexiconStoreTest, TheStoreSurvivesReopening) {
  ASSERT_EQ(add("nouns", "Maus", 1, {{"mouse", "plural", "clitic"}}), 1);
  ASSERT_EQ(ms_addStartSection(handle, "nouns"), 1);
  std::string stem = dir.file("lex");
  ASSERT_EQ(Dravi_Close(handle), 1);
  // Opened for reading only, so what is found below must have reached the files before the close.
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 1);
  Recorder r{handle, {}, -1, false};
  EXPECT_EQ(ms_dumpSection(handle, "nouns", &r, recordVisit), 1);
  ASSERT_EQ(r.visits.size(), 1u);
  SegmentInfoPtr back = ms_readSegmentInfo(handle, *segmentOffset("nouns", "Maus"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags, 1);
  // The names stored with the entry are resolved through the symbols of the reopened database and
  // compared as interned pointers.
  EXPECT_EQ(back->entries[0].contin, intern("plural"));
  EXPECT_EQ(back->entries[0].reentry, intern("clitic"));
  char **starts = Dravi_GetStartSections(handle);
  EXPECT_EQ(stringsOf(starts), std::vector<std::string>{"nouns"});
  Dravi_Free(starts);
}

// ---- trace lines ------------------------------------------------------------------

TEST_F(LexiconStoreTest, WritesItsTraceLines) {
  std::string log = dir.file("trace.log");
  // The environment belongs to the whole process, so the old value is copied now and put back at
  // the end for the tests that follow.
  const char *old = getenv("DRAVI_LOGFILE");
  std::string oldValue = old != nullptr ? old : "";
  // Ends a log that may still be running before the variable is pointed at the new file.
  TEST_traceReset();
  setenv("DRAVI_LOGFILE", log.c_str(), 1);
  traceEnable();

  ASSERT_EQ(add("nouns", "Haus", 0, {{"", "plural", nullptr}}), 1);
  // Noted between the two calls: the second one stores a longer block and deletes this offset, and
  // the trace must name both.
  int32_t first = *segmentOffset("nouns", "Haus");
  ASSERT_EQ(add("nouns", "Haus", 1, {{"", nullptr, nullptr}}), 1);
  int32_t second = *segmentOffset("nouns", "Haus");
  SegmentInfoPtr lex = info(0, {{"", nullptr, nullptr}});
  ASSERT_EQ(ms_addLexemeInfo(handle, "Haus", "haus", lex.get()), 1);
  // A lexeme's block is traced with its own offset, which is found through the lexeme key.
  int32_t lexeme = *itemOf(keys::lexeme(sym("haus")));
  // Called only for the trace lines they write; the lists are released unread.
  Dravi_Free(Dravi_GetSectionNames(handle));
  Dravi_Free(Dravi_GetSectionStrings(handle, "nouns"));
  Dravi_Free(Dravi_GetStartSections(handle));
  Dravi_GetSegments(handle, "nouns", nullptr, [](void *, DraviObject o) {
    Dravi_FreeObject(o);
    return 1;
  });

  // Switches the log off before the file is read, so that the lines written so far are in it.
  TEST_traceReset();
  if (old != nullptr)
    setenv("DRAVI_LOGFILE", oldValue.c_str(), 1);
  else
    unsetenv("DRAVI_LOGFILE");

  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  std::string s = all.str();
  char buffer[200];
  // Each string has to occur somewhere in the log, but the order between them is not checked.
  // Where one line must directly follow another, as the store's line follows the exported
  // function's, both stand in one string.
  std::vector<std::string> expected = {
      "   stored info block for segment 'Haus' with 1 entries at offset " +
          std::to_string(first) + "\n",
      "    number of entries....: 1\n    flags................: 0\n"
      "    0: drl offset....: -1\n    0: link..........: " +
          std::to_string(sym("plural")) + "\n    0: reentry.......: 0\n",
      "   stored info block for segment 'Haus' with 2 entries at offset " +
          std::to_string(second) + "\n",
      "    flags................: 1\n",
      "    1: drl offset....: -1\n",
      "   delete old offset " + std::to_string(first) + "\n",
      "   stored info block for lexeme 'haus' with 1 entries at offset " +
          std::to_string(lexeme) + "\n",
      "*** draviApi/Dravi_GetSectionNames\n*** mslex/ms_getSectionNames()\n",
      "*** draviApi/Dravi_GetSectionStrings\n",
      "*** draviApi/Dravi_GetStartSections\n",
      "*** draviApi/Dravi_GetSegments\n*** msdump/ms_dumpSection()\n",
      (snprintf(buffer, sizeof buffer, "   section name: nouns section number: %d\n",
                sym("nouns")),
       buffer),
      "*** draviApi/dumpSectionCb\n",
  };
  // On a miss the expected line is printed, not the whole log.
  for (const std::string &line : expected) EXPECT_NE(s.find(line), std::string::npos) << line;
}

}  // namespace
