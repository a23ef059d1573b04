// data_io.h -- the seam through which the data file reaches the operating
// system's descriptor I/O.
//
// Every access to a data file (the header check and the header write of
// db_open and db_create, record reads and writes, the file's length,
// syncing, and opening and closing) and to the writer's marker file (see
// write_marker.h) goes through the table returned by dataIo().  Tests
// replace entries to count calls and make a chosen call fail;
// dataIoReset() restores the POSIX functions.  Writes go to the file at
// once (pwrite), so there is no buffer of the data file to flush.  The
// table is process-wide and unguarded: replace entries only while no other
// thread uses the library.
#ifndef DRAVI_DRAVIDB_DATA_IO_H
#define DRAVI_DRAVIDB_DATA_IO_H

#include <sys/types.h>

#include <cstddef>

struct DataIoTable {
  int (*open)(const char *path, int flags, int mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void *buf, size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void *buf, size_t n, off_t offset);
  // The length of the file in bytes, or -1 with errno set.
  off_t (*size)(int fd);
  int (*fsync)(int fd);
  int (*unlink)(const char *path);
};

// The table in use; entries may be replaced by tests.
DataIoTable &dataIo();
// Restores the POSIX functions.
void dataIoReset();

// Reads up to n bytes at offset; returns how many were read (fewer at the
// end of the file or on an error).
size_t dataReadUpTo(int fd, void *buf, size_t n, off_t offset);
// Writes exactly n bytes at offset; false on an error or a short write.
bool dataWriteFull(int fd, const void *buf, size_t n, off_t offset);

#endif  // DRAVI_DRAVIDB_DATA_IO_H
