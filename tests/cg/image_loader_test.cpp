// LoadImageByType: the dispatch by file type, the common steps, and the
// PNG, JPEG, WebP, PSD and PSB files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/pixel_rows.h"
#include "companion/webp_companion.h"
#include "tests/cg/image_fixture.h"

namespace qv {
namespace {

using ImageLoaderTest = test::ImageFixture;

// A BMP row is padded to a multiple of four bytes: width 3 needs 9 bytes and gets 12. With each
// byte at 0x40, a pixel loads as 0xFF404040, and tests tell such files apart by their width.
std::vector<uint8_t> Tiny24BitBmp(int32_t width) {
  test::BmpFile file{width, 1, 24};
  file.rows.assign((static_cast<size_t>(width) * 3 + 3) / 4 * 4, 0x40);
  return file.Bytes();
}

// Width x height pixels of a smooth colour picture, R, G, B.
std::vector<uint8_t> ColourPicture(int32_t width, int32_t height) {
  // Each channel stays within a byte, so the casts do not wrap: the first two end below 255, and
  // the third runs from 64 to at most 190.
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      rgb.push_back(static_cast<uint8_t>(x * 255 / width));
      rgb.push_back(static_cast<uint8_t>(y * 255 / height));
      rgb.push_back(static_cast<uint8_t>((x + y) * 127 / (width + height) + 64));
    }
  }
  return rgb;
}

// --- Dispatch and common steps ---

TEST_F(ImageLoaderTest, AMissingFileMakesOneTransparentPixelWithoutAMessage) {
  // A missing file counts as a successful load: the result is 0, and the placeholder is grey with
  // alpha 0.
  ASSERT_EQ(Load("nowhere.png"), 0);
  EXPECT_EQ(record_.width, 1);
  EXPECT_EQ(record_.height, 1);
  EXPECT_EQ(Pixel(0, 0), 0x00808080u);
  EXPECT_EQ(TakeReport(), "");
  EXPECT_FALSE(engine().run.flags.quit);
}

TEST_F(ImageLoaderTest, ANameWithoutExtensionTakesTheFirstConfiguredTypeFound) {
  // The widths reveal which file was taken: 3 for the BMP, 5 for the JPEG.
  WriteGameFile("pic.bmp", Tiny24BitBmp(3));
  WriteGameFile("pic.jpg", test::WriteJpeg(5, 1, 1, std::vector<uint8_t>(5, 200)));
  // png, bmp, jpg: no PNG, so the BMP.
  ASSERT_EQ(Load("pic"), 0);
  EXPECT_EQ(record_.width, 3);
  // Type numbers 1, 2 and 3 are PNG, BMP and JPEG, so this order puts the JPEG first. The capital
  // letters in the next call also show that the lookup ignores case.
  engine().core.files.search.image_extension_order = {3, 2, 1, 0, 0, 0, 0, 0};
  ASSERT_EQ(Load("PIC"), 0);
  EXPECT_EQ(record_.width, 5);
}

TEST_F(ImageLoaderTest, TypesWithoutADecoderReport100030) {
  // A preloaded file keeps the type it was read with: WAV, Ogg and other
  // files are no images.
  const uint8_t types[] = {kFileTypeWav, kFileTypeOgg, kFileTypeOther, 200};
  for (uint8_t type : types) {
    SCOPED_TRACE(type);
    const std::string name = "typed" + std::to_string(type) + ".png";
    // The name says PNG, but the type stored with the entry decides, so each load reaches the
    // dispatch with a type that has no decoder.
    CacheFile(name, type, {1, 2, 3});
    EXPECT_EQ(Load(name), -1);
    EXPECT_EQ(TakeReport(), "E100030");
  }
}

TEST_F(ImageLoaderTest, FilesAreReadFromTheMemoryFileCache) {
  // Name and type disagree on purpose: the search finds the entry by its .png name, and the bytes
  // are then decoded as the BMP its type claims. Nothing was written to the game folder, so the
  // picture can come from the cache alone.
  CacheFile("cached.png", kFileTypeBmp, Tiny24BitBmp(6));
  ASSERT_EQ(Load("cached"), 0);
  EXPECT_EQ(record_.width, 6);
  EXPECT_EQ(Pixel(5, 0), 0xFF404040u);
}

