// datafile.cpp -- placing, reading and releasing data-file records.
#include "dravidb/datafile.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/keys.h"

namespace {

// Bytes read into the window at a time.
constexpr size_t kWindowSize = 4 * 1024;

// Reads up to length bytes at pos with pread, without the stream's buffer;
// returns how many were read (fewer at the end of the file or on an error).
size_t readUpTo(Database *db, int64_t pos, size_t length, void *buffer) {
  uint8_t *out = static_cast<uint8_t *>(buffer);
  int fd = fileno(db->data);
  size_t have = 0;
  while (have < length) {
    ssize_t got = pread(fd, out + have, length - have, static_cast<off_t>(pos) + static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  return have;
}

}  // namespace

int32_t dat_alloc(DraviHandle handle, int32_t length) {
  Database *db = handle->db;
  if (db == nullptr || length < 0) return 0;
  IndexKey key = keys::released(length);
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) == CB_FOUND &&
      item >= kDataHeaderSize &&
      cbdelete(db->tree, key.data(), key.length(), item) == 1)
    return item;
  if (fseek(db->data, 0, SEEK_END) != 0) return 0;
  long end = ftell(db->data);
  // Offsets are 32-bit words in the index.
  if (end < kDataHeaderSize || end > INT32_MAX - static_cast<long>(length)) return 0;
  return static_cast<int32_t>(end);
}

int32_t dat_store(DraviHandle handle, int32_t length, const void *bytes) {
  Database *db = handle->db;
  if (db == nullptr || length < 0) return 0;
  int32_t offset = dat_alloc(handle, length);
  if (offset == 0) return 0;
  db_recordChanged(handle, offset);
  bool ok = fseek(db->data, offset, SEEK_SET) == 0 &&
            (length == 0 || fwrite(bytes, 1, static_cast<size_t>(length), db->data) ==
                                static_cast<size_t>(length));
  db->lastWasWrite = true;
  db->window.clear();
  db->nextRead = static_cast<int64_t>(offset) + length;
  if (!ok) {
    // Give a reused place back rather than lose it.
    dat_free(handle, length, offset);
    return 0;
  }
  return offset;
}

int dat_read(DraviHandle handle, int32_t offset, int32_t length, void *buffer) {
  Database *db = handle->db;
  if (db == nullptr || length < 0) return 0;
  int64_t pos = offset != 0 ? offset : db->nextRead;
  size_t n = static_cast<size_t>(length);
  if (pos < db->windowStart || pos + length > db->windowStart + static_cast<int64_t>(db->window.size())) {
    // Written bytes still in the stream's buffer must reach the file first.
    if (db->lastWasWrite && fflush(db->data) != 0) return 0;
    db->lastWasWrite = false;
    if (n > kWindowSize) {
      if (readUpTo(db, pos, n, buffer) != n) return 0;
      db->nextRead = pos + length;
      return 1;
    }
    // As much of the window as the file holds from pos on.
    db->window.resize(kWindowSize);
    size_t have = readUpTo(db, pos, kWindowSize, db->window.data());
    db->window.resize(have);
    db->windowStart = pos;
    if (have < n) return 0;
  }
  memcpy(buffer, db->window.data() + (pos - db->windowStart), n);
  db->nextRead = pos + length;
  return 1;
}

int dat_free(DraviHandle handle, int32_t length, int32_t offset) {
  Database *db = handle->db;
  if (db == nullptr || offset < kDataHeaderSize || length < 0) return 0;
  db_recordChanged(handle, offset);
  IndexKey key = keys::released(length);
  return cbinsert(db->tree, key.data(), key.length(), offset, 1) == 1 ? 1 : 0;
}
