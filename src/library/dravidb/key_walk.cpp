// key_walk.cpp -- walking a range of index keys (see key_walk.h).
#include "dravidb/key_walk.h"

#include <cstring>

#include "btree/btree.h"

// One search places the tree's cursor, then each step refills a single key buffer until the prefix
// stops matching, visit returns false or the index ends.
WalkResult walkKeys(TreeHandle *tree, const IndexKey &start, int prefixLength,
                    const std::function<bool(const uint8_t *, int, int32_t)> &visit) {
  int32_t item = 0;
  int status = cbfind(tree, start.data(), start.length(), &item);
  if (status == CB_AFTER_LAST) return WalkResult::kDone;
  // A miss is no failure: start may be a bare prefix, and the cursor then rests on the next larger
  // key.
  if (status != CB_FOUND && status != CB_NOT_FOUND) return WalkResult::kFindFailed;
  uint8_t key[kMaxKeyLength + 1];
  int length = 0;
  if (cbkeyat(tree, key, sizeof key, &length) != 1) return WalkResult::kKeyUnreadable;
  while (status == CB_OK || status == CB_FOUND || status == CB_NOT_FOUND) {
    if (length < 0) return WalkResult::kKeyUnreadable;
    if (length > kMaxKeyLength) length = kMaxKeyLength;
    if (length < prefixLength || memcmp(key, start.data(), prefixLength) != 0) break;
    // The next step overwrites key, so visit must copy what it keeps.
    if (!visit(key, length, item)) break;
    // The next entry and its key in one step of the index.
    status = cbnextkey(tree, &item, key, sizeof key, &length);
  }
  // Both breaks leave a success status, so only a failed step is reported here.
  return status == CB_FAIL ? WalkResult::kKeyUnreadable : WalkResult::kDone;
}
