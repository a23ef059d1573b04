// segment_cache.cpp -- the table of section character trees in the handle
// (see segment_cache.h), and the exported setting of its maximum.
#include "mslex/segment_cache.h"

#include "mslex/info_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "base/debug.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/key_walk.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "mslex/utf_case.h"

namespace {

// The table grows by this many entries.
constexpr int32_t kCacheGrowth = 10;

// A segment key: type byte, section number (4), text, NUL.
constexpr int kSectionPrefix = 5;
constexpr int kSegmentTextStart = 5;

}  // namespace

// The table index of recently found section names, by the address of the
// name: lookup asks for the same few sections all the time.  Entries move
// when the table changes, so an index is used only when the entry there
// still has the name (names are unique in the table).
struct SectionMemo {
  struct Slot {
    const char *name;
    int32_t index;
  };
  static constexpr size_t kSlots = 256;
  Slot slots[kSlots];
};

namespace {

SectionMemo::Slot *memoSlot(DraviHandle handle, const char *name) {
  if (handle->sectionMemo == nullptr) {
    handle->sectionMemo = static_cast<SectionMemo *>(calloc(1, sizeof(SectionMemo)));
    if (handle->sectionMemo == nullptr) return nullptr;
  }
  uint64_t address = reinterpret_cast<uintptr_t>(name);
  size_t i = static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 56);
  return &handle->sectionMemo->slots[i];
}

// Entries are ordered by the address of their interned name.
bool nameBefore(const SegCacheEntry &a, const SegCacheEntry &b) {
  return std::less<const char *>()(a.name, b.name);
}

void sortTable(DraviHandle handle) {
  std::sort(handle->segCache, handle->segCache + handle->segCacheCount, nameBefore);
}

// Index of the entry whose name is exactly this pointer, or -1.
int32_t searchTable(DraviHandle handle, const char *name) {
  SegCacheEntry *begin = handle->segCache;
  SegCacheEntry *end = begin + handle->segCacheCount;
  if (begin == nullptr) return -1;
  SegCacheEntry key{};
  key.name = name;
  SegCacheEntry *at = std::lower_bound(begin, end, key, nameBefore);
  return at != end && at->name == name ? static_cast<int32_t>(at - begin) : -1;
}

// The interned copy of a section name, or null when the symbol store does
// not know it (nothing is added).
const char *internedName(DraviHandle handle, const char *name) {
  if (handle->db == nullptr || name == nullptr) return nullptr;
  int32_t sym = sdb_findSymbol(handle, name);
  return sym > 0 ? sdb_symbolName(handle, sym) : nullptr;
}

// The index of the section's entry, trying the interned copy of the name
// when the given pointer is not in the table; -1 when it is not loaded.
// *canonical receives the name to use for the section (null when the name
// is unknown).
int32_t locate(DraviHandle handle, const char *name, const char **canonical) {
  SectionMemo::Slot *slot = memoSlot(handle, name);
  if (slot != nullptr && slot->name == name && slot->index < handle->segCacheCount &&
      handle->segCache[slot->index].name == name) {
    *canonical = name;
    return slot->index;
  }
  int32_t at = searchTable(handle, name);
  if (at >= 0) {
    *canonical = name;
    if (slot != nullptr) *slot = {name, at};
    return at;
  }
  *canonical = internedName(handle, name);
  if (*canonical == nullptr || *canonical == name) return -1;
  return searchTable(handle, *canonical);
}

// A new node for character c, or null when memory runs out.
CharNode *newNode(uint16_t c) {
  CharNode *node = static_cast<CharNode *>(calloc(1, sizeof(CharNode)));
  if (node != nullptr) {
    node->character = c;
    node->lower = Uni_toLower(c);
  }
  return node;
}