TEST_F(ImageLoaderTest, TheTransparencyFlagIsClearedBeforeDecoding) {
  // A leftover 1 plays the part of an earlier transparent picture in the same record. An opaque
  // file must not inherit it.
  record_.has_transparency = 1;
  ASSERT_EQ(LoadBytes("opaque.bmp", Tiny24BitBmp(2)), 0);
  EXPECT_EQ(record_.has_transparency, 0);
}

TEST_F(ImageLoaderTest, ALoadReplacesTheFilteredCopy) {
  ASSERT_EQ(LoadBytes("first.bmp", Tiny24BitBmp(2)), 0);
  record_.filtered_copy = AllocatePixelBuffer(2, 1);
  // `pixels` is a plain pointer into a buffer that `filtered_copy` owns. The next load has to drop
  // the copy and also point `pixels` at the record's own buffer, or it would be left pointing at
  // freed memory.
  record_.pixels = record_.filtered_copy.get();
  ASSERT_EQ(LoadBytes("second.bmp", Tiny24BitBmp(4)), 0);
  EXPECT_EQ(record_.filtered_copy, nullptr);
  EXPECT_EQ(record_.pixels, record_.own_buffer.get());
}

TEST_F(ImageLoaderTest, PsdIsRefusedAndPsbMakesATransparentTwoByTwo) {
  // Names ending in ".psd" are not image names; a PSD arrives with its
  // type from a pack or the file cache.
  CacheFile("layers.png", kFileTypePsd, {'8', 'B', 'P', 'S'});
  EXPECT_EQ(Load("layers.png"), -1);
  // Taking the report also clears it, so the empty report expected after the next load speaks for
  // that load alone.
  EXPECT_EQ(TakeReport(), "E100220");
  EXPECT_EQ(TranscriptCount("E100220 [layers.png]"), 1u);

  // Six bytes, a signature and a version, are enough for a PSB. The 2 x 2 size does not come from
  // the file, which holds no dimensions.
  ASSERT_EQ(LoadBytes("model.psb", {'8', 'B', 'P', 'S', 0, 2}), 0);
  EXPECT_EQ(TakeReport(), "");
  ASSERT_EQ(record_.width, 2);
  ASSERT_EQ(record_.height, 2);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Pixel(i % 2, i / 2), 0x00808080u);
}

// --- PNG ---

TEST_F(ImageLoaderTest, PngPaletteGreySixteenBitAndAlpha) {
  struct Case {
    const char* what;
    test::PngFile file;
    std::vector<uint32_t> expected;
    uint8_t has_transparency;
  };
  // In the first case the transparency list covers palette entries 0 and 1, so entry 2 stays
  // opaque; entry 1 has alpha 0 and its green becomes the neutral 0x00808080. In the 2-bit case
  // the byte 0x10 splits into 00 01 00 00, and the three pixels take entries 0, 1 and 0. The
  // 16-bit sample 0x12, 0x34 comes out as 0x12.
  const Case cases[] = {
      {"palette with transparency",
       {3, 1, 8, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0x80, 0}, {{0, 1, 2}}},
       {0x80FF0000, 0x00808080, 0xFF0000FF},
       1},
      {"2-bit palette", {3, 1, 2, 3, {10, 20, 30, 40, 50, 60}, {}, {{0x10}}}, {0xFF0A141E, 0xFF28323C, 0xFF0A141E}, 0},
      {"grey", {2, 2, 8, 0, {}, {}, {{0, 255}, {128, 7}}}, {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF070707}, 0},
      {"16-bit colour",
       {2, 1, 16, 2, {}, {}, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}}},
       {0xFF12569A, 0xFFFF0080},
       0},
      {"alpha",
       {2, 1, 8, 6, {}, {}, {{1, 2, 3, 4, 5, 6, 7, 0}}},
       {0x04010203, 0x00808080},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record keeps pixels and flags of the previous case from passing for this one's.
    record_ = CgRecord();
    ASSERT_EQ(LoadBytes("image.png", c.file.Bytes()), 0) << TakeReport();
    ASSERT_EQ(record_.width, c.file.width);
    ASSERT_EQ(record_.height, c.file.height);
    EXPECT_EQ(record_.has_transparency, c.has_transparency);
    for (int32_t y = 0; y < record_.height; ++y) {
      for (int32_t x = 0; x < record_.width; ++x) {
        // 16-bit samples keep their high byte, or are rounded: either is a
        // faithful 8-bit reduction.
        const uint32_t expected = c.expected[static_cast<size_t>(y * record_.width + x)];
        const uint32_t got = Pixel(x, y);
        // Channels are compared one by one, because a difference of one in a low byte could
        // otherwise carry into its neighbour and look large.
        for (int shift = 0; shift < 32; shift += 8) {
          EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((expected >> shift) & 255)), 1)
              << x << "," << y << std::hex << " got " << got << " expected " << expected;
        }
      }
    }
  }
}

