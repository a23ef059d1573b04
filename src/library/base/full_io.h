// full_io.h -- positioned reads and writes of whole buffers.
//
// pread and pwrite may move fewer bytes than asked and may be interrupted
// by a signal; these loops go on until the buffer is done, the file ends
// (reads) or a call fails.  The index and the data file pass the function
// of their I/O table, so that tests can make any single call fail.
#ifndef DRAVI_BASE_FULL_IO_H
#define DRAVI_BASE_FULL_IO_H

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

typedef ssize_t (*PreadFn)(int fd, void *buf, size_t n, off_t offset);
typedef ssize_t (*PwriteFn)(int fd, const void *buf, size_t n, off_t offset);

// Reads up to n bytes at offset; returns how many were read (fewer at the
// end of the file or when a call fails).
inline size_t preadUpTo(PreadFn pread, int fd, void *buf, size_t n, off_t offset) {
  char *p = static_cast<char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

// Writes all n bytes at offset; false when a call fails or writes nothing.
inline bool pwriteFull(PwriteFn pwrite, int fd, const void *buf, size_t n, off_t offset) {
  const char *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pwrite(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

#endif  // DRAVI_BASE_FULL_IO_H
