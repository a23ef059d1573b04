// Tests of UTF-8 decoding, character completeness and the case mappings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mslex/utf_case.h"

namespace {

struct DecodeCase {
  std::vector<unsigned char> bytes;
  int available;  // -1: all of bytes
  uint16_t code;
  int used;
};

TEST(UtfDecodeTest, DecodesAndFallsBackToSingleBytes) {
  const DecodeCase cases[] = {
      {{0xC3, 0xA9}, -1, 0x00E9, 2},              // é
      {{0xC3, 0x41}, -1, 0x00C3, 1},              // no continuation byte
      {{0xF0, 0x9F, 0x98, 0x80}, -1, 0x00F0, 1},  // 4-byte form: first byte
      {{0x41}, -1, 0x0041, 1},
      {{0x00}, -1, 0x0000, 1},
      {{0x80, 0x80}, -1, 0x0080, 1},              // stray continuation byte
      {{0xBF}, -1, 0x00BF, 1},
      {{0xDF, 0xBF}, -1, 0x07FF, 2},
      {{0xE2, 0x82, 0xAC}, -1, 0x20AC, 3},        // €
      {{0xEF, 0xBF, 0xBF}, -1, 0xFFFF, 3},
      {{0xE2, 0x82, 0x41}, -1, 0x00E2, 1},        // third byte missing
      {{0xE2, 0x41, 0xAC}, -1, 0x00E2, 1},        // second byte missing
      {{0xC3, 0x00}, -1, 0x00C3, 1},              // NUL ends the sequence
      {{0xC0, 0x80}, -1, 0x0000, 2},              // overlong forms pass
      {{0xE0, 0x80, 0xAF}, -1, 0x002F, 3},
      {{0xED, 0xA0, 0x80}, -1, 0xD800, 3},        // encoded surrogate passes
      {{0xFF, 0x80}, -1, 0x00FF, 1},
      // The bound is honoured even when the continuation bytes follow.
      {{0xC3, 0xA9}, 1, 0x00C3, 1},
      {{0xE2, 0x82, 0xAC}, 2, 0x00E2, 1},
      {{0xE2, 0x82, 0xAC}, 1, 0x00E2, 1},
  };
  for (const DecodeCase &c : cases) {
    int available = c.available < 0 ? static_cast<int>(c.bytes.size()) : c.available;
    int used = -1;
    uint16_t code = Utf_decodeChar(c.bytes.data(), available, &used);
    SCOPED_TRACE(testing::Message() << "first byte 0x" << std::hex << int(c.bytes[0])
                                    << " available " << std::dec << available);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(used, c.used);
  }
}

TEST(UtfDecodeTest, NothingAvailableReadsNothing) {
  int used = -1;
  EXPECT_EQ(Utf_decodeChar(nullptr, 3, &used), 0);
  EXPECT_EQ(used, 0);
  const unsigned char byte = 0x41;
  used = -1;
  EXPECT_EQ(Utf_decodeChar(&byte, 0, &used), 0);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(Utf_decodeChar(&byte, 1, nullptr), 0x41);
}

// A truncated sequence at the end of a NUL-terminated heap buffer, decoded
// with a bound larger than the buffer: nothing past the NUL may be read
// (the sanitizer build reports any such read).
TEST(UtfDecodeTest, NulTerminatedInputIsNotReadPastTheNul) {
  const unsigned char lead[] = {0xC3, 0xE2};
  for (unsigned char a : lead) {
    std::unique_ptr<unsigned char[]> buf(new unsigned char[2]);
    buf[0] = a;
    buf[1] = 0;
    int used = 0;
    EXPECT_EQ(Utf_decodeChar(buf.get(), 1 << 20, &used), a);
    EXPECT_EQ(used, 1);
  }
  std::unique_ptr<unsigned char[]> buf(new unsigned char[3]);
  buf[0] = 0xE2;
  buf[1] = 0x82;
  buf[2] = 0;
  int used = 0;
  EXPECT_EQ(Utf_decodeChar(buf.get(), 1 << 20, &used), 0xE2);
  EXPECT_EQ(used, 1);
}

// Read byte by byte, a well-formed character takes exactly as many bytes as
// its first byte announces.
TEST(UtfDecodeTest, DecodedLengthMatchesSequenceLengthOfEveryFirstByte) {
  for (int a = 0; a < 256; a++) {
    const unsigned char bytes[] = {static_cast<unsigned char>(a), 0x80, 0x80, 0x80};
    int used = 0;
    Utf_decodeChar(bytes, 4, &used);
    EXPECT_EQ(used, Utf_sequenceLength(static_cast<unsigned char>(a))) << "byte " << a;
  }
}

TEST(UtfCompleteTest, CountAgainstLengthOfFirstByte) {
  struct Row {
    unsigned char first;
    int count;
    int complete;
  };
  const Row rows[] = {
      {0xE2, 1, 0}, {0xE2, 2, 0}, {0xE2, 3, 1}, {0xE2, 4, 1},
      {0xF0, 1, 1}, {0xFF, 1, 1}, {0xC3, 1, 0}, {0xC3, 2, 1},
      {0xDF, 1, 0}, {0xEF, 2, 0}, {0x41, 1, 1}, {0x80, 1, 1},
      {0xBF, 1, 1}, {0x00, 1, 1}, {0x41, 0, 0}, {0xE2, 0, 0},
  };
  for (const Row &r : rows) {
    const unsigned char buffer[4] = {r.first, 0x82, 0xAC, 0x00};
    EXPECT_EQ(Utf_isComplete(buffer, r.count), r.complete)
        << "first 0x" << std::hex << int(r.first) << std::dec << " count " << r.count;
  }
  EXPECT_EQ(Utf_isComplete(nullptr, 0), 0);
}

struct CaseRow {
  uint16_t c;
  uint16_t lower;
  uint16_t upper;
  int isUpper;
};

TEST(UtfCaseTest, SimpleMappingsAndUpperCaseLetters) {
  const CaseRow rows[] = {
      {0x0041, 0x0061, 0x0041, 1},  // A
      {0x0061, 0x0061, 0x0041, 0},  // a
      {0x00C9, 0x00E9, 0x00C9, 1},  // É
      {0x00E9, 0x00E9, 0x00C9, 0},  // é
      {0x0030, 0x0030, 0x0030, 0},  // digits
      {0x0039, 0x0039, 0x0039, 0},
      {0x0020, 0x0020, 0x0020, 0},
      {0x00D7, 0x00D7, 0x00D7, 0},  // ×, between the Latin-1 capitals
      {0x00DF, 0x00DF, 0x00DF, 0},  // ß: no one-to-one upper-case form
      {0x00FF, 0x00FF, 0x0178, 0},  // ÿ -> Ÿ
      {0x0178, 0x00FF, 0x0178, 1},
      {0x0130, 0x0069, 0x0130, 1},  // İ -> i, no way back
      {0x0131, 0x0131, 0x0049, 0},  // ı -> I
      {0x017F, 0x017F, 0x0053, 0},  // long s -> S
      {0x01C4, 0x01C6, 0x01C4, 1},  // DŽ
      {0x01C5, 0x01C6, 0x01C4, 0},  // Dž: title case, both mappings
      {0x01C6, 0x01C6, 0x01C4, 0},
      {0x01F2, 0x01F3, 0x01F1, 0},
      {0x03A3, 0x03C3, 0x03A3, 1},  // Σ
      {0x03C2, 0x03C2, 0x03A3, 0},  // final ς
      {0x0410, 0x0430, 0x0410, 1},  // Cyrillic А
      {0x0531, 0x0561, 0x0531, 1},  // Armenian
      {0x10A0, 0x2D00, 0x10A0, 1},  // Georgian Asomtavruli <-> Nuskhuri
      {0x2D00, 0x2D00, 0x10A0, 0},
      {0x10D0, 0x10D0, 0x1C90, 0},  // Georgian Mkhedruli <-> Mtavruli
      {0x1C90, 0x10D0, 0x1C90, 1},
      {0x13A0, 0xAB70, 0x13A0, 1},  // Cherokee
      {0xAB70, 0xAB70, 0x13A0, 0},
      {0x13F0, 0x13F8, 0x13F0, 1},
      {0x13F8, 0x13F8, 0x13F0, 0},
      {0x1E9E, 0x00DF, 0x1E9E, 1},  // capital sharp s -> ß, no way back
      {0x1E9B, 0x1E9B, 0x1E60, 0},
      {0x00B5, 0x00B5, 0x039C, 0},  // micro sign -> Μ
      {0x1FBE, 0x1FBE, 0x0399, 0},
      {0x2126, 0x03C9, 0x2126, 1},  // Ohm sign -> ω
      {0x212A, 0x006B, 0x212A, 1},  // Kelvin sign -> k
      {0x212B, 0x00E5, 0x212B, 1},  // Ångström sign -> å
      {0x0250, 0x0250, 0x2C6F, 0},  // ɐ -> Ɐ
      {0x2C6F, 0x0250, 0x2C6F, 1},
      {0xA7AE, 0x026A, 0xA7AE, 1},
      {0xFF21, 0xFF41, 0xFF21, 1},  // fullwidth A
      {0xFF41, 0xFF41, 0xFF21, 0},
      {0x4E00, 0x4E00, 0x4E00, 0},  // inside a range entry
      {0xD800, 0xD800, 0xD800, 0},  // surrogate
      {0xE000, 0xE000, 0xE000, 0},  // private use
      {0x0378, 0x0378, 0x0378, 0},  // unassigned
      {0xFFFF, 0xFFFF, 0xFFFF, 0},
  };
  for (const CaseRow &r : rows) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << r.c);
    EXPECT_EQ(Uni_toLower(r.c), r.lower);
    EXPECT_EQ(Uni_toUpper(r.c), r.upper);
    EXPECT_EQ(Uni_isUpper(r.c), r.isUpper);
  }
}

