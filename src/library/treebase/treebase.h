// treebase.h -- DRL lists stored in named partitions and found again by
// the values of chosen features at chosen places of the tree.
//
// A partition is defined by its index definitions: each names a feature
// (the attribute) and a location in the tree.  Storing a list writes it
// once to the data file (its stored form, drl/stored_list.h) and adds one
// index entry per indexed value; a search walks those entries and reads the
// lists back.  Lists are never updated or removed.
//
// Locations, relative to the head (the first term of the list):
//   1 TrbAnte   the head's first dependent
//   2 TrbPost   the head's dependents after the first
//   3 TrbDepend all the head's dependents
//   4 TrbHead   the head itself
// An ordinary dependent is indexed itself; an "AUT" group stands for its
// own ordinary dependents; other operator terms are passed over.
//
// Variables of a stored list (value variables and feature-name variables)
// are indexed under the value "#", which stands for any value.  Values of
// integer or symbol kind are indexed by their text (decimal, or the kind's
// name), so such features can be searched like string features.
#ifndef DRAVI_TREEBASE_TREEBASE_H
#define DRAVI_TREEBASE_TREEBASE_H

#include <cstdint>
#include <vector>

#include "base/handle.h"

struct Term;

// The partitions the loader fills from <template> and <synframe> elements
// and the predictor reads: templates indexed by the tp feature at the head,
// synframes by the lx feature at the head.
constexpr const char *kTemplatePartition = "templates";
constexpr const char *kSynframePartition = "synframes";
struct PtrList;

enum IndexLocation : int32_t {
  kTrbAnte = 1,
  kTrbPost = 2,
  kTrbDepend = 3,
  kTrbHead = 4
};

// Most definitions a partition can have.
constexpr int kMaxIndexDefs = 19;

struct IndexDef {
  const char *partition;  // interned
  const char *attribute;  // interned; null ends an array
  int32_t location;
};

// The name of a location ("TrbHead", ...), or "?".
const char *trb_locationName(int32_t location);

// Adds a definition.  Returns 1, or 0 when it exists already, the
// partition has kMaxIndexDefs definitions, or the index fails.
int trb_mkIndex(DraviHandle handle, const char *partition, const char *attribute,
                int32_t location);

// The partition's definitions in key order, ended by an entry whose
// attribute is null (that entry alone when there are none); null when the
// index cannot be read.  One malloc'd block.
IndexDef *getIndexDefs(DraviHandle handle, const char *partition);

// Writes the definitions to the trace log.
void trb_dumpIndexDefs(const IndexDef *defs);

// Stores the list and indexes it by the definitions.  Returns its
// data-file offset, or 0; also 0 when an index entry could not be made
// (the list is then stored but not found by that entry).
int32_t trb_storeList(DraviHandle handle, const IndexDef *defs, const Term *list);

// Search modes of trb_findOffsets.
enum FindMode {
  kFindExact = 0,         // this feature with this value
  kFindAnyFeature = 1,    // any feature at the location
  kFindAnyValue = 2       // this feature with any value
};

// The data-file offsets of the matching lists, in index order.  False (no
// result) when no key matches at the search position or the index fails;
// true with a possibly empty list otherwise.  *failed (when given) tells a
// miss from a failure: true only when the index or the symbol store
// failed.
bool trb_findOffsets(DraviHandle handle, const char *partition, const char *feature,
                     int32_t location, const char *value, int mode,
                     std::vector<int32_t> *offsets, bool *failed = nullptr);

// The matching lists, read anew, as a PtrList in offset order; null when
// the search fails or finds no key.  A feature "*" matches any feature, a
// value "*" any value.  *failed as for trb_findOffsets (also true for a
// missing argument or exhausted memory).
PtrList *td_findLists(DraviHandle handle, const char *partition, const char *featureName,
                      const char *value, int32_t location, bool *failed = nullptr);

// Null-terminated array of the partitions that have definitions, in key
// order; one malloc'd block, names interned.  Null when the index fails.
const char **trb_getPartitionList(DraviHandle handle);

#endif  // DRAVI_TREEBASE_TREEBASE_H
