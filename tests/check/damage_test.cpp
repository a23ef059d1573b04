// A table of damages to a database built from the sample grammar: each row
// damages one record, key or block of a fresh copy, then opens it and reads
// it through lookup, the segment listings and the tree base (a clean
// failure or a result, never a crash or a walk without end: the cases run
// under a timeout, under ASan too), and checks it with Dravi_CheckDatabase,
// which must report the damage.  A read whose way leads through the damage
// must fail with a message rather than answer without the damaged part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/handle.h"
#include "btree/btree.h"
#include "dravi/dravi.h"
#include "dravidb/database.h"
#include "dravidb/datafile.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "mslex/segment_info.h"
#include "support/drop_results.h"
#include "support/temp_dir.h"

namespace {

std::string grammarDir() {
  const char *data = getenv("DRAVI_TEST_DATA");
  return std::string(data != nullptr ? data : "tests") + "/../grammars";
}

// What a row damages.
enum class Target {
  kNone,              // nothing: the sound database
  kSegmentBlock,      // the info block of segment "walk" in section "verb"
  kSegmentTerm,       // the stored list of that block's first entry
  kTemplateList,      // the first stored list of partition "templates"
  kReleasedKey,       // a new released-record key (type 0)
  kSegmentKey,        // the type-3 key of "walk"
  kSymbolKeys,        // the name and number keys of "verb-ending"
  kFeatureKey,        // the declaration of feature "class"
  kIndexFile,         // the bytes of the index file
  kDataFile           // the bytes of the data file
};

// How it is damaged.
enum class How {
  kNothing,
  kHugeCount,         // entry count far above 32767
  kCountPastEnd,      // an entry count the file cannot hold
  kNoEntries,         // entry count 0
  kDrlPastEnd,        // a drl offset past the end of the data file
  kDrlIntoHeader,     // a drl offset inside the header
  kUnknownLink,       // a continuation section that is no symbol
  kUnknownReentry,    // a reentry section that is no symbol
  kFeatureType99,     // a stored feature type outside the table
  kTermType77,        // a stored term type outside the range
  kIntoHeader,        // an offset inside the data file's header
  kPastEnd,           // an offset past the end of the data file
  kOverLiveBlock,     // a released record over a live info block
  kUnknownSection,    // the key names a section number that is no symbol
  kDropNumberKey,     // the number-to-name key removed
  kOtherNumber,       // the name-to-number key gives another number
  kLowCounter,        // the counter below the highest number
  kTypeOutOfTable,    // a feature type above 42
  kBrokenSibling,     // a leaf's left sibling link cleared
  kStaleLeaf,         // a leaf of segments holds a stale copy of the one before
  kSiblingCycle,      // a leaf of segments links back to the one before
  kTruncated          // the file cut to half its length
};

struct Damage {
  const char *name;    // the case's name
  Target what;
  How how;
  const char *expect;  // a piece of the problem the check must report ("" for none)
  // A piece of the message of the lookup, which reads the damage and must
  // fail; null when the damage lies off its way.
  const char *lookupSays;
  bool listingFails;   // a listing reads the damage and must fail
};

// What lookup says about a damaged info block (the rest names the reason).
constexpr const char *kInfo = "Damaged segment information at offset ";

const Damage kDamages[] = {
    {"Sound", Target::kNone, How::kNothing, "", nullptr, false},
    {"HugeEntryCount", Target::kSegmentBlock, How::kHugeCount, "claims 1000000 entries",
     "entry count 1000000 out of range", true},
    {"EntryCountPastTheEnd", Target::kSegmentBlock, How::kCountPastEnd, "runs past the end",
     "the block runs past the end of the file", true},
    {"NoEntries", Target::kSegmentBlock, How::kNoEntries, "has no entries",
     "the block has no entries", true},
    {"DrlOffsetPastTheEnd", Target::kSegmentBlock, How::kDrlPastEnd,
     "lies past the end of the data file", "lies past the end of the file", true},
    {"DrlOffsetIntoTheHeader", Target::kSegmentBlock, How::kDrlIntoHeader,
     "lies inside the data file's header", "cannot be decoded", true},
    {"LinkToAnUnknownSymbol", Target::kSegmentBlock, How::kUnknownLink, "is no symbol number",
     "entry 1 names a section that is no symbol", true},
    {"ReentryToAnUnknownSymbol", Target::kSegmentBlock, How::kUnknownReentry,
     "is no symbol number", "entry 0 names a section that is no symbol", true},
    {"SegmentFeatureType99", Target::kSegmentTerm, How::kFeatureType99, "cannot be decoded",
     "cannot be decoded", true},
    {"SegmentTermType77", Target::kSegmentTerm, How::kTermType77, "cannot be decoded",
     "cannot be decoded", true},
    {"TemplateFeatureType99", Target::kTemplateList, How::kFeatureType99, "cannot be decoded",
     nullptr, true},
    {"TemplateListPastTheEnd", Target::kTemplateList, How::kPastEnd,
     "lies past the end of the data file", nullptr, false},
    {"ReleasedRecordIntoTheHeader", Target::kReleasedKey, How::kIntoHeader,
     "lies inside the data file's header", nullptr, false},
    {"ReleasedRecordPastTheEnd", Target::kReleasedKey, How::kPastEnd, "runs past the end", nullptr,
     false},
    {"ReleasedRecordOverALiveBlock", Target::kReleasedKey, How::kOverLiveBlock, "overlaps",
     nullptr, false},
    {"SegmentOfAnUnknownSection", Target::kSegmentKey, How::kUnknownSection, "which is no symbol",
     nullptr, true},
    {"SegmentBlockIntoTheHeader", Target::kSegmentKey, How::kIntoHeader,
     "lies inside the data file's header", "the offset lies inside the header", true},
    {"NumberKeyMissing", Target::kSymbolKeys, How::kDropNumberKey, "which has no name key",
     "names a section that is no symbol", true},
    {"NameKeyWithAnotherNumber", Target::kSymbolKeys, How::kOtherNumber, "which names", nullptr,
     false},
    {"CounterBelowTheHighestNumber", Target::kSymbolKeys, How::kLowCounter,
     "below the highest symbol number", "Can't read the start sections from index file", true},
    {"FeatureTypeOutOfTheTable", Target::kFeatureKey, How::kTypeOutOfTable, "has type 99", nullptr,
     false},
    {"LeafSiblingLinkBroken", Target::kIndexFile, How::kBrokenSibling, "left sibling 0", nullptr,
     false},
    {"StaleLeafInTheSegments", Target::kIndexFile, How::kStaleLeaf,
     "lies outside the range its separators route to", "Can't read section", true},
    {"LeafCycleInTheSegments", Target::kIndexFile, How::kSiblingCycle, "right sibling",
     "Can't read section", true},
    {"DataFileTruncated", Target::kDataFile, How::kTruncated,
     "lies past the end of the data file", "the block runs past the end of the file", true},
};

std::string caseName(const ::testing::TestParamInfo<Damage> &info) { return info.param.name; }

void putWord(std::vector<uint8_t> &bytes, size_t at, int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) bytes.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}

