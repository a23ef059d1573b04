// segment_info.cpp -- segment information in memory and info blocks on
// disk (see segment_info.h).
#include "mslex/segment_info.h"

#include <new>
#include <string>
#include <utility>

#include "base/le_codec.h"
#include "base/trace.h"
#include "dravidb/database.h"
#include "dravidb/datafile.h"
#include "dravidb/symbols.h"
#include "drl/stored_list.h"

namespace {

// The name of a section number of a block: null for 0; false when the
// number is not a known symbol.
bool sectionName(DraviHandle handle, int32_t number, const char **name) {
  *name = nullptr;
  if (number == 0) return true;
  *name = sdb_symbolName(handle, number);
  // Both 0 and an unknown number leave *name null, so only the return value tells "no section"
  // from a bad reference.
  return *name != nullptr;
}

}  // namespace

// Null for a count below 1 or above kMaxSegmentEntries, so information in memory has at least one
// entry, although a block on disk may have none.
SegmentInfoPtr ms_newSegmentInfo(int count) {
  if (count < 1 || count > kMaxSegmentEntries) return nullptr;
  SegmentInfoPtr info(new SegmentInfo);
  info->entries.resize(static_cast<size_t>(count));
  return info;
}

// Layout: flags, entry count, then three 32-bit numbers per entry. Two entries give 4 + 4 + 2 * 12
// = 32 bytes. The order of the appends must stay in step with the offsets read in decodeInfoBlock.
std::vector<uint8_t> encodeInfoBlock(const InfoBlock &block) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(block.size()));
  le::append32(out, block.flags);
  le::append32(out, static_cast<int32_t>(block.entries.size()));
  for (const InfoBlockEntry &e : block.entries) {
    le::append32(out, e.drlOffset);
    le::append32(out, e.link);
    le::append32(out, e.reentry);
  }
  return out;
}

bool decodeInfoBlockHead(const uint8_t *bytes, size_t length, int32_t *flags,
                         int32_t *count) {
  if (bytes == nullptr || length < static_cast<size_t>(kInfoBlockHeadSize)) return false;
  int32_t n = le::get32(bytes + 4);
  // Checked before the outputs are set, so they keep their values on failure. A negative count
  // must not get through: the callers turn it into a size. Zero is accepted.
  if (n < 0 || n > kMaxSegmentEntries) return false;
  *flags = le::get32(bytes);
  *count = n;
  return true;
}

// Accepts only a record of exactly the length its count calls for; *block is not changed when
// false is returned.
bool decodeInfoBlock(const uint8_t *bytes, size_t length, InfoBlock *block) {
  int32_t flags = 0;
  int32_t count = 0;
  if (!decodeInfoBlockHead(bytes, length, &flags, &count)) return false;
  // The count is at most kMaxSegmentEntries, so this cannot overflow.
  size_t expected = static_cast<size_t>(kInfoBlockHeadSize) +
                    static_cast<size_t>(kInfoBlockEntrySize) * static_cast<size_t>(count);
  // Bytes left over are refused just like missing ones, so the caller has to pass the record cut
  // to size.
  if (length != expected) return false;
  block->flags = flags;
  block->entries.assign(static_cast<size_t>(count), InfoBlockEntry{});
  for (int32_t i = 0; i < count; i++) {
    const uint8_t *p = bytes + kInfoBlockHeadSize + kInfoBlockEntrySize * i;
    InfoBlockEntry &e = block->entries[static_cast<size_t>(i)];
    e.drlOffset = le::get32(p);
    e.link = le::get32(p + 4);
    e.reentry = le::get32(p + 8);
  }
  return true;
}

