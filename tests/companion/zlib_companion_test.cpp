/*
 * Checks the zlib entry points by round trips, by exchanging streams with zlib itself, and with
 * damaged input, short buffers and two threads. In both entry points the length argument goes in
 * as the destination's capacity and comes out as the number of bytes produced. Compress expects
 * success and trims its output to that length, while Decompress hands the result code back so that
 * tests can ask for a particular failure.
 */
#include "companion/zlib_companion.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/companion/test_data.h"

namespace qv::companion {
namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& input, int level) {
  // The bound is the worst case for this input size, so the call below should never run out of
  // room, even at level 0.
  uint32_t length = ZlibCompressBound(static_cast<uint32_t>(input.size()));
  std::vector<uint8_t> out(length);
  EXPECT_EQ(ZlibCompress(out.data(), &length, input.data(), static_cast<uint32_t>(input.size()), level),
            kZlibOk);
  out.resize(length);
  return out;
}

// Decompresses into a heap buffer of exactly `capacity` bytes so that the
// address sanitizer sees any write past it.
int Decompress(const std::vector<uint8_t>& input, uint32_t capacity, std::vector<uint8_t>* output) {
  // A capacity of zero still gets one real byte to point at, while the length passed on stays 0.
  auto buffer = std::make_unique<uint8_t[]>(capacity == 0 ? 1 : capacity);
  uint32_t length = capacity;
  int result = ZlibDecompress(buffer.get(), &length, input.data(), static_cast<uint32_t>(input.size()));
  // On failure the output is emptied, whatever length the call left behind, so partial data never
  // reaches a test.
  output->assign(buffer.get(), buffer.get() + (result == kZlibOk ? length : 0));
  return result;
}

TEST(ZlibCompanionTest, RoundTripsAtEveryLevel) {
  const auto input = test::CompressibleBytes(100000);
  for (int level = 0; level <= 9; ++level) {
    std::vector<uint8_t> output;
    // The capacity is exactly the original size, so decompression has to finish without any spare
    // room.
    ASSERT_EQ(Decompress(Compress(input, level), static_cast<uint32_t>(input.size()), &output), kZlibOk)
        << "level " << level;
    EXPECT_EQ(output, input) << "level " << level;
  }
}

TEST(ZlibCompanionTest, WritesAndReadsThePublishedStreamFormat) {
  const auto input = test::CompressibleBytes(5000);
  // A stream written by zlib itself decodes...
  uLongf reference_length = compressBound(input.size());
  std::vector<uint8_t> reference(reference_length);
  ASSERT_EQ(compress2(reference.data(), &reference_length, input.data(), input.size(), 6), Z_OK);
  // compress2 replaced the capacity with the real length; without the trim, unused bytes would
  // follow the stream.
  reference.resize(reference_length);
  std::vector<uint8_t> output;
  ASSERT_EQ(Decompress(reference, 5000, &output), kZlibOk);
  EXPECT_EQ(output, input);
  // ...and a stream written by the companion is a zlib stream.
  const auto ours = Compress(input, 9);
  std::vector<uint8_t> decoded(input.size());
  uLongf decoded_length = decoded.size();
  ASSERT_EQ(uncompress(decoded.data(), &decoded_length, ours.data(), ours.size()), Z_OK);
  EXPECT_EQ(decoded, input);
  // The low four bits, 8, name deflate. The high four, 7, are the base-2 logarithm of the window
  // size less 8: 15 - 8 = 7.
  EXPECT_EQ(ours[0], 0x78);  // deflate, 32 KB window
}

TEST(ZlibCompanionTest, EmptyInputRoundTrips) {
  const std::vector<uint8_t> empty;
  std::vector<uint8_t> output;
  // Even an empty input makes a stream with a header and a checksum, which must decode into no
  // room at all.
  EXPECT_EQ(Decompress(Compress(empty, 6), 0, &output), kZlibOk);
  EXPECT_TRUE(output.empty());
}

