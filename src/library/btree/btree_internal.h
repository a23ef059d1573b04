// btree_internal.h -- the in-memory records of open index files: the header
// shared by all handles on one path, the handles with their cursors, and
// the process-wide lists that every operation validates against.  All of
// it is read and changed only under the library lock (btree_lock.h).
#ifndef DRAVI_BTREE_BTREE_INTERNAL_H
#define DRAVI_BTREE_BTREE_INTERNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "btree/btree.h"
#include "btree/btree_format.h"
#include "btree/lru_pool.h"

namespace btree {

// Cursor statuses are CB_OK (on an entry), CB_BEFORE_FIRST and
// CB_AFTER_LAST (btree/btree.h); a mark has one more, before cbmark set it.
constexpr int kNoMark = -1;

struct Cursor {
  int status = CB_BEFORE_FIRST;
  int32_t block = -1;
  int32_t index = -1;
  // Leaves crossed since the cursor was positioned: positive while moving
  // right, negative while moving left.  A walk in one direction can cross
  // at most as many leaves as the file has blocks; more means a cycle.
  int32_t crossed = 0;
};

struct TreeHeader {
  int32_t ctl[kCtlWords] = {};  // the control record words, kept in memory
  int openCount = 0;
  LruFile* file = nullptr;  // its descriptor is read-only when file->readOnly
  std::string path;

  int32_t blockSize() const { return ctl[kCtlBlockSize]; }
};

// The default comparison: bytewise unsigned on the common prefix, then the
// shorter key first.
int defaultCompare(const void* a, int alen, const void* b, int blen);

// The buffer count and size recorded by cbinit and changed by cbaddbufs and
// cbrmbufs (0 when there is no pool).
extern int g_bufCount;
extern int g_bufSize;

// Lists of headers and handles.
std::vector<std::unique_ptr<TreeHeader>>& headerList();
std::vector<std::unique_ptr<TreeHandle>>& handleList();

// Validates a handle: in the handle list (else error 15) and its header in
// the header list (else error 14), both in context 10.
bool validHandle(TreeHandle* h);

// Writes the control record from the header into block 0 at once.
// Returns false with the error set (6 or 8 in context 8).
bool writeControl(TreeHeader* hdr);

}  // namespace btree

struct TreeHandle {
  btree::TreeHeader* header = nullptr;
  CbCompareFn compare = nullptr;
  btree::Cursor cursor;
  btree::Cursor mark{btree::kNoMark, -1, -1};
  bool readOnly = false;  // made by cbopenro: refuses changes, writes nothing
};

#endif  // DRAVI_BTREE_BTREE_INTERNAL_H