// Appends the level that starts at chain to tree (and, after it, the
// levels below each of its nodes, in order): the nodes of one level lie
// side by side, so that a walk along them reads memory in order.  Returns
// the index of the level's first node; *count receives its length.
uint32_t placeLevel(const CharNode *chain, SectionTree *tree, uint32_t *count) {
  uint32_t start = static_cast<uint32_t>(tree->nodes.size());
  uint32_t n = 0;
  for (const CharNode *c = chain; c != nullptr; c = c->alternative, n++) {
    TreeNode node{c->character, c->lower, 0, 0};
    if (c->character == 0) {
      node.link = static_cast<uint32_t>(tree->terminals.size());
      TerminalSlot slot;
      slot.offset = c->offset;
      tree->terminals.push_back(slot);
    }
    tree->nodes.push_back(node);
  }
  uint32_t i = 0;
  for (const CharNode *c = chain; c != nullptr; c = c->alternative, i++) {
    if (c->character == 0 || c->next_char == nullptr) continue;
    uint32_t below = 0;
    uint32_t link = placeLevel(c->next_char, tree, &below);
    tree->nodes[start + i].link = link;
    tree->nodes[start + i].count = below;
  }
  bool sorted = true;
  for (uint32_t k = start + 1; k < start + n && sorted; k++)
    sorted = tree->nodes[k - 1].character < tree->nodes[k].character;
  *count = n | (sorted ? kSortedLevel : 0);
  return start;
}

size_t countNodes(const CharNode *n) {
  size_t c = 0;
  for (; n != nullptr; n = n->alternative) c += 1 + countNodes(n->next_char);
  return c;
}

// The built tree laid out for lookup; null when memory runs out or the
// tree is too large to be indexed by 32-bit numbers.
SectionTree *packTree(const CharNode *root) {
  size_t count = countNodes(root);
  if (count == 0 || count > kLevelCountMask) return nullptr;
  SectionTree *tree = new (std::nothrow) SectionTree;
  if (tree == nullptr) return nullptr;
  try {
    tree->nodes.reserve(count);
    placeLevel(root, tree, &tree->rootCount);
    uint32_t rootNodes = tree->rootCount & kLevelCountMask;
    for (uint32_t i = 0; i < rootNodes; i++)
      if (tree->nodes[i].character != 0) tree->rootByLower.push_back({tree->nodes[i].lower, i});
    std::sort(tree->rootByLower.begin(), tree->rootByLower.end(),
              [](const LowerIndexEntry &a, const LowerIndexEntry &b) {
                return a.lower != b.lower ? a.lower < b.lower : a.node < b.node;
              });
  } catch (const std::bad_alloc &) {
    delete tree;
    return nullptr;
  }
  return tree;
}

bool locked(const SegCacheEntry &e) { return e.tree != nullptr && e.tree->locks > 0; }

void freeEntryTree(SegCacheEntry &e) {
  delete e.tree;
  e.tree = nullptr;
}

// Removes the entry at index (its tree released) and keeps the table
// sorted.
void removeAt(DraviHandle handle, int32_t index) {
  SegCacheEntry *table = handle->segCache;
  freeEntryTree(table[index]);
  int32_t count = handle->segCacheCount;
  memmove(table + index, table + index + 1,
          static_cast<size_t>(count - index - 1) * sizeof(SegCacheEntry));
  handle->segCacheCount = count - 1;
  memset(table + count - 1, 0, sizeof(SegCacheEntry));
}

// Evicts the unlocked entry with the fewest uses (the first such in table
// order).  Returns false when every entry is locked.
bool evictOne(DraviHandle handle) {
  int32_t victim = -1;
  for (int32_t i = 0; i < handle->segCacheCount; i++) {
    const SegCacheEntry &e = handle->segCache[i];
    if (!locked(e) && (victim < 0 || e.uses < handle->segCache[victim].uses)) victim = i;
  }
  if (victim < 0) return false;
  traceWrite("    evict section '%s' (uses %d)\n", handle->segCache[victim].name,
             handle->segCache[victim].uses);
  // The last entry takes the victim's slot; the table is sorted again at
  // once, so that it stays searchable even when the load that follows
  // fails.
  int32_t last = handle->segCacheCount - 1;
  freeEntryTree(handle->segCache[victim]);
  handle->segCache[victim] = handle->segCache[last];
  memset(&handle->segCache[last], 0, sizeof(SegCacheEntry));
  handle->segCacheCount = last;
  sortTable(handle);
  return true;
}

