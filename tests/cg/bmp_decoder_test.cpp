// BMP files through LoadImageByType: every bit count, the palette rules,
// the hostile headers and libjpeg-turbo's BMP test images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "tests/cg/image_fixture.h"

namespace qv {
namespace {

using BmpTest = test::ImageFixture;

// One well-formed file and its decoded picture. The rows inside the file are stored bottom row
// first while the expected pixels run from the top, so the two lists hold their rows in opposite
// order.
struct DepthCase {
  const char* what;
  test::BmpFile file;
  std::vector<uint32_t> expected;  // top-down, 0xAARRGGBB
  uint8_t has_transparency;
};

// Entry i is grey level 16 * i with a zero top byte: entry 1 is 0x00101010 and entry 15 is
// 0x00F0F0F0. Counts above 16 would not work, since 16 * 16 = 256 carries into the next channel.
std::vector<uint32_t> GreyRamp(int count) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < count; ++i) palette.push_back(0x00010101u * static_cast<uint32_t>(i * 16));
  return palette;
}

// Red rises, green falls and blue rises at half speed, so swapped channels or a wrong index show
// up in the colour. Entry 7 is 0x0007F803.
std::vector<uint32_t> FullPalette() {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i) palette.push_back((i << 16) | ((255 - i) << 8) | (i / 2));
  return palette;
}

// The same formula as in FullPalette with opaque alpha added, so the two must change together.
// Index 7 gives 0xFF07F803.
uint32_t FullPaletteColour(uint32_t i) { return 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i / 2); }

// In the 16-bit case a five-bit channel is widened by repeating its high bits: 16 becomes (16 <<
// 3) | (16 >> 2) = 132 = 0x84, and 31 becomes 255.
TEST_F(BmpTest, EveryBitCountDecodesBottomUpRows) {
  constexpr uint32_t W = 0xFFFFFFFF, K = 0xFF000000;
  const DepthCase cases[] = {
      // Highest bit leftmost; rows of 4 bytes; the file's alpha byte is
      // ignored (entry 1 has 0x80 there).
      {"1 bit",
       {10, 2, 1, 0, 0, 0, {0x00000000, 0x80FFFFFF}, {0xA0, 0xC0, 0, 0, 0xFF, 0x00, 0, 0}},
       {W, W, W, W, W, W, W, W, K, K, W, K, W, K, K, K, K, K, W, W},
       0},
      // High nibble leftmost.
      {"4 bit",
       {3, 2, 4, 0, 0, 0, GreyRamp(16), {0x12, 0x30, 0, 0, 0xF0, 0xE0, 0, 0}},
       {0xFFF0F0F0, 0xFF000000, 0xFFE0E0E0, 0xFF101010, 0xFF202020, 0xFF303030},
       0},
      // Colours used 0: all 256 entries, every one opaque.
      {"8 bit",
       {3, 2, 8, 0, 0, 0, FullPalette(), {0, 128, 255, 0, 7, 8, 9, 0}},
       {FullPaletteColour(7), FullPaletteColour(8), FullPaletteColour(9), FullPaletteColour(0),
        FullPaletteColour(128), FullPaletteColour(255)},
       0},
      // X1 R5 G5 B5, rows of 8 bytes.
      {"16 bit",
       {3, 2, 16, 0, 0, 0, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0x00, 0x00, 0xFF, 0x7F, 0x10, 0x42, 0, 0}},
       {0xFF000000, 0xFFFFFFFF, 0xFF848484, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
       0},
      // A 3 x 2 image has rows of 12 bytes (9 rounded up); the first stored
      // row is the bottom one.
      {"24 bit",
       {3, 2, 24, 0, 0, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}},
       {0xFF0D0C0B, 0xFF100F0E, 0xFF131211, 0xFF030201, 0xFF060504, 0xFF090807},
       0},
      // Alpha kept; a pixel with alpha 0 becomes 0x00808080.
      {"32 bit", {2, 1, 32, 0, 0, 0, {}, {1, 2, 3, 0x80, 9, 9, 9, 0}}, {0x80030201, 0x00808080}, 1},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record keeps the size, flag and pixels of the preceding case out of this one's
    // checks.
    record_ = CgRecord();
    ASSERT_EQ(LoadBytes("depth.bmp", c.file.Bytes()), 0) << TakeReport();
    // The size checks are fatal because the loop below indexes the expected pixels by the record's
    // own width and height; a larger picture would read past their end.
    ASSERT_EQ(record_.width, c.file.width);
    ASSERT_EQ(record_.height, c.file.height);
    EXPECT_EQ(record_.allocated_width, c.file.width);
    EXPECT_EQ(record_.allocated_height, c.file.height);
    EXPECT_EQ(record_.has_transparency, c.has_transparency);
    for (int32_t y = 0; y < record_.height; ++y) {
      for (int32_t x = 0; x < record_.width; ++x) {
        EXPECT_EQ(Pixel(x, y), c.expected[static_cast<size_t>(y * record_.width + x)]) << x << "," << y;
      }
    }
  }
  // Successful loads must not leave a report behind either.
  EXPECT_EQ(TakeReport(), "");
}