int32_t getWord(const std::vector<uint8_t> &bytes, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(bytes.at(at + i)) << (8 * i);
  return static_cast<int32_t>(u);
}

// Overwrites one 32-bit word of a file.
void patchWord(const std::string &path, int64_t at, int32_t value) {
  FILE *f = fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr) << path;
  std::vector<uint8_t> bytes(4);
  putWord(bytes, 0, value);
  ASSERT_EQ(fseek(f, static_cast<long>(at), SEEK_SET), 0);
  ASSERT_EQ(fwrite(bytes.data(), 1, 4, f), 4u);
  fclose(f);
}

std::vector<uint8_t> fileBytes(const std::string &path, int64_t at, size_t length) {
  std::vector<uint8_t> bytes(length);
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  if (fseek(f, static_cast<long>(at), SEEK_SET) != 0 ||
      fread(bytes.data(), 1, length, f) != length)
    bytes.clear();
  fclose(f);
  return bytes;
}

// Where the records the rows damage lie in the sound database.
struct Places {
  int64_t dataSize = 0;
  int32_t verb = 0, verbEnding = 0, classFeature = 0, counter = 0;
  int32_t walkBlock = 0;   // offset of the info block of "walk" in "verb"
  InfoBlock walk;          // its entries
  int32_t templates = 0;   // partition number
  int32_t templateList = 0;  // offset of its first stored list
};

