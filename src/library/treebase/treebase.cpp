// treebase.cpp -- storing lists in partitions and finding them by their
// indexed values (see treebase.h).
#include "treebase/treebase.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/debug.h"
#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/key_walk.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "drl/drl_writer.h"
#include "drl/feature_types.h"
#include "drl/ptr_list.h"
#include "drl/stored_list.h"
#include "drl/term.h"

namespace {

// Key prefixes: type and sub-type; then partition; then location; then
// feature.
constexpr int kDefRangePrefix = 2;
// Every part after the two leading bytes is a 4-byte number, so the prefixes grow 2, 6, 10, 14.
// They are also the offsets at which the parts begin: the location is read at 6 and the feature at
// 10.
constexpr int kPartitionPrefix = 6;
constexpr int kLocationPrefix = 10;
constexpr int kFeaturePrefix = 14;

// A progress or failure line of index definitions, after the prefix
// "file:line:?: " of the resource file being loaded: to the trace log and,
// without the newline, to the debug channel as module "Database".
void reportIndex(DraviHandle handle, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Text beyond 1023 characters is cut. Both outputs take the text as a %s argument, so a percent
// sign in a partition or attribute name is not read as a format.
void reportIndex(DraviHandle handle, int level, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char *file = handle->sourceFile != nullptr ? handle->sourceFile : "";
  traceWrite("%s:%d:?: %s\n", file, handle->sourceLine, text);
  debugMessage(handle, kModDatabase, level, "%s:%d:?: %s", file, handle->sourceLine, text);
}

void traceKey(int sub, int32_t part, int32_t location, int32_t feature) {
  traceWrite("keytype %d subtype %d partition %d  position %d feature %d\n", kKeyTreeBase, sub,
             part, location, feature);
}

// Makes the index entries of one stored list for one definition. trb_storeList builds a new one
// per definition, so failed speaks for that definition alone.
struct Indexer {
  DraviHandle handle;
  Database *db;
  int32_t partSym;
  int32_t location;
  // Must be the interned string: indexTerm compares it with feature names by pointer, not by text.
  const char *attribute;
  int32_t attrSym;
  int32_t offset;
  bool failed = false;  // an entry could not be inserted

  // Symbol numbers of zero or less mark a name that could not be resolved and are refused without
  // touching the tree. The check is repeated before cberror because, without an insert just tried,
  // cberror would tell of some earlier call.
  void insert(int32_t featureSym, int32_t valueSym) {
    IndexKey key = keys::indexEntry(partSym, location, featureSym, valueSym);
    if (featureSym > 0 && valueSym > 0 &&
        cbinsert(db->tree, key.data(), key.length(), offset, 1) == 1)
      return;
    // Two terms of one list with the same value make the same entry: the
    // list is indexed there already.
    if (featureSym > 0 && valueSym > 0 && cberror() == CB_ERR_DUP_PAIR) return;
    traceWrite("$$$ error cbinsert\n");
    debugMessage(handle, kModDatabase, kLevelError, "$$$ error cbinsert");
    failed = true;
  }

  // A variable is entered under the attribute's symbol, not its own name, so that a search for the
  // attribute can reach it.
  void indexFeature(const Feature *f) {
    if (f->type == kTypeValueVariable || f->type == kTypeFeatureVariable) {
      insert(attrSym, sdb_symbolNumber(handle, "#"));
      return;
    }
    // One entry per value, all with the same offset: a feature with three values makes three
    // entries, and one without values makes none.
    int32_t featureSym = sdb_symbolNumber(handle, f->name);
    for (int i = 0; i < f->count; i++)
      insert(featureSym, sdb_symbolNumber(handle, drlValueText(f, i).c_str()));
  }

  // Works in two passes. The first takes the features that belong to the attribute; only if it
  // finds none does the second take feature-name variables, since such a variable may stand for
  // the attribute the term does not name.
  void indexTerm(const Term *t) {
    bool indexed = false;
    for (const Feature *f = t->features; f != nullptr; f = f->next) {
      if (f->type == kTypeValueVariable) {
        // A value variable counts for the attribute when the text of its first value contains the
        // attribute's name, or when the feature itself bears that name.
        const char *first = f->count > 0 ? wordString(f->values[0]) : nullptr;
        if ((first != nullptr && strstr(first, attribute) != nullptr) || f->name == attribute) {
          indexFeature(f);
          indexed = true;
        }
      } else if (f->type == kTypeFeatureVariable || f->type == kTypeTermVariable) {
        // Feature-name variables wait for the second pass; term variables are not indexed at all.
        continue;
      } else if (f->name == attribute) {
        indexFeature(f);
        indexed = true;
      }
    }
    if (indexed) return;
    for (const Feature *f = t->features; f != nullptr; f = f->next)
      if (f->type == kTypeFeatureVariable) indexFeature(f);
  }

  // A dependent: itself when ordinary, its ordinary sons when an "AUT"
  // group, nothing otherwise.
  void indexDependent(const Term *t) {
    if (t->type == kTermOrdinary) {
      indexTerm(t);
    } else if (t->type == kTermAut) {
      // Goes down one level only: a group nested inside this one is passed over.
      for (const Term *s = t->son; s != nullptr; s = s->brother)
        if (s->type == kTermOrdinary) indexTerm(s);
    }
  }

  // Only the head location looks at the type of the head; for the other three, the dependents are
  // indexed even when the head is an operator term. An unknown location makes no entry and does
  // not count as a failure.
  void indexList(const Term *head) {
    switch (location) {
      case kTrbHead:
        if (head->type == kTermOrdinary) indexTerm(head);
        break;
      case kTrbAnte:
        if (head->son != nullptr) indexDependent(head->son);
        break;
      case kTrbPost:
        // The loop starts from the first dependent's brother, so a head without dependents has to
        // be ruled out first.
        if (head->son != nullptr)
          for (const Term *s = head->son->brother; s != nullptr; s = s->brother) indexDependent(s);
        break;
      case kTrbDepend:
        for (const Term *s = head->son; s != nullptr; s = s->brother) indexDependent(s);
        break;
      default:
        break;
    }
  }
};

}  // namespace

// The answer is never null, so it can go straight into a %s of the trace.
const char *trb_locationName(int32_t location) {
  switch (location) {
    case kTrbAnte: return "TrbAnte";
    case kTrbPost: return "TrbPost";
    case kTrbDepend: return "TrbDepend";
    case kTrbHead: return "TrbHead";
    default: return "?";
  }
}

int trb_mkIndex(DraviHandle handle, const char *partition, const char *attribute,
                int32_t location) {
  traceWrite("*** trb_mkIndex partition: '%s' attribute: '%s' location: %s\n",
             partition != nullptr ? partition : "", attribute != nullptr ? attribute : "",
             trb_locationName(location));
  Database *db = handle->db;
  if (db == nullptr || partition == nullptr || attribute == nullptr) return 0;
  reportIndex(handle, kLevelTrace, "Creating index for '%s' on '%s' at position %d", attribute,
              partition, location);
  int32_t partSym = sdb_symbolNumber(handle, partition);
  int32_t featureSym = sdb_symbolNumber(handle, attribute);
  traceKey(kTreeIndexDef, partSym, location, featureSym);
  bool ok = partSym > 0 && featureSym > 0;
  if (ok) {
    // The definitions of a partition are read into a table of fixed size:
    // refuse one more rather than lose it when reading.
    int existing = 0;
    // A definition that exists already is let past the limit, as it would add nothing; the insert
    // below then decides. With 18 definitions a new one is accepted, with 19 it is refused.
    bool duplicate = false;
    walkKeys(db->tree, keys::indexDef(partSym, 0, 0), kPartitionPrefix,
             [&](const uint8_t *key, int length, int32_t) {
               int32_t loc = 0, feat = 0;
               if (keyInt32(key, length, 6, &loc) && keyInt32(key, length, 10, &feat) &&
                   loc == location && feat == featureSym)
                 duplicate = true;
               existing++;
               return true;
             });
    if (!duplicate && existing >= kMaxIndexDefs) {
      setErrorMessage(handle, "Partition '%s' has %d index definitions already", partition,
                      kMaxIndexDefs);
      ok = false;
    }
  }
  IndexKey key = keys::indexDef(partSym, location, featureSym);
  // The item is 0 because the key alone carries the whole definition; getIndexDefs reads nothing
  // else.
  if (ok && cbinsert(db->tree, key.data(), key.length(), 0, 1) == 1) {
    reportIndex(handle, kLevelTrace, "Index creation succeeded");
    return 1;
  }
  reportIndex(handle, kLevelWarning, "Index creation failed");
  return 0;
}

IndexDef *getIndexDefs(DraviHandle handle, const char *partition) {
  traceWrite("*** getIndexDefs\n");
  Database *db = handle->db;
  if (db == nullptr || partition == nullptr) return nullptr;
  int32_t partSym = sdb_symbolNumber(handle, partition);
  traceKey(kTreeIndexDef, partSym, 0, 0);
  if (partSym <= 0) return nullptr;
  struct Found {
    int32_t location, feature;
  };
  std::vector<Found> found;
  WalkResult r = walkKeys(db->tree, keys::indexDef(partSym, 0, 0), kPartitionPrefix,
                          [&](const uint8_t *key, int length, int32_t) {
                            Found f{0, 0};
                            if (keyInt32(key, length, 6, &f.location) &&
                                keyInt32(key, length, 10, &f.feature) &&
                                found.size() < static_cast<size_t>(kMaxIndexDefs))
                              found.push_back(f);
                            return true;
                          });
  // A walk that broke off gives no partial answer: a list stored by only some of the definitions
  // would lack entries without anyone noticing.
  if (r != WalkResult::kDone) return nullptr;
  // One entry more than the 19 that found can hold. calloc zeroes the block, so the entry after
  // the last one filled has the null attribute that ends the array.
  IndexDef *defs = static_cast<IndexDef *>(calloc(kMaxIndexDefs + 1, sizeof(IndexDef)));
  if (defs == nullptr) return nullptr;
  const char *partName = sdb_symbolName(handle, partSym);
  int n = 0;
  for (const Found &f : found) {
    const char *attribute = sdb_symbolName(handle, f.feature);
    // n moves on only for a filled entry. Leaving a gap here would end the array early and hide
    // the definitions behind it.
    if (attribute == nullptr) continue;
    defs[n++] = IndexDef{partName, attribute, f.location};
  }
  reportIndex(handle, kLevelTrace, "Found %d indexes", n);
  return defs;
}

void trb_dumpIndexDefs(const IndexDef *defs) {
  if (defs == nullptr) {
    traceWrite("$$$ no partition index retrieved\n");
    return;
  }
  for (int i = 0; defs[i].attribute != nullptr; i++)
    traceWrite("    (%d) index partition: '%s', attribute: '%s', location %d\n", i,
               defs[i].partition, defs[i].attribute, defs[i].location);
}

// Writes the list first, because its offset is the item of every key that follows. Nothing is
// undone on failure: the data and any entries made so far stay.
int32_t trb_storeList(DraviHandle handle, const IndexDef *defs, const Term *list) {
  if (list == nullptr) {
    traceWrite("$$$ empty list - nothing to store\n");
    return 0;
  }
  if (defs == nullptr) {
    traceWrite("$$$ no definition of partition index\n");
    return 0;
  }
  Database *db = handle->db;
  if (db == nullptr) return 0;
  int32_t offset = Lst_storeTerm(handle, list);
  if (offset == 0) return 0;
  // An empty array of definitions names no partition, so the list is filed under number 0 and gets
  // no search entries.
  int32_t partSym = defs[0].attribute != nullptr ? sdb_symbolNumber(handle, defs[0].partition) : 0;
  IndexKey stored = keys::storedList(partSym);
  if (cbinsert(db->tree, stored.data(), stored.length(), offset, 1) != 1) return 0;
  // A list that misses an entry would not be found by it: the store fails,
  // though the other entries are still made.
  bool indexed = true;
  for (const IndexDef *d = defs; d->attribute != nullptr; d++) {
    Indexer indexer{handle, db, sdb_symbolNumber(handle, d->partition), d->location,
                    d->attribute, sdb_symbolNumber(handle, d->attribute), offset};
    indexer.indexList(list);
    if (indexer.failed) indexed = false;
  }
  return indexed ? offset : 0;
}

bool trb_findOffsets(DraviHandle handle, const char *partition, const char *feature,
                     int32_t location, const char *value, int mode,
                     std::vector<int32_t> *offsets, bool *failed) {
  // Stands in for a missing argument, so the code below can set *failed without testing it each
  // time.
  bool ignored = false;
  if (failed == nullptr) failed = &ignored;
  *failed = true;
  offsets->clear();
  Database *db = handle->db;
  if (db == nullptr) return false;
  int32_t partSym = sdb_symbolNumber(handle, partition);
  int32_t featureSym = sdb_symbolNumber(handle, feature);
  int32_t valueSym = sdb_symbolNumber(handle, value);
  // Only negative numbers count as a failure here. Zero goes on to the search, where it matches no
  // entry, since Indexer::insert refuses a zero feature or value.
  if (partSym < 0 || featureSym < 0 || valueSym < 0) return false;
  IndexKey key = keys::indexEntry(partSym, location, featureSym, valueSym);
  // The key is cut after the last part that must match: 10 bytes keep partition and location, 14
  // also the feature, and an exact search keeps the whole key.
  int prefix = mode == kFindAnyFeature ? kLocationPrefix
               : mode == kFindAnyValue ? kFeaturePrefix
                                       : key.length();
  key.cut(prefix);
  int32_t item = 0;
  int status = mode == kFindExact ? cbfind(db->tree, key.data(), key.length(), &item)
                                  : cbfindprefix(db->tree, key.data(), key.length(), &item);
  if (status == CB_FAIL) return false;
  *failed = false;
  // *failed is already false here, so the caller sees a miss.
  if (status == CB_NOT_FOUND) return false;
  uint8_t found[kMaxKeyLength + 1];
  while (true) {
    // Past the last key there is no entry to read, so this test comes before cbkey. It ends the
    // range as a key that no longer matches does, and the offsets gathered so far are the result.
    if (status == CB_AFTER_LAST) {
      traceWrite("$$$ infinite loop while reading db\n");
      break;
    }
    int length = 0;
    if (cbkeylen(db->tree, &length) != 1 || cbkey(db->tree, found, sizeof found) != 1) {
      *failed = true;
      return false;
    }
    // The length is tested first so that memcmp does not compare bytes that are not part of this
    // key.
    if (length < prefix || memcmp(found, key.data(), prefix) != 0) break;
    // item belongs to the key just checked and is overwritten by cbnext. Offsets are not made
    // unique: a list entered under two values of a feature comes twice in a search for any value.
    offsets->push_back(item);
    status = cbnext(db->tree, &item);
    if (status == CB_FAIL) {
      *failed = true;  // the rest of the range cannot be read
      return false;
    }
  }
  return true;
}

PtrList *td_findLists(DraviHandle handle, const char *partition, const char *featureName,
                      const char *value, int32_t location, bool *failed) {
  traceWrite("*** td/td_findLists - partition %s location %d\n",
             partition != nullptr ? partition : "", location);
  bool ignored = false;
  if (failed == nullptr) failed = &ignored;
  *failed = true;
  if (handle->db == nullptr || partition == nullptr || featureName == nullptr ||
      value == nullptr)
    return nullptr;
  // The feature is looked at first: when it is "*", the key is cut before feature and value, so
  // the value given plays no part.
  int mode = strcmp(featureName, "*") == 0 ? kFindAnyFeature
             : strcmp(value, "*") == 0     ? kFindAnyValue
                                           : kFindExact;
  std::vector<int32_t> offsets;
  if (!trb_findOffsets(handle, partition, featureName, location, value, mode, &offsets, failed))
    return nullptr;
  PtrList *lists = PtrList_new();
  *failed = lists == nullptr;
  if (lists == nullptr) return nullptr;
  // Pushing puts in front: walk backwards to keep offset order.
  // A list that cannot be read back is damaged: the search fails rather
  // than answer without it.
  for (size_t i = offsets.size(); i-- > 0;) {
    Term *list = Lst_fetchTerm(handle, offsets[i]);
    if (list == nullptr || !PtrList_push(lists, list)) {
      traceWrite("$$$ td_findLists - no list at offset %d\n", offsets[i]);
      // A list that was read but not pushed is not yet in lists, so it is freed on its own before
      // those already pushed.
      Lst_freeList(list);
      PtrList_forEach(lists, [](void *item) { Lst_freeList(static_cast<Term *>(item)); });
      PtrList_free(lists);
      *failed = true;
      return nullptr;
    }
  }
  return lists;
}

// The definitions of one partition lie next to each other in the index, so comparing with the last
// number kept is enough to drop repeats: 5, 5, 8 gives 5, 8.
const char **trb_getPartitionList(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return nullptr;
  std::vector<int32_t> partitions;
  WalkResult r = walkKeys(db->tree, keys::indexDef(0, 0, 0).cut(kDefRangePrefix),
                          kDefRangePrefix, [&](const uint8_t *key, int length, int32_t) {
                            int32_t part = 0;
                            if (keyInt32(key, length, 2, &part) &&
                                (partitions.empty() || partitions.back() != part))
                              partitions.push_back(part);
                            return true;
                          });
  if (r != WalkResult::kDone) return nullptr;
  return sdb_nameArray(handle, partitions);
}
