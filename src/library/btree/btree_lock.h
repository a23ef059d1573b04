// btree_lock.h -- the one lock of the index library.
//
// The buffer pool, the list of open files, the headers and the handles are
// shared by every thread, and handles opened on one path share a header and
// its buffers.  So every entry point that touches any of them holds this
// lock for the whole call: one operation runs at a time in the process, and
// each sees the pool, the lists and the cursors as the previous one left
// them.  The lock is not recursive; an entry point never calls another one
// that takes it.  Comparison functions and the trace function run under
// the lock and must not call the library.  The error state needs no lock:
// each thread has its own (btree_error.h).
#ifndef DRAVI_BTREE_BTREE_LOCK_H
#define DRAVI_BTREE_BTREE_LOCK_H

#include <mutex>

namespace btree {

std::mutex& libraryMutex();

// Held by an entry point from its first statement to its return.
class LibraryLock {
 public:
  LibraryLock() : guard_(libraryMutex()) {}
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
};

}  // namespace btree

#endif  // DRAVI_BTREE_BTREE_LOCK_H
