// btree_io.h -- the seam through which the B-tree library reaches the
// operating system's descriptor I/O.
//
// All file access of the library (the pool's block reads and writes, file
// creation, the direct control-record read of cbblksize) goes through the
// table returned by btreeIo().  Tests replace entries to count calls and
// make a chosen call fail; btreeIoReset() restores the POSIX functions.
// The table is process-wide and unguarded: replace entries only while no
// other thread uses the library.
#ifndef DRAVI_BTREE_BTREE_IO_H
#define DRAVI_BTREE_BTREE_IO_H

#include <sys/types.h>

#include <cstddef>

namespace btree {

struct IoTable {
  int (*open)(const char* path, int flags, int mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buf, size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t offset);
  int (*fsync)(int fd);
};

// The table in use; entries may be replaced by tests.
IoTable& btreeIo();
// Restores the POSIX functions.
void btreeIoReset();

// Reads exactly n bytes at offset; false on error or short read.
bool ioReadFull(int fd, void* buf, size_t n, off_t offset);
// Writes exactly n bytes at offset; false on error or short write.
bool ioWriteFull(int fd, const void* buf, size_t n, off_t offset);

}  // namespace btree

#endif  // DRAVI_BTREE_BTREE_IO_H
