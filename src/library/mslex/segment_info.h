// segment_info.h -- the entries of a lexicon segment, in memory and as the
// info block of the data file.
//
// Contract:
// - A SegmentInfo lists the readings of one segment (or of one lexeme):
//   flags, then its entries, each a term tree with an optional
//   continuation section and an optional reentry section.  It owns its
//   term trees (released with it); its section names are interned strings
//   of the open database and are never freed.  One made by
//   ms_newSegmentInfo or ms_readSegmentInfo has between 1 and
//   kMaxSegmentEntries entries.
// - An InfoBlock is the decoded form of an info block; encodeInfoBlock and
//   decodeInfoBlock convert between it and the exact bytes on disk.
//   Decoding checks the entry count against the bytes present and never
//   reads past them.
//
// Info block, one data-file record per segment key (type 3) and per lexeme
// key (type 7).  All fields are 32-bit little-endian signed integers:
//
//   OFFSET   SIZE  DESCRIPTION
//   0        4     flags: 1 when the form's paradigm is not generated
//                  (form generation skips such entries), else 0
//   4        4     count: number of entries, 1 to kMaxSegmentEntries
//   8+12i    4     drl offset: data-file offset of entry i's stored term
//                  tree, or -1 when the entry has no term
//   12+12i   4     link: symbol number of entry i's continuation section,
//                  0 for none
//   16+12i   4     reentry: symbol number of entry i's reentry section,
//                  0 for none
//
// The record is 8 + 12 * count bytes long.  A block that grows is written
// as a new record and the old one is released.
#ifndef DRAVI_MSLEX_SEGMENT_INFO_H
#define DRAVI_MSLEX_SEGMENT_INFO_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/handle.h"
#include "drl/term.h"

// The count of a SegmentInfo is a 16-bit signed number, so no segment or
// lexeme has more entries than this; it also bounds the size of an info
// block that a reader accepts.
constexpr int32_t kMaxSegmentEntries = 32767;

constexpr int32_t kInfoBlockHeadSize = 8;
constexpr int32_t kInfoBlockEntrySize = 12;
constexpr int32_t kInfoBlockMaxSize =
    kInfoBlockHeadSize + kInfoBlockEntrySize * kMaxSegmentEntries;

// The drl offset of an entry without a term.
constexpr int32_t kNoTermOffset = -1;

// Releases a whole term tree (with its brothers) through Lst_freeList.
struct TermTreeDeleter {
  void operator()(Term *tree) const { Lst_freeList(tree); }
};
using TermTree = std::unique_ptr<Term, TermTreeDeleter>;

struct SegmentInfoEntry {
  TermTree drl;                   // the reading's term tree, or null
  const char *contin = nullptr;   // interned continuation section, or null
  const char *reentry = nullptr;  // interned reentry section, or null
};

struct SegmentInfo {
  int32_t flags = 0;
  std::vector<SegmentInfoEntry> entries;

  // The number of entries as the 16-bit count of the record.
  int16_t count() const { return static_cast<int16_t>(entries.size()); }
};
using SegmentInfoPtr = std::unique_ptr<SegmentInfo>;

struct InfoBlockEntry {
  int32_t drlOffset = kNoTermOffset;
  int32_t link = 0;
  int32_t reentry = 0;
};

struct InfoBlock {
  int32_t flags = 0;
  std::vector<InfoBlockEntry> entries;

  // Length of the record: 8 + 12 * count.
  int32_t size() const {
    return kInfoBlockHeadSize + kInfoBlockEntrySize * static_cast<int32_t>(entries.size());
  }
};

// A SegmentInfo with count entries without term or sections; null when
// count is below 1 or above kMaxSegmentEntries.
SegmentInfoPtr ms_newSegmentInfo(int count);

// The exact bytes of the block.
std::vector<uint8_t> encodeInfoBlock(const InfoBlock &block);

// Decodes the head of a block: true when length >= 8 and the count lies in
// 0..kMaxSegmentEntries.
bool decodeInfoBlockHead(const uint8_t *bytes, size_t length, int32_t *flags,
                         int32_t *count);

// Decodes a whole block: false when the head is bad or length is not
// exactly 8 + 12 * count.
bool decodeInfoBlock(const uint8_t *bytes, size_t length, InfoBlock *block);

// Reads the block at a data-file offset: its head, then the whole record.
// Offset 0 gives an empty block (count 0).  Empty on a read failure or a
// corrupt count (negative, above kMaxSegmentEntries, or more entries than
// the file holds).
std::optional<InfoBlock> ms_readInfoBlock(DraviHandle handle, int32_t offset);

// The segment information of the block at a data-file offset: every drl
// offset read back as a term tree (-1: none), every link and reentry
// turned into its section name (0: none).  Null when the block cannot be
// read, has no entries, or refers to a term or symbol that cannot be read
// back (a damaged record).
SegmentInfoPtr ms_readSegmentInfo(DraviHandle handle, int32_t offset);

// Stores the last-error message "Damaged segment information at offset N
// of data file 'STEM.dat': reason" for a block that ms_readSegmentInfo
// refused (read again to find the reason: the block or a term runs past
// the end of the file, a bad count, a term that does not decode, a
// section that is no symbol).
void ms_reportSegmentInfoFault(DraviHandle handle, int32_t offset);

// Writes the trace dump of a block (number of entries, flags, and the three
// fields of every entry).
void ms_traceInfoBlock(const InfoBlock &block);

#endif  // DRAVI_MSLEX_SEGMENT_INFO_H