class Damages : public ::testing::TestWithParam<Damage> {
 protected:
  static void SetUpTestSuite() {
    pristine = new TempDir;
    DraviHandle h = Dravi_Init();
    ASSERT_EQ(Dravi_Open(h, pristine->file("english").c_str(), "w"), 1);
    Dravi_SetDebugLevel(h, "Loader", "Fatal");
    std::vector<std::string> files;
    for (const char *name : {"features.xml", "lexicon.xml", "templates.xml"})
      files.push_back(grammarDir() + "/" + name);
    for (const std::string &file : files)
      ASSERT_EQ(Dravi_Load(h, file.c_str()), 1) << file << ": " << Dravi_ErrorMessage(h);

    Places &p = places;
    TreeHandle *tree = h->db->tree;
    p.verb = sdb_findSymbol(h, "verb");
    p.verbEnding = sdb_findSymbol(h, "verb-ending");
    p.classFeature = sdb_findSymbol(h, "class");
    p.templates = sdb_findSymbol(h, "templates");
    p.counter = h->db->maxSymIdx;
    ASSERT_GT(p.verb, 0);
    ASSERT_GT(p.verbEnding, 0);
    ASSERT_GT(p.classFeature, 0);
    ASSERT_GT(p.templates, 0);
    IndexKey walk = keys::segment(p.verb, "walk");
    ASSERT_EQ(cbfind(tree, walk.data(), walk.length(), &p.walkBlock), 2);
    std::optional<InfoBlock> block = ms_readInfoBlock(h, p.walkBlock);
    ASSERT_TRUE(block);
    p.walk = *block;
    // "walk" has a base form and a stem that continues in verb-ending.
    ASSERT_EQ(p.walk.entries.size(), 2u);
    ASSERT_EQ(p.walk.entries[1].link, p.verbEnding);
    IndexKey stored = keys::storedList(p.templates);
    ASSERT_EQ(cbfind(tree, stored.data(), stored.length(), &p.templateList), 2);
    ASSERT_EQ(Dravi_Close(h), 1);
    Dravi_Exit(h);
    p.dataSize = static_cast<int64_t>(std::filesystem::file_size(pristine->file("english.dat")));
  }
  static void TearDownTestSuite() { delete pristine; }

  void SetUp() override {
    stem = dir.file("english");
    for (const char *ext : {".dat", ".idx"})
      std::filesystem::copy_file(pristine->file("english") + ext, stem + ext);
    handle = Dravi_Init();
    Dravi_SetDebugLevel(handle, "Database", "Fatal");
    Dravi_SetDebugLevel(handle, "Morphosyntax", "Fatal");
  }
  void TearDown() override { Dravi_Exit(handle); }

  // Changes the index of the copy through the index functions.
  template <class Change>
  void changeIndex(Change change) {
    ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r+"), 1) << Dravi_ErrorMessage(handle);
    change(handle->db->tree);
    ASSERT_EQ(Dravi_Close(handle), 1);
  }
  static void replaceItem(TreeHandle *tree, const IndexKey &key, int32_t from, int32_t to) {
    ASSERT_EQ(cbdelete(tree, key.data(), key.length(), from), 1);
    ASSERT_EQ(cbinsert(tree, key.data(), key.length(), to, 1), 1);
  }

