// lru_pool.h -- the process-wide LRU buffer pool and the open index files.
//
// The pool is a list of equally sized buffers ordered from least recently
// used (front) to most recently used (back).  A buffer holds one block of
// one file (descriptor and block number, -1 when free), a pin count and a
// dirty flag.  Blocks are read on demand and written lazily: when their
// buffer is replaced, when their file is flushed or closed, and when the
// pool is released.  Every pinned block must be given back (put or
// released) before the operation that pinned it returns.  Nothing here
// locks: the pool and the file list are used only by the entry points of
// the library, under its lock (btree_lock.h).
#ifndef DRAVI_BTREE_LRU_POOL_H
#define DRAVI_BTREE_LRU_POOL_H

#include <cstdint>
#include <list>
#include <unordered_map>
#include <memory>
#include <vector>

namespace btree {

// Failure reasons of the pool layer; callers map them to error numbers.
enum class LruStatus {
  kOk = 0,
  kNoPool,       // no pool exists
  kPoolExists,   // a pool exists already
  kUnknownFile,  // the file is not in the list of open files
  kNoBuffer,     // every buffer is pinned (or could not be written)
  kReadError,    // failed or short read
  kWriteError,   // failed or short write
  kPinned,       // a buffer of the file is still pinned at close
  kTooLarge,     // the file's block size exceeds the buffer size
  kBadSize,      // the file's block size is below the minimum
  kOpenError,    // the file cannot be opened
  kNoMemory      // allocation failed
};

struct LruBuffer {
  int pin = 0;
  int fd = -1;           // descriptor of the file whose block this is
  int32_t block = -1;    // block number, -1 when free
  int used = 0;          // bytes in use (the file's block size)
  bool dirty = false;
  // The block's node structure was checked since it was read or last
  // handed out for writing (the tree layer sets it; the pool clears it
  // whenever the contents may change).
  bool checked = false;
  std::vector<uint8_t> data;  // the pool's buffer size, zero-filled at birth
};

struct LruPool {
  int bufsize = 0;
  std::list<LruBuffer> buffers;  // front: least recently used
  // Indexes over the list, so that finding a block and moving a buffer
  // cost the same in a pool of any size: (descriptor, block) of every
  // attached buffer, and each buffer's place in the list.
  std::unordered_map<uint64_t, LruBuffer*> byBlock;
  std::unordered_map<const LruBuffer*, std::list<LruBuffer>::iterator> where;
};

struct LruFile {
  int fd = -1;
  LruPool* pool = nullptr;
  int blksize = 0;  // read from the file's first four bytes
  bool readOnly = false;  // the descriptor was opened for reading only
  int writeErrno = 0;     // errno of the first write or sync that failed
};

// The pool, or null when there is none.
LruPool* lruPool();

// Creates the pool with count zero-filled buffers of size bytes.
LruStatus lru_createPool(int count, int size);
// Writes every dirty buffer, then releases the pool (also on a failed
// write, whose status is returned).  Open files are not closed.
LruStatus lru_releasePool();
// Adds up to n buffers at the least-recently-used end; returns how many.
int lru_addBuffers(int n);
// Removes up to n unpinned buffers, least recently used first, writing
// dirty ones before they go (a buffer whose write fails stays).
int lru_removeBuffers(int n);

// Opens an index file for reading and writing (for reading only when
// readOnly) and reads its block size.
LruStatus lru_openFile(const char* path, LruFile** out, bool readOnly = false);
// Writes the file's dirty buffers, detaches all of its buffers and closes
// the descriptor; the LruFile is destroyed whatever the result.
LruStatus lru_closeFile(LruFile* file);

// Block n, pinned and moved to the most-recently-used end; read from disk
// unless a buffer already holds it.  Null on failure (*st says why).
LruBuffer* lru_getBlock(LruFile* file, int32_t n, LruStatus* st);
// Block n without reading: a zero-filled clean buffer, pinned.
LruBuffer* lru_newBlock(LruFile* file, int32_t n, LruStatus* st);
// Block n, pinned: the cached buffer when there is one, else as
// lru_newBlock.  Used when the caller overwrites the whole block.
LruBuffer* lru_claimBlock(LruFile* file, int32_t n, LruStatus* st);
// Unpins; writes at once when writeNow (marking clean), else marks dirty.
// A failed write leaves the dirty flag unchanged.
LruStatus lru_putBlock(LruFile* file, LruBuffer* buf, bool writeNow);
// Unpins an unchanged block.
LruStatus lru_releaseBlock(LruFile* file, LruBuffer* buf);
// Writes every dirty buffer of the file; failed ones stay dirty.
LruStatus lru_flushFile(LruFile* file);
// Makes what was written to the file durable (fsync).
LruStatus lru_syncFile(LruFile* file);
// Detaches a buffer from its block without writing (used after a failed
// write of a block that must not stay cached).
void lru_discardBlock(LruBuffer* buf);

}  // namespace btree

#endif  // DRAVI_BTREE_LRU_POOL_H
