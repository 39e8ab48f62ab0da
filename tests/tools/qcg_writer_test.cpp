// The QCG writer's layout, read back by hand: the header's fields, the two
// halves where the sizes put them, and the split of the rows.
#include "tools/qcg_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/tools/bytes_at.h"

namespace qv::tools {
namespace {

using test_bytes::U32At;

// Since 13 is odd, the values repeat only after 256 bytes. The 140 bytes of a 5 by 7 image all
// differ, so a misplaced row or byte shows.
ImagePixels Numbered(int32_t width, int32_t height) {
  ImagePixels image(width, height);
  for (size_t i = 0; i < image.bgra.size(); ++i) image.bgra[i] = static_cast<uint8_t>(i * 13 + 5);
  return image;
}

TEST(QcgWriterTest, TheHeaderAndTheHalvesLieWhereTheFormatSays) {
  const ImagePixels image = Numbered(5, 7);
  struct Case {
    int32_t split;
    uint32_t first_rows;
  };
  // A split of -1 lets the writer choose, and of 7 rows it puts 4 in the first half. Splits 0 and
  // 7 leave one half empty.
  for (const Case c : {Case{-1, 4}, Case{0, 0}, Case{3, 3}, Case{7, 7}}) {
    SCOPED_TRACE(c.split);
    const std::vector<uint8_t> raw = WriteQcg(image, {QcgMethod::kRaw, c.split});
    ASSERT_EQ(raw.size(), 56 + image.bgra.size());
    EXPECT_EQ(std::memcmp(raw.data(), "QCG\0", 4), 0);
    EXPECT_EQ(U32At(raw, 4), 5u);
    EXPECT_EQ(U32At(raw, 8), 7u);
    EXPECT_EQ(U32At(raw, 16), 0u);
    // A row is 5 * 4 = 20 bytes, so split 3 gives 60 and 80. Raw halves have equal pixel and
    // stored sizes.
    EXPECT_EQ(U32At(raw, 32), c.first_rows * 20);
    EXPECT_EQ(U32At(raw, 36), c.first_rows * 20);
    EXPECT_EQ(U32At(raw, 48), (7 - c.first_rows) * 20);
    EXPECT_EQ(U32At(raw, 52), (7 - c.first_rows) * 20);
    EXPECT_TRUE(std::equal(image.bgra.begin(), image.bgra.end(), raw.begin() + 56));
  }
  // zlib: each half is one zlib stream of its rows.
  const std::vector<uint8_t> packed = WriteQcg(image, {QcgMethod::kZlib, 2});
  EXPECT_EQ(U32At(packed, 16), 1u);
  // The first half's stored size is also what locates the second half, after the 56-byte header.
  const uint32_t first_stored = U32At(packed, 36);
  std::vector<uint8_t> pixels(image.bgra.size());
  // Two rows of 20 bytes. uncompress takes the room available here and fails if the stream holds
  // more.
  uLongf first_length = 40;
  ASSERT_EQ(uncompress(pixels.data(), &first_length, packed.data() + 56, first_stored), Z_OK);
  uLongf second_length = pixels.size() - 40;
  ASSERT_EQ(uncompress(pixels.data() + 40, &second_length, packed.data() + 56 + first_stored, U32At(packed, 52)),
            Z_OK);
  // The header and both stored sizes must account for the whole file, with nothing after them.
  EXPECT_EQ(56 + first_stored + U32At(packed, 52), packed.size());
  EXPECT_EQ(pixels, image.bgra);
}

TEST(QcgWriterTest, MethodsHaveTheirNamesAndBadImagesAreRefused) {
  EXPECT_EQ(QcgMethodNamed("raw"), QcgMethod::kRaw);
  EXPECT_EQ(QcgMethodNamed("zlib"), QcgMethod::kZlib);
  EXPECT_EQ(QcgMethodNamed("snappy"), QcgMethod::kSnappy);
  EXPECT_EQ(QcgMethodNamed("webp"), QcgMethod::kWebp);
  EXPECT_FALSE(QcgMethodNamed("lzma").has_value());
  EXPECT_THROW(WriteQcg(ImagePixels()), std::invalid_argument);
  // Row 3 is beyond an image of two rows.
  EXPECT_THROW(WriteQcg(Numbered(2, 2), {QcgMethod::kRaw, 3}), std::invalid_argument);
}

}  // namespace
}  // namespace qv::tools
