// db_check.cpp -- the integrity check of an open database (see db_check.h).
//
// The index is read from its file, after the handle's buffered blocks are
// written: the B-tree checker verifies its structure and hands over the
// entries it reached.  A first pass over them learns the symbols (both
// directions and the counter), a second one checks every other key and
// the records its item points to; the records are read through the data
// file's reader and the decoders of the modules that wrote them.
#include "check/db_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "base/le_codec.h"
#include "btree/btree_check.h"
#include "dravidb/database.h"
#include "dravidb/datafile.h"
#include "dravidb/keys.h"
#include "drl/feature_types.h"
#include "drl/stored_list.h"
#include "mslex/lexicon_store.h"
#include "mslex/segment_info.h"
#include "treebase/treebase.h"

namespace {

// Longest name shown whole in a problem text.
constexpr size_t kShownNameLength = 60;
// Key bytes shown for a key that does not fit the schema.
constexpr int kShownKeyBytes = 16;

// Gathers readable problem texts about a database, going from the index structure to the keys and
// on to the records they point to. run() fixes the order: the data file's size and the symbol
// names must be known before the keys are checked, because nearly every key check looks up one or
// the other. The key pass also collects stored lists, index entries and byte ranges, which the two
// last steps compare once all keys have been seen. Problems do not stop the check, except that a
// nonzero limit ends it when enough texts have been collected.
uint32_t word(const uint8_t *p) { return le::getU32(p); }

// A name in quotes, shortened, with control characters escaped.
std::string quoted(const std::string &name) {
  std::string out = "'";
  // The name is cut before it is escaped, so the limit counts bytes of the name and not of the
  // text: a 61-byte name shows 60 bytes and then "...". The escaped text can be longer than that.
  size_t n = std::min(name.size(), kShownNameLength);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\'') {
      out += "\\'";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      // Bytes from 0x80 up pass unchanged, so non-ASCII text is not turned into escapes.
      out += static_cast<char>(c);
    }
  }
  if (n < name.size()) out += "...";
  return out + "'";
}

// An index entry as the checker reads it.
struct Entry {
  // Borrowed from a string in the checker's entry list; an Entry must not outlive that list.
  const uint8_t *key;
  int length;
  int32_t item;

  // Callers test the key's length first, so that the whole number lies inside the key.
  int32_t int32At(int offset) const {
    int32_t v = 0;
    keyInt32(key, length, offset, &v);
    return v;
  }
  // The name that runs from offset to the key's last byte, a NUL; false
  // when the key has no such name (no NUL at the end, or one before it).
  bool nameAt(int offset, std::string *name) const {
    // With offset 5 and length 9, the name is the three bytes 5 to 7 and byte 8 is the NUL. Length
    // 6 gives an empty name, which is accepted here.
    if (length <= offset || key[length - 1] != 0) return false;
    const uint8_t *text = key + offset;
    size_t n = static_cast<size_t>(length - offset - 1);
    if (memchr(text, 0, n) != nullptr) return false;
    name->assign(reinterpret_cast<const char *>(text), n);
    return true;
  }
};

// A stretch of the data file whose length is known: an info block or a
// released record.
struct Stretch {
  // The end is exclusive. Both are 64-bit, so a 32-bit offset plus a 32-bit length cannot
  // overflow.
  int64_t start, end;
  std::string owner;  // "the info block of ...", "a released record of N bytes"
};

// One check of one database. An object is good for a single run(), which moves the collected
// problems out and leaves its tables filled.
class DatabaseCheck {
 public:
  DatabaseCheck(DraviHandle handle, int limit)
      : handle_(handle), db_(handle->db), limit_(limit > 0 ? static_cast<size_t>(limit) : 0) {}

