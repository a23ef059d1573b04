// keys.h -- the key schema of the database index.
//
// Every key of the index is built here; no other module assembles key
// bytes.  The first byte of a key is its type; integers inside keys are
// 32-bit little-endian; "sym" is a symbol number; names are stored with
// their terminating NUL.  Keys compare bytewise (shorter first) and equal
// keys order by item.
//
//   TYPE  BYTES AFTER THE TYPE BYTE                     LEN      ITEM
//   0     0, record length                              6        data-file offset of a released record (many per key)
//   1     1, 0                                          6        highest symbol number (the counter)
//   1     0, name, NUL                                  name+3   symbol number
//   1     1, sym, name, NUL                             name+7   0
//   3     section sym, segment text, NUL                text+6   data-file offset of the info block
//   4     section sym                                   5        unused (a start section)
//   5     0, feature sym                                6        feature type 0..42
//   5     1, feature sym, value sym                     10       value kind 0..18
//   6     0, partition sym, location, feature sym, value sym  18 data-file offset of a stored list
//   6     1, partition sym, location, feature sym       14       0 (an index definition)
//   6     2, partition sym                              6        data-file offset of a stored list (many per key)
//   7     lexeme sym                                    5        data-file offset of the info block
//
// The index takes keys of at most kMaxKeyLength bytes.  A builder that
// would exceed it marks the key invalid instead of writing past its room.
#ifndef DRAVI_DRAVIDB_KEYS_H
#define DRAVI_DRAVIDB_KEYS_H

#include <cstdint>
#include <cstring>

#include "base/le_codec.h"

// Longest key the index accepts with the database's 512-byte buffers.
constexpr int kMaxKeyLength = 476;

enum KeyType : uint8_t {
  kKeyReleased = 0,
  kKeySymbol = 1,
  kKeySegment = 3,
  kKeyStartSection = 4,
  kKeyFeature = 5,
  kKeyTreeBase = 6,
  kKeyLexeme = 7
};

// Sub-types of the symbol, feature and tree-base keys.
enum : uint8_t {
  kSymNameToNumber = 0,
  kSymNumberToName = 1,  // also the counter, with number 0
  kFeatureDecl = 0,
  kFeatureValueDecl = 1,
  kTreeIndexEntry = 0,
  kTreeIndexDef = 1,
  kTreeStoredList = 2
};

class IndexKey {
 public:
  IndexKey() = default;

  IndexKey &byte(uint8_t b) {
    if (room(1)) bytes_[length_++] = b;
    return *this;
  }
  IndexKey &int32(int32_t v) {
    if (room(4)) {
      le::put32(bytes_ + length_, v);
      length_ += 4;
    }
    return *this;
  }
  // Appends the name and its NUL.
  IndexKey &name(const char *s) {
    size_t n = strlen(s) + 1;
    if (room(n)) {
      memcpy(bytes_ + length_, s, n);
      length_ += static_cast<int>(n);
    }
    return *this;
  }
  // Drops trailing bytes (used for prefix searches).
  IndexKey &cut(int length) {
    if (length >= 0 && length < length_) length_ = length;
    return *this;
  }

  bool valid() const { return valid_; }
  const uint8_t *data() const { return bytes_; }
  int length() const { return length_; }

 private:
  bool room(size_t n) {
    if (!valid_ || static_cast<size_t>(length_) + n > sizeof bytes_) {
      valid_ = false;
      return false;
    }
    return true;
  }
  uint8_t bytes_[kMaxKeyLength];
  int length_ = 0;
  bool valid_ = true;
};

// Reads the 32-bit little-endian integer at offset of a key of length
// bytes; false when it does not lie inside the key.
inline bool keyInt32(const uint8_t *key, int length, int offset, int32_t *value) {
  return le::get32(key, length, offset, value);
}

namespace keys {

inline IndexKey released(int32_t recordLength) {
  return IndexKey().byte(kKeyReleased).byte(0).int32(recordLength);
}
inline IndexKey symbolCounter() {
  return IndexKey().byte(kKeySymbol).byte(kSymNumberToName).int32(0);
}
inline IndexKey nameToNumber(const char *name) {
  return IndexKey().byte(kKeySymbol).byte(kSymNameToNumber).name(name);
}
inline IndexKey numberToName(int32_t sym, const char *name) {
  return IndexKey().byte(kKeySymbol).byte(kSymNumberToName).int32(sym).name(name);
}
// The prefix of numberToName without the name: finds the key of a number.
inline IndexKey numberPrefix(int32_t sym) {
  return IndexKey().byte(kKeySymbol).byte(kSymNumberToName).int32(sym);
}
inline IndexKey segment(int32_t sectionSym, const char *text) {
  return IndexKey().byte(kKeySegment).int32(sectionSym).name(text);
}
inline IndexKey startSection(int32_t sectionSym) {
  return IndexKey().byte(kKeyStartSection).int32(sectionSym);
}
inline IndexKey feature(int32_t featureSym) {
  return IndexKey().byte(kKeyFeature).byte(kFeatureDecl).int32(featureSym);
}
inline IndexKey featureValue(int32_t featureSym, int32_t valueSym) {
  return IndexKey().byte(kKeyFeature).byte(kFeatureValueDecl).int32(featureSym).int32(valueSym);
}
inline IndexKey indexEntry(int32_t partSym, int32_t location, int32_t featureSym,
                           int32_t valueSym) {
  return IndexKey()
      .byte(kKeyTreeBase)
      .byte(kTreeIndexEntry)
      .int32(partSym)
      .int32(location)
      .int32(featureSym)
      .int32(valueSym);
}
inline IndexKey indexDef(int32_t partSym, int32_t location, int32_t featureSym) {
  return IndexKey()
      .byte(kKeyTreeBase)
      .byte(kTreeIndexDef)
      .int32(partSym)
      .int32(location)
      .int32(featureSym);
}
inline IndexKey storedList(int32_t partSym) {
  return IndexKey().byte(kKeyTreeBase).byte(kTreeStoredList).int32(partSym);
}
inline IndexKey lexeme(int32_t lexemeSym) {
  return IndexKey().byte(kKeyLexeme).int32(lexemeSym);
}

}  // namespace keys

#endif  // DRAVI_DRAVIDB_KEYS_H