// An alpha channel that is zero throughout is taken at its word, not read as a missing one. The
// colour bytes are non-zero and differ from pixel to pixel, yet all twelve pixels come out as
// 0x00808080.
TEST_F(BmpTest, ThirtyTwoBitsWithAlphaZeroEverywhereIsWhollyTransparent) {
  test::BmpFile file{4, 3, 32};
  for (int i = 0; i < 12; ++i) file.rows.insert(file.rows.end(), {static_cast<uint8_t>(i), 0x40, 0xEE, 0});
  ASSERT_EQ(LoadBytes("clear.bmp", file.Bytes()), 0);
  EXPECT_EQ(record_.has_transparency, 1);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, y), 0x00808080u);
  }
}

TEST_F(BmpTest, PaletteCountsAreClampedAndShortPalettesEndInOpaqueBlack) {
  // Colours used far above the 16 entries of a 4-bit palette: only 16 are
  // read, the pixels sit right after them.
  test::BmpFile wide{2, 1, 4, 0, 100000, 0, GreyRamp(16), {0x1F, 0, 0, 0}};
  // The byte 0x1F holds index 1 and then index 15, giving greys 0x10 and 0xF0. Skipping 100000
  // entries instead of 16 would put the pixels far beyond the file.
  ASSERT_EQ(LoadBytes("wide.bmp", wide.Bytes()), 0) << TakeReport();
  EXPECT_EQ(Pixel(0, 0), 0xFF101010u);
  EXPECT_EQ(Pixel(1, 0), 0xFFF0F0F0u);

  // Two colours used: index 5 lies beyond them.
  test::BmpFile narrow{2, 1, 8, 0, 2, 0, {0x00123456, 0x00ABCDEF}, {1, 5, 0, 0}};
  ASSERT_EQ(LoadBytes("narrow.bmp", narrow.Bytes()), 0) << TakeReport();
  EXPECT_EQ(Pixel(0, 0), 0xFFABCDEFu);
  EXPECT_EQ(Pixel(1, 0), 0xFF000000u);
}

// The two headers take 54 bytes, so offset 80 leaves a gap of 26 bytes. A loader that took the
// pixels straight after the headers would read the gap instead.
TEST_F(BmpTest, PixelsStartAtTheGivenOffset) {
  test::BmpFile file{1, 1, 24, 0, 0, 80, {}, {0x11, 0x22, 0x33, 0}};
  ASSERT_EQ(LoadBytes("gap.bmp", file.Bytes()), 0);
  EXPECT_EQ(Pixel(0, 0), 0xFF332211u);
}

// A depth of 2 bits is accepted but not decoded: the stored bytes are all 0xFF, yet the pixel
// checked still has the transparent fill value.
TEST_F(BmpTest, OtherBitCountsPassTheChecksAndStayTransparent) {
  test::BmpFile file{3, 2, 2, 0, 0, 0, {}, {0xFF, 0xFF, 0xFF, 0xFF}};
  ASSERT_EQ(LoadBytes("two.bmp", file.Bytes()), 0);
  EXPECT_EQ(record_.has_transparency, 1);
  EXPECT_EQ(Pixel(2, 1), 0x00808080u);
}

// A whole file that must be refused, and the exact report code it must produce.
struct HostileCase {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* report;
};

// A header whose one field at `offset` is replaced.
std::vector<uint8_t> WithField(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
  // Four bytes are written even where the field is shorter. A bit count stored at 28 also clears
  // the low half of the compression at 30, so a case that changes both must set the bit count
  // first.
  StoreU32Le(bytes.data() + offset, value);
  return bytes;
}

