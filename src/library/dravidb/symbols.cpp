// symbols.cpp -- the symbol store (see symbols.h).
//
// In memory each known symbol is a SymbolEntry in the AVL tree of the
// database, ordered by name; the entry's copy of the name is the interned
// string, and itop maps numbers to the same copies.  The index holds, per
// symbol, a name-to-number key and a number-to-name key, plus the counter.
#include "dravidb/symbols.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "avl/avl.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/key_walk.h"
#include "dravidb/keys.h"

namespace {

// One allocation: the entry, then the name's bytes, so that a comparison
// during a search touches one block instead of two.
struct SymbolEntry {
  int32_t number;
  char *name;  // the interned string, stored right after the entry
};

SymbolEntry *newEntry(int32_t number, const char *name) {
  size_t length = strlen(name);
  SymbolEntry *e = static_cast<SymbolEntry *>(malloc(sizeof(SymbolEntry) + length + 1));
  if (e == nullptr) return nullptr;
  e->number = number;
  e->name = reinterpret_cast<char *>(e + 1);
  memcpy(e->name, name, length + 1);
  return e;
}

// Orders entries by the bytes of their names.  A missing entry is reported
// and ordered last, so a lookup fails instead of crashing.
int sdb_nodecmp(const void *a, const void *b) {
  const SymbolEntry *x = static_cast<const SymbolEntry *>(a);
  const SymbolEntry *y = static_cast<const SymbolEntry *>(b);
  if (x == nullptr || y == nullptr || x->name == nullptr || y->name == nullptr) {
    traceWrite("$$$ sdb_nodecmp invalid pointer\n");
    return 1;
  }
  return strcmp(x->name, y->name);
}

void releaseEntry(void *entry) { free(entry); }

SymbolEntry *findEntry(Database *db, const char *name) {
  // The hash index answers most lookups without walking the tree.
  auto hit = db->symbolIndex.find(std::string_view(name));
  if (hit != db->symbolIndex.end()) return static_cast<SymbolEntry *>(hit->second);
  // The index holds every entry unless memory ran out while adding one.
  if (db->symbolIndexComplete) return nullptr;
  SymbolEntry probe{0, const_cast<char *>(name)};
  return static_cast<SymbolEntry *>(avl_find(db->symbolTree, &probe));
}

constexpr size_t kNumberSlotBits = 10;

// The slot of the name's address in the number cache (made on first use);
// null when memory runs out.
Database::NumberSlot *numberSlot(Database *db, const char *name) {
  if (db->numberSlots.empty()) {
    try {
      db->numberSlots.resize(size_t{1} << kNumberSlotBits);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }
  uint64_t address = reinterpret_cast<uintptr_t>(name);
  size_t index = static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - kNumberSlotBits));
  return &db->numberSlots[index];
}

// Numbers up to this many always get a slot in the table by number.
constexpr size_t kDenseSymbols = size_t{1} << 20;

// Records symbol n in memory and returns its interned name (null when
// memory is exhausted).
const char *cacheSymbol(Database *db, int32_t n, const char *name) {
  SymbolEntry *entry = findEntry(db, name);
  if (entry == nullptr) {
    entry = newEntry(n, name);
    if (entry == nullptr) return nullptr;
    if (avl_insert(db->symbolTree, entry) != entry) {
      releaseEntry(entry);
      return nullptr;
    }
    try {
      db->symbolIndex.emplace(std::string_view(entry->name), entry);
    } catch (const std::bad_alloc &) {
      db->symbolIndexComplete = false;  // the tree still finds the entry
    }
  }
  if (n > db->itopcount || db->itop.empty()) {
    // The table grows at most to twice its size (or to kDenseSymbols) at
    // once: a number far beyond it comes from a damaged counter or key,
    // and its name is still found through the index.
    size_t limit = std::max(2 * db->itop.size(), kDenseSymbols);
    if (static_cast<size_t>(n) >= limit) return entry->name;
    db->itop.resize(static_cast<size_t>(n) + 1, nullptr);
    db->itopcount = n;
  }
  db->itop[n] = entry->name;
  return entry->name;
}

bool insertKey(Database *db, const IndexKey &key, int32_t item) {
  return key.valid() && cbinsert(db->tree, key.data(), key.length(), item, 0) == 1;
}

bool deleteKey(Database *db, const IndexKey &key, int32_t item) {
  return cbdelete(db->tree, key.data(), key.length(), item) == 1;
}

}  // namespace

