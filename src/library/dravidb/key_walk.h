// key_walk.h -- walking a range of index keys.
//
// Positions the cursor on the smallest key of a range and visits every
// following entry whose key starts with the range's prefix, in index order.
#ifndef DRAVI_DRAVIDB_KEY_WALK_H
#define DRAVI_DRAVIDB_KEY_WALK_H

#include <cstdint>
#include <functional>

#include "dravidb/keys.h"

struct TreeHandle;

enum class WalkResult {
  kDone,          // every entry of the range was visited (maybe none)
  kFindFailed,    // the index could not be searched
  kKeyUnreadable  // a key at the cursor could not be read
};

// Visits (key bytes, key length, item) for each entry whose key begins with
// the first prefixLength bytes of start, from start on.  The visitor
// returns false to stop early (the result is then kDone).
WalkResult walkKeys(TreeHandle *tree, const IndexKey &start, int prefixLength,
                    const std::function<bool(const uint8_t *, int, int32_t)> &visit);

#endif  // DRAVI_DRAVIDB_KEY_WALK_H