  void damage(const Damage &d) {
    const Places &p = places;
    std::string data = stem + ".dat";
    int64_t entry0 = p.walkBlock + kInfoBlockHeadSize;
    int32_t term = p.walk.entries[0].drlOffset;
    switch (d.how) {
      case How::kNothing:
        return;
      case How::kHugeCount:
        return patchWord(data, p.walkBlock + 4, 1000000);
      case How::kCountPastEnd:
        return patchWord(data, p.walkBlock + 4, kMaxSegmentEntries);
      case How::kNoEntries:
        return patchWord(data, p.walkBlock + 4, 0);
      case How::kDrlPastEnd:
        return patchWord(data, entry0, static_cast<int32_t>(p.dataSize + 1000));
      case How::kDrlIntoHeader:
        return patchWord(data, entry0, 4);
      case How::kUnknownLink:
        return patchWord(data, entry0 + kInfoBlockEntrySize + 4, p.counter + 1000);
      case How::kUnknownReentry:
        return patchWord(data, entry0 + 8, p.counter + 2000);
      case How::kFeatureType99:
      case How::kTermType77: {
        int32_t list = d.what == Target::kTemplateList ? p.templateList : term;
        // The first term's record, then (for a term without son or
        // brother, as these are at the start) its first feature record.
        std::vector<uint8_t> head = fileBytes(data, list, 28);
        ASSERT_EQ(head.size(), 28u);
        if (d.how == How::kTermType77) return patchWord(data, list, 77);
        if (getWord(head, 4) == 0 && getWord(head, 8) == 0)
          return patchWord(data, list + 28, 99);
        // The template's head has a son: its record follows, featureless
        // or not, and its own features come first.
        std::vector<uint8_t> son = fileBytes(data, list + 28, 28);
        ASSERT_EQ(getWord(son, 4), 0);
        ASSERT_EQ(getWord(son, 8), 0);
        ASSERT_NE(getWord(son, 12), 0);
        return patchWord(data, list + 56, 99);
      }
      default:
        break;
    }
    if (d.what == Target::kTemplateList) {  // kPastEnd
      return changeIndex([&](TreeHandle *tree) {
        replaceItem(tree, keys::storedList(p.templates), p.templateList,
                    static_cast<int32_t>(p.dataSize + 4));
      });
    }
    if (d.what == Target::kReleasedKey) {
      return changeIndex([&](TreeHandle *tree) {
        int32_t length = 28, at = 4;
        if (d.how == How::kPastEnd) {
          length = 100;
          at = static_cast<int32_t>(p.dataSize - 50);
        } else if (d.how == How::kOverLiveBlock) {
          length = static_cast<int32_t>(p.walk.size());
          at = p.walkBlock;
        }
        IndexKey key = keys::released(length);
        ASSERT_EQ(cbinsert(tree, key.data(), key.length(), at, 1), 1);
      });
    }
    if (d.what == Target::kSegmentKey) {
      return changeIndex([&](TreeHandle *tree) {
        IndexKey key = keys::segment(p.verb, "walk");
        if (d.how == How::kIntoHeader) return replaceItem(tree, key, p.walkBlock, 8);
        ASSERT_EQ(cbdelete(tree, key.data(), key.length(), p.walkBlock), 1);
        IndexKey stray = keys::segment(p.counter + 500, "walk");
        ASSERT_EQ(cbinsert(tree, stray.data(), stray.length(), p.walkBlock, 0), 1);
      });
    }
    if (d.what == Target::kSymbolKeys) {
      return changeIndex([&](TreeHandle *tree) {
        if (d.how == How::kDropNumberKey) {
          IndexKey key = keys::numberToName(p.verbEnding, "verb-ending");
          ASSERT_EQ(cbdelete(tree, key.data(), key.length(), 0), 1);
        } else if (d.how == How::kOtherNumber) {
          replaceItem(tree, keys::nameToNumber("verb-ending"), p.verbEnding, p.verb);
        } else {
          replaceItem(tree, keys::symbolCounter(), p.counter, p.counter / 2);
        }
      });
    }
    if (d.what == Target::kFeatureKey) {
      return changeIndex([&](TreeHandle *tree) {
        IndexKey key = keys::feature(p.classFeature);
        int32_t type = 0;
        ASSERT_EQ(cbfind(tree, key.data(), key.length(), &type), 2);
        replaceItem(tree, key, type, 99);
      });
    }
    if (d.what == Target::kDataFile) {
      std::filesystem::resize_file(data, static_cast<uintmax_t>(p.dataSize / 2));
      return;
    }
    if (d.what == Target::kIndexFile) {
      std::string index = stem + ".idx";
      std::vector<uint8_t> control = fileBytes(index, 0, 32);
      ASSERT_EQ(control.size(), 32u);
      int32_t blockSize = getWord(control, 0), firstLeaf = getWord(control, 12);
      if (d.how == How::kSiblingCycle || d.how == How::kStaleLeaf) {
        // The first leaf that begins with a segment key, and the one after
        // it: every walk over the segments crosses from one to the other.
        auto block = [&](int32_t n) {
          return fileBytes(index, int64_t{n} * blockSize, static_cast<size_t>(blockSize));
        };
        int32_t first = firstLeaf;
        std::vector<uint8_t> bytes = block(first);
        while (bytes.size() == static_cast<size_t>(blockSize) &&
               bytes.at(static_cast<size_t>(getWord(bytes, 20))) != kKeySegment) {
          first = getWord(bytes, 8);
          ASSERT_NE(first, 0);
          bytes = block(first);
        }
        ASSERT_EQ(bytes.size(), static_cast<size_t>(blockSize));
        int32_t second = getWord(bytes, 8);
        ASSERT_NE(second, 0);
        std::vector<uint8_t> next = block(second);
        ASSERT_EQ(next.at(static_cast<size_t>(getWord(next, 20))), kKeySegment);
        if (d.how == How::kSiblingCycle)
          return patchWord(index, int64_t{second} * blockSize + 8, first);
        // The stale copy links on to itself.
        FILE *f = fopen(index.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseek(f, static_cast<long>(int64_t{second} * blockSize), SEEK_SET), 0);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
        return;
      }
      // The second leaf of the leaf chain forgets its left sibling.
      std::vector<uint8_t> first = fileBytes(index, int64_t{firstLeaf} * blockSize, 12);
      ASSERT_EQ(first.size(), 12u);
      int32_t second = getWord(first, 8);
      ASSERT_NE(second, 0);
      return patchWord(index, int64_t{second} * blockSize + 4, 0);
    }
    FAIL() << "no damage for " << d.name;
  }

