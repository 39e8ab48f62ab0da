/*
 * Checks the WebP entry points against libwebp itself, against their own round trips and against
 * damaged or senseless input. Decode and Encode wrap the raw calls with heap buffers of exactly
 * the stated size and turn a zero return into an empty vector, so a test can compare whole
 * vectors. SamplePixels supplies repeatable pictures for the encoder tests, while the decoder
 * tests read a sample file. Pixels travel as B, G, R, A, four bytes each, with no padding between
 * rows.
 */
#include "companion/webp_companion.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/companion/test_data.h"

namespace qv::companion {
namespace {

constexpr int32_t kMethod = 6;  // as the engine's writer asks
// Passed in the quality argument. The tests expect a VP8L chunk for it and a plain VP8 chunk for
// qualities 10 and 95.
constexpr int32_t kLossless = -1;

// Decodes into a buffer of exactly width x height x 4 bytes, so that the
// address sanitizer sees any write past it; empty on failure.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, int32_t width, int32_t height) {
  // The cast comes first so that the product is formed in size_t; 128 x 128 gives 65536 bytes.
  // Sizes of zero are tested without this helper, since an empty vector already means failure
  // here.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  if (WebpDecode(file.data(), pixels.data(), file.size(), width, height) == 0) return {};
  return pixels;
}

// Encodes into an output of exactly `capacity` bytes.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t quality,
                            size_t capacity) {
  auto output = std::make_unique<uint8_t[]>(capacity);
  // The return value is the number of bytes written and zero on failure, so a failed encode leaves
  // here as an empty vector.
  const size_t length = WebpEncode(pixels.data(), output.get(), capacity, width, height, kMethod, quality);
  return std::vector<uint8_t>(output.get(), output.get() + length);
}

// A picture with gradients, noise and clear pixels in the engine's form
// (B = G = R = 128, A = 0).
std::vector<uint8_t> SamplePixels(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // A fixed seed and unsigned wrap-around give the same picture on every run, which the
  // byte-for-byte comparisons of repeated encodes rely on.
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      noise = noise * 1103515245 + 12345;
      // Clear areas are 8 x 8 blocks along diagonals: block (0, 0) is clear, (1, 0) to (4, 0) are
      // not, and (5, 0) is clear again. The noise advances for clear pixels too, so a pixel's
      // noise depends on its position alone.
      const bool clear = (x / 8 + y / 8) % 5 == 0;
      p[0] = clear ? 128 : static_cast<uint8_t>(x * 4);
      // The shift keeps the top four bits, a value from 0 to 15. The cast wraps modulo 256: at y =
      // 63 a noise of 15 gives 252 + 15 = 267, stored as 11.
      p[1] = clear ? 128 : static_cast<uint8_t>(y * 4 + (noise >> 28));
      p[2] = clear ? 128 : static_cast<uint8_t>(255 - x);
      // Visible pixels start at alpha 128 and stay below 256 for heights up to 128, so alpha 0
      // marks the clear blocks and nothing else.
      p[3] = clear ? 0 : static_cast<uint8_t>(128 + y);
    }
  }
  return pixels;
}

TEST(WebpCompanionTest, DecodesTheLibrarysSampleImageInBgraOrder) {
  const std::vector<uint8_t> file = test::ReadTestDataFile("libwebp/test.webp");
  ASSERT_FALSE(file.empty());
  // Comparing with the linked library rather than a fixed number keeps this valid when libwebp is
  // upgraded.
  EXPECT_EQ(WebpVersion(), WebPGetDecoderVersion());
  int32_t width = 0, height = 0;
  ASSERT_NE(WebpInfo(file.data(), file.size(), &width, &height), 0);
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 128);

  const std::vector<uint8_t> pixels = Decode(file, width, height);
  ASSERT_FALSE(pixels.empty());
  // The same samples as libwebp's own R, G, B, A decode, channels swapped.
  int rgba_width = 0, rgba_height = 0;
  // libwebp allocates this buffer, so it has to go back through WebPFree rather than free or
  // delete.
  uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &rgba_width, &rgba_height);
  ASSERT_NE(rgba, nullptr);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i], rgba[i + 2]) << i;
    ASSERT_EQ(pixels[i + 1], rgba[i + 1]) << i;
    ASSERT_EQ(pixels[i + 2], rgba[i]) << i;
    ASSERT_EQ(pixels[i + 3], 255) << "a lossy image without alpha is opaque";
  }
  WebPFree(rgba);
}

