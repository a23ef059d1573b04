// le_codec.h -- little-endian 16- and 32-bit words in byte buffers.
//
// Every number the library keeps in a file or in an index key is a
// little-endian word: the B-tree's control record and node blocks, the
// data file's header, stored lists, info blocks and the integers inside
// keys.  They are all encoded and decoded here, byte by byte, so the
// formats do not depend on the host's byte order or alignment.
//
// The plain forms read or write at a pointer that the caller knows to have
// room for the word.  The bounded forms take the buffer's length and an
// offset into it and refuse a word that does not lie wholly inside.
#ifndef DRAVI_BASE_LE_CODEC_H
#define DRAVI_BASE_LE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace le {

inline uint16_t getU16(const uint8_t *p) {
  return static_cast<uint16_t>(static_cast<uint16_t>(p[0]) |
                               static_cast<uint16_t>(p[1]) << 8);
}
inline int16_t get16(const uint8_t *p) { return static_cast<int16_t>(getU16(p)); }

inline uint32_t getU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t get32(const uint8_t *p) { return static_cast<int32_t>(getU32(p)); }

inline void putU16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put16(uint8_t *p, int16_t v) { putU16(p, static_cast<uint16_t>(v)); }

inline void putU32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put32(uint8_t *p, int32_t v) { putU32(p, static_cast<uint32_t>(v)); }

// Appends the word to a record being built.
inline void appendU32(std::vector<uint8_t> &out, uint32_t v) {
  uint8_t word[4];
  putU32(word, v);
  out.insert(out.end(), word, word + 4);
}
inline void append32(std::vector<uint8_t> &out, int32_t v) {
  appendU32(out, static_cast<uint32_t>(v));
}

// Bounded reads: the word at offset of a buffer of length bytes.  False,
// with *value untouched, when the offset is negative or the word would
// reach beyond the buffer.
inline bool getU32(const uint8_t *p, ptrdiff_t length, ptrdiff_t offset,
                   uint32_t *value) {
  if (offset < 0 || length - offset < 4) return false;
  *value = getU32(p + offset);
  return true;
}
inline bool get32(const uint8_t *p, ptrdiff_t length, ptrdiff_t offset,
                  int32_t *value) {
  if (offset < 0 || length - offset < 4) return false;
  *value = get32(p + offset);
  return true;
}

}  // namespace le

#endif  // DRAVI_BASE_LE_CODEC_H
