// The test-image writers: BMP bytes checked field by field, PNG files read
// back through libpng's own simplified reader.
#include "tools/image_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <stdexcept>
#include <vector>

#include "tests/tools/bytes_at.h"

namespace qv::tools {
namespace {

using test_bytes::U16At;
using test_bytes::U32At;

ImagePixels Sample() {
  // Three colours, one of them half transparent.
  ImagePixels image(3, 2, 10, 20, 30, 255);
  image.Set(1, 0, 200, 100, 50, 255);
  image.Set(2, 1, 1, 2, 3, 128);
  return image;
}

TEST(BmpWriterTest, Writes24BitRowsBottomUpPaddedToFourBytes) {
  const std::vector<uint8_t> file = WriteBmp(Sample());
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32At(file, 2), file.size());
  EXPECT_EQ(U32At(file, 10), 54u);
  EXPECT_EQ(U32At(file, 14), 40u);
  EXPECT_EQ(U32At(file, 18), 3u);
  EXPECT_EQ(U32At(file, 22), 2u);
  EXPECT_EQ(U16At(file, 28), 24u);
  EXPECT_EQ(U32At(file, 30), 0u);  // uncompressed
  // The first stored row is the image's bottom row.
  const std::vector<uint8_t> bottom(file.begin() + 54, file.begin() + 66);
  EXPECT_EQ(bottom, (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 1, 2, 3, 0, 0, 0}));
  const std::vector<uint8_t> top(file.begin() + 66, file.end());
  EXPECT_EQ(top, (std::vector<uint8_t>{10, 20, 30, 200, 100, 50, 10, 20, 30, 0, 0, 0}));
}

TEST(BmpWriterTest, Writes32BitWithAlphaAndTopDownOnRequest) {
  const std::vector<uint8_t> file = WriteBmp(Sample(), {32, true});
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(static_cast<int32_t>(U32At(file, 22)), -2);
  EXPECT_EQ(U16At(file, 28), 32u);
  const std::vector<uint8_t> second(file.begin() + 66, file.end());
  EXPECT_EQ(second, (std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 255, 1, 2, 3, 128}));
}

TEST(BmpWriterTest, WritesPaletteIndicesFromTheHighestBits) {
  const std::vector<uint8_t> file = WriteBmp(Sample(), {4});
  // Palette of the three colours in order of appearance, alpha dropped.
  EXPECT_EQ(U32At(file, 46), 3u);
  EXPECT_EQ(U32At(file, 10), 54u + 3 * 4);
  EXPECT_EQ(U32At(file, 54), 0x001E140Au);
  EXPECT_EQ(U32At(file, 58), 0x003264C8u);
  EXPECT_EQ(U32At(file, 62), 0x00030201u);
  // Rows of 4 bytes; the bottom row holds 0, 0, 2.
  EXPECT_EQ(file[66], 0x00);
  EXPECT_EQ(file[67], 0x20);
  EXPECT_EQ(file[70], 0x01);  // top row 0, 1, 0
  EXPECT_EQ(file.size(), 66u + 2 * 4);

  const std::vector<uint8_t> one_bit = WriteBmp(ImagePixels(9, 1, 1, 1, 1), {1});
  EXPECT_EQ(one_bit.size(), 54u + 4 + 4);
  EXPECT_THROW(WriteBmp(Sample(), {1}), std::invalid_argument);  // three colours
  EXPECT_THROW(WriteBmp(Sample(), {16}), std::invalid_argument);
}

// The file as libpng's simplified reader sees it, as B, G, R, A bytes, and
// the format of the file.
std::vector<uint8_t> ReadPng(const std::vector<uint8_t>& file, png_image& image, uint32_t& file_format) {
  image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  file_format = image.format;
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

struct PngCase {
  const char* name;
  PngOptions options;
  uint32_t expected_format;  // PNG_FORMAT_FLAG_* of the file
};
class PngWriterTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngWriterTest, ReadsBackThroughLibpng) {
  const PngCase& c = GetParam();
  ImagePixels image = Sample();
  const bool grey = c.options.colour == PngColour::kGrey || c.options.colour == PngColour::kGreyAlpha;
  if (grey) {
    for (size_t i = 0; i < image.bgra.size(); i += 4) image.bgra[i] = image.bgra[i + 2] = image.bgra[i + 1];
  }
  const bool keeps_alpha = (c.expected_format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const std::vector<uint8_t> file = WritePng(image, c.options);
  EXPECT_EQ(file[24], c.options.bit_depth);  // IHDR bit depth
  png_image info;
  uint32_t file_format = 0;
  const std::vector<uint8_t> pixels = ReadPng(file, info, file_format);
  ASSERT_EQ(pixels.size(), image.bgra.size()) << info.message;
  EXPECT_EQ(info.width, 3u);
  EXPECT_EQ(info.height, 2u);
  EXPECT_EQ(file_format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA), c.expected_format);
  // The simplified reader takes 16-bit files for linear light and converts
  // them, so only 8-bit files read back byte for byte.
  for (size_t i = 0; c.options.bit_depth <= 8 && i < pixels.size(); ++i) {
    const uint8_t expected = (i % 4 == 3 && !keeps_alpha) ? 255 : image.bgra[i];
    EXPECT_EQ(pixels[i], expected) << "byte " << i;
  }
  png_image_free(&info);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PngWriterTest,
    ::testing::Values(PngCase{"Rgb", {PngColour::kRgb, 8}, PNG_FORMAT_FLAG_COLOR},
                      PngCase{"Rgba", {PngColour::kRgba, 8}, PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA},
                      PngCase{"Rgba16", {PngColour::kRgba, 16}, PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA},
                      PngCase{"RgbInterlaced", {PngColour::kRgb, 8, true}, PNG_FORMAT_FLAG_COLOR},
                      PngCase{"Palette", {PngColour::kPalette, 2}, PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA},
                      PngCase{"Grey", {PngColour::kGrey, 8}, 0},
                      PngCase{"GreyAlpha16", {PngColour::kGreyAlpha, 16}, PNG_FORMAT_FLAG_ALPHA}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PngWriterRefusalTest, RefusesWhatThePngFormatHasNot) {
  EXPECT_THROW(WritePng(Sample(), {PngColour::kRgb, 4}), std::invalid_argument);
  EXPECT_THROW(WritePng(Sample(), {PngColour::kPalette, 1}), std::invalid_argument);  // three colours
  EXPECT_THROW(WritePng(Sample(), {PngColour::kGrey, 8}), std::invalid_argument);     // not grey
}

}  // namespace
}  // namespace qv::tools