TEST_F(ImageLoaderTest, DamagedAndOversizedPngsFail) {
  // Four rows of twelve bytes make a valid 4 x 4 RGB picture, the base for both the damaged and
  // the oversized file.
  test::PngFile good{4, 4, 8, 2, {}, {}, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9))};
  // The IDAT stream cut short: the header reads, the rows do not. Such a
  // file must not pass for a loaded image.
  std::vector<uint8_t> damaged = good.Bytes();
  // The end is moved back by one to leave out the literal's closing zero, which does not follow
  // the chunk type in the file.
  const auto idat = std::search(damaged.begin(), damaged.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, damaged.end());
  // The offset of 8 skips the four type letters and the first four data bytes, so the stream still
  // starts properly. The chunk's length field keeps counting the six bytes that are gone.
  damaged.erase(idat + 8, idat + 14);  // inside the zlib stream; the CRC no longer matches either
  EXPECT_EQ(LoadBytes("damaged.png", damaged), -1);
  EXPECT_EQ(TakeReport(), "E100200");

  EXPECT_EQ(LoadBytes("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}), -1);
  EXPECT_EQ(TakeReport(), "E100200");

  test::PngFile huge = good;
  // Only the declared width changes; the rows still hold four pixels each. Getting the size report
  // rather than the decoding one shows that the size is checked before the rows are read.
  huge.width = 9000;
  EXPECT_EQ(LoadBytes("huge.png", huge.Bytes()), -1);
  EXPECT_EQ(TakeReport(), "E100091");
  EXPECT_EQ(TranscriptCount("E100091 [huge.png]"), 1u);
}

TEST_F(ImageLoaderTest, PngWithoutItsLibraryIsRefused) {
  // With this pointer null, even a well-formed PNG fails, and with the same report as a damaged
  // one.
  engine().core.companions.png_preload = nullptr;
  EXPECT_EQ(LoadBytes("image.png", test::PngFile{1, 1, 8, 0, {}, {}, {{5}}}.Bytes()), -1);
  EXPECT_EQ(TakeReport(), "E100200");
}

// --- JPEG ---

// Each engine pixel against libjpeg's own RGB output of the same file.
void ExpectMatchesReference(const CgRecord& record, const std::vector<uint8_t>& file) {
  // Sizes are compared first because std::equal reads as many bytes from `record.pixels` as the
  // reference fills, so a smaller picture would be read past its end. A failed ASSERT leaves this
  // helper only; the calling test runs on.
  const test::JpegReference reference = test::DecodeJpegReference(file);
  ASSERT_EQ(record.width, reference.width);
  ASSERT_EQ(record.height, reference.height);
  std::vector<uint8_t> expected(size_t{4} * reference.width * reference.height);
  RgbRowToBgra(reference.samples.data(), expected.data(), size_t{1} * reference.width * reference.height);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.pixels));
}