// The cases differ from a valid file in as little as possible, so that the code reported belongs
// to the damaged field. Width and height at 18 and 22 may be at most 8192; 8193 has its own code.
TEST_F(BmpTest, HostileHeadersAreRefusedBeforeAnythingIsAllocated) {
  const std::vector<uint8_t> good = test::BmpFile{3, 2, 24, 0, 0, 0, {}, std::vector<uint8_t>(24, 7)}.Bytes();
  const std::vector<uint8_t> grey8 = test::BmpFile{3, 2, 8, 0, 0, 0, GreyRamp(16), std::vector<uint8_t>(8, 1)}.Bytes();
  std::vector<uint8_t> not_bm = good;
  not_bm[1] = 'X';
  std::vector<uint8_t> truncated_rows = good;
  // The byte cut off is padding, as a row has 9 bytes of pixels and 3 of filling. Rows must
  // therefore be present in full, padding included.
  truncated_rows.resize(good.size() - 1);
  std::vector<uint8_t> short_palette = test::BmpFile{1, 1, 8, 0, 256}.Bytes();
  // 40 bytes after the headers hold 10 palette entries, while the 256 declared need 1024 bytes.
  short_palette.resize(54 + 40);

  // The 8192 x 8192 case passes the size limit, but its rows would need 8192 * 3 * 8192 =
  // 201326592 bytes, so it must fail on the file's length.
  const HostileCase cases[] = {
      {"not BM", not_bm, "E100070"},
      {"empty", {}, "E100070"},
      {"shorter than the headers", std::vector<uint8_t>(good.begin(), good.begin() + 40), "E100070"},
      {"pixel offset 10", WithField(good, 10, 10), "E100080"},
      {"width 8193", WithField(good, 18, 8193), "E100091"},
      {"height 8193", WithField(good, 22, 8193), "E100091"},
      {"top-down", WithField(good, 22, static_cast<uint32_t>(-2)), "E100092"},
      {"width 0", WithField(good, 18, 0), "E100070"},
      {"negative width", WithField(good, 18, static_cast<uint32_t>(-3)), "E100070"},
      {"height 0", WithField(good, 22, 0), "E100070"},
      {"compressed 8 bits", WithField(grey8, 30, 1), "E100090"},
      {"compressed 4 bits", WithField(WithField(grey8, 28, 4), 30, 2), "E100090"},
      {"rows past the end", truncated_rows, "E100080"},
      {"pixel offset past the end", WithField(good, 10, 0x7FFFFFFF), "E100080"},
      {"8192 x 8192 in a small file", WithField(WithField(good, 18, 8192), 22, 8192), "E100080"},
      {"palette past the end", short_palette, "E100080"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    record_ = CgRecord();
    EXPECT_EQ(LoadBytes("bad.bmp", c.bytes), -1);
    EXPECT_EQ(TakeReport(), c.report);
    // The record started out empty, so a null pointer here shows that the refused load left no
    // pixel buffer in it.
    EXPECT_EQ(record_.pixels, nullptr);
  }
}

// The name appears in lower case in the report, although the file was loaded as "Named.bmp".
TEST_F(BmpTest, ReportsCarryTheFileName) {
  EXPECT_EQ(LoadBytes("Named.bmp", {'B', 'X'}), -1);
  EXPECT_EQ(TranscriptCount("E100070 [named.bmp]"), 1u);
}

// libjpeg-turbo's 24-bit test images, against a plain reading of their
// rows written here.
TEST_F(BmpTest, LibjpegTurboTestImagesMatchTheirRows) {
  for (const char* name : {"shira_bird8.bmp", "vgl_6434_0018a.bmp", "vgl_6548_0026a.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = test::ReadTestDataFile(std::string("libjpeg-turbo/") + name);
    // The header fields read below end at byte 30, so this check keeps those reads inside the
    // file.
    ASSERT_GT(file.size(), 54u);
    const int32_t width = LoadI32Le(&file[18]);
    const int32_t height = LoadI32Le(&file[22]);
    const uint32_t offset = LoadU32Le(&file[10]);
    ASSERT_EQ(LoadU16Le(&file[28]), 24);
    record_ = CgRecord();
    // Loading comes before the rows are indexed: a file whose rows run past its end is refused, so
    // success means the reads below stay in bounds.
    ASSERT_EQ(LoadBytes(name, file), 0) << TakeReport();
    ASSERT_EQ(record_.width, width);
    ASSERT_EQ(record_.height, height);
    // Rounds the row up to a multiple of 4: a width of 5 has 15 bytes of pixels and takes (15 + 3)
    // / 4 * 4 = 16.
    const size_t row_bytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // Differences are counted and checked once, so a wrong decode gives one failure per image
    // instead of one per pixel.
    size_t mismatches = 0;
    for (int32_t y = 0; y < height; ++y) {
      // The bottom row is stored first, so the top row, y = 0, is the last one in the file.
      const uint8_t* row = &file[offset + row_bytes * static_cast<size_t>(height - 1 - y)];
      for (int32_t x = 0; x < width; ++x) {
        // The bytes of a pixel are stored blue, green, red; alpha is absent from the file and
        // expected opaque.
        const uint32_t expected = 0xFF000000u | uint32_t{row[x * 3]} | (uint32_t{row[x * 3 + 1]} << 8) |
                                  (uint32_t{row[x * 3 + 2]} << 16);
        mismatches += Pixel(x, y) != expected ? 1 : 0;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

}  // namespace
}  // namespace qv