int sdb_init(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return 0;
  if (db->symbolTree == nullptr) db->symbolTree = avl_create(sdb_nodecmp);
  if (db->symbolTree == nullptr) return 0;
  db->itop.clear();
  db->itopcount = 0;
  IndexKey counter = keys::symbolCounter();
  int32_t item = 0;
  if (cbfind(db->tree, counter.data(), counter.length(), &item) == CB_FOUND) {
    db->maxSymIdx = item;
    return 1;
  }
  db->maxSymIdx = 0;
  // A database open for reading only is not written: without a counter
  // it holds no symbols.
  if (db->readOnly) return 1;
  return insertKey(db, counter, 0) ? 1 : 0;
}

int32_t sdb_findSymbol(DraviHandle handle, const char *name) {
  Database *db = handle->db;
  if (db == nullptr || name == nullptr) return -1;
  Database::NumberSlot *slot = numberSlot(db, name);
  if (slot != nullptr && slot->name == name) return slot->number;
  if (SymbolEntry *entry = findEntry(db, name)) {
    if (slot != nullptr && entry->name == name) *slot = {name, entry->number};
    return entry->number;
  }
  IndexKey key = keys::nameToNumber(name);
  if (!key.valid()) return -1;
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) != CB_FOUND || item <= 0) return -1;
  cacheSymbol(db, item, name);
  return item;
}

int32_t sdb_addSymbol(DraviHandle handle, const char *name) {
  Database *db = handle->db;
  if (db == nullptr || name == nullptr) return -1;
  size_t length = strlen(name);
  if (length > static_cast<size_t>(kMaxSymbolLength)) {
    setErrorMessage(handle, "Name too long to be stored (%zu bytes, at most %d): %.40s...",
                    length, kMaxSymbolLength, name);
    return -1;
  }
  int32_t known = sdb_findSymbol(handle, name);
  if (known > 0) return known;

  // A database open for reading only keeps a new name in memory, with a
  // number above every stored one: no stored key refers to it, so a search
  // for it finds nothing, as it would once it were stored.
  if (db->readOnly) {
    int32_t next = db->maxSymIdx + 1;
    if (cacheSymbol(db, next, name) == nullptr) {
      setErrorMessage(handle, "Out of memory for symbol '%.60s'", name);
      return -1;
    }
    db->maxSymIdx = next;
    return next;
  }

  // Four index changes make a symbol.  Any that fails undoes the ones
  // before it, so the index never holds half a symbol or a counter that
  // disagrees with its keys.
  int32_t old = db->maxSymIdx;
  // Only a damaged counter comes near the top of the range.
  if (old < 0 || old == INT32_MAX) {
    setErrorMessage(handle, "Can't store symbol '%.60s': the symbol counter is %d", name, old);
    return -1;
  }
  int32_t next = old + 1;
  IndexKey counter = keys::symbolCounter();
  IndexKey toNumber = keys::nameToNumber(name);
  IndexKey toName = keys::numberToName(next, name);
  bool ok = false;
  if (deleteKey(db, counter, old)) {
    if (insertKey(db, counter, next)) {
      if (insertKey(db, toNumber, next)) {
        if (insertKey(db, toName, 0))
          ok = true;
        else
          deleteKey(db, toNumber, next);
      }
      if (!ok) deleteKey(db, counter, next);
    }
    if (!ok) insertKey(db, counter, old);
  }
  if (!ok) {
    setErrorMessage(handle, "Can't store symbol '%.60s': %s", name,
                    cberrorText(cberror()));
    return -1;
  }
  db->maxSymIdx = next;
  cacheSymbol(db, next, name);
  return next;
}

int32_t sdb_symbolNumber(DraviHandle handle, const char *name) {
  if (name == nullptr) return 0;
  int32_t n = sdb_findSymbol(handle, name);
  return n > 0 ? n : sdb_addSymbol(handle, name);
}