TEST(ZlibCompanionTest, DamagedDataIsADataError) {
  const auto input = test::CompressibleBytes(20000);
  const auto stream = Compress(input, 6);
  std::vector<uint8_t> output;

  auto bad_header = stream;
  // Puts method 0 where deflate's 8 is required, so the stream fails at its header.
  bad_header[0] = 0x00;
  EXPECT_EQ(Decompress(bad_header, 20000, &output), kZlibDataError);

  auto bad_checksum = stream;
  // The last byte belongs to the Adler-32 checksum, so all the data decodes before the mismatch
  // shows.
  bad_checksum.back() ^= 0xFF;
  EXPECT_EQ(Decompress(bad_checksum, 20000, &output), kZlibDataError);

  // Cuts fall inside the header, after it, in the data and just before the last checksum byte.
  // Each must count as a data error, not as a short buffer.
  for (size_t cut : {size_t{1}, size_t{2}, stream.size() / 2, stream.size() - 1}) {
    std::vector<uint8_t> truncated(stream.begin(), stream.begin() + static_cast<long>(cut));
    EXPECT_EQ(Decompress(truncated, 20000, &output), kZlibDataError) << "cut at " << cut;
  }

  EXPECT_EQ(Decompress(test::RandomBytes(4096), 20000, &output), kZlibDataError);
}

TEST(ZlibCompanionTest, FlippedBytesNeverOverrunTheDestination) {
  const auto input = test::CompressibleBytes(3000);
  const auto stream = Compress(input, 6);
  for (size_t i = 0; i < stream.size(); ++i) {
    auto damaged = stream;
    damaged[i] ^= 0x5A;
    std::vector<uint8_t> output;
    int result = Decompress(damaged, 3000, &output);
    // Which code comes back depends on where the flip lands. The capacity equals the original
    // size, so a stream that now expands further has to be stopped.
    EXPECT_TRUE(result == kZlibOk || result == kZlibDataError || result == kZlibBufferError) << i;
  }
}

TEST(ZlibCompanionTest, ASmallDestinationIsReportedAndNotOverrun) {
  const auto input = test::CompressibleBytes(10000);
  std::vector<uint8_t> output;
  // One byte short is enough to fail, with the same code as a destination of a single byte.
  EXPECT_EQ(Decompress(Compress(input, 6), 9999, &output), kZlibBufferError);
  EXPECT_EQ(Decompress(Compress(input, 6), 1, &output), kZlibBufferError);
}

TEST(ZlibCompanionTest, CompressingIntoASmallBufferFails) {
  const auto input = test::RandomBytes(4096);
  std::vector<uint8_t> out(100);
  uint32_t length = 100;
  EXPECT_EQ(ZlibCompress(out.data(), &length, input.data(), 4096, 9), kZlibBufferError);
  // The length is cleared on failure rather than left at 100, so it cannot be taken for a count of
  // valid bytes.
  EXPECT_EQ(length, 0u);
}

TEST(ZlibCompanionTest, DecompressesOnSeveralThreadsAtOnce) {
  const auto first = test::CompressibleBytes(200000, 7);
  const auto second = test::CompressibleBytes(200000, 8);
  const auto first_stream = Compress(first, 6);
  const auto second_stream = Compress(second, 6);
  std::vector<uint8_t> first_out, second_out;
  // The worker writes only first_out and the main thread only second_out, so the calls share no
  // buffer.
  std::thread worker([&] { EXPECT_EQ(Decompress(first_stream, 200000, &first_out), kZlibOk); });
  EXPECT_EQ(Decompress(second_stream, 200000, &second_out), kZlibOk);
  // The join must come before first_out is read.
  worker.join();
  EXPECT_EQ(first_out, first);
  EXPECT_EQ(second_out, second);
}

}  // namespace
}  // namespace qv::companion
