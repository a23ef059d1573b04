// stored_list.h -- a DRL list as one record of the data file.
//
// Contract: Lst_storeTerm writes a list as one data-file record and
// Lst_fetchTerm reads it back as a new list.  Names and strings are stored
// as the 32-bit numbers of the symbol store, so a record is meaningful only
// in the database that wrote it.  Both need an open database.
//
// Format of a stored list.  All numbers are little-endian; the record is
// written depth first: for a term T
//
//   1. the term record of T:
//      OFFSET  SIZE  DESCRIPTION
//      0       4     term type (int32, 0 to 4)
//      4       4     son present: non-zero when T has a son
//      8       4     brother present: non-zero when T has a brother
//      12      4     features present: non-zero when T has features
//      16      4     string present: non-zero when T has a string
//      20      4     offset of T's text in the input (int32)
//      24      4     length of T's text (int32)
//   2. when T has a son: the stored form of the son (with its sons and
//      brothers);
//   3. when T has a brother: the stored form of the brother;
//   4. for each feature of T, in chain order, a feature record:
//      OFFSET  SIZE  DESCRIPTION
//      0       4     feature type (uint32, 0 to 42)
//      4       4     symbol number of the feature name (int32; 0 = none)
//      8       2     number of values (int16)
//      10      2     zero
//      12      4     values present: non-zero when the count is not 0
//      16      4     next present: non-zero when another feature follows
//      20      4     operator flags (uint32)
//      24      4*n   the n values: symbol numbers for string features
//                    (0 = no string), the value words as 32-bit numbers
//                    for all others
//   5. when T has a string: its symbol number (int32).
//
// The length is 28 bytes per term, 24 per feature, 4 per value and 4 per
// term string.  Presence words are tested only against zero.  The record
// carries no length of its own: a reader knows where it ends only by
// decoding it.
#ifndef DRAVI_DRL_STORED_LIST_H
#define DRAVI_DRL_STORED_LIST_H

#include <cstdint>

#include "base/handle.h"
#include "drl/term.h"

// Writes the list as one new data-file record (a released record of the
// same length is reused) and returns its offset.  Names and strings not
// yet in the symbol store are added.  Returns 0 for an empty list, without
// an open database, when a name cannot be stored or when the record
// cannot be written whole.
int32_t Lst_storeTerm(DraviHandle handle, const Term *list);

// Reads the list stored at offset as a new list.  Returns null without an
// open database, for an offset below the data-file header, and when the
// record is cut short or damaged (a term type outside 0..kMaxTermType, a
// feature type above kMaxFeatureType, a negative value count, a feature
// name or string value whose symbol number the store does not know); a
// partial tree is never returned.  A term string whose number the store does not
// know is left null.
Term *Lst_fetchTerm(DraviHandle handle, int32_t offset);

#endif  // DRAVI_DRL_STORED_LIST_H