TEST_F(ImageLoaderTest, ColourJpegGivesOpaqueBgrPixelsEqualToLibjpegsOwn) {
  const std::vector<uint8_t> file = test::WriteJpeg(640, 480, 3, ColourPicture(640, 480));
  ASSERT_EQ(LoadBytes("photo.jpg", file), 0) << TakeReport();
  EXPECT_EQ(record_.has_transparency, 0);
  ExpectMatchesReference(record_, file);
  // The step of 97 samples rows 0, 97, 194, 291 and 388, enough to see that alpha is opaque down
  // the whole picture.
  for (int32_t y = 0; y < 480; y += 97) EXPECT_EQ(Pixel(300, y) >> 24, 255u);
}

TEST_F(ImageLoaderTest, GreyJpegGivesOpaqueGreyPixels) {
  std::vector<uint8_t> grey(35 * 9);
  // The values wrap at 256, so neighbouring pixels differ and a shifted or skipped row would show
  // up.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> file = test::WriteJpeg(35, 9, 1, grey);
  ASSERT_EQ(LoadBytes("grey.jpg", file), 0) << TakeReport();
  ExpectMatchesReference(record_, file);
  for (int32_t x = 0; x < 35; ++x) {
    const uint32_t pixel = Pixel(x, 4);
    EXPECT_EQ(pixel >> 24, 255u);
    EXPECT_EQ(pixel & 255, (pixel >> 8) & 255);
    EXPECT_EQ(pixel & 255, (pixel >> 16) & 255);
  }
}

TEST_F(ImageLoaderTest, CmykJpegIsReadOneByteAPixelAsGrey) {
  // Four components for each of 12 x 5 pixels make rows of 48 bytes.
  std::vector<uint8_t> cmyk(size_t{4} * 12 * 5);
  for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<uint8_t>(i * 11);
  const std::vector<uint8_t> file = test::WriteJpeg(12, 5, 4, cmyk);
  ASSERT_EQ(LoadBytes("print.jpg", file), 0) << TakeReport();
  // The native decode keeps the four components apart. Asking for RGB here would not give the raw
  // bytes that the engine's pixels are compared with.
  const test::JpegReference reference = test::DecodeJpegReference(file, true);
  ASSERT_EQ(reference.components, 4);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      // The row start advances by all 48 bytes, but x advances by one: the engine shows the first
      // 12 bytes of each row as 12 grey pixels. Pixel (5, 0) is thus byte 5, the second component
      // of the second CMYK pixel.
      const uint32_t grey = reference.samples[static_cast<size_t>(y) * 12 * 4 + x];
      // The multiplication copies the byte into all three colour channels: 0x2A becomes 0x2A2A2A,
      // under an alpha of 255.
      EXPECT_EQ(Pixel(x, y), 0xFF000000u | grey * 0x010101u) << x << "," << y;
    }
  }
}

TEST_F(ImageLoaderTest, LibjpegTurboTestImagesDecode) {
  // testorig.jpg against libjpeg's reference decode of it.
  const std::vector<uint8_t> ppm = test::ReadTestDataFile("libjpeg-turbo/testorig.ppm");
  // The header compared below is 15 bytes long, so this check keeps the comparison inside the
  // file's bytes.
  ASSERT_GT(ppm.size(), 15u);
  ASSERT_EQ(LoadBytes("testorig.jpg", test::ReadTestDataFile("libjpeg-turbo/testorig.jpg")), 0) << TakeReport();
  ASSERT_EQ(record_.width, 227);
  ASSERT_EQ(record_.height, 149);
  const std::string header = "P6\n227 149\n255\n";
  ASSERT_TRUE(std::equal(header.begin(), header.end(), ppm.begin()));
  ASSERT_EQ(ppm.size(), header.size() + size_t{227} * 149 * 3);
  int worst = 0;
  double total = 0;
  for (int32_t y = 0; y < 149; ++y) {
    for (int32_t x = 0; x < 227; ++x) {
      const uint8_t* rgb = &ppm[header.size() + (static_cast<size_t>(y) * 227 + x) * 3];
      const uint32_t pixel = Pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        // The PPM stores R, G, B in that order, while a pixel holds red in bits 16 to 23. Shifts
        // of 16, 8 and 0 line the two up.
        const int difference = std::abs(static_cast<int>((pixel >> (16 - 8 * c)) & 255) - rgb[c]);
        worst = std::max(worst, difference);
        total += difference;
      }
    }
  }
  // testorig.ppm is libjpeg's reference decode of testorig.jpg; decoders
  // differ from it by rounding only (upsampling and IDCT variants).
  EXPECT_LE(worst, 4);
  // The average over all samples catches a slight shift of the whole picture, which the limit on
  // the worst sample would let through.
  EXPECT_LT(total / (227.0 * 149 * 3), 0.5);

  // Progressive and arithmetic-coded versions: the same pixels as
  // libjpeg's own decode.
  for (const char* name : {"testimgint.jpg", "testimgari.jpg", "testorig.jpg"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = test::ReadTestDataFile(std::string("libjpeg-turbo/") + name);
    record_ = CgRecord();
    ASSERT_EQ(LoadBytes(name, file), 0) << TakeReport();
    ExpectMatchesReference(record_, file);
  }
}