namespace {

// Why a record of length bytes at offset could not be read: past the end
// of the data file, or a read error.
std::string readFault(DraviHandle handle, const char *what, int64_t offset, int64_t length) {
  int64_t size = dat_length(handle);
  // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap. With a 100-byte
  // file, 8 bytes at offset 96 end at 104 and count as past the end; a negative size skips the
  // test and gives the general text.
  if (size >= 0 && offset + length > size)
    return std::string(what) + " runs past the end of the file (" + std::to_string(size) +
           " bytes)";
  return std::string(what) + " cannot be read";
}

// The first reason stored stays, so an outer step cannot overwrite the more exact one from an
// inner step. A null fault means that the caller wants no reason.
void setFault(std::string *fault, std::string text) {
  if (fault != nullptr && fault->empty()) *fault = std::move(text);
}

// Reads in two steps, since the length of the record is known only from the count in its head. A
// null handle or a closed database gives no block and no reason.
std::optional<InfoBlock> readInfoBlock(DraviHandle handle, int32_t offset, std::string *fault) {
  if (handle == nullptr || handle->db == nullptr) return std::nullopt;
  // Offset 0 yields an empty block without touching the file; readSegmentInfo then refuses it for
  // having no entries.
  if (offset == 0) return InfoBlock{};
  // Records never start inside the data file's header.
  if (offset < kDataHeaderSize) {
    setFault(fault, "the offset lies inside the header");
    return std::nullopt;
  }

  uint8_t head[kInfoBlockHeadSize];
  int32_t flags = 0;
  int32_t count = 0;
  if (dat_read(handle, offset, kInfoBlockHeadSize, head) != 1) {
    traceWrite("$$$ ms_readInfoBlock - no info block head at offset %d\n", offset);
    setFault(fault, readFault(handle, "the block", offset, kInfoBlockHeadSize));
    return std::nullopt;
  }
  if (!decodeInfoBlockHead(head, sizeof head, &flags, &count)) {
    traceWrite("$$$ ms_readInfoBlock - bad info block head at offset %d\n", offset);
    // The count is taken from the raw bytes again, because a failed decode leaves the variable
    // count at 0.
    setFault(fault, "entry count " + std::to_string(le::get32(head + 4)) + " out of range");
    return std::nullopt;
  }
  // The count is bounded, so the record is at most kInfoBlockMaxSize bytes;
  // a count larger than the file holds makes the read below fail.
  std::vector<uint8_t> bytes(static_cast<size_t>(kInfoBlockHeadSize + kInfoBlockEntrySize * count));
  InfoBlock block;
  // This read starts at offset again, head included, since decodeInfoBlock expects the whole
  // record. It decodes only after a successful read.
  if (dat_read(handle, offset, static_cast<int32_t>(bytes.size()), bytes.data()) != 1 ||
      !decodeInfoBlock(bytes.data(), bytes.size(), &block)) {
    traceWrite("$$$ ms_readInfoBlock - info block at offset %d cut short\n", offset);
    setFault(fault, readFault(handle, "the block", offset, static_cast<int64_t>(bytes.size())));
    return std::nullopt;
  }
  return block;
}

// All or nothing: one bad term or section number gives null for the whole block, and the terms
// fetched for earlier entries go with info.
SegmentInfoPtr readSegmentInfo(DraviHandle handle, int32_t offset, std::string *fault) {
  std::optional<InfoBlock> block = readInfoBlock(handle, offset, fault);
  if (!block) return nullptr;
  if (block->entries.empty()) {
    setFault(fault, "the block has no entries");
    return nullptr;
  }
  SegmentInfoPtr info = ms_newSegmentInfo(static_cast<int>(block->entries.size()));
  if (info == nullptr) return nullptr;
  info->flags = block->flags;
  for (size_t i = 0; i < block->entries.size(); i++) {
    const InfoBlockEntry &from = block->entries[i];
    SegmentInfoEntry &to = info->entries[i];
    // An entry with kNoTermOffset is valid and keeps its drl as it was created; only a term that
    // is named but cannot be fetched is a failure.
    if (from.drlOffset != kNoTermOffset) {
      to.drl.reset(Lst_fetchTerm(handle, from.drlOffset));
      if (to.drl == nullptr) {
        traceWrite("$$$ ms_readSegmentInfo - no term at offset %d (entry %d)\n",
                   from.drlOffset, static_cast<int>(i));
        int64_t size = dat_length(handle);
        std::string where = "the term of entry " + std::to_string(i) + " at offset " +
                            std::to_string(from.drlOffset);
        // An offset equal to the size is already outside: in a 500-byte file the last byte is at
        // 499.
        setFault(fault, size >= 0 && from.drlOffset >= size
                            ? where + " lies past the end of the file (" + std::to_string(size) +
                                  " bytes)"
                            : where + " cannot be decoded");
        return nullptr;
      }
    }
    // A section number of 0 passes and leaves the name null. The names are the symbol store's own
    // strings, not copies made here.
    if (!sectionName(handle, from.link, &to.contin) ||
        !sectionName(handle, from.reentry, &to.reentry)) {
      traceWrite("$$$ ms_readSegmentInfo - unknown section number in entry %d\n",
                 static_cast<int>(i));
      setFault(fault, "entry " + std::to_string(i) + " names a section that is no symbol");
      return nullptr;
    }
  }
  return info;
}

}  // namespace

std::optional<InfoBlock> ms_readInfoBlock(DraviHandle handle, int32_t offset) {
  return readInfoBlock(handle, offset, nullptr);
}

SegmentInfoPtr ms_readSegmentInfo(DraviHandle handle, int32_t offset) {
  return readSegmentInfo(handle, offset, nullptr);
}

// Runs the whole read again, this time collecting the reason, so the ordinary read path need not
// carry one. The result goes into the handle's error message.
void ms_reportSegmentInfoFault(DraviHandle handle, int32_t offset) {
  if (handle == nullptr || handle->db == nullptr) return;
  std::string fault;
  try {
    SegmentInfoPtr info = readSegmentInfo(handle, offset, &fault);
    // Covers a second read that succeeds and failures that store no reason, so that the message
    // never ends without one.
    if (info != nullptr || fault.empty()) fault = "it cannot be read";
  } catch (const std::bad_alloc &) {
    fault = "out of memory";
  }
  setErrorMessage(handle, "Damaged segment information at offset %d of data file '%s.dat': %s",
                  offset, handle->db->stem.c_str(), fault.c_str());
}

void ms_traceInfoBlock(const InfoBlock &block) {
  // Leaves before the loop, so a block costs nothing here while tracing is off.
  if (!traceOn) return;
  traceWrite("    number of entries....: %d\n", static_cast<int>(block.entries.size()));
  traceWrite("    flags................: %ld\n", static_cast<long>(block.flags));
  for (size_t i = 0; i < block.entries.size(); i++) {
    const InfoBlockEntry &e = block.entries[i];
    int n = static_cast<int>(i);
    traceWrite("    %d: drl offset....: %ld\n", n, static_cast<long>(e.drlOffset));
    traceWrite("    %d: link..........: %ld\n", n, static_cast<long>(e.link));
    traceWrite("    %d: reentry.......: %ld\n", n, static_cast<long>(e.reentry));
  }
}
