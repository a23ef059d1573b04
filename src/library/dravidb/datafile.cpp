// datafile.cpp -- placing, reading and releasing data-file records.
#include "dravidb/datafile.h"

#include <climits>

#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/keys.h"
#include "mslex/info_cache.h"

namespace {

// A stream open for update needs a positioning call between a write and a
// following read (and the reverse); seeking to where it stands is enough.
void settle(Database *db) { fseek(db->data, 0, SEEK_CUR); }

}  // namespace

int32_t dat_alloc(DraviHandle handle, int32_t length) {
  Database *db = handle->db;
  if (db == nullptr || length < 0) return 0;
  IndexKey key = keys::released(length);
  int32_t item = 0;
  if (cbfind(db->tree, key.data(), key.length(), &item) == 2 &&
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
  ms_forgetInfoBlock(handle, offset);
  bool ok = fseek(db->data, offset, SEEK_SET) == 0 &&
            (length == 0 || fwrite(bytes, 1, static_cast<size_t>(length), db->data) ==
                                static_cast<size_t>(length));
  db->lastWasWrite = true;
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
  if (offset != 0) {
    if (fseek(db->data, offset, SEEK_SET) != 0) return 0;
  } else if (db->lastWasWrite) {
    settle(db);
  }
  db->lastWasWrite = false;
  return fread(buffer, 1, static_cast<size_t>(length), db->data) ==
                 static_cast<size_t>(length)
             ? 1
             : 0;
}

int dat_free(DraviHandle handle, int32_t length, int32_t offset) {
  Database *db = handle->db;
  if (db == nullptr || offset < kDataHeaderSize || length < 0) return 0;
  ms_forgetInfoBlock(handle, offset);
  IndexKey key = keys::released(length);
  return cbinsert(db->tree, key.data(), key.length(), offset, 1) == 1 ? 1 : 0;
}
