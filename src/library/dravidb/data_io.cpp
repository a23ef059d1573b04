// data_io.cpp -- POSIX implementation of the data file's I/O seam.
#include "dravidb/data_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/full_io.h"

namespace {

// The system's open is variadic, so this wrapper gives it the fixed signature the table's pointer
// needs; mode matters only when flags create a file.
int posixOpen(const char *path, int flags, int mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}
int posixClose(int fd) { return ::close(fd); }
ssize_t posixPread(int fd, void *buf, size_t n, off_t offset) {
  return ::pread(fd, buf, n, offset);
}
ssize_t posixPwrite(int fd, const void *buf, size_t n, off_t offset) {
  return ::pwrite(fd, buf, n, offset);
}
// A failed fstat gives -1, not 0, so openDataFile can't mistake it for an empty file.
off_t posixSize(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}
int posixFsync(int fd) { return ::fsync(fd); }
int posixUnlink(const char *path) { return ::unlink(path); }

// Entries are matched by position with DataIoTable's members; close and fsync share a type, so
// swapping them would still compile.
constexpr DataIoTable kPosix = {posixOpen,  posixClose, posixPread, posixPwrite,
                                posixSize,  posixFsync, posixUnlink};
DataIoTable g_io = kPosix;

}  // namespace

DataIoTable &dataIo() { return g_io; }

void dataIoReset() { g_io = kPosix; }

// The pread entry is looked up on each call, so a replacement takes effect at once.
size_t dataReadUpTo(int fd, void *buf, size_t n, off_t offset) {
  return preadUpTo(g_io.pread, fd, buf, n, offset);
}

// db_create reads errno right after this returns false, so nothing here may overwrite it.
bool dataWriteFull(int fd, const void *buf, size_t n, off_t offset) {
  return pwriteFull(g_io.pwrite, fd, buf, n, offset);
}
