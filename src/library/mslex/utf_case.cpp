// utf_case.cpp -- UTF-8 decoding and simple case mappings on code units.
#include "mslex/utf_case.h"

#include <cstddef>

namespace {

// A character whose mappings the information word cannot express: the
// difference does not fit the 10-bit field (Georgian, Cherokee, the Latin
// letters moved to Latin Extended-C/D, U+00B5, U+1E9E, ...).  lower and upper
// equal code where the character has no such mapping.
struct UniCaseException {
  uint16_t code;
  uint16_t lower;
  uint16_t upper;
};

#include "mslex/unicode_case_table.inc"

const uint32_t kCategoryMask = 0x1F;
const uint32_t kCategoryLu = 1;
const uint32_t kFlagException = 1u << 5;
const uint32_t kFlagHasLower = 1u << 6;
const uint32_t kFlagHasUpper = 1u << 7;
const int kDiffShift = 22;

static_assert(sizeof(kUniCasePage) / sizeof(kUniCasePage[0]) == 2048,
              "one page entry per 32 code units");

uint32_t infoWord(uint16_t c) {
  unsigned block = kUniCasePage[c >> 5];
  return kUniCaseInfo[kUniCaseGroup[(block << 5) | (c & 0x1F)]];
}

// The signed difference in bits 22..31: lower-case form minus upper-case
// form, the same for both members of a case pair.
int caseDiff(uint32_t info) {
  int raw = static_cast<int>(info >> kDiffShift);  // 0..1023
  return raw >= 512 ? raw - 1024 : raw;
}

const UniCaseException *findException(uint16_t c) {
  size_t lo = 0;
  size_t hi = sizeof(kUniCaseExceptions) / sizeof(kUniCaseExceptions[0]);
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (kUniCaseExceptions[mid].code < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  size_t n = sizeof(kUniCaseExceptions) / sizeof(kUniCaseExceptions[0]);
  return lo < n && kUniCaseExceptions[lo].code == c ? &kUniCaseExceptions[lo]
                                                     : nullptr;
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code unit a byte stands for when it is taken as a signed 8-bit value.
uint16_t signExtendedByte(unsigned char b) {
  return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(b)));
}

}  // namespace

uint16_t Utf_decodeChar(const unsigned char *p, int available, int *used) {
  if (p == nullptr || available <= 0) {
    if (used) *used = 0;
    return 0;
  }
  unsigned char a = p[0];
  int n = 1;
  uint16_t code = a;
  if (a >= 0xC0 && a <= 0xDF) {
    if (available >= 2 && isContinuation(p[1])) {
      code = static_cast<uint16_t>(((a & 0x1F) << 6) | (p[1] & 0x3F));
      n = 2;
    }
  } else if (a >= 0xE0 && a <= 0xEF) {
    // The second byte is checked before the third is read, so a NUL ends a
    // NUL-terminated buffer before anything past it is touched.
    if (available >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
      code = static_cast<uint16_t>(((a & 0x0F) << 12) | ((p[1] & 0x3F) << 6) |
                                   (p[2] & 0x3F));
      n = 3;
    }
  }
  if (used) *used = n;
  return code;
}

int Utf_sequenceLength(unsigned char first) {
  if (first >= 0xC0 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  return 1;
}

int Utf_isComplete(const unsigned char *buffer, int count) {
  if (buffer == nullptr || count <= 0) return 0;
  return count >= Utf_sequenceLength(buffer[0]) ? 1 : 0;
}

uint16_t Uni_toLower(uint16_t c) {
  uint32_t info = infoWord(c);
  if (!(info & kFlagHasLower)) return c;
  if (info & kFlagException) return findException(c)->lower;
  return static_cast<uint16_t>(c + caseDiff(info));
}

uint16_t Uni_toUpper(uint16_t c) {
  uint32_t info = infoWord(c);
  if (!(info & kFlagHasUpper)) return c;
  if (info & kFlagException) return findException(c)->upper;
  return static_cast<uint16_t>(c - caseDiff(info));
}

int Uni_isUpper(uint16_t c) {
  return (infoWord(c) & kCategoryMask) == kCategoryLu ? 1 : 0;
}

unsigned char Uni_toLowerByte(unsigned char b) {
  return static_cast<unsigned char>(Uni_toLower(signExtendedByte(b)));
}

unsigned char Uni_toUpperByte(unsigned char b) {
  return static_cast<unsigned char>(Uni_toUpper(signExtendedByte(b)));
}

const char *Uni_caseDataVersion() { return UNI_CASE_UNICODE_VERSION; }