TEST(WebpCompanionTest, RefusesASizeOtherThanTheImagesOwn) {
  const std::vector<uint8_t> file = test::ReadTestDataFile("libwebp/test.webp");
  ASSERT_FALSE(file.empty());
  // Each buffer is sized from the claimed size, so a larger image would
  // overrun it.
  EXPECT_TRUE(Decode(file, 127, 128).empty());
  // One pixel off in either direction, and in either dimension alone, has to be refused; a smaller
  // picture is not accepted into a larger buffer.
  EXPECT_TRUE(Decode(file, 128, 127).empty());
  EXPECT_TRUE(Decode(file, 129, 128).empty());
  EXPECT_TRUE(Decode(file, 1, 1).empty());
  std::vector<uint8_t> pixels(4);
  EXPECT_EQ(WebpDecode(file.data(), pixels.data(), file.size(), 0, 0), 0);
  // The product of -128 and -128 is a positive 16384, so a check on the area alone would let this
  // pair through.
  EXPECT_EQ(WebpDecode(file.data(), pixels.data(), file.size(), -128, -128), 0);
  EXPECT_EQ(WebpDecode(nullptr, pixels.data(), 0, 1, 1), 0);
  int32_t width = 0, height = 0;
  EXPECT_EQ(WebpInfo(nullptr, 0, &width, &height), 0);
  EXPECT_EQ(WebpInfo(file.data(), file.size(), nullptr, &height), 0);
}

TEST(WebpCompanionTest, DamagedDataIsRefusedWithoutHarm) {
  const std::vector<uint8_t> file = test::ReadTestDataFile("libwebp/test.webp");
  ASSERT_FALSE(file.empty());
  // Every cut through the headers, then a sample of cuts through the data.
  for (size_t length = 0; length < file.size(); length += length < 64 ? 1 : 11) {
    // A copy of exactly `length` bytes, so a read past it is caught.
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    int32_t width = 0, height = 0;
    // A prefix too short to reveal a size has nothing to decode. Once the size is readable,
    // decoding must still fail, since each prefix lacks at least the file's last byte.
    if (WebpInfo(prefix.data(), prefix.size(), &width, &height) == 0) continue;
    EXPECT_TRUE(Decode(prefix, width, height).empty()) << "length " << length;
  }
  // Flipped bytes all through the file: refused or decoded, never more.
  for (size_t at = 0; at < file.size(); at += 7) {
    std::vector<uint8_t> damaged(file);
    // The mask is not zero, so the byte is sure to change.
    damaged[at] ^= 0x55;
    int32_t width = 0, height = 0;
    if (WebpInfo(damaged.data(), damaged.size(), &width, &height) == 0) continue;
    // A damaged header can claim a huge picture. The limit keeps the decode buffer at 1024 x 1024
    // x 4 bytes, 4 MiB, or less.
    if (width > 1024 || height > 1024) continue;
    Decode(damaged, width, height);
  }
}

TEST(WebpCompanionTest, LosslessRoundTripsExactlyWithClearPixels) {
  constexpr int kWidth = 97, kHeight = 61;
  const std::vector<uint8_t> pixels = SamplePixels(kWidth, kHeight);
  const std::vector<uint8_t> file = Encode(pixels, kWidth, kHeight, kLossless, 1 << 20);
  // Also keeps the two tag comparisons in range, as they read up to byte 15.
  ASSERT_GT(file.size(), 20u);
  EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
  // The RIFF header takes 12 bytes (tag, size, form type), so the first chunk's tag starts at
  // offset 12. VP8L is the lossless chunk.
  EXPECT_EQ(std::memcmp(file.data() + 12, "VP8L", 4), 0);
  int32_t width = 0, height = 0;
  ASSERT_NE(WebpInfo(file.data(), file.size(), &width, &height), 0);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  // Equality covers the colour under zero alpha as well: a clear pixel must come back as 128, 128,
  // 128, 0 even though its colour cannot be seen.
  EXPECT_EQ(Decode(file, kWidth, kHeight), pixels);
}

