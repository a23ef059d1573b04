// Tests of the little-endian word codec: byte order, sign handling and the
// bounds of the bounded reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/le_codec.h"

namespace {

// Each 32-bit value with its four bytes in file order.
struct Word32Case {
  uint32_t value;
  // The lowest byte comes first: 0x12345678 is stored as 78 56 34 12.
  uint8_t bytes[4];
};

const Word32Case kWords32[] = {
    {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
    {0x00010000u, {0x00, 0x00, 0x01, 0x00}},  // the data file's version
    {0x44524156u, {0x56, 0x41, 0x52, 0x44}},  // its magic
    {0x000001FFu, {0xFF, 0x01, 0x00, 0x00}},
    {0x80000000u, {0x00, 0x00, 0x00, 0x80}},
    {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
    {0x12345678u, {0x78, 0x56, 0x34, 0x12}},
};

TEST(LeCodec, Words32InFileOrderBothWays) {
  for (const Word32Case &c : kWords32) {
    SCOPED_TRACE(c.value);
    // The word goes to bytes 1 to 4, between two marker bytes that would show a write outside it.
    // The offset of 1 also means the codec cannot count on an aligned address.
    uint8_t out[6] = {0xAA, 0, 0, 0, 0, 0xBB};
    le::putU32(out + 1, c.value);
    EXPECT_EQ(0, memcmp(out + 1, c.bytes, 4));
    EXPECT_EQ(0xAA, out[0]);  // neighbours untouched
    EXPECT_EQ(0xBB, out[5]);
    EXPECT_EQ(c.value, le::getU32(c.bytes));
    // The signed read gives the same 32 bits as a signed number: 0xFFFFFFFF reads as -1 here and
    // as 4294967295 above.
    EXPECT_EQ(static_cast<int32_t>(c.value), le::get32(c.bytes));

    uint8_t signedOut[4];
    le::put32(signedOut, static_cast<int32_t>(c.value));
    EXPECT_EQ(0, memcmp(signedOut, c.bytes, 4));

    // Starts with one byte in place to show that the words are added behind existing content: 1 +
    // 4 + 4 = 9 bytes.
    std::vector<uint8_t> appended = {0x01};
    le::appendU32(appended, c.value);
    le::append32(appended, static_cast<int32_t>(c.value));
    ASSERT_EQ(9u, appended.size());
    EXPECT_EQ(0x01, appended[0]);
    EXPECT_EQ(0, memcmp(appended.data() + 1, c.bytes, 4));
    EXPECT_EQ(0, memcmp(appended.data() + 5, c.bytes, 4));
  }
}

TEST(LeCodec, SignedWordsKeepTheirSign) {
  const uint8_t minusOne[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Read in file order this is 0xFFFFFFFD, which is 2^32 - 3 and so -3 as a signed word.
  const uint8_t minusThree[4] = {0xFD, 0xFF, 0xFF, 0xFF};
  const uint8_t lowest[4] = {0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(-1, le::get32(minusOne));
  EXPECT_EQ(-3, le::get32(minusThree));
  EXPECT_EQ(INT32_MIN, le::get32(lowest));

  const uint8_t minusTwo16[2] = {0xFE, 0xFF};
  EXPECT_EQ(-2, le::get16(minusTwo16));
  // The same two bytes give 65534 without a sign. The read must not extend the sign bit, or the
  // result would be 0xFFFFFFFE.
  EXPECT_EQ(0xFFFEu, le::getU16(minusTwo16));
}

TEST(LeCodec, Words16InFileOrderBothWays) {
  struct Case {
    uint16_t value;
    uint8_t bytes[2];
  } cases[] = {{0x0000, {0x00, 0x00}}, {0x0200, {0x00, 0x02}},
               {0x7FFF, {0xFF, 0x7F}}, {0x8001, {0x01, 0x80}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // The third byte is a marker that a 16-bit write has to leave alone.
    uint8_t out[3] = {0, 0, 0xCC};
    le::putU16(out, c.value);
    EXPECT_EQ(0, memcmp(out, c.bytes, 2));
    EXPECT_EQ(0xCC, out[2]);
    le::put16(out, static_cast<int16_t>(c.value));
    EXPECT_EQ(0, memcmp(out, c.bytes, 2));
    EXPECT_EQ(c.value, le::getU16(c.bytes));
    EXPECT_EQ(static_cast<int16_t>(c.value), le::get16(c.bytes));
  }
}

TEST(LeCodec, BoundedReadsRefuseWordsOutsideTheBuffer) {
  const uint8_t key[6] = {0x06, 0x02, 0x2A, 0x00, 0x00, 0x00};
  struct Case {
    // Both numbers are signed, so an offset of -1 can be passed and refused instead of turning
    // into a huge positive one.
    ptrdiff_t length;
    ptrdiff_t offset;
    bool ok;
  } cases[] = {
      {6, 2, true},    // the last four bytes
      {6, 3, false},   // one byte beyond the end
      {5, 2, false},   // a shorter buffer
      {6, -1, false},  // before the start
      {6, 6, false},   // at the end
      {4, 0, true},    // the whole buffer
      {3, 0, false},
      {0, 0, false},
  };
  // A read is allowed when the offset is not negative and offset + 4 is at most the length: 2 + 4
  // = 6 fits in 6, but 3 + 4 = 7 does not. The length passed in decides, not the size of key,
  // which has 6 bytes in each case.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.offset);
    // Preset values that show whether a refused read wrote to its output.
    int32_t value = -7;
    uint32_t uvalue = 7;
    EXPECT_EQ(c.ok, le::get32(key, c.length, c.offset, &value));
    EXPECT_EQ(c.ok, le::getU32(key, c.length, c.offset, &uvalue));
    if (c.ok) {
      // An accepted read has to agree with the unbounded one at the same place.
      EXPECT_EQ(le::get32(key + c.offset), value);
      EXPECT_EQ(le::getU32(key + c.offset), uvalue);
    } else {
      EXPECT_EQ(-7, value);  // left untouched
      EXPECT_EQ(7u, uvalue);
    }
  }
  int32_t value = 0;
  ASSERT_TRUE(le::get32(key, 6, 2, &value));
  // Bytes 2 to 5 are 2A 00 00 00, which is 0x2A = 42.
  EXPECT_EQ(42, value);
}

}  // namespace
