// symbols.h -- the symbol store: names to numbers and back, and interning.
//
// A symbol is a name (bytes without NUL) with a number from 1 upwards,
// assigned in order of first use and never reused; 0 means "no symbol".
// Every name the library keeps is interned: the store's canonical copy
// stands for it, so two names are equal exactly when their pointers are.
// Interned strings live until the database is closed; callers never free
// them.
//
// The store keeps known symbols in memory (an AVL tree by name, an array by
// number) and reaches the index only on a miss.  In the index a symbol is
// two keys (name to number, number to name) and a counter key holds the
// highest number; see keys.h.
//
// In a database open for reading only, a new name gets the next number in
// memory and is never written: it is interned as usual and lives until the
// database closes, and searches for it find nothing, as they would after
// storing it.
//
// A name longer than kMaxSymbolLength cannot be keyed: it is refused before
// anything is written, the handle's last-error message says why, and the
// store stays as it was.
#ifndef DRAVI_DRAVIDB_SYMBOLS_H
#define DRAVI_DRAVIDB_SYMBOLS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/handle.h"

// Longest name that can be stored: the longest key (476 bytes) minus the
// seven bytes the number-to-name key adds.
constexpr int kMaxSymbolLength = 469;

// Makes the empty in-memory store and reads the counter from the index
// (inserting it with 0 in a new index).  Returns 1, or 0 when the counter
// cannot be inserted.
int sdb_init(DraviHandle handle);

// The number of a known name, or -1.
int32_t sdb_findSymbol(DraviHandle handle, const char *name);

// The number of the name, assigning a new one when it is unknown.  Returns
// -1 (with a last-error message) when the name cannot be stored.
int32_t sdb_addSymbol(DraviHandle handle, const char *name);

// 0 for a null name; otherwise the number of the name, assigned when new;
// -1 when it cannot be stored.
int32_t sdb_symbolNumber(DraviHandle handle, const char *name);

// The interned name of a number, or null for 0, an unknown number or one
// above the counter.
const char *sdb_symbolName(DraviHandle handle, int32_t number);

// The interned copy of the name, adding the symbol when new; null when the
// name is null or cannot be stored.
const char *sdb_intern(DraviHandle handle, const char *name);

// A null-terminated array of the names of the numbers, in order, in one
// malloc'd block (the names stay the store's).  Null when a number has no
// name (a damaged index; traced) or memory is exhausted.
const char **sdb_nameArray(DraviHandle handle, const std::vector<int32_t> &numbers);

// A copy of text that lives until the database is closed, without a
// symbol: a copy kept in memory only (equal texts share one copy).  For strings that terms
// carry but the index never needs, such as the input text of a lookup
// reading.  Null for a null text or when memory is exhausted.
const char *sdb_internText(DraviHandle handle, const char *text);
// The same for the bytes of a view (which need not end in a NUL; a NUL in
// them ends the text).
const char *sdb_internText(DraviHandle handle, std::string_view text);

// Releases the in-memory store and every interned name.
void sdb_destroy(DraviHandle handle);

#endif  // DRAVI_DRAVIDB_SYMBOLS_H
