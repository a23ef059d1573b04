// db_check.h -- the integrity check of an open database (Dravi_CheckDatabase).
//
// Contract: chk_checkDatabase writes what the handle has buffered, then
// reads both files of its open database and returns the problems found,
// one short text each ("index: ..." for the index file and its keys,
// "data: ..." for the records the keys point to); an empty list means the
// database is sound.  It changes nothing but the buffered blocks it
// writes.  It verifies:
//   * the B-tree's structure (btree/btree_check.h), read from the file;
//   * the data file's header (version and magic);
//   * every key against the key schema of dravidb/keys.h: its length, its
//     sub-type, the NUL after a name, that every symbol number it holds
//     is a symbol, and the ranges of the items that are not offsets
//     (feature types 0..42, value kinds 0..18, at most kMaxIndexDefs
//     index definitions per partition);
//   * symbols in both directions: each name-to-number key has the
//     number-to-name key of the same number and name and the other way
//     round, no number has two names, and there is one counter key, not
//     below the highest number;
//   * every data-file offset an item holds: past the 12-byte header,
//     inside the file, and decoding as its key says -- info blocks of
//     segments (type 3) and lexemes (type 7) through the segment-info
//     decoder, with every drl offset and section number of their entries;
//     stored lists (type 6 and the entries of info blocks) through the
//     stored-list decoder; released records (type 0) lying whole inside
//     the file;
//   * that an index entry of the tree base names a list stored in its
//     partition, that no released record overlaps another or an info
//     block, that no two keys share an info block, and that no stored
//     list starts inside a released record or an info block.
// With limit > 0 the check stops after that many problems.  Throws only
// std::bad_alloc.
#ifndef DRAVI_CHECK_DB_CHECK_H
#define DRAVI_CHECK_DB_CHECK_H

#include <string>
#include <vector>

#include "base/handle.h"

// The problems of the handle's open database (none open: one problem).
std::vector<std::string> chk_checkDatabase(DraviHandle handle, int limit);

#endif  // DRAVI_CHECK_DB_CHECK_H
