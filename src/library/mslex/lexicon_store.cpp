// lexicon_store.cpp -- storing segments, lexemes and start sections (see
// lexicon_store.h).
#include "mslex/lexicon_store.h"
#include "mslex/segment_cache.h"

#include <cstring>

#include "base/trace.h"
#include "btree/btree.h"
#include "dravidb/database.h"
#include "dravidb/datafile.h"
#include "dravidb/keys.h"
#include "dravidb/symbols.h"
#include "drl/stored_list.h"

namespace {

// What one store call writes: the key of the segment or lexeme and the
// texts of its trace lines.
struct StoreTarget {
  IndexKey key;
  const char *kind;          // "segment" or "lexeme", for the trace
  const char *name;          // the segment text or the lexeme name
  const char *stringField;   // written into each term's string, or null
  const char *failedInsert;  // trace line when the key cannot be inserted
};

// The symbol number of an optional section name: 0 for none, -1 when the
// name cannot be stored.
int32_t optionalSection(DraviHandle handle, const char *name) {
  return name == nullptr ? 0 : sdb_symbolNumber(handle, name);
}

// Checks the length of a segment text and sets the message of a refusal.
bool segmentTextFits(DraviHandle handle, const char *text) {
  if (text == nullptr) return false;
  size_t length = strlen(text);
  if (length <= kMaxSegmentText) return true;
  setErrorMessage(handle, "Segment text of %zu bytes is longer than %zu bytes: '%.40s...'",
                  length, kMaxSegmentText, text);
  return false;
}

// Stores one entry's term, with the target's string in its first term
// when one is given; the term itself is left as it was.  Returns the
// offset, kNoTermOffset for no term, or 0 when the write failed.
int32_t storeTerm(DraviHandle handle, Term *term, const char *stringField) {
  if (term == nullptr) return kNoTermOffset;
  const char *saved = term->string;
  if (stringField != nullptr) term->string = stringField;
  int32_t offset = Lst_storeTerm(handle, term);
  term->string = saved;
  return offset;
}

// Appends the entries of info to the target's block: writes the grown
// block as a new record, points the key at it, and only then releases the
// old key and record, so that a failure at any step leaves the old block
// in place.
int storeEntries(DraviHandle handle, const StoreTarget &target, const SegmentInfo *info) {
  Database *db = handle->db;
  if (!target.key.valid() || info == nullptr || info->entries.empty()) return -1;

  int32_t oldOffset = 0;
  int status = cbfind(db->tree, target.key.data(), target.key.length(), &oldOffset);
  if (status != CB_FOUND && status != CB_NOT_FOUND && status != CB_AFTER_LAST) return -1;
  bool exists = status == CB_FOUND;

  InfoBlock block;
  if (exists) {
    std::optional<InfoBlock> old = ms_readInfoBlock(handle, oldOffset);
    if (!old) return -1;
    block = std::move(*old);
  }
  int32_t oldSize = block.size();
  size_t total = block.entries.size() + info->entries.size();
  if (total > static_cast<size_t>(kMaxSegmentEntries)) {
    setErrorMessage(handle, "Too many entries for %s '%s': at most %d", target.kind,
                    target.name, static_cast<int>(kMaxSegmentEntries));
    return -1;
  }

  // Section numbers first: a name that cannot be stored fails the call
  // before any record is written.
  std::vector<InfoBlockEntry> added(info->entries.size());
  for (size_t i = 0; i < info->entries.size(); i++) {
    added[i].link = optionalSection(handle, info->entries[i].contin);
    added[i].reentry = optionalSection(handle, info->entries[i].reentry);
    if (added[i].link < 0 || added[i].reentry < 0) return -1;
  }
  for (size_t i = 0; i < info->entries.size(); i++) {
    added[i].drlOffset = storeTerm(handle, info->entries[i].drl.get(), target.stringField);
    if (added[i].drlOffset == 0) {
      traceWrite("$$$ ms_addSegmentInfo - term of %s '%s' not stored\n", target.kind,
                 target.name);
      return -1;
    }
  }
  block.flags = info->flags;
  block.entries.insert(block.entries.end(), added.begin(), added.end());

  std::vector<uint8_t> bytes = encodeInfoBlock(block);
  int32_t newSize = static_cast<int32_t>(bytes.size());
  int32_t newOffset = dat_store(handle, newSize, bytes.data());
  if (newOffset == 0) {
    traceWrite("$$$ ms_addSegmentInfo - info block of %s '%s' not written\n", target.kind,
               target.name);
    return -1;
  }
  traceWrite("   stored info block for %s '%s' with %d entries at offset %d\n", target.kind,
             target.name, static_cast<int>(block.entries.size()), newOffset);
  ms_traceInfoBlock(block);

  // Beside an old entry the new one is a duplicate key with another item.
  if (cbinsert(db->tree, target.key.data(), target.key.length(), newOffset, exists ? 1 : 0) !=
      1) {
    traceWrite("%s", target.failedInsert);
    dat_free(handle, newSize, newOffset);
    return -1;
  }
  if (exists) {
    traceWrite("   delete old offset %d\n", oldOffset);
    if (cbdelete(db->tree, target.key.data(), target.key.length(), oldOffset) != 1) {
      // Back to the old block alone.
      if (cbdelete(db->tree, target.key.data(), target.key.length(), newOffset) == 1)
        dat_free(handle, newSize, newOffset);
      else
        traceWrite("$$$ ms_addSegmentInfo - %s '%s' keeps two blocks\n", target.kind,
                   target.name);
      return -1;
    }
    // A record that cannot be released only wastes its room.
    if (oldOffset >= kDataHeaderSize && dat_free(handle, oldSize, oldOffset) != 1)
      traceWrite("$$$ ms_addSegmentInfo - old record at %d not released\n", oldOffset);
  }
  return 1;
}

}  // namespace