  std::vector<std::string> run() {
    // The index is read through its path and not through the pool, so changes still held in
    // buffers would be missed. If the flush fails, the check goes on with what the file holds.
    if (db_flush(handle_) != 1) problem("index: the buffered changes could not be written first");
    std::vector<uint8_t> image;
    if (readIndexFile(&image)) {
      IndexEntryList raw;
      for (const std::string &p : checkIndexImage(image, nullptr, &raw)) {
        if (full()) break;
        problem("index: ", p);
      }
      // The entries are used even when the structure has problems, so the keys that could be
      // reached are still checked. If the file cannot be read, the list stays empty and the
      // missing symbol counter is reported as well.
      entries_ = std::move(raw);
    }
    // Sets dataSize_, against which every record offset is measured, so it comes before the keys.
    checkDataHeader();
    // Fills names_; if it ran after the loop below, every symbol number in a key would be reported
    // as unknown.
    checkSymbols();
    for (const auto &e : entries_) {
      if (full()) break;
      checkKey(Entry{reinterpret_cast<const uint8_t *>(e.first.data()),
                     static_cast<int>(e.first.size()), e.second});
    }
    // Waits for the end of the key pass, because an index entry may come before the key of the
    // stored list it names.
    checkIndexedLists();
    checkStretches();
    return std::move(problems_);
  }

 private:
  template <class... T>
  void problem(T &&...parts) {
    // Past the limit the parts are not even formatted, so callers may report without asking full()
    // first; they ask it only to save work.
    if (full()) return;
    std::ostringstream os;
    (os << ... << parts);
    problems_.push_back(os.str());
  }
  // A limit of 0 means no limit; the constructor turns negative limits into 0.
  bool full() const { return limit_ != 0 && problems_.size() >= limit_; }

  // ------------------------------------------------------------ the files

  bool readIndexFile(std::vector<uint8_t> *image) {
    std::string path = db_->stem + ".idx";
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
      problem("index: cannot read ", path, ": ", strerror(errno));
      return false;
    }
    uint8_t buffer[64 * 1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) image->insert(image->end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart. A
    // partly read image is not checked.
    bool ok = ferror(f) == 0;
    fclose(f);
    if (!ok) problem("index: cannot read ", path);
    return ok;
  }

