// btree_io.cpp -- POSIX implementation of the I/O seam.
#include "btree/btree_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/full_io.h"

namespace btree {
namespace {

// Fills the process-wide table of descriptor calls with thin POSIX wrappers and builds full-length
// reads and writes on its current entries, so a replaced entry takes effect at the next call.
int posixOpen(const char* path, int flags, int mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}
int posixClose(int fd) { return ::close(fd); }
ssize_t posixPread(int fd, void* buf, size_t n, off_t offset) {
  return ::pread(fd, buf, n, offset);
}
ssize_t posixPwrite(int fd, const void* buf, size_t n, off_t offset) {
  return ::pwrite(fd, buf, n, offset);
}
int posixFsync(int fd) { return ::fsync(fd); }

IoTable g_io = {posixOpen, posixClose, posixPread, posixPwrite, posixFsync};

}  // namespace

IoTable& btreeIo() { return g_io; }

// Assigns into the existing table, so references obtained earlier from btreeIo() stay valid and
// see the restored functions.
void btreeIoReset() { g_io = IoTable{posixOpen, posixClose, posixPread, posixPwrite, posixFsync}; }

bool ioReadFull(int fd, void* buf, size_t n, off_t offset) {
  return preadUpTo(g_io.pread, fd, buf, n, offset) == n;
}

bool ioWriteFull(int fd, const void* buf, size_t n, off_t offset) {
  return pwriteFull(g_io.pwrite, fd, buf, n, offset);
}

}  // namespace btree
