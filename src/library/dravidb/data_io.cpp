// data_io.cpp -- POSIX implementation of the data file's I/O seam.
#include "dravidb/data_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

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
off_t posixSize(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

constexpr DataIoTable kPosix = {posixOpen, posixClose, posixPread, posixPwrite, posixSize};
DataIoTable g_io = kPosix;

}  // namespace

DataIoTable &dataIo() { return g_io; }

void dataIoReset() { g_io = kPosix; }

size_t dataReadUpTo(int fd, void *buf, size_t n, off_t offset) {
  char *p = static_cast<char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = g_io.pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

bool dataWriteFull(int fd, const void *buf, size_t n, off_t offset) {
  const char *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = g_io.pwrite(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}
