// btree.h -- the B-tree index library: a process-wide buffer pool, index
// files of fixed-size blocks, and ordered (key, item) entries with cursors.
//
// Contract
// --------
// * Keys are byte strings (length 0 allowed) carrying a signed 32-bit item.
//   Entries are ordered by (key, item): keys by the tree's comparison
//   function, equal keys by item as signed numbers.  The default comparison
//   is bytewise unsigned on the common prefix, the shorter key being less.
// * cbinit() must create the buffer pool before any file is created or
//   opened; cbexit() closes every handle and releases the pool.
// * Every handle has its own cursor and mark.  Handles opened on the same
//   path share one header and one set of buffers, so each sees the other's
//   changes at once; every change keeps the cursors and marks of all
//   handles on that header on the entries they designate.
// * Integer results (CbStatus): 1 success, -1 failure (cbfunction/
//   cbcontext/cberror then tell which operation, what step and what went
//   wrong; the error numbers are CbError).  Cursor statuses: -2 before the
//   first entry, -3 after the last.  Find results: 2 found, 3 positioned on
//   the next greater entry.  Handle results are null on failure.
// * Nothing here throws, prints or aborts: anomaly lines and cbreport go
//   to the trace function a caller installs with cbsettrace; a damaged
//   index file gives error 20 ("node in tree is corrupted") or the
//   matching read error, never a crash.
// * Threads: the pool, the open files and the handles are process-wide and
//   guarded by one lock that every operation holds from start to end
//   (btree/btree_lock.h), so operations of different threads never
//   interleave, also on handles that share a path.  The error state
//   (cbfunction, cbcontext, cberror, cbreport) is kept per thread and
//   describes the calling thread's last operation.  A handle's cursor is
//   its own, so a walk belongs to one thread at a time.
//
// The on-disk format is described in btree/btree_format.h.
#ifndef DRAVI_BTREE_BTREE_H
#define DRAVI_BTREE_BTREE_H

#include <cstdarg>
#include <cstdint>

struct TreeHandle;  // opaque to callers

// Integer results of the operations.
enum CbStatus {
  CB_OK = 1,             // done; as a cursor status: on an entry
  CB_FAIL = -1,          // failed; cberror() tells why
  CB_FOUND = 2,          // a find positioned on an entry with the key
  CB_NOT_FOUND = 3,      // a find positioned on the next greater entry
  CB_BEFORE_FIRST = -2,  // the cursor stands before the first entry
  CB_AFTER_LAST = -3     // the cursor stands after the last entry
};

// Error numbers, as cberror() returns them; cberrorText() names each.
enum CbError {
  CB_ERR_NONE = 0,            // no error
  CB_ERR_CREATE = 1,          // cannot create a btree file
  CB_ERR_OPEN = 2,            // cannot open a btree file
  CB_ERR_NO_POOL = 3,         // no buffer pool
  CB_ERR_POOL = 4,            // buffer pool error
  CB_ERR_MEMORY = 5,          // out of memory
  CB_ERR_GET_BLOCK = 6,       // error getting disk block
  CB_ERR_EMPTY_BLOCK = 7,     // error getting empty block
  CB_ERR_PUT_BLOCK = 8,       // error putting disk block
  CB_ERR_RELEASE_BLOCK = 9,   // error releasing disk block
  CB_ERR_FLUSH = 10,          // error flushing blocks to disk
  CB_ERR_CLOSE_FILE = 11,     // error closing LRU buffered file
  CB_ERR_PARITY = 12,         // control record parity error
  CB_ERR_BLOCK_SIZE = 13,     // btree block size error
  CB_ERR_CONTROL = 14,        // invalid control record pointer
  CB_ERR_TREE = 15,           // invalid tree pointer
  CB_ERR_CURSOR = 16,         // invalid block or index cursor
  CB_ERR_DUP_KEY = 17,        // duplicate key not allowed
  CB_ERR_DUP_PAIR = 18,       // duplicate key/item pair
  CB_ERR_EMPTY = 19,          // tree has no index entries
  CB_ERR_CORRUPT = 20,        // node in tree is corrupted
  CB_ERR_NOT_FOUND = 21,      // key not found
  CB_ERR_NO_MARK = 22,        // no mark in index
  CB_ERR_READ_ONLY = 23       // index file is open for reading only
};

// Comparison of two keys given as (bytes, length); must return exactly
// -1, 0 or 1 (other values are folded to their sign).
typedef int (*CbCompareFn)(const void* a, int alen, const void* b, int blen);

// ---- pool and library --------------------------------------------------

// Creates the buffer pool: count 0 selects 5 buffers (fewer than 4 become
// 4), size 0 selects 512 bytes (below 32 becomes 512).  Returns 1, or -1
// when a pool already exists (error 4) or memory runs out (error 5).
int cbinit(int count, int size);
// Closes every open handle, writes every dirty buffer and releases the
// pool.  Returns 1, or -1 for no pool (error 3) or the first failure met.
int cbexit(void);
// The pool's buffer count and buffer size; 0 when there is no pool.
int cbbufcnt(void);
int cbbufsize(void);
// Adds n zero-filled buffers; returns how many were added (0 and error 3
// without a pool; fewer than n sets error 5).
int cbaddbufs(int n);
// Removes up to n unpinned buffers, never going below 4; returns how many
// were removed (0 and error 3 without a pool).
int cbrmbufs(int n);

// ---- files and handles ---------------------------------------------------