int ms_addStartSection(DraviHandle handle, const char *section) {
  if (handle == nullptr || handle->db == nullptr || section == nullptr) return 0;
  int32_t sym = sdb_symbolNumber(handle, section);
  if (sym <= 0) return 0;
  IndexKey key = keys::startSection(sym);
  int32_t item = 0;
  int status = cbfind(handle->db->tree, key.data(), key.length(), &item);
  if (status == CB_FOUND) return 1;
  if (status != CB_NOT_FOUND && status != CB_AFTER_LAST) return 0;
  return cbinsert(handle->db->tree, key.data(), key.length(), 0, 0) == 1 ? 1 : 0;
}

int ms_addSegmentInfo(DraviHandle handle, const char *section, const char *text,
                      const SegmentInfo *info) {
  if (handle == nullptr || handle->db == nullptr || section == nullptr) return -1;
  if (!segmentTextFits(handle, text)) return -1;
  int32_t sym = sdb_symbolNumber(handle, section);
  if (sym <= 0) return -1;
  StoreTarget target{keys::segment(sym, text), "segment", text, nullptr,
                     "$$$ ms_addSegmentInfo - segment index creation failed\n"};
  int result = storeEntries(handle, target, info);
  // A cached character tree of the section would keep the old block's
  // offset and miss the new segment.
  ms_discardSection(handle, sdb_symbolName(handle, sym));
  return result;
}

int ms_addLexemeInfo(DraviHandle handle, const char *text, const char *lexeme,
                     const SegmentInfo *info) {
  if (handle == nullptr || handle->db == nullptr || lexeme == nullptr) return -1;
  if (!segmentTextFits(handle, text)) return -1;
  int32_t sym = sdb_symbolNumber(handle, lexeme);
  const char *form = sdb_intern(handle, text);
  if (sym <= 0 || form == nullptr) return -1;
  StoreTarget target{keys::lexeme(sym), "lexeme", lexeme, form,
                     "$$$ ms_addSegmentInfo - lexeme index creation failed\n"};
  return storeEntries(handle, target, info);
}