namespace {

// Misses before all names are read, and the least share of the symbols
// that they must make up (one in kPreloadShare): reading every name then
// costs at most a few times what the misses have cost already, and a
// caller who needs few names never pays for all of them.
constexpr int64_t kPreloadMisses = 1024;
constexpr int64_t kPreloadShare = 8;

// The name of symbol number in memory, or null.
const char *nameInMemory(const Database *db, int32_t number) {
  return static_cast<size_t>(number) < db->itop.size() ? db->itop[number] : nullptr;
}

// The number and name of a number-to-name key; false for another key or
// a damaged one (its name without a terminator).
bool numberToNameKey(const uint8_t *key, int length, int32_t *number, const char **name) {
  if (length < 7 || key[0] != kKeySymbol || key[1] != kSymNumberToName ||
      !keyInt32(key, length, 2, number))
    return false;
  const uint8_t *text = key + 6;
  if (memchr(text, 0, static_cast<size_t>(length - 6)) == nullptr) return false;
  *name = reinterpret_cast<const char *>(text);
  return true;
}

// Reads the names of all symbols not in memory yet in one walk over the
// number-to-name keys (in index order: far cheaper than one search each).
void readAllNames(Database *db) {
  db->allNamesRead = true;
  walkKeys(db->tree, keys::numberPrefix(0), 2, [db](const uint8_t *key, int length, int32_t) {
    int32_t number = 0;
    const char *name = nullptr;
    if (!numberToNameKey(key, length, &number, &name) || number <= 0 ||
        number > db->maxSymIdx || nameInMemory(db, number) != nullptr)
      return true;
    return cacheSymbol(db, number, name) != nullptr;
  });
}

}  // namespace

const char *sdb_symbolName(DraviHandle handle, int32_t number) {
  Database *db = handle->db;
  if (db == nullptr || number <= 0 || number > db->maxSymIdx) return nullptr;
  if (const char *known = nameInMemory(db, number)) return known;
  if (!db->allNamesRead && ++db->nameMisses >= kPreloadMisses &&
      db->nameMisses * kPreloadShare >= db->maxSymIdx) {
    readAllNames(db);
    if (const char *known = nameInMemory(db, number)) return known;
  }
  IndexKey prefix = keys::numberPrefix(number);
  int32_t item = 0;
  int found = cbfind(db->tree, prefix.data(), prefix.length(), &item);
  if (found != CB_FOUND && found != CB_NOT_FOUND) return nullptr;
  uint8_t key[1024];
  int length = 0;
  if (cbkeyat(db->tree, key, sizeof key, &length) != 1) return nullptr;
  if (length > static_cast<int>(sizeof key)) length = sizeof key;
  int32_t stored = 0;
  const char *name = nullptr;
  if (!numberToNameKey(key, length, &stored, &name) || stored != number) return nullptr;
  return cacheSymbol(db, number, name);
}

const char *sdb_intern(DraviHandle handle, const char *name) {
  Database *db = handle->db;
  if (db == nullptr || name == nullptr) return nullptr;
  if (SymbolEntry *entry = findEntry(db, name)) return entry->name;
  if (sdb_addSymbol(handle, name) < 0) return nullptr;
  SymbolEntry *entry = findEntry(db, name);
  return entry != nullptr ? entry->name : nullptr;
}

const char **sdb_nameArray(DraviHandle handle, const std::vector<int32_t> &numbers) {
  const char **array =
      static_cast<const char **>(malloc((numbers.size() + 1) * sizeof(char *)));
  if (array == nullptr) return nullptr;
  size_t n = 0;
  for (int32_t number : numbers) {
    const char *name = sdb_symbolName(handle, number);
    if (name == nullptr) {
      // A key names a number that is no symbol: the index is damaged, and
      // a list without the name would hide it.
      traceWrite("$$$ no name for symbol number %d\n", number);
      free(array);
      return nullptr;
    }
    array[n++] = name;
  }
  array[n] = nullptr;
  return array;
}

const char *sdb_internText(DraviHandle handle, const char *text) {
  if (text == nullptr) return nullptr;
  return sdb_internText(handle, std::string_view(text));
}

const char *sdb_internText(DraviHandle handle, std::string_view text) {
  Database *db = handle->db;
  if (db == nullptr) return nullptr;
  return db->texts.intern(text.substr(0, std::min(text.size(), text.find('\0'))));
}

void sdb_destroy(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return;
  db->symbolIndex.clear();
  db->symbolIndexComplete = true;
  avl_destroy(db->symbolTree, releaseEntry);
  db->symbolTree = nullptr;
  db->itop.clear();
  db->itop.shrink_to_fit();
  db->texts.clear();
  db->numberSlots.clear();
  db->numberSlots.shrink_to_fit();
  db->nameMisses = 0;
  db->allNamesRead = false;
  db->maxSymIdx = 0;
  db->itopcount = 0;
}
