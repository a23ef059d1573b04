// btree_checker.h -- test support: an independent reader of index files
// that verifies every structural invariant of the on-disk format.
//
// The checker reads the file's bytes directly (flush the tree first), never
// through the library, and reports each violation as a line of text; an
// empty list means the file is sound.  It checks the control record and its
// parity, each node's slots, offsets, key heap and shared keys, the key
// order, the ranges the separators route to, the sibling chains of every
// level, the leaf chain, the free list, unreachable blocks and the depth.
#ifndef DRAVI_TESTS_BTREE_BTREE_CHECKER_H
#define DRAVI_TESTS_BTREE_BTREE_CHECKER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "btree/btree.h"

// Problems found in the index file at path (empty = sound).  compare null
// selects the library's default order.
std::vector<std::string> checkIndexFile(const std::string& path, CbCompareFn compare = nullptr);

// The entries of the file in leaf-chain order, read directly from the
// bytes; empty when the file cannot be read as a tree.
std::vector<std::pair<std::string, int32_t>> indexFileEntries(const std::string& path);

#endif  // DRAVI_TESTS_BTREE_BTREE_CHECKER_H
