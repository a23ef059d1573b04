// datafile.h -- records of the data file (stem + ".dat").
//
// On-disk format (little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     format version 0x00010000
//   4       4     creation time, low 32 bits of seconds since 1970
//   8       4     magic 0x44524156 (bytes 56 41 52 44)
//   12      ...   records, each at the offset an index key stores for it
//
// Records carry neither length nor type: their owners know both.  No record
// starts below offset 12, so offset 0 means "no record".  A released record
// is remembered by a type-0 key of its length and reused only by a record
// of exactly that length.
#ifndef DRAVI_DRAVIDB_DATAFILE_H
#define DRAVI_DRAVIDB_DATAFILE_H

#include <cstdint>

#include "base/handle.h"

constexpr uint32_t kDataFileVersion = 0x00010000;
constexpr uint32_t kDataFileMagic = 0x44524156;
constexpr int kDataHeaderSize = 12;

// The length of the data file in bytes, or -1 without an open database or
// when it cannot be found out.
int64_t dat_length(DraviHandle handle);

// Stores a record of length bytes and returns its offset, or 0 when the
// record could not be placed or written whole; a failed write changes no
// record stored before.
int32_t dat_store(DraviHandle handle, int32_t length, const void *bytes);

// The offset for a new record of length bytes: a released record of
// exactly that length (its key is removed), else the end of the file.
// Returns 0 on failure.
int32_t dat_alloc(DraviHandle handle, int32_t length);

// Reads length bytes at offset (offset 0: where the previous read or write
// ended).  Returns 1 when all bytes were read, else 0.
int dat_read(DraviHandle handle, int32_t offset, int32_t length, void *buffer);

// Remembers the record of length bytes at offset as released.  Its bytes
// stay in the file.  Returns 1 or 0.
int dat_free(DraviHandle handle, int32_t length, int32_t offset);

#endif  // DRAVI_DRAVIDB_DATAFILE_H
