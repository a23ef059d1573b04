// lexicon_listing.cpp -- listing sections and start sections, walking the
// segments of a section, and the exported lexicon listing functions (see
// lexicon_store.h and dravi.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/name_list.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/key_walk.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "mslex/lexicon_store.h"

namespace {

// Key prefixes: the type byte alone, and the type byte with a section
// number.
constexpr int kTypePrefix = 1;
constexpr int kSectionPrefix = 5;
// A segment key: type, section number, text, NUL.
constexpr int kSegmentTextStart = 5;

// The segment text of a segment key: the bytes after the section number up
// to the NUL (or the end of the key).
std::string segmentText(const uint8_t *key, int length) {
  if (length <= kSegmentTextStart) return std::string();
  const char *text = reinterpret_cast<const char *>(key + kSegmentTextStart);
  return std::string(text, strnlen(text, static_cast<size_t>(length - kSegmentTextStart)));
}

// The symbol number of a section for a reader: -1 when the name is not
// known (such a section has no keys), never adding a symbol.
int32_t knownSection(DraviHandle handle, const char *section) {
  if (section == nullptr) return -1;
  int32_t sym = sdb_findSymbol(handle, section);
  return sym > 0 ? sym : -1;
}

// The section numbers of the keys of one type (first byte), in key order,
// each once.  The names are looked up only after the walk, since that may
// move the cursor.
bool collectSections(DraviHandle handle, const IndexKey &start, std::vector<int32_t> *numbers) {
  WalkResult r = walkKeys(handle->db->tree, start, kTypePrefix,
                          [numbers](const uint8_t *key, int length, int32_t) {
                            int32_t sym = 0;
                            if (keyInt32(key, length, 1, &sym) &&
                                (numbers->empty() || numbers->back() != sym))
                              numbers->push_back(sym);
                            return true;
                          });
  return r == WalkResult::kDone;
}

bool hasDatabase(DraviHandle handle) { return handle != nullptr && handle->db != nullptr; }

// Cursor statuses that stand on an entry.
bool onEntry(int status) {
  return status == CB_OK || status == CB_FOUND || status == CB_NOT_FOUND;
}

// True when (key, item) lies above (prev, prevItem) in the index order.
bool entryAbove(const uint8_t *key, int length, int32_t item, const std::vector<uint8_t> &prev,
                int32_t prevItem) {
  size_t common = std::min(static_cast<size_t>(length), prev.size());
  int c = memcmp(key, prev.data(), common);
  if (c != 0) return c > 0;
  if (static_cast<size_t>(length) != prev.size()) return static_cast<size_t>(length) > prev.size();
  return item > prevItem;
}

}  // namespace

const char **ms_getStartSections(DraviHandle handle) {
  if (!hasDatabase(handle)) return nullptr;
  std::vector<int32_t> numbers;
  if (!collectSections(handle, keys::startSection(0), &numbers)) return nullptr;
  return sdb_nameArray(handle, numbers);
}

const char **ms_getSectionNames(DraviHandle handle) {
  traceWrite("*** mslex/ms_getSectionNames()\n");
  if (!hasDatabase(handle)) return nullptr;
  std::vector<int32_t> numbers;
  if (!collectSections(handle, keys::segment(0, ""), &numbers)) return nullptr;
  return sdb_nameArray(handle, numbers);
}

char **ms_getSectionStrings(DraviHandle handle, const char *section) {
  if (!hasDatabase(handle)) return nullptr;
  std::vector<std::string> texts;
  int32_t sym = knownSection(handle, section);
  if (sym > 0) {
    WalkResult r = walkKeys(handle->db->tree, keys::segment(sym, ""), kSectionPrefix,
                            [&texts](const uint8_t *key, int length, int32_t) {
                              texts.push_back(segmentText(key, length));
                              return true;
                            });
    if (r != WalkResult::kDone) return nullptr;
  }
  return makeNameList(texts);
}

int ms_dumpSection(DraviHandle handle, const char *section, void *clientData,
                   MsSegmentVisitor visitor) {
  traceWrite("*** msdump/ms_dumpSection()\n");
  if (!hasDatabase(handle) || visitor == nullptr) return 0;
  int32_t sym = knownSection(handle, section);
  traceWrite("   section name: %s section number: %ld\n", section != nullptr ? section : "",
             static_cast<long>(sym > 0 ? sym : 0));
  if (sym <= 0) return 1;

  Database *db = handle->db;
  IndexKey start = keys::segment(sym, "");
  int32_t item = 0;
  int status = cbfind(db->tree, start.data(), start.length(), &item);
  uint8_t key[kMaxKeyLength + 1];
  std::vector<uint8_t> saved;
  int32_t savedItem = 0;
  while (onEntry(status)) {
    int length = 0;
    if (cbkeylen(db->tree, &length) != 1 || length < 0 || cbkey(db->tree, key, sizeof key) != 1)
      return 0;
    if (length > kMaxKeyLength) length = kMaxKeyLength;
    if (length < kSectionPrefix || memcmp(key, start.data(), kSectionPrefix) != 0) break;
    // Each step must reach an entry above the one before: an index whose
    // search and leaf chain disagree could send the walk back.
    if (!saved.empty() && !entryAbove(key, length, item, saved, savedItem)) {
      traceWrite("$$$ ms_dumpSection - the index goes back after a segment of '%s'\n",
                 section);
      return 0;
    }

    saved.assign(key, key + length);
    savedItem = item;
    std::string text = segmentText(key, length);
    SegmentInfoPtr info = ms_readSegmentInfo(handle, item);
    if (info == nullptr) {
      traceWrite("$$$ ms_dumpSection - no segment information for '%s'\n", text.c_str());
      return 0;
    }
    int go = visitor(clientData, text.c_str(), info.get());
    info.reset();
    if (go == 0) return 1;
    // The visitor may have closed or replaced the database: nothing left to
    // walk.
    if (handle->db != db) return 1;

    // The visitor may have moved the cursor: find the saved key again and
    // step past it (a key it removed leaves the cursor on its successor).
    status = cbfind(db->tree, saved.data(), static_cast<int>(saved.size()), &item);
    if (status == CB_FOUND) status = cbnext(db->tree, &item);
  }
  // -3 past the last key ends the walk normally; -1 is an index error.
  return status == CB_FAIL ? 0 : 1;
}