TEST(WebpCompanionTest, LossyStaysCloseAndQualityTradesSize) {
  const std::vector<uint8_t> original = Decode(test::ReadTestDataFile("libwebp/test.webp"), 128, 128);
  ASSERT_FALSE(original.empty());
  size_t sizes[2] = {};
  for (const int quality : {10, 95}) {
    const std::vector<uint8_t> file = Encode(original, 128, 128, quality, 1 << 20);
    ASSERT_FALSE(file.empty()) << quality;
    // The fourth character of the tag is a space. A lossy file that carries alpha would start with
    // a VP8X chunk instead.
    EXPECT_EQ(std::memcmp(file.data() + 12, "VP8 ", 4), 0) << "opaque lossy images need no alpha chunk";
    const std::vector<uint8_t> decoded = Decode(file, 128, 128);
    ASSERT_EQ(decoded.size(), original.size());
    long total_error = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      if (i % 4 == 3) {
        ASSERT_EQ(decoded[i], 255);
      } else {
        total_error += std::abs(decoded[i] - original[i]);
      }
    }
    // Averages over 49152 colour samples; alpha is left out because its zero error would dilute
    // the mean. A total of 98304 gives exactly 2.0, which quality 95 would not pass.
    const double mean_error = static_cast<double>(total_error) / (128 * 128 * 3);
    EXPECT_LT(mean_error, quality == 95 ? 2.0 : 8.0) << quality;
    // The comparison serves as the index: quality 10 fills slot 0 and quality 95 fills slot 1.
    sizes[quality == 95] = file.size();
  }
  EXPECT_LT(sizes[0], sizes[1]);

  // Alpha survives lossy colour.
  const std::vector<uint8_t> pixels = SamplePixels(64, 64);
  const std::vector<uint8_t> file = Encode(pixels, 64, 64, 90, 1 << 20);
  const std::vector<uint8_t> decoded = Decode(file, 64, 64);
  ASSERT_EQ(decoded.size(), pixels.size());
  for (size_t i = 3; i < pixels.size(); i += 4) EXPECT_NEAR(decoded[i], pixels[i], 2) << i;
}

TEST(WebpCompanionTest, EncodingNeverWritesPastTheCapacity) {
  constexpr int kWidth = 40, kHeight = 30;
  const std::vector<uint8_t> pixels = SamplePixels(kWidth, kHeight);
  for (const int32_t quality : {kLossless, 90}) {
    const std::vector<uint8_t> full = Encode(pixels, kWidth, kHeight, quality, 1 << 20);
    ASSERT_FALSE(full.empty()) << quality;
    // Each output buffer is exactly its capacity: the sanitizer sees any
    // write past it.
    for (const size_t capacity : {size_t{1}, size_t{12}, full.size() / 2, full.size() - 1}) {
      // Even the largest capacity tried is one byte short, so each encode must fail as a whole
      // instead of returning a truncated file.
      EXPECT_TRUE(Encode(pixels, kWidth, kHeight, quality, capacity).empty())
          << "quality " << quality << ", capacity " << capacity;
    }
    // An exact fit must succeed, which pins the limit from the other side. It also needs the
    // encoder to give the same bytes for the same input.
    EXPECT_EQ(Encode(pixels, kWidth, kHeight, quality, full.size()), full) << quality;
  }
}

TEST(WebpCompanionTest, EncodingRefusesBadArguments) {
  const std::vector<uint8_t> pixels = SamplePixels(4, 4);
  // Far more than sixteen pixels need, so a zero below comes from the bad argument and not from
  // lack of room.
  std::vector<uint8_t> output(4096);
  EXPECT_EQ(WebpEncode(nullptr, output.data(), output.size(), 4, 4, kMethod, 90), 0u);
  EXPECT_EQ(WebpEncode(pixels.data(), nullptr, output.size(), 4, 4, kMethod, 90), 0u);
  EXPECT_EQ(WebpEncode(pixels.data(), output.data(), 0, 4, 4, kMethod, 90), 0u);
  EXPECT_EQ(WebpEncode(pixels.data(), output.data(), output.size(), 0, 4, kMethod, 90), 0u);
  EXPECT_EQ(WebpEncode(pixels.data(), output.data(), output.size(), 4, -4, kMethod, 90), 0u);
  // WebP allows at most 16383 pixels a side. The pointer covers only 64 bytes, so the refusal has
  // to come before the pixels are read.
  EXPECT_EQ(WebpEncode(pixels.data(), output.data(), output.size(), 20000, 1, kMethod, 90), 0u);
  // Out-of-range method and quality are clamped, not refused.
  EXPECT_GT(WebpEncode(pixels.data(), output.data(), output.size(), 4, 4, 99, 250), 0u);
  EXPECT_GT(WebpEncode(pixels.data(), output.data(), output.size(), 4, 4, -3, -7), 0u);
}

}  // namespace
}  // namespace qv::companion
