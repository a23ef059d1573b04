// btree_check.h -- an independent reader of index files that verifies every
// structural invariant of the on-disk format (btree_format.h).
//
// The checker reads the file's bytes directly (flush the tree first), never
// through the index functions, and reports each violation as a line of
// text; an empty list means the file is sound.  It checks the control record and its
// parity, each node's slots, offsets, key heap and shared keys, the key
// order, the ranges the separators route to, the sibling chains of every
// level, the leaf chain, the free list, unreachable blocks and the depth.
#ifndef DRAVI_BTREE_BTREE_CHECK_H
#define DRAVI_BTREE_BTREE_CHECK_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "btree/btree.h"

using IndexEntryList = std::vector<std::pair<std::string, int32_t>>;

// Problems found in the bytes of an index file (empty = sound).  compare
// null selects the library's default order.  When entries is not null it
// receives the entries the walk reached, in tree order (all of them for a
// sound file; what could be read of a damaged one).  Never throws except
// std::bad_alloc.
std::vector<std::string> checkIndexImage(const std::vector<uint8_t>& file, CbCompareFn compare,
                                         IndexEntryList* entries);

// Problems found in the index file at path (empty = sound); "cannot read
// PATH" when it cannot be read.
std::vector<std::string> checkIndexFile(const std::string& path, CbCompareFn compare = nullptr);

// The entries of the file in leaf-chain order, read directly from the
// bytes; empty when the file cannot be read as a tree.
IndexEntryList indexFileEntries(const std::string& path);

#endif  // DRAVI_BTREE_BTREE_CHECK_H
