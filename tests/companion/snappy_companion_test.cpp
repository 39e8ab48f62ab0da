/*
 * Puts generated bytes through the companion's compress and uncompress calls by way of two
 * helpers, one that sizes, compresses and trims, and one that decompresses into a buffer of a
 * stated capacity. The length argument runs both ways: it goes in as the room available and comes
 * back as the bytes produced, so the helpers set it before a call and read it after. The streams
 * are also read by the snappy library itself, then short buffers, false headers and damaged
 * streams are tried. A return of 0 means success.
 */
#include "companion/snappy_companion.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/companion/test_data.h"

namespace qv::companion {
namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& input) {
  uint32_t length = SnappyCompressedLength(static_cast<uint32_t>(input.size()));
  std::vector<uint8_t> out(length);
  // A fatal ASSERT can only stand in a function that returns void, so a failure here is recorded
  // and the helper carries on.
  EXPECT_EQ(SnappyCompress(input.data(), static_cast<uint32_t>(input.size()), out.data(), &length), 0);
  out.resize(length);
  return out;
}

// Decompresses into a heap buffer of exactly `capacity` bytes so that the
// address sanitizer sees any write past it.
int Uncompress(const std::vector<uint8_t>& input, uint32_t capacity, std::vector<uint8_t>* output) {
  // With capacity 0 one byte is still allocated while length stays 0, so the call gets a real
  // pointer but no room to write.
  auto buffer = std::make_unique<uint8_t[]>(capacity == 0 ? 1 : capacity);
  uint32_t length = capacity;
  int result = SnappyUncompress(input.data(), static_cast<uint32_t>(input.size()), buffer.get(), &length);
  // After a failure the output is emptied whatever length holds, so nothing left by an earlier
  // call remains in it.
  output->assign(buffer.get(), buffer.get() + (result == 0 ? length : 0));
  return result;
}

TEST(SnappyCompanionTest, RoundTripsAndKeepsThePublishedRawFormat) {
  // Snappy compresses in blocks of 65536 bytes, so the sizes cover no data, exactly one block, and
  // 300001 = 4 × 65536 + 37857, which ends inside a fifth.
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{65536}, size_t{300001}}) {
    const auto input = test::CompressibleBytes(size);
    const auto stream = Compress(input);
    std::vector<uint8_t> output;
    ASSERT_EQ(Uncompress(stream, static_cast<uint32_t>(size), &output), 0) << size;
    EXPECT_EQ(output, input);
    // The library's own reader agrees.
    std::string decoded;
    ASSERT_TRUE(snappy::Uncompress(reinterpret_cast<const char*>(stream.data()), stream.size(), &decoded));
    EXPECT_EQ(decoded.size(), size);
  }
}

TEST(SnappyCompanionTest, TheBoundCoversIncompressibleData) {
  const auto input = test::RandomBytes(50000);
  EXPECT_GE(SnappyCompressedLength(50000), Compress(input).size());
}

TEST(SnappyCompanionTest, ReportsTheDeclaredLength) {
  const auto stream = Compress(test::CompressibleBytes(12345));
  uint32_t declared = 0;
  EXPECT_EQ(SnappyUncompressedLength(stream.data(), static_cast<uint32_t>(stream.size()), &declared), 0);
  EXPECT_EQ(declared, 12345u);
  // Each byte has its top bit set, meaning that more follows, so the number does not end within
  // the three bytes given.
  const uint8_t unterminated_varint[] = {0xFF, 0xFF, 0xFF};
  EXPECT_NE(SnappyUncompressedLength(unterminated_varint, 3, &declared), 0);
}

TEST(SnappyCompanionTest, DeclaredSizesAreBoundsNotPromises) {
  std::vector<uint8_t> output;
  // A header that claims 4 GB - 1 bytes into a 64-byte buffer.
  const std::vector<uint8_t> huge_claim = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00};
  // Four bytes supply 28 one bits and 0x0F supplies bits 28 to 31, which makes 0xFFFFFFFF.
  EXPECT_NE(Uncompress(huge_claim, 64, &output), 0);
  // Good data that does not fit the caller's buffer.
  const auto stream = Compress(test::CompressibleBytes(1000));
  EXPECT_NE(Uncompress(stream, 999, &output), 0);
  EXPECT_NE(Uncompress(stream, 0, &output), 0);
}

TEST(SnappyCompanionTest, DamagedOrTruncatedDataFailsWithoutOverrun) {
  const auto input = test::CompressibleBytes(4000);
  const auto stream = Compress(input);
  std::vector<uint8_t> output;
  // The added 1 keeps the step above zero for short streams. A stream of 1600 bytes would be cut
  // at 1, 102, 203 and so on up to 1516.
  for (size_t cut = 1; cut < stream.size(); cut += stream.size() / 16 + 1) {
    std::vector<uint8_t> truncated(stream.begin(), stream.begin() + static_cast<long>(cut));
    EXPECT_NE(Uncompress(truncated, 4000, &output), 0) << "cut at " << cut;
  }
  for (size_t i = 0; i < stream.size(); ++i) {
    auto damaged = stream;
    damaged[i] ^= 0xA5;
    // Raw Snappy data has no checksum, so a changed literal byte can still decode with success;
    // that is why the result is not checked.
    Uncompress(damaged, 4000, &output);  // any result, but no sanitizer report
  }
  EXPECT_NE(Uncompress(test::RandomBytes(2000, 9), 4000, &output), 0);
}

TEST(SnappyCompanionTest, CompressIntoASmallBuffer) {
  const auto input = test::CompressibleBytes(10000);
  const auto full = Compress(input);
  // Room for the result but less than the bound: still works.
  std::vector<uint8_t> exact(full.size());
  uint32_t length = static_cast<uint32_t>(exact.size());
  EXPECT_EQ(SnappyCompress(input.data(), 10000, exact.data(), &length), 0);
  EXPECT_EQ(exact, full);
  // Too little room: refused, nothing claimed written.
  std::vector<uint8_t> tiny(8);
  length = 8;
  EXPECT_NE(SnappyCompress(input.data(), 10000, tiny.data(), &length), 0);
  EXPECT_EQ(length, 0u);
}

TEST(SnappyCompanionTest, UncompressesOnSeveralThreadsAtOnce) {
  const auto first = test::CompressibleBytes(300000, 3);
  const auto second = test::CompressibleBytes(300000, 4);
  const auto first_stream = Compress(first);
  const auto second_stream = Compress(second);
  std::vector<uint8_t> first_out, second_out;
  // Each thread has its own stream and output, and the two seeds give different contents, so data
  // mixed up between the calls would show. The worker's output may be read only after the join.
  std::thread worker([&] { EXPECT_EQ(Uncompress(first_stream, 300000, &first_out), 0); });
  EXPECT_EQ(Uncompress(second_stream, 300000, &second_out), 0);
  worker.join();
  EXPECT_EQ(first_out, first);
  EXPECT_EQ(second_out, second);
}

}  // namespace
}  // namespace qv::companion