TEST_F(ImageLoaderTest, OversizedAndDamagedJpegsFail) {
  const std::vector<uint8_t> good = test::WriteJpeg(16, 16, 3, ColourPicture(16, 16));
  // The frame header (SOF0): FF C0, length, precision, then height and width.
  const uint8_t frame_marker[] = {0xFF, 0xC0};
  const auto sof = std::search(good.begin(), good.end(), std::begin(frame_marker), std::end(frame_marker));
  ASSERT_NE(sof, good.end());
  const size_t at = static_cast<size_t>(sof - good.begin());
  std::vector<uint8_t> wide = good;
  // 9000 is 0x2328, high byte first. The width starts at offset 7, after two marker bytes, two of
  // length, one of precision and two of height.
  wide[at + 7] = 0x23;  // width 9000
  wide[at + 8] = 0x28;
  EXPECT_EQ(LoadBytes("wide.jpg", wide), -1);
  // The size message first, then the JPEG failure.
  EXPECT_EQ(TakeReport(), "E100210");
  EXPECT_EQ(TranscriptCount("E100091 [wide.jpg]"), 1u);
  // The refused picture leaves no pixel buffer behind in the record.
  EXPECT_EQ(record_.pixels, nullptr);

  const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // Dropping the last two bytes removes just the end marker. All the picture data is still there,
  // yet the file must be refused like the one cut in half.
  const std::vector<uint8_t> no_end(good.begin(), good.end() - 2);
  const std::vector<std::vector<uint8_t>> damaged = {{}, {0xFF, 0xD8}, {'n', 'o', 'p', 'e'}, truncated, no_end};
  for (const std::vector<uint8_t>& file : damaged) {
    // The damaged files share one name, so their size is what identifies a failing one.
    SCOPED_TRACE(file.size());
    EXPECT_EQ(LoadBytes("damaged.jpg", file), -1);
    EXPECT_EQ(TakeReport(), "E100210");
  }
}

// --- WebP ---

TEST_F(ImageLoaderTest, LosslessAndLossyWebp) {
  constexpr int32_t kWidth = 20, kHeight = 10;
  std::vector<uint8_t> bgra(size_t{4} * kWidth * kHeight);
  // Every fourth byte is alpha. The first 40 bytes, ten pixels, get alpha 0 and the rest 255; the
  // colour bytes follow i * 3 and wrap.
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i % 4 == 3 ? (i < 40 ? 0 : 255) : i * 3);
  std::vector<uint8_t> output(1 << 20);
  // The value -1 asks the encoder for lossless output, which is why exact pixels are demanded for
  // it below; 80 is a lossy quality.
  for (int quality : {-1, 80}) {
    SCOPED_TRACE(quality);
    const size_t length = companion::WebpEncode(bgra.data(), output.data(), output.size(), kWidth, kHeight, 6, quality);
    ASSERT_GT(length, 0u);
    record_ = CgRecord();
    ASSERT_EQ(LoadBytes("image.webp", std::vector<uint8_t>(output.begin(), output.begin() + length)), 0)
        << TakeReport();
    ASSERT_EQ(record_.width, kWidth);
    ASSERT_EQ(record_.height, kHeight);
    EXPECT_EQ(record_.has_transparency, 1);
    // The first ten pixels had alpha 0.
    EXPECT_EQ(Pixel(3, 0), 0x00808080u);
    if (quality == -1) {
      // Starts at pixel 10 because the ten before it had alpha 0 and lost their colours: pixel 3
      // was encoded with the bytes 36, 39 and 42 but loads as 0x808080.
      for (int32_t i = 10; i < kWidth * kHeight; ++i) {
        uint32_t expected = 0;
        std::memcpy(&expected, &bgra[size_t{4} * i], 4);
        ASSERT_EQ(Pixel(i % kWidth, i / kWidth), expected) << i;
      }
    } else {
      // Lossy coding may change colours, so only the alpha of a pixel well inside the opaque part
      // is checked.
      EXPECT_EQ(Pixel(15, 7) >> 24, 255u);
    }
  }
}

