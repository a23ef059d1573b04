// info_cache.h -- decoded segment information kept in memory for lookup.
//
// Every match of a segment during lookup needs the segment's information
// (its entries with their term trees).  Reading and decoding the info
// block and its terms from the data file costs more than the whole walk,
// so lookup keeps the decoded blocks by data-file offset.  A record at an
// offset changes only when it is written or released, and both forget the
// offset here; closing the database forgets everything.  The cache is
// bounded: ms_trimInfoCache starts it afresh once it holds
// kMaxCachedInfoBlocks blocks; lookup calls it before each cut, when no
// walk holds a block.
//
// The terminals of a loaded section tree keep the pointer they were last
// given, tagged with the cache's generation: every change of the cache
// (a block forgotten, the cache trimmed or made anew) starts a generation
// no tag has, so that a kept pointer is used only while it is valid.
#ifndef DRAVI_MSLEX_INFO_CACHE_H
#define DRAVI_MSLEX_INFO_CACHE_H

#include <cstddef>
#include <cstdint>

#include "base/handle.h"
#include "mslex/segment_cache.h"
#include "mslex/segment_info.h"

constexpr size_t kMaxCachedInfoBlocks = 200000;

// The decoded information of the block at offset, read on first use; null
// when it cannot be read.  It stays valid until the offset is forgotten or
// the cache is trimmed or cleared; reading other blocks does not move it
// (a walk holds one block while it walks the sections the block continues
// in).
const SegmentInfo *ms_cachedSegmentInfo(DraviHandle handle, int32_t offset);

// The decoded information of a terminal's block: the kept pointer while
// its generation is current, else ms_cachedSegmentInfo of its offset
// (which is then kept).  Null when the block cannot be read.
const SegmentInfo *ms_terminalInfo(DraviHandle handle, TerminalSlot *slot);

// Starts the cache afresh when it has grown to its bound.  Call it only
// when no block handed out is in use.
void ms_trimInfoCache(DraviHandle handle);

// Drops the block at offset (it is being rewritten or released).
void ms_forgetInfoBlock(DraviHandle handle, int32_t offset);

// Drops every block and the cache itself.
void ms_clearInfoCache(DraviHandle handle);

#endif  // DRAVI_MSLEX_INFO_CACHE_H