// Makes room for one more entry: evicts when the maximum is reached,
// grows the table when it is full.
bool makeRoom(DraviHandle handle) {
  int32_t maximum = handle->segCacheMaximum;
  if (maximum > 0 && handle->segCacheCount >= maximum) evictOne(handle);
  if (handle->segCacheCount < handle->segCacheCapacity) return true;

  int32_t capacity = handle->segCacheCapacity;
  int32_t grown = capacity + kCacheGrowth;
  if (maximum > 0 && capacity < maximum && maximum < grown) grown = maximum;
  SegCacheEntry *table;
  if (handle->segCache == nullptr) {
    table = static_cast<SegCacheEntry *>(calloc(static_cast<size_t>(grown), sizeof(SegCacheEntry)));
  } else {
    table = static_cast<SegCacheEntry *>(
        realloc(handle->segCache, static_cast<size_t>(grown) * sizeof(SegCacheEntry)));
    if (table != nullptr)
      memset(table + capacity, 0, static_cast<size_t>(grown - capacity) * sizeof(SegCacheEntry));
  }
  if (table == nullptr) return false;
  handle->segCache = table;
  handle->segCacheCapacity = grown;
  return true;
}

}  // namespace

int ms_insertString(const uint16_t *text, int32_t offset, CharNode *node) {
  if (text == nullptr || node == nullptr) return 0;
  CharNode *level = node;
  for (size_t i = 0;; i++) {
    uint16_t c = text[i];
    CharNode *at = level;
    CharNode *last = nullptr;
    while (at != nullptr && at->character != c) {
      last = at;
      at = at->alternative;
    }
    if (at == nullptr) {
      at = newNode(c);
      if (at == nullptr) return 0;
      last->alternative = at;
    }
    if (c == 0) {
      if (at->offset != 0) return 0;
      at->offset = offset;
      return 1;
    }
    if (at->next_char == nullptr) {
      at->next_char = newNode(text[i + 1]);
      if (at->next_char == nullptr) return 0;
    }
    level = at->next_char;
  }
}

void ms_freeTree(CharNode *root) {
  // Alternatives are followed in a loop, deeper levels by recursion: the
  // depth is bounded by the longest text (kMaxTreeText + 1 levels).
  while (root != nullptr) {
    CharNode *next = root->alternative;
    ms_freeTree(root->next_char);
    free(root);
    root = next;
  }
}

int ms_loadSection(DraviHandle handle, const char *name, SegCacheEntry *entry,
                   bool *indexFault) {
  if (indexFault != nullptr) *indexFault = false;
  if (entry == nullptr) return 0;
  *entry = SegCacheEntry{nullptr, name, 0};
  if (handle == nullptr || handle->db == nullptr || name == nullptr) return 0;
  // Readers never add symbols: a name the store does not know has no
  // segments.
  int32_t sym = sdb_findSymbol(handle, name);
  if (sym <= 0) {
    debugMessage(handle, kModDatabase, kLevelError, "Cannot find section '%s'", name);
    return 0;
  }

  CharNode *root = nullptr;
  bool any = false;
  uint16_t units[kMaxTreeText + 1];
  WalkResult r = walkKeys(
      handle->db->tree, keys::segment(sym, ""), kSectionPrefix,
      [&](const uint8_t *key, int length, int32_t item) {
        any = true;
        // The text runs from the sixth byte to the NUL (or the key's end).
        const unsigned char *p = key + kSegmentTextStart;
        int left = length - kSegmentTextStart;
        int n = 0;
        while (left > 0 && *p != 0 && n < kMaxTreeText) {
          int used = 0;
          uint16_t unit = Utf_decodeChar(p, left, &used);
          if (unit == 0 || used <= 0) break;  // an overlong NUL ends the text
          units[n++] = unit;
          p += used;
          left -= used;
        }
        units[n] = 0;
        if (root == nullptr) {
          root = newNode(units[0]);
          if (root == nullptr) return true;  // out of memory: left out
        }
        ms_insertString(units, item, root);
        return true;
      });
  if (r != WalkResult::kDone) {
    ms_freeTree(root);
    setErrorMessage(handle, "Can't read section '%s' from index file '%s.idx': %s", name,
                    handle->db->stem.c_str(), cberrorText(cberror()));
    if (indexFault != nullptr) *indexFault = true;
    return 0;
  }
  if (!any) {
    debugMessage(handle, kModDatabase, kLevelError, "Cannot find section '%s'", name);
    return 0;
  }
  // The tree laid out for lookup; an entry without one (for want of
  // memory) cannot be walked.
  entry->tree = packTree(root);
  ms_freeTree(root);
  return 1;
}