  // Reads the copy as a program would; the results do not matter, only
  // that every call returns.
  void readEverything() {
    TextInput input{"The dogs walked and walks; houses walk.", 0};
    looked = Dravi_Lookup(handle, &input, readTextInput, dropCut, 0);
    lookupMessage = Dravi_ErrorMessage(handle);
    EXPECT_TRUE(looked == 0 || looked == 1);

    char **sections = Dravi_GetSectionNames(handle);
    for (char **s = sections; s != nullptr && *s != nullptr; s++) {
      int listed = Dravi_GetSegments(handle, *s, nullptr, dropSegment);
      EXPECT_TRUE(listed == 0 || listed == 1);
      if (listed == 0) failed.push_back(std::string("segments of ") + *s);
      char **strings = Dravi_GetSectionStrings(handle, *s);
      if (strings == nullptr) failed.push_back(std::string("strings of ") + *s);
      Dravi_Free(strings);
    }
    if (sections == nullptr) failed.push_back("sections");
    Dravi_Free(sections);
    char **starts = Dravi_GetStartSections(handle);
    if (starts == nullptr) failed.push_back("start sections");
    Dravi_Free(starts);
    char **features = Dravi_GetFeatureList(handle);
    if (features == nullptr) failed.push_back("features");
    Dravi_Free(features);
    DraviObject found = Dravi_FindLists(handle, "templates", "*", "*", 4);
    if (found == nullptr) failed.push_back("templates");
    for (int i = 0; found != nullptr; i++) {
      DraviObject entry = Dravi_GetVectorEntry(found, i);
      if (entry == nullptr) break;
      Dravi_Free(Dravi_GetString(entry));
      Dravi_FreeObject(entry);
    }
    Dravi_FreeObject(found);
  }