  void checkDataHeader() {
    int fd = db_->dataFd;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      problem("data: cannot tell the size of the data file: ", strerror(errno));
      return;
    }
    // Stored before the header is judged, so record offsets can be checked even when the header is
    // bad. If fstat fails it stays 0, and offsets beyond the header are then reported as past the
    // end.
    dataSize_ = static_cast<int64_t>(st.st_size);
    uint8_t header[kDataHeaderSize];
    if (dataSize_ < kDataHeaderSize ||
        pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
      problem("data: the data file (", dataSize_, " bytes) has no whole header");
      return;
    }
    char hex[16];
    // The version word stands at byte 0 and the magic at byte 8. Each is reported on its own, and
    // neither stops the check.
    if (word(header) != kDataFileVersion) {
      snprintf(hex, sizeof hex, "0x%08x", word(header));
      problem("data: the header gives format version ", hex, ", not 0x00010000");
    }
    if (word(header + 8) != kDataFileMagic) {
      snprintf(hex, sizeof hex, "0x%08x", word(header + 8));
      problem("data: the header's magic is ", hex, ", not 0x44524156");
    }
  }

  // --------------------------------------------------------------- symbols

  // The name of a number for a problem text.
  std::string symbolText(int32_t number) const {
    auto it = names_.find(number);
    // A number without a name appears as, for example, #17, so a text can be made for any number.
    return it != names_.end() ? quoted(it->second) : "#" + std::to_string(number);
  }
  bool isSymbol(int32_t number) const { return number > 0 && names_.count(number) != 0; }

  // Reports a number of a key that is no symbol; true when it is one.
  bool symbolOf(int32_t number, const char *role, const std::string &of) {
    if (isSymbol(number)) return true;
    problem("index: ", of, " names ", role, " number ", number, ", which is no symbol");
    return false;
  }

  std::string keyText(const Entry &e) const {
    std::ostringstream os;
    // Reads the type byte, so the key must have at least one byte; both passes over the entries
    // test that before they call malformed().
    os << "key of type " << static_cast<int>(e.key[0]) << " (" << e.length << " bytes:";
    char hex[4];
    for (int i = 0; i < e.length && i < kShownKeyBytes; i++) {
      snprintf(hex, sizeof hex, " %02x", e.key[i]);
      os << hex;
    }
    if (e.length > kShownKeyBytes) os << " ...";
    os << ")";
    return os.str();
  }
  void malformed(const Entry &e, const char *what) {
    problem("index: ", keyText(e), " is no proper ", what, " key");
  }

  void checkSymbols() {
    // Multimaps keep duplicate keys side by side, where a plain map would lose the very conflicts
    // this looks for.
    std::multimap<std::string, int32_t> toNumber;          // name -> number keys
    std::multimap<int32_t, std::string> toName;            // number -> name keys
    std::vector<int32_t> counters;
    for (const auto &raw : entries_) {
      Entry e{reinterpret_cast<const uint8_t *>(raw.first.data()), static_cast<int>(raw.first.size()),
              raw.second};
      if (e.length < 1 || e.key[0] != kKeySymbol) continue;
      std::string name;
      if (e.length >= 2 && e.key[1] == kSymNameToNumber && e.nameAt(2, &name)) {
        toNumber.emplace(name, e.item);
      } else if (e.length == 6 && e.key[1] == kSymNumberToName && e.int32At(2) == 0) {
        counters.push_back(e.item);
      } else if (e.length >= 7 && e.key[1] == kSymNumberToName && e.int32At(2) > 0 &&
                 e.nameAt(6, &name)) {
        toName.emplace(e.int32At(2), name);
      } else {
        malformed(e, "symbol");
      }
    }
    int32_t highest = 0;
    for (auto it = toName.begin(); it != toName.end(); ++it) {
      const auto &[number, name] = *it;
      highest = std::max(highest, number);
      // Equal numbers are neighbours in the multimap. The first name is the one entered in names_,
      // so with 7 naming "a" and then "b", the second is reported against "a" and skipped.
      if (it != toName.begin() && std::prev(it)->first == number) {
        problem("index: number ", number, " names both ", quoted(names_[number]), " and ",
                quoted(name));
        continue;
      }
      names_.emplace(number, name);
      auto back = toNumber.find(name);
      if (back == toNumber.end())
        problem("index: number ", number, " names ", quoted(name), ", which has no number key");
      else if (back->second != number)
        problem("index: number ", number, " names ", quoted(name), ", which has number ",
                back->second);
    }
    // The opposite direction, needed to find names whose number has no name key. One mismatch can
    // show in both loops: if "x" has number 5 but 5 names "y", the first loop misses a number key
    // for "y" and this one reports "x".
    for (auto it = toNumber.begin(); it != toNumber.end(); ++it) {
      const auto &[name, number] = *it;
      // Numbers from both directions count towards the highest, so a symbol with only one of its
      // two keys still takes part in the counter test.
      highest = std::max(highest, number);
      if (it != toNumber.begin() && std::prev(it)->first == name) {
        problem("index: symbol ", quoted(name), " has two numbers, ", std::prev(it)->second,
                " and ", number);
        continue;
      }
      auto there = names_.find(number);
      if (number <= 0)
        problem("index: symbol ", quoted(name), " has number ", number);
      else if (there == names_.end())
        problem("index: symbol ", quoted(name), " has number ", number, ", which has no name key");
      else if (there->second != name)
        problem("index: symbol ", quoted(name), " has number ", number, ", which names ",
                quoted(there->second));
    }
    if (counters.empty()) {
      problem("index: there is no symbol counter key");
    } else if (counters.size() > 1) {
      // The counter must be at least the highest number in use: 42 is right for a highest symbol
      // 42, while 41 is reported. With several counters none is compared.
      problem("index: there are ", counters.size(), " symbol counter keys");
    } else if (counters[0] < highest) {
      problem("index: the symbol counter is ", counters[0], ", below the highest symbol number ",
              highest);
    }
  }

  // ----------------------------------------------------------------- keys

  void checkKey(const Entry &e) {
    if (e.length < 1) {
      problem("index: an empty key (item ", e.item, ")");
      return;
    }
    // The first byte of a key gives its type, and each type has its own fixed lengths or minimum
    // length, tested before any field is read.
    switch (e.key[0]) {
      case kKeyReleased:
        checkReleased(e);
        break;
      case kKeySymbol:
        break;  // checkSymbols
      case kKeySegment:
        checkSegment(e);
        break;
      case kKeyStartSection:
        // One type byte and a four-byte section number make 5 bytes.
        if (e.length != 5)
          malformed(e, "start-section");
        else
          symbolOf(e.int32At(1), "section", "a start-section key");
        break;
      case kKeyFeature:
        checkFeature(e);
        break;
      case kKeyTreeBase:
        checkTreeBase(e);
        break;
      case kKeyLexeme:
        if (e.length != 5) {
          malformed(e, "lexeme");
        } else if (symbolOf(e.int32At(1), "lexeme", "a lexeme key")) {
          // The block is looked at only when the lexeme number is a known symbol; otherwise the
          // key alone is reported.
          checkInfoBlock(e.item, "lexeme " + symbolText(e.int32At(1)));
        }
        break;
      default:
        problem("index: ", keyText(e), " has no type of the schema");
    }
  }

  void checkReleased(const Entry &e) {
    // Layout: the type, a zero byte, and the record's length in bytes 2 to 5. The item is the
    // record's offset in the data file.
    if (e.length != 6 || e.key[1] != 0) {
      malformed(e, "released-record");
      return;
    }
    int32_t length = e.int32At(2);
    std::string label = "released record of " + std::to_string(length) + " bytes";
    if (length < 0) {
      problem("index: a ", label, " at offset ", e.item);
      return;
    }
    if (!placed(e.item, "offset " + std::to_string(e.item) + " of a " + label)) return;
    // The length is widened before the addition, because offset 2147483000 plus length 1000 would
    // overflow 32 bits. A record that ends exactly at the end of the file is accepted.
    if (e.item + static_cast<int64_t>(length) > dataSize_) {
      problem("data: the ", label, " at offset ", e.item, " runs past the end of the data file (",
              dataSize_, " bytes)");
      return;
    }
    stretches_.push_back({e.item, e.item + static_cast<int64_t>(length), "a " + label});
  }

  void checkSegment(const Entry &e) {
    std::string text;
    // Type byte, four-byte section and text with its NUL: 6 bytes is the shortest form, with an
    // empty text.
    if (e.length < 6 || !e.nameAt(5, &text)) {
      malformed(e, "segment");
      return;
    }
    int32_t section = e.int32At(1);
    std::string owner = "segment " + quoted(text);
    // A text that is too long is reported, but its section and info block are still checked.
    if (text.size() > kMaxSegmentText)
      problem("index: ", owner, " is longer than ", kMaxSegmentText, " bytes");
    if (!symbolOf(section, "section", owner)) return;
    checkInfoBlock(e.item, owner + " in section " + symbolText(section));
  }

  void checkFeature(const Entry &e) {
    // Six bytes declare a feature, with its type as the item. Ten bytes declare one value of a
    // feature, with the value's kind as the item.
    if (e.length == 6 && e.key[1] == kFeatureDecl) {
      int32_t feature = e.int32At(2);
      if (!symbolOf(feature, "feature", "a feature declaration")) return;
      if (e.item < 0 || e.item > static_cast<int32_t>(kMaxFeatureType))
        problem("index: feature ", symbolText(feature), " has type ", e.item, ", not one of 0 to ",
                kMaxFeatureType);
    } else if (e.length == 10 && e.key[1] == kFeatureValueDecl) {
      int32_t feature = e.int32At(2), value = e.int32At(6);
      // The test stops at the first number that is no symbol, so one bad key gives one problem and
      // the item is left unchecked.
      if (!symbolOf(feature, "feature", "a value declaration") ||
          !symbolOf(value, "value", "a value declaration of " + symbolText(feature)))
        return;
      if (e.item < 0 || e.item > kMaxSymbolValue)
        problem("index: value ", symbolText(value), " of feature ", symbolText(feature),
                " has kind ", e.item, ", not one of 0 to ", kMaxSymbolValue);
    } else {
      malformed(e, "feature");
    }
  }

  void checkTreeBase(const Entry &e) {
    // Two leading bytes and four numbers of four bytes make 18: partition at 2, location at 6,
    // feature at 10 and value at 14. The location is only quoted in texts, not checked.
    if (e.length == 18 && e.key[1] == kTreeIndexEntry) {
      int32_t part = e.int32At(2), location = e.int32At(6), feature = e.int32At(10),
              value = e.int32At(14);
      if (!symbolOf(part, "partition", "an index entry") ||
          !symbolOf(feature, "feature", "an index entry of partition " + symbolText(part)) ||
          !symbolOf(value, "value", "an index entry of partition " + symbolText(part)))
        return;
      std::ostringstream owner;
      owner << "the index entry " << symbolText(feature) << " = " << symbolText(value)
            << " at location " << location << " of partition " << symbolText(part);
      // Only entries whose list decodes are kept for checkIndexedLists, so a broken list is not
      // reported a second time as missing from its partition.
      if (checkStoredList(e.item, owner.str())) indexed_.push_back({part, e.item, owner.str()});
    } else if (e.length == 14 && e.key[1] == kTreeIndexDef) {
      int32_t part = e.int32At(2), feature = e.int32At(10);
      if (!symbolOf(part, "partition", "an index definition") ||
          !symbolOf(feature, "feature", "an index definition of " + symbolText(part)))
        return;
      // Comparing for equality with the limit plus one reports a partition once, when it first
      // goes over, and not again for each further definition.
      if (++definitions_[part] == kMaxIndexDefs + 1)
        problem("index: partition ", symbolText(part), " has more than ", kMaxIndexDefs,
                " index definitions");
    } else if (e.length == 6 && e.key[1] == kTreeStoredList) {
      // A list stored without definitions is kept under partition 0.
      int32_t part = e.int32At(2);
      if (part != 0 && !symbolOf(part, "partition", "a stored-list key")) return;
      // The pair is recorded, not the offset alone, because an index entry has to find its list
      // under the same partition.
      storedIn_.insert({part, e.item});
      checkStoredList(e.item, "a stored list of partition " + symbolText(part));
    } else {
      malformed(e, "tree-base");
    }
  }

  // ---------------------------------------------------------------- records

  // Whether an offset lies past the header and before the end of the data
  // file; reports where it lies when not.  label: "offset 123 of ...".
  bool placed(int64_t offset, const std::string &label) {
    // Tests only where a record starts; callers that know its length test the end themselves. At
    // most one of the three problems is reported for an offset.
    if (offset < 0) {
      problem("data: ", label, " is negative");
    } else if (offset < kDataHeaderSize) {
      problem("data: ", label, " lies inside the data file's header");
    } else if (offset >= dataSize_) {
      problem("data: ", label, " lies past the end of the data file (", dataSize_, " bytes)");
    } else {
      return true;
    }
    return false;
  }

  void checkInfoBlock(int32_t offset, const std::string &owner) {
    if (!placed(offset, "offset " + std::to_string(offset) + " of " + owner)) return;
    std::string block = "the info block at offset " + std::to_string(offset) + " of " + owner;
    // The first key to name this offset becomes its owner. A later key with the same offset is
    // reported against that owner, and the block is not read or added to the stretches again.
    auto [shared, fresh] = infoBlocks_.emplace(offset, owner);
    if (!fresh) {
      problem("data: ", block, " is also the info block of ", shared->second);
      return;
    }
    uint8_t head[kInfoBlockHeadSize];
    int32_t flags = 0, count = 0;
    // Only the head is read at first, because the size of the whole block follows from the entry
    // count stored in it.
    if (offset + static_cast<int64_t>(kInfoBlockHeadSize) > dataSize_ ||
        dat_read(handle_, offset, kInfoBlockHeadSize, head) != 1) {
      problem("data: ", block, " runs past the end of the data file (", dataSize_, " bytes)");
      return;
    }
    if (!decodeInfoBlockHead(head, sizeof head, &flags, &count)) {
      problem("data: ", block, " claims ", static_cast<int32_t>(word(head + 4)),
              " entries, not 1 to ", kMaxSegmentEntries);
      return;
    }
    // Kept apart from the test above, so an empty block gets a text of its own.
    if (count == 0) {
      problem("data: ", block, " has no entries");
      return;
    }
    // Computed only after the head was accepted, so that a wild count from a damaged file does not
    // decide how much memory is allocated.
    int64_t size = kInfoBlockHeadSize + static_cast<int64_t>(kInfoBlockEntrySize) * count;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    InfoBlock info;
    if (offset + size > dataSize_ ||
        dat_read(handle_, offset, static_cast<int32_t>(size), bytes.data()) != 1) {
      problem("data: ", block, " with ", count, " entries runs past the end of the data file (",
              dataSize_, " bytes)");
      return;
    }
    if (!decodeInfoBlock(bytes.data(), bytes.size(), &info)) {
      problem("data: ", block, " cannot be decoded");
      return;
    }
    // Only a block that lies wholly inside the file and decodes takes part in the overlap check;
    // the extent of the others cannot be relied on.
    stretches_.push_back({offset, offset + size, "the info block of " + owner});
    for (size_t i = 0; i < info.entries.size() && !full(); i++) {
      const InfoBlockEntry &entry = info.entries[i];
      std::string which = "entry " + std::to_string(i) + " of " + owner;
      // An entry without a stored list carries kNoTermOffset, and a link or reentry of 0 means
      // none, so these are not looked up.
      if (entry.drlOffset != kNoTermOffset) checkStoredList(entry.drlOffset, which, "drl offset ");
      if (entry.link != 0 && !isSymbol(entry.link))
        problem("data: the link ", entry.link, " of ", which, " is no symbol number");
      if (entry.reentry != 0 && !isSymbol(entry.reentry))
        problem("data: the reentry ", entry.reentry, " of ", which, " is no symbol number");
    }
  }

  // Whether the list at offset decodes; each offset is decoded and
  // reported once.
  bool checkStoredList(int32_t offset, const std::string &owner, const char *what = "offset ") {
    if (!placed(offset, what + std::to_string(offset) + " of " + owner)) return false;
    auto known = lists_.find(offset);
    // Failures are remembered too. Many entries may share a list, and a bad one is reported only
    // under the first owner that led to it.
    if (known != lists_.end()) return known->second;
    // The list is fetched only to learn whether it decodes and is freed at once; what it contains
    // is not examined.
    Term *list = Lst_fetchTerm(handle_, offset);
    bool ok = list != nullptr;
    Lst_freeList(list);
    lists_.emplace(offset, ok);
    // Kept for checkStretches, which tests where each list starts. Lists that did not decode are
    // included.
    listOwners_.emplace(offset, owner);
    if (!ok) problem("data: the stored list at offset ", offset, " of ", owner, " cannot be decoded");
    return ok;
  }

  // Every index entry of the tree base names a list stored in its
  // partition.
  void checkIndexedLists() {
    for (const Indexed &i : indexed_) {
      if (full()) return;
      // Decoding alone is not enough: a list may be readable at this offset and yet be recorded
      // under another partition or under none.
      if (storedIn_.count({i.partition, i.offset}) == 0)
        problem("index: ", i.owner, " names offset ", i.offset,
                ", which is no stored list of that partition");
    }
  }

  // Released records and info blocks do not overlap, and no stored list
  // starts inside one of them.
  void checkStretches() {
    // Sorted by start, a stretch can overlap an earlier one only if it starts before the furthest
    // end seen so far.
    std::sort(stretches_.begin(), stretches_.end(),
              [](const Stretch &a, const Stretch &b) { return a.start < b.start; });
    // reach[i]: the stretch among the first i + 1 that ends furthest.
    std::vector<size_t> reach(stretches_.size());
    for (size_t i = 0; i < stretches_.size(); i++) {
      const Stretch &s = stretches_[i];
      if (i > 0) {
        // Comparing with the direct neighbour would miss cases: of 100-200, 120-130 and 150-160,
        // the third lies clear of the second but inside the first. Here reach is 0, 0, 0, so the
        // third is compared with the first.
        const Stretch &before = stretches_[reach[i - 1]];
        // The second condition leaves out empty stretches, such as a released record of length 0,
        // which cover no byte.
        if (s.start < before.end && s.start < s.end)
          problem("data: ", s.owner, " at offset ", s.start, " overlaps ", before.owner,
                  " at offset ", before.start);
      }
      reach[i] = i > 0 && stretches_[reach[i - 1]].end >= s.end ? reach[i - 1] : i;
    }
    for (const auto &[offset, owner] : listOwners_) {
      if (full()) return;
      // Of the stretches that start at or before the offset, the one that
      // ends furthest holds it if any does.
      auto after = std::upper_bound(stretches_.begin(), stretches_.end(), offset,
                                    [](int64_t o, const Stretch &s) { return o < s.start; });
      // No stretch starts at or before this offset, so none can hold it, and there is no index to
      // step back to.
      if (after == stretches_.begin()) continue;
      // With the stretches 100-200, 120-130 and 150-160, a list at 155 has all three starting
      // before it; reach[2] is 0, and 155 is below 200, so it is reported inside the first.
      const Stretch &s = stretches_[reach[static_cast<size_t>(after - stretches_.begin()) - 1]];
      if (offset < s.end)
        problem("data: the stored list at offset ", offset, " of ", owner, " lies inside ",
                s.owner, " at offset ", s.start);
    }
  }

  // An index entry whose list decodes, set aside until all stored-list keys are known. The owner
  // text is made early, because the key's fields are no longer at hand then.
  struct Indexed {
    int32_t partition, offset;
    std::string owner;
  };

  DraviHandle handle_;
  Database *db_;
  size_t limit_;
  std::vector<std::string> problems_;
  // Must stay unchanged while keys are checked, since each Entry points into its strings.
  IndexEntryList entries_;
  int64_t dataSize_ = 0;
  std::unordered_map<int32_t, std::string> names_;       // number -> name, agreed
  std::map<int32_t, std::string> infoBlocks_;            // offset -> owner
  std::unordered_map<int32_t, bool> lists_;              // offset -> decodes
  std::map<int32_t, std::string> listOwners_;            // offset -> first owner
  std::set<std::pair<int32_t, int32_t>> storedIn_;       // (partition, offset)
  std::vector<Indexed> indexed_;
  std::unordered_map<int32_t, int> definitions_;         // partition -> count
  std::vector<Stretch> stretches_;
};

}  // namespace

std::vector<std::string> chk_checkDatabase(DraviHandle handle, int limit) {
  // The missing database is returned as a problem text, so an empty result means that the check
  // ran and found nothing.
  if (handle == nullptr || handle->db == nullptr) return {"No open database"};
  return DatabaseCheck(handle, limit).run();
}
