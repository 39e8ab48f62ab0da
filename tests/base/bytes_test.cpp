/*
 * Checks the little-endian load and store helpers and the bounds-checked ByteReader. The reader
 * tests share a ten-byte fixture and look at returned values, position and ok() together, because
 * a failed read gives zero or an empty range, which alone cannot be told from real data. Failure
 * is sticky, so cases that need a working reader build a new one.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(BytesTest, LittleEndianLoadsAndStoresRoundTrip) {
  uint8_t buffer[8] = {};
  StoreU16Le(buffer, 0xBEEF);
  EXPECT_EQ(buffer[0], 0xEF);
  EXPECT_EQ(buffer[1], 0xBE);
  EXPECT_EQ(LoadU16Le(buffer), 0xBEEF);

  // The top bit is set, so the same bytes read as signed give 0x80000001 - 2^32 = -2147483647.
  StoreU32Le(buffer, 0x80000001u);
  EXPECT_EQ(LoadU32Le(buffer), 0x80000001u);
  EXPECT_EQ(LoadI32Le(buffer), -2147483647);

  StoreU64Le(buffer, 0xFFEEDDCCBBAA9988ull);
  EXPECT_EQ(buffer[0], 0x88);
  EXPECT_EQ(buffer[7], 0xFF);
  EXPECT_EQ(LoadU64Le(buffer), 0xFFEEDDCCBBAA9988ull);
  EXPECT_EQ(LoadI64Le(buffer), static_cast<int64_t>(0xFFEEDDCCBBAA9988ull));

  StoreF64Le(buffer, -1.5);
  EXPECT_EQ(LoadF64Le(buffer), -1.5);
  // The bit pattern of the double -1.5: sign bit 1, biased exponent 0x3FF, and only the top
  // fraction bit set for the .5.
  EXPECT_EQ(LoadU64Le(buffer), 0xBFF8000000000000ull);
}

class ByteReaderTest : public ::testing::Test {
 protected:
  // u8 0x01, u16 0x0302, u32 0x07060504, then 3 more bytes.
  const std::vector<uint8_t> data_ = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xAA, 0xBB, 0xCC};
  // Declared after data_ because members are initialised in order and the reader is built from
  // that vector.
  ByteReader reader_{data_};
};

TEST_F(ByteReaderTest, ReadsFieldsInOrder) {
  EXPECT_EQ(reader_.U8(), 0x01);
  EXPECT_EQ(reader_.U16(), 0x0302);
  EXPECT_EQ(reader_.U32(), 0x07060504u);
  EXPECT_EQ(reader_.remaining(), 3u);
  auto rest = reader_.Bytes(3);
  // An ASSERT, so that the test stops before rest[2] could index a shorter range.
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[2], 0xCC);
  EXPECT_TRUE(reader_.ok());
  EXPECT_EQ(reader_.remaining(), 0u);
}

TEST_F(ByteReaderTest, ReadPastEndFailsAndStaysFailed) {
  ASSERT_TRUE(reader_.Seek(7));
  EXPECT_EQ(reader_.U32(), 0u);  // only 3 bytes left
  EXPECT_FALSE(reader_.ok());
  // The failed read consumed nothing: the position is still where Seek put it.
  EXPECT_EQ(reader_.position(), 7u);
  // Later reads that would fit still give zero: the reader has failed.
  EXPECT_EQ(reader_.U8(), 0);
  EXPECT_EQ(reader_.U16(), 0);
}

TEST_F(ByteReaderTest, EveryReaderFailsAtTheEnd) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each row can hold its
    // own read call.
    bool (*read_is_zero)(ByteReader&);
  };
  const Case cases[] = {
      {"U8", [](ByteReader& r) { return r.U8() == 0; }},
      {"U16", [](ByteReader& r) { return r.U16() == 0; }},
      {"U32", [](ByteReader& r) { return r.U32() == 0; }},
      {"I32", [](ByteReader& r) { return r.I32() == 0; }},
      {"U64", [](ByteReader& r) { return r.U64() == 0; }},
      {"I64", [](ByteReader& r) { return r.I64() == 0; }},
      {"F64", [](ByteReader& r) { return r.F64() == 0.0; }},
      {"Bytes", [](ByteReader& r) { return r.Bytes(1).empty(); }},
  };
  for (const auto& c : cases) {
    // A new reader for each case: with a shared one, the first failure would make all later cases
    // pass without testing their own bounds check.
    ByteReader reader(data_);
    ASSERT_TRUE(reader.Seek(data_.size())) << c.name;  // the end itself is a valid place
    EXPECT_TRUE(c.read_is_zero(reader)) << c.name;
    EXPECT_FALSE(reader.ok()) << c.name;
  }
}

TEST_F(ByteReaderTest, HostileSizesFail) {
  EXPECT_TRUE(reader_.Bytes(data_.size() + 1).empty());
  EXPECT_FALSE(reader_.ok());

  ByteReader huge(data_);
  EXPECT_TRUE(huge.Bytes(SIZE_MAX).empty());
  EXPECT_FALSE(huge.ok());

  ByteReader skip(data_);
  EXPECT_TRUE(skip.Skip(4));
  // From position 4, adding SIZE_MAX wraps round to 3, which lies inside the ten bytes; a bounds
  // check made on that sum would wrongly accept the skip.
  EXPECT_FALSE(skip.Skip(SIZE_MAX));
  EXPECT_FALSE(skip.ok());
  EXPECT_EQ(skip.position(), 4u);

  ByteReader seek(data_);
  // One past the end is refused and the position stays at 0, whereas seeking to exactly
  // data_.size() is allowed.
  EXPECT_FALSE(seek.Seek(data_.size() + 1));
  EXPECT_FALSE(seek.ok());
  EXPECT_EQ(seek.position(), 0u);
}

TEST(ByteReaderEmptyTest, EmptyRange) {
  ByteReader reader(std::span<const uint8_t>{});
  // Asking for zero bytes succeeds even with nothing left, so an empty result is not a sign of
  // failure by itself; the one-byte read after it is what fails.
  EXPECT_TRUE(reader.Bytes(0).empty());
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.U8(), 0);
  EXPECT_FALSE(reader.ok());
}

}  // namespace
}  // namespace qv