  std::vector<std::string> check() {
    std::vector<std::string> out;
    char **problems = Dravi_CheckDatabase(handle, 0);
    EXPECT_NE(problems, nullptr) << Dravi_ErrorMessage(handle);
    for (char **p = problems; p != nullptr && *p != nullptr; p++) out.emplace_back(*p);
    Dravi_Free(problems);
    return out;
  }

  int looked = -1;             // the result of the lookup
  std::string lookupMessage;  // the message after it
  std::vector<std::string> failed;  // the listings that failed

  static TempDir *pristine;
  static Places places;
  TempDir dir;
  std::string stem;
  DraviHandle handle = nullptr;
};

TempDir *Damages::pristine = nullptr;
Places Damages::places;

TEST_P(Damages, ReadCleanlyAndAreReported) {
  const Damage &d = GetParam();
  damage(d);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Dravi_Open(handle, stem.c_str(), "r"), 1) << Dravi_ErrorMessage(handle);
  // A message no read stores, so that the lookup's own shows.
  EXPECT_EQ(Dravi_SetSectionCacheLimit(handle, -1), 0);
  readEverything();
  if (d.how == How::kNothing) {
    EXPECT_EQ(looked, 1);
    EXPECT_TRUE(failed.empty()) << failed.front();
  }
  if (d.lookupSays != nullptr) {
    EXPECT_EQ(looked, 0);
    EXPECT_NE(lookupMessage.find(d.lookupSays), std::string::npos) << lookupMessage;
    if (std::string(d.lookupSays).rfind("Can't read", 0) != 0) {
      EXPECT_EQ(lookupMessage.rfind(kInfo, 0), 0u) << lookupMessage;
      EXPECT_NE(lookupMessage.find("of data file '" + stem + ".dat'"), std::string::npos)
          << lookupMessage;
    }
  }
  if (d.listingFails) {
    EXPECT_FALSE(failed.empty());
  }
  std::vector<std::string> problems = check();
  std::string all;
  for (const std::string &p : problems) all += "\n  " + p;
  if (d.how == How::kNothing) {
    EXPECT_TRUE(problems.empty()) << all;
    return;
  }
  ASSERT_FALSE(problems.empty()) << d.name;
  bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string &p) {
    return p.find(d.expect) != std::string::npos;
  });
  EXPECT_TRUE(named) << "no problem says '" << d.expect << "':" << all;
  for (const std::string &p : problems)
    EXPECT_TRUE(p.rfind("index: ", 0) == 0 || p.rfind("data: ", 0) == 0) << p;

  // The limit cuts the list.
  char **one = Dravi_CheckDatabase(handle, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one[0], nullptr);
  EXPECT_EQ(one[1], nullptr);
  Dravi_Free(one);
}

INSTANTIATE_TEST_SUITE_P(SampleGrammar, Damages, ::testing::ValuesIn(kDamages), caseName);

TEST(CheckDatabase, NeedsAnOpenDatabase) {
  DraviHandle h = Dravi_Init();
  EXPECT_EQ(Dravi_CheckDatabase(h, 0), nullptr);
  EXPECT_STREQ(Dravi_ErrorMessage(h), "No open database");
  EXPECT_EQ(Dravi_CheckDatabase(nullptr, 0), nullptr);
  Dravi_Exit(h);
}

TEST(CheckDatabase, AnEmptyDatabaseIsSound) {
  TempDir dir;
  DraviHandle h = Dravi_Init();
  ASSERT_EQ(Dravi_Open(h, dir.file("empty").c_str(), "w"), 1);
  char **problems = Dravi_CheckDatabase(h, 0);
  ASSERT_NE(problems, nullptr);
  EXPECT_EQ(problems[0], nullptr) << problems[0];
  Dravi_Free(problems);
  Dravi_Exit(h);
}

}  // namespace