// The byte helpers see 0x80..0xFF as U+FF80..U+FFFF, so UTF-8 lead and
// continuation bytes are never changed, though U+00C0..U+00DE do map.
TEST(UtfCaseTest, SingleByteMappingChangesOnlyAsciiLetters) {
  for (int b = 0; b < 256; b++) {
    unsigned char byte = static_cast<unsigned char>(b);
    unsigned char lower = (b >= 'A' && b <= 'Z') ? byte + 32 : byte;
    unsigned char upper = (b >= 'a' && b <= 'z') ? byte - 32 : byte;
    EXPECT_EQ(Uni_toLowerByte(byte), lower) << "byte " << b;
    EXPECT_EQ(Uni_toUpperByte(byte), upper) << "byte " << b;
  }
  EXPECT_EQ(Uni_toLower(0x00C9), 0x00E9);
  EXPECT_EQ(Uni_toLowerByte(0xC9), 0xC9);
}

const char kUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

// The version named in DerivedAge.txt beside UnicodeData.txt, or "" if none.
std::string installedVersion() {
  std::ifstream in("/usr/share/unicode/DerivedAge.txt");
  std::string line;
  if (!std::getline(in, line)) return "";
  size_t at = line.find("DerivedAge-");
  if (at == std::string::npos) return "";
  size_t start = at + std::strlen("DerivedAge-");
  size_t end = line.find(".txt", start);
  return end == std::string::npos ? "" : line.substr(start, end - start);
}