TEST_F(ImageLoaderTest, LibwebpTestImageDecodes) {
  const std::vector<uint8_t> file = test::ReadTestDataFile("libwebp/test.webp");
  int32_t width = 0, height = 0;
  ASSERT_NE(companion::WebpInfo(file.data(), file.size(), &width, &height), 0);
  ASSERT_EQ(LoadBytes("test.webp", file), 0) << TakeReport();
  EXPECT_EQ(record_.width, width);
  EXPECT_EQ(record_.height, height);
  std::vector<uint8_t> direct(size_t{4} * width * height);
  // Uses the same companion library as a yardstick, so a mismatch points at the loader's own
  // handling of the pixels rather than at WebP decoding.
  ASSERT_NE(companion::WebpDecode(file.data(), direct.data(), file.size(), width, height), 0);
  // The file is opaque, so nothing was normalised.
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), record_.pixels));
}

TEST_F(ImageLoaderTest, WebpChecksShowTheirBoxes) {
  const std::string check_box = "File Check Error.";
  // The container signature is right, but the form type is WAVE instead of WEBP, so the check must
  // refuse the file whatever its extension says.
  std::vector<uint8_t> not_webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(LoadBytes("sound.webp", not_webp), -1);
  EXPECT_EQ(TranscriptCount(check_box), 1u);

  // Signed, but no readable image inside; then a header of 9000 pixels.
  std::vector<uint8_t> empty = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
  EXPECT_EQ(LoadBytes("empty.webp", empty), -1);
  // The transcript is not cleared between loads, so this 2 is the earlier box plus one new one.
  EXPECT_EQ(TranscriptCount(check_box), 2u);

  // With WebP support switched off, a different box appears, saying that reading WebP is not
  // supported.
  engine().core.companions.webp_available = false;
  EXPECT_EQ(LoadBytes("image.webp", not_webp), -1);
  EXPECT_EQ(TranscriptCount("WebP の読込に対応していません。"), 1u);
}

TEST_F(ImageLoaderTest, OversizedWebpIsRefusedBeforeAllocation) {
  // A lossless header (VP8L) declaring 9000 x 1.
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 14, 0, 0, 0,
                               0x2F};
  // The header stores width - 1 in the low 14 bits, height - 1 in the next 14, and the alpha flag
  // in bit 28. A width of 9000 is therefore written as 8999, and a height of 1 as 0.
  const uint32_t bits = (9000 - 1) | ((1 - 1) << 14) | (1u << 28);
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(bits >> shift));
  // Zeros fill the file to the declared sizes: 8 bytes of RIFF header plus the 26 it announces
  // make 34.
  file.resize(34, 0);
  int32_t width = 0, height = 0;
  // Confirms that the library itself accepts this header and reads 9000 from it. Otherwise the
  // load could fail for a malformed file, and the size limit would go untested.
  ASSERT_NE(companion::WebpInfo(file.data(), file.size(), &width, &height), 0);
  ASSERT_EQ(width, 9000);
  EXPECT_EQ(LoadBytes("wide.webp", file), -1);
  EXPECT_EQ(TakeReport(), "E100091");
  EXPECT_EQ(record_.pixels, nullptr);
}

}  // namespace
}  // namespace qv