SegCacheEntry *ms_findSection(DraviHandle handle, const char *name, bool *indexFault) {
  if (indexFault != nullptr) *indexFault = false;
  if (handle == nullptr || handle->db == nullptr || name == nullptr) return nullptr;
  const char *canonical = nullptr;
  int32_t at = locate(handle, name, &canonical);
  if (at >= 0) {
    handle->segCache[at].uses++;
    return &handle->segCache[at];
  }
  if (canonical == nullptr) {
    debugMessage(handle, kModDatabase, kLevelError, "Cannot find section '%s'", name);
    return nullptr;
  }
  if (!makeRoom(handle)) return nullptr;
  SegCacheEntry *slot = &handle->segCache[handle->segCacheCount];
  if (!ms_loadSection(handle, canonical, slot, indexFault)) {
    *slot = SegCacheEntry{};
    return nullptr;
  }
  handle->segCacheCount++;
  sortTable(handle);
  at = searchTable(handle, canonical);
  return at >= 0 ? &handle->segCache[at] : nullptr;
}

SectionTree *ms_getSection(DraviHandle handle, const char *name, bool *indexFault) {
  SegCacheEntry *entry = ms_findSection(handle, name, indexFault);
  // An entry without a tree (its texts were left out for want of memory)
  // cannot be walked and is not locked.
  if (entry == nullptr || entry->tree == nullptr) return nullptr;
  entry->tree->locks++;
  return entry->tree;
}

int ms_releaseSection(DraviHandle handle, const char *name) {
  if (handle == nullptr || name == nullptr) return 0;
  const char *canonical = nullptr;
  int32_t at = locate(handle, name, &canonical);
  if (at < 0 || !locked(handle->segCache[at])) return 0;
  handle->segCache[at].tree->locks--;
  return 1;
}

void ms_releaseTree(SectionTree *tree) {
  if (tree != nullptr && tree->locks > 0) tree->locks--;
}

void ms_discardCache(DraviHandle handle) {
  if (handle == nullptr) return;
  ms_clearInfoCache(handle);
  for (int32_t i = 0; i < handle->segCacheCount; i++) freeEntryTree(handle->segCache[i]);
  free(handle->segCache);
  free(handle->sectionMemo);
  handle->sectionMemo = nullptr;
  handle->segCache = nullptr;
  handle->segCacheCount = 0;
  handle->segCacheCapacity = 0;
}

int ms_discardSection(DraviHandle handle, const char *name) {
  if (handle == nullptr || name == nullptr || handle->segCacheCount == 0) return 0;
  const char *canonical = nullptr;
  int32_t at = locate(handle, name, &canonical);
  if (at < 0 || locked(handle->segCache[at])) return 0;
  removeAt(handle, at);
  return 1;
}

int ms_setCacheMaximum(DraviHandle handle, int32_t maximum) {
  if (handle == nullptr || maximum < 0) return 0;
  handle->segCacheMaximum = maximum;
  while (maximum > 0 && handle->segCacheCount > maximum && evictOne(handle)) {
  }
  return 1;
}
