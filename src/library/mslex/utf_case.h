// utf_case.h -- character decoding and case rules of the lexicon.
//
// The lexicon reads UTF-8 text but compares characters as 16-bit code units;
// nothing above U+FFFF exists for these operations.  Decoding is lenient:
// a one-, two- or three-byte sequence gives one code unit, and any byte that
// does not start a complete two- or three-byte sequence stands for itself
// (so bytes 0x80..0xFF never fail, and 4-byte sequences come out as their
// single bytes).  Overlong forms and encoded surrogates are not rejected.
//
// Case data are the simple (one-to-one) case mappings and the upper-case
// letter category (Lu) of the Unicode character database for U+0000 to
// U+FFFF, held in a generated two-level table (unicode_case_table.inc).
// All functions are pure and thread-safe.
#ifndef DRAVI_MSLEX_UTF_CASE_H
#define DRAVI_MSLEX_UTF_CASE_H

#include <cstdint>

// Decodes the character at p, reading at most available bytes.  Returns the
// code unit and stores the number of bytes it took (1, 2 or 3) in *used
// (used may be null).  A lead byte 0xC0..0xDF followed by a continuation byte
// (0x80..0xBF) gives ((a & 0x1F) << 6) | (b & 0x3F); a lead byte 0xE0..0xEF
// followed by two continuation bytes gives
// ((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F); in every other case,
// including continuation bytes beyond available, the code unit is the first
// byte itself.  With available <= 0 (or p null) nothing is read: the result
// is 0 and *used is 0.  NUL-terminated input may pass a generous bound,
// since NUL is never a continuation byte and decoding stops at it.
uint16_t Utf_decodeChar(const unsigned char *p, int available, int *used);

// Number of bytes a character of input takes by its first byte, for input
// read byte by byte: 1 for 0x00..0xBF, 2 for 0xC0..0xDF, 3 for 0xE0..0xEF,
// 1 for 0xF0..0xFF.
int Utf_sequenceLength(unsigned char first);

// 1 when count bytes of buffer make a complete character, that is when count
// is at least the sequence length of buffer[0]; else 0.  With count <= 0
// nothing has been read and the result is 0 (buffer is not read).
int Utf_isComplete(const unsigned char *buffer, int count);

// The simple lower-case / upper-case mapping of c; c itself when it has none.
uint16_t Uni_toLower(uint16_t c);
uint16_t Uni_toUpper(uint16_t c);

// 1 when c is an upper-case letter (general category Lu), else 0.
int Uni_isUpper(uint16_t c);

// Case mapping of a single byte, as applied to the first byte of a string:
// the byte is taken as a signed 8-bit value, so 0x80..0xFF stand for
// U+FF80..U+FFFF, which have no case mappings.  Only the ASCII letters
// change; lead and continuation bytes of UTF-8 come back unchanged.
unsigned char Uni_toLowerByte(unsigned char b);
unsigned char Uni_toUpperByte(unsigned char b);

// The Unicode version the case table was generated from, e.g. "15.0.0".
const char *Uni_caseDataVersion();

#endif