// Every code unit against the installed character database: its simple
// mappings (mappings to characters above U+FFFF count as none) and whether
// its category is Lu.  Code units the file does not list, or lists only
// inside a First/Last range, have no mapping and are not upper case.
TEST(UtfCaseDatabaseTest, EveryCodeUnitMatchesUnicodeData) {
  std::ifstream in(kUnicodeData);
  if (!in) GTEST_SKIP() << kUnicodeData << " not installed";
  std::string version = installedVersion();
  if (!version.empty() && version != Uni_caseDataVersion())
    GTEST_SKIP() << "installed Unicode " << version << ", table from "
                 << Uni_caseDataVersion();

  std::vector<uint32_t> lower(0x10000), upper(0x10000);
  std::vector<int> isUpper(0x10000, 0);
  for (uint32_t c = 0; c < 0x10000; c++) lower[c] = upper[c] = c;
  std::string line;
  int listed = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) fields.push_back(field);
    if (fields.size() < 14) continue;
    unsigned long code = std::stoul(fields[0], nullptr, 16);
    if (code > 0xFFFF) continue;
    listed++;
    isUpper[code] = fields[2] == "Lu";
    if (!fields[12].empty()) {
      unsigned long u = std::stoul(fields[12], nullptr, 16);
      if (u <= 0xFFFF) upper[code] = u;
    }
    if (!fields[13].empty()) {
      unsigned long l = std::stoul(fields[13], nullptr, 16);
      if (l <= 0xFFFF) lower[code] = l;
    }
  }
  ASSERT_GT(listed, 1000);

  int mismatches = 0;
  for (uint32_t c = 0; c < 0x10000 && mismatches < 20; c++) {
    uint16_t u = static_cast<uint16_t>(c);
    bool ok = Uni_toLower(u) == lower[c] && Uni_toUpper(u) == upper[c] &&
              Uni_isUpper(u) == isUpper[c];
    if (!ok) {
      mismatches++;
      ADD_FAILURE() << "U+" << std::hex << c << ": lower " << Uni_toLower(u)
                    << " want " << lower[c] << ", upper " << Uni_toUpper(u)
                    << " want " << upper[c] << ", isUpper " << Uni_isUpper(u)
                    << " want " << isUpper[c];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
