// segment_cache.h -- the per-handle cache of section character trees.
//
// Contract:
// - Lookup matches input against all segments of a section at once.  The
//   first use of a section reads all its segment keys from the index and
//   builds a character tree (a trie) of their texts, 16-bit code units per
//   level; a terminal node (character 0) holds the data-file offset of the
//   segment's info block.  The trees live in a table in the handle
//   (segCache, segCacheCount, segCacheCapacity, segCacheMaximum), sorted
//   by the identity of the section name for binary search, and are reused
//   by every later lookup on the handle.  A loaded tree lies in one array,
//   level by level, and each terminal has a slot where lookup keeps the
//   decoded information of its block (see ms_terminalInfo).
// - Section names are the symbol store's interned strings and are compared
//   by pointer.  A name given in another copy is mapped to the interned
//   one; a name the symbol store does not know has no segments.  Nothing
//   here adds symbols.
// - ms_getSection locks a section's tree (it stays alive and in the table
//   while locked); every successful ms_getSection is paired with an
//   ms_releaseSection or ms_releaseTree.  Locked entries are never evicted
//   or discarded.
// - The table grows by 10 entries.  With a maximum set (not 0), loading a
//   section when the table holds that many entries first evicts the
//   unlocked entry with the fewest uses (the first such in table order);
//   when every entry is locked the table grows beyond the maximum.
// - Trees are never updated: whoever changes the segments of a section
//   (storing segment information) discards its entry, and closing or
//   replacing the database discards the whole cache.
// - Nothing here throws; memory exhaustion gives null or 0, and inside a
//   tree leaves the text out.
#ifndef DRAVI_MSLEX_SEGMENT_CACHE_H
#define DRAVI_MSLEX_SEGMENT_CACHE_H

#include <cstdint>
#include <vector>

#include "base/handle.h"

struct SegmentInfo;
struct Term;

// One node of the character tree while it is built from the index.
struct CharNode {
  uint16_t character;     // code unit of a segment text; 0 for a terminal
  uint16_t lower;         // Uni_toLower(character): first letters compare it
  int32_t offset;         // info block offset on terminals, else 0
  CharNode *alternative;  // next node at the same depth, or null
  CharNode *next_char;    // first node at the next depth; null on terminals
};

// One node of a loaded section's tree.  The nodes of one level lie side by
// side in the order of the built tree's alternatives.
struct TreeNode {
  uint16_t character;  // code unit; 0 for a terminal
  uint16_t lower;      // Uni_toLower(character)
  uint32_t link;       // character: index of the next level's first node;
                       // terminal: index of its slot in terminals
  uint32_t count;      // character: number of nodes of the next level,
                       // with kSortedLevel set when that level is sorted
};

// Set in a count when the level's characters ascend strictly (a terminal,
// character 0, can only come first): such a level is searched by halves.
constexpr uint32_t kSortedLevel = 0x80000000u;
constexpr uint32_t kLevelCountMask = 0x7FFFFFFFu;

// The info block of a terminal, and the decoded information that lookup
// last had for it (see ms_terminalInfo).
struct TerminalSlot {
  int32_t offset = 0;
  int32_t entryCount = 0;  // entries of the kept information
  uint64_t generation = 0;
  const SegmentInfo *info = nullptr;
  // The first entry of the kept information, so that a segment with one
  // entry is followed without reaching the information itself.
  const Term *drl = nullptr;
  const char *contin = nullptr;
  const char *reentry = nullptr;
};

// A root node reached by the lower case form of its character.
struct LowerIndexEntry {
  uint16_t lower;
  uint32_t node;
};

// A loaded section: the tree laid out in one array, root level first.
struct SectionTree {
  std::vector<TreeNode> nodes;
  uint32_t rootCount = 0;  // with kSortedLevel, as in a node's count
  // The character nodes of the root level by (lower, node index): the
  // first letter of a segment matches without regard to case, and it is
  // always matched at a root level.
  std::vector<LowerIndexEntry> rootByLower;
  std::vector<TerminalSlot> terminals;
  int32_t locks = 0;  // walks using the tree right now

  const TreeNode *root() const { return nodes.data(); }
};

// One entry of the handle's table.
struct SegCacheEntry {
  SectionTree *tree;  // the loaded tree, or null
  const char *name;   // the interned section name
  int32_t uses;       // lookups that found the entry already loaded
};

// Longest segment text in code units that a tree takes.
constexpr int kMaxTreeText = 256;

// The section's tree (loading it when needed), locked; null when the
// section cannot be loaded.  The tree stays where it is while locked.
// When indexFault is given, it tells whether the index could not be read
// (the last-error message then says why), rather than the section having
// no segments.
SectionTree *ms_getSection(DraviHandle handle, const char *name, bool *indexFault = nullptr);

// Unlocks the section: 1 when its entry was found with a positive lock
// count (which is decreased), else 0.
int ms_releaseSection(DraviHandle handle, const char *name);

// Unlocks a tree handed out by ms_getSection.
void ms_releaseTree(SectionTree *tree);

// The entry of the section: a loaded one has its uses increased; otherwise
// room is made, the section is loaded into a new entry and the table
// re-sorted.  Null when the section cannot be loaded or memory runs out
// (the table is then as it was, except for an eviction).  The pointer is
// valid until the next call that may load a section.
SegCacheEntry *ms_findSection(DraviHandle handle, const char *name, bool *indexFault = nullptr);

// Fills a fresh entry with the tree of the section read from the index:
// 1 on success, 0 on failure (an index error, or "Cannot find section
// '%s'" on the debug channel, module Database, level Error, when the
// section has no segment).  On failure the entry holds no tree.  An index
// error stores "Can't read section '...' from index file '...': reason"
// and sets *indexFault when given.
int ms_loadSection(DraviHandle handle, const char *name, SegCacheEntry *entry,
                   bool *indexFault = nullptr);

// Inserts a 0-terminated text of code units with its info block offset
// into the tree whose root level starts at node (never null).  Returns 1
// when the offset was stored, 0 when the text already had one (the first
// stays) or memory ran out.
int ms_insertString(const uint16_t *text, int32_t offset, CharNode *node);

// Releases a whole tree (null is accepted).
void ms_freeTree(CharNode *root);

// Discards every entry with its tree and releases the table; the maximum
// is kept.  To be called when the database is closed or replaced and when
// the handle goes.
void ms_discardCache(DraviHandle handle);

// Discards the section's entry when it is loaded and not locked: 1 when
// one was discarded, else 0.  To be called whenever segment information of
// the section is stored.
int ms_discardSection(DraviHandle handle, const char *name);

// Sets the most entries the table keeps (0: no limit) and evicts unlocked
// entries, fewest uses first, until no more are held than the maximum.
// Returns 1, or 0 for a negative maximum (nothing changes).
int ms_setCacheMaximum(DraviHandle handle, int32_t maximum);

#endif  // DRAVI_MSLEX_SEGMENT_CACHE_H
