// datafile.cpp -- placing, reading and releasing data-file records.
#include "dravidb/datafile.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "btree/btree.h"
#include "dravidb/data_io.h"
#include "dravidb/database.h"
#include "dravidb/keys.h"

namespace {

// Bytes read into the window at a time.
constexpr size_t kWindowSize = 4 * 1024;

}  // namespace

int64_t dat_length(DraviHandle handle) {
  Database *db = handle->db;
  if (db == nullptr) return -1;
  off_t end = dataIo().size(db->dataFd);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

namespace {

// dat_alloc's search; *reused tells whether the place is a released record
// (rather than the end of the file).
int32_t allocate(DraviHandle handle, int32_t length, bool *reused) {
  Database *db = handle->db;
  *reused = false;
  if (db == nullptr || length < 0) return 0;
  IndexKey key = keys::released(length);
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) == CB_FOUND &&
      item >= kDataHeaderSize &&
      cbdelete(db->tree, key.data(), key.length(), item) == 1) {
    *reused = true;
    return item;
  }
  int64_t end = dat_length(handle);
  // Offsets are 32-bit words in the index.
  if (end < kDataHeaderSize || end > INT32_MAX - static_cast<int64_t>(length)) return 0;
  return static_cast<int32_t>(end);
}

}  // namespace

int32_t dat_alloc(DraviHandle handle, int32_t length) {
  if (db_requireWritable(handle) != 1) return 0;
  bool reused;
  return allocate(handle, length, &reused);
}

int32_t dat_store(DraviHandle handle, int32_t length, const void *bytes) {
  Database *db = handle->db;
  if (db == nullptr || length < 0 || db_requireWritable(handle) != 1) return 0;
  bool reused;
  int32_t offset = allocate(handle, length, &reused);
  if (offset == 0) return 0;
  db_recordChanged(handle, offset);
  bool ok = dataWriteFull(db->dataFd, bytes, static_cast<size_t>(length), offset);
  // The first failure's reason (a full disk, say) is what a load reports.
  if (!ok && db->writeErrno == 0) db->writeErrno = errno != 0 ? errno : EIO;
  db->window.clear();
  db->nextRead = static_cast<int64_t>(offset) + length;
  if (!ok) {
    // A reused place is given back rather than lost.  A place at the end
    // of the file is not: the file did not grow past it (or holds a part
    // of the record nothing refers to), and the next record appended
    // would be placed there as well.
    if (reused) dat_free(handle, length, offset);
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
    if (n > kWindowSize) {
      if (dataReadUpTo(db->dataFd, buffer, n, static_cast<off_t>(pos)) != n) return 0;
      db->nextRead = pos + length;
      return 1;
    }
    // As much of the window as the file holds from pos on.
    db->window.resize(kWindowSize);
    size_t have = dataReadUpTo(db->dataFd, db->window.data(), kWindowSize, static_cast<off_t>(pos));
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
  if (db_requireWritable(handle) != 1) return 0;
  db_recordChanged(handle, offset);
  IndexKey key = keys::released(length);
  return cbinsert(db->tree, key.data(), key.length(), offset, 1) == 1 ? 1 : 0;
}