// Creates (or truncates) an index file with block size blksize (0 selects
// 512, below 48 becomes 48; must not exceed the pool's buffer size).
// compare null selects the default comparison.  Returns a handle or null.
TreeHandle* cbcreate(const char* path, CbCompareFn compare, int blksize);
// Opens an existing index file; returns a handle or null.  Fails (error 2)
// when the file is open in this process through cbopenro only, since its
// descriptor cannot be written.
TreeHandle* cbopen(const char* path, CbCompareFn compare);
// Opens an existing index file for reading only: a file not yet open in
// this process gets a read-only descriptor.  The handle refuses every
// change (error 23), and cbflush, cbsync and cbclose write nothing
// through it.  Returns a handle or null.
TreeHandle* cbopenro(const char* path, CbCompareFn compare);
// Flushes and releases the handle; the file is closed with its last handle.
// Returns 1, or -1 (a failed flush keeps the handle open).
int cbclose(TreeHandle* h);
// Writes the file's dirty buffers and the control record.  Returns 1 or -1.
int cbflush(TreeHandle* h);
// cbflush, then makes the file's contents durable (fsync).  Returns 1 or
// -1 (error 10 in context 49 when the sync fails).
int cbsync(TreeHandle* h);
// The system's error number (errno) of the first write or sync of the
// handle's file that failed since the file was opened; 0 when none did or
// for an invalid handle.
int cbwriteerrno(TreeHandle* h);
// Number of node levels (0 for an empty tree); -1 for an invalid handle.
int cbdepth(TreeHandle* h);
// Block size read from the control record of a (closed) file, or -1.
int cbblksize(const char* path);
// Writes the error state as text through the trace function (see
// cbsettrace).
void cbreport(void);

// ---- cursor ----------------------------------------------------------------

// Cursor to the first entry: 1 with its item, or -3 for an empty tree.
int cbhead(TreeHandle* h, int32_t* item);
// Cursor to the last entry: 1 with its item, or -2 for an empty tree.
int cbtail(TreeHandle* h, int32_t* item);
// Next entry: 1 with its item, -3 past the end (from -2 acts as cbhead).
// Crossing to the next leaf fails with error 20 when that leaf does not
// link back, does not begin above the last entry, or when the walk since
// the cursor was positioned has crossed more leaves than the file has
// blocks: a damaged leaf chain ends a walk instead of sending it round.
int cbnext(TreeHandle* h, int32_t* item);
// Previous entry: 1 with its item, -2 before the start (from -3 as cbtail);
// the same checks going left.
int cbprev(TreeHandle* h, int32_t* item);
// Item at the cursor: 1, or the cursor status when it is not on an entry.
int cbcurr(TreeHandle* h, int32_t* item);
// Copies min(key length, size) key bytes at the cursor, plus a 0 byte when
// the key is shorter than size.  1, the cursor status, or -1.
int cbkey(TreeHandle* h, void* buffer, int size);
// Key length at the cursor: 1, the cursor status, or -1.
int cbkeylen(TreeHandle* h, int* length);
// cbkeylen and cbkey in one step: the key length in *length and the key
// bytes as cbkey copies them.  1, the cursor status, or -1.
int cbkeyat(TreeHandle* h, void* buffer, int size, int* length);
// cbnext, then (when it returns 1) cbkeyat in the same step.  For walks
// over many keys.
int cbnextkey(TreeHandle* h, int32_t* item, void* buffer, int size, int* length);

// ---- search ----------------------------------------------------------------

// Cursor to the first entry not below (key, 0): 2 when its key equals key,
// 3 when greater (item of that entry returned), -3 when there is none.
int cbfind(TreeHandle* h, const void* key, int length, int32_t* item);
// As cbfind, but 2 when the positioned key begins with the key bytes and 3
// otherwise (also for an empty search key or an empty positioned key).
int cbfindprefix(TreeHandle* h, const void* key, int length, int32_t* item);
// Cursor to the first entry not below (key, *item): 2 when it has the same
// key and item, else 3; *item receives its item.  -3 when there is none.
int cbfinditem(TreeHandle* h, const void* key, int length, int32_t* item);

// ---- changes ---------------------------------------------------------------

// Inserts (key, item).  duplicates 0 refuses a key already present (error
// 17); an existing (key, item) is always refused (error 18).  Keys may be
// up to the block size - 36 bytes long.  Returns 1 or -1.
int cbinsert(TreeHandle* h, const void* key, int length, int32_t item,
             int duplicates);
// Removes the entry with exactly this key and item.  Returns 1 or -1
// (error 19 empty tree, 21 not found).
int cbdelete(TreeHandle* h, const void* key, int length, int32_t item);
// Replaces (oldkey, olditem) by (newkey, newitem) under the duplicate rule
// of cbinsert.  Returns 1 or -1.
int cbmodify(TreeHandle* h, const void* oldkey, int oldlen, int32_t olditem,
             const void* newkey, int newlen, int32_t newitem, int duplicates);

// ---- mark --------------------------------------------------------------

// Saves the cursor in the mark; returns 1 (-1 for an invalid handle).
int cbmark(TreeHandle* h);
// Restores the cursor from the mark: 1 with the item, the mark's status
// when it is not on an entry, or -1 (error 22 when no mark was set).
int cbfindmark(TreeHandle* h, int32_t* item);

// ---- trace -----------------------------------------------------------------

// The library writes its anomaly lines ("$$$ ...") through this function,
// which a layer above installs (null: the lines are dropped).  It receives
// a printf-style format and its arguments.
typedef int (*CbTraceFn)(const char* format, va_list args);
void cbsettrace(CbTraceFn fn);

// ---- error state -----------------------------------------------------------

// Function number of the last operation, the context of its failure, and
// the error number (0 = none); and the texts of such numbers.
int cbfunction(void);
int cbcontext(void);
int cberror(void);
const char* cbfunctionText(int n);
const char* cbcontextText(int n);
const char* cberrorText(int n);

#endif  // DRAVI_BTREE_BTREE_H
