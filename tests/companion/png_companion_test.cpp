/*
 * Decodes PNG files from public test suites and files built in memory, then encodes pictures and
 * reads them back. Most tests go through Decode, which takes the size from PngPreload, allocates
 * the buffer, fills it with PngLoad and ends the session whatever happened. Tests of headers,
 * strides and misuse call those entries directly, because they need arguments that Decode would
 * never pass. The encoder writes to a C stream, and its output is checked by the same decoder.
 */
#include "companion/png_companion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/hash.h"
#include "tests/companion/test_data.h"
#include "tests/support/temp_folder.h"

namespace qv::companion {
namespace {

// One decode through the three entries, into a buffer of exactly height
// rows of `stride` bytes (width x 4 unless asked), so that the address
// sanitizer sees any write past it.
struct Decoded {
  // Both results start at -1, so a step that never ran cannot pass for success, which is 0. After
  // a refused preload, load is still -1, which lets a test check load alone.
  int preload = -1;
  int load = -1;
  int32_t width = 0;
  int32_t height = 0;
  // A filler that is neither 0 nor 1, so a flag that PngPreload leaves unwritten fails a
  // comparison with either.
  uint8_t opaque = 0xAA;
  // Stays empty when the preload fails, so a test must assert success before it calls Pixel.
  std::vector<uint8_t> bytes;

  // The pixel at (x, y) as 0xAARRGGBB (B, G, R, A in memory).
  uint32_t Pixel(int x, int y) const {
    // Rows follow each other without padding. In an image 32 wide, pixel (17, 20) starts at byte
    // (20 * 32 + 17) * 4 = 2628.
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    // Alpha is widened to unsigned first: as a promoted int, a value of 0x80 or more shifted by 24
    // would run into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
  }
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded out;
  PngSession* session = nullptr;
  out.preload = PngPreload(&session, "test.png", file.data(), file.size(), &out.width, &out.height, &out.opaque);
  if (out.preload == 0) {
    out.bytes.resize(static_cast<size_t>(out.width) * out.height * 4);
    out.load = PngLoad(session, out.bytes.data(), out.height, out.width * 4);
  }
  // Runs after a refused preload too, when the session may be null; PngEnd accepts that.
  PngEnd(session);
  return out;
}

Decoded DecodeTestFile(const std::string& relative) {
  const std::vector<uint8_t> file = test::ReadTestDataFile(relative);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. A missing file is reported by name and then decoded as empty input, which the preload
  // refuses.
  EXPECT_FALSE(file.empty()) << relative << " is missing";
  return Decode(file);
}

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  // Highest byte first, as PNG stores its integers: 8193 becomes 00 00 20 01.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length field, because a chunk's checksum covers the type and the data but not
  // the length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The four type bytes make this range non-empty even for a chunk without data. The checksum is
  // complete before the append can move the vector's storage.
  AppendBigEndian32(out, Crc32(&out[start], out.size() - start));
}

// A signature and an IHDR chunk only, with any size the test asks for.
std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height, uint8_t bit_depth = 8, uint8_t color_type = 2) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  AppendBigEndian32(ihdr, width);
  AppendBigEndian32(ihdr, height);
  // The three zeros are the compression, filter and interlace methods. With 8 signature bytes, 4
  // of length and 4 of type in front, the width sits at byte 16 of the file, the height at 20, the
  // bit depth at 24 and the colour type at 25; later tests index some of these directly.
  ihdr.insert(ihdr.end(), {bit_depth, color_type, 0, 0, 0});
  AppendChunk(file, "IHDR", ihdr);
  return file;
}

// The header followed by an empty image: the rows it promises are missing.
std::vector<uint8_t> WithoutRows(std::vector<uint8_t> file) {
  // The stream itself is complete, so a load fails for want of rows and not because of damaged
  // compression.
  AppendChunk(file, "IDAT", {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // zlib of nothing
  AppendChunk(file, "IEND", {});
  return file;
}

// ---------------------------------------------------------------------------
// PngSuite: pixels against the suite's documented contents.

struct KnownPixel {
  int x, y;
  // In the form Decoded::Pixel returns, so the two compare directly.
  uint32_t argb;
};
struct KnownImage {
  // File name without folder, extension or the "i" of the interlaced twin; the test adds all
  // three.
  const char* name;
  int32_t width, height;
  // Every entry has to fill all four. One left out would become zeros, which means pixel (0, 0) is
  // expected to be transparent black.
  KnownPixel pixels[4];
};

// Grey and palette expanded, 16-bit samples cut to their high byte, and
// transparency chunks turned into alpha 0.
const KnownImage kKnownImages[] = {
    {"basn0g01", 32, 32, {{0, 0, 0xFFFFFFFFu}, {5, 3, 0xFFFFFFFFu}, {31, 31, 0xFF000000u}, {17, 20, 0xFF000000u}}},
    {"basn0g02", 32, 32, {{0, 0, 0xFF000000u}, {5, 3, 0xFF555555u}, {31, 31, 0xFFAAAAAAu}, {17, 20, 0xFF555555u}}},
    {"basn0g04", 32, 32, {{0, 0, 0xFF000000u}, {5, 3, 0xFF111111u}, {31, 31, 0xFFEEEEEEu}, {17, 20, 0xFF999999u}}},
    {"basn0g16", 32, 32, {{0, 0, 0xFF000000u}, {5, 3, 0xFF333333u}, {31, 31, 0xFF000000u}, {17, 20, 0xFFC1C1C1u}}},
    {"basn2c08", 32, 32, {{0, 0, 0xFFFFFFFFu}, {5, 3, 0xFFFFFF9Au}, {31, 31, 0xFF000000u}, {17, 20, 0xFF6EFFFFu}}},
    {"basn2c16", 32, 32, {{0, 0, 0xFFFFFF00u}, {5, 3, 0xFFD6E700u}, {31, 31, 0xFF0000FFu}, {17, 20, 0xFF735A31u}}},
    {"basn3p01", 32, 32, {{0, 0, 0xFFEEFF22u}, {5, 3, 0xFF2266FFu}, {31, 31, 0xFFEEFF22u}, {17, 20, 0xFF2266FFu}}},
    {"basn3p02", 32, 32, {{0, 0, 0xFF0000FFu}, {5, 3, 0xFFFF0000u}, {31, 31, 0xFF0000FFu}, {17, 20, 0xFF00FF00u}}},
    {"basn3p04", 32, 32, {{0, 0, 0xFFFF0000u}, {5, 3, 0xFFFF6600u}, {31, 31, 0xFFFF00BBu}, {17, 20, 0xFF0099FFu}}},
    {"basn3p08", 32, 32, {{0, 0, 0xFF010000u}, {5, 3, 0xFF331A00u}, {31, 31, 0xFFFFFEFFu}, {17, 20, 0xFF44FF44u}}},
    {"basn4a08", 32, 32, {{0, 0, 0x00FFFFFFu}, {5, 3, 0x29E6E6E6u}, {31, 31, 0xFF000000u}, {17, 20, 0x8B5A5A5Au}}},
    {"basn4a16", 32, 32, {{0, 0, 0x00000000u}, {5, 3, 0x31282828u}, {31, 31, 0x00000000u}, {17, 20, 0xB5AAAAAAu}}},
    {"basn6a08", 32, 32, {{0, 0, 0x00FF0008u}, {5, 3, 0x29FF5F08u}, {31, 31, 0xFF0020FFu}, {17, 20, 0x8B03FF7Fu}}},
    {"basn6a16", 32, 32, {{0, 0, 0x00FFFF00u}, {5, 3, 0x31EBFF00u}, {31, 31, 0x000000FFu}, {17, 20, 0xB55500AAu}}},
    {"ftbbn0g04", 32, 32, {{0, 0, 0x00FFFFFFu}, {5, 3, 0x00FFFFFFu}, {31, 31, 0x00FFFFFFu}, {17, 20, 0xFF555555u}}},
    {"ftbrn2c08", 32, 32, {{0, 0, 0x00FFFFFFu}, {5, 3, 0x00FFFFFFu}, {31, 31, 0x00FFFFFFu}, {17, 20, 0xFF575757u}}},
    {"ftbwn3p08", 32, 32, {{0, 0, 0x00FFFFFFu}, {5, 3, 0x00FFFFFFu}, {31, 31, 0x00FFFFFFu}, {17, 20, 0xFF575757u}}},
    {"ftp1n3p08", 32, 32, {{0, 0, 0x00FFFFFFu}, {5, 3, 0x00FFFFFFu}, {31, 31, 0x00FFFFFFu}, {17, 20, 0xFF575757u}}},
};

TEST(PngCompanionTest, SuiteImagesHaveTheirDocumentedPixels) {
  for (const KnownImage& known : kKnownImages) {
    // The interlaced twin must give the same pixels.
    for (const std::string prefix : {"", "i"}) {
      const std::string name = prefix + known.name;
      const Decoded decoded = DecodeTestFile("pngsuite/" + name + ".png");
      // Fatal, as are the load checks: after a failed decode the buffer may be empty, and Pixel
      // does not check its index.
      ASSERT_EQ(decoded.preload, 0) << name;
      ASSERT_EQ(decoded.load, 0) << name;
      EXPECT_EQ(decoded.width, known.width) << name;
      EXPECT_EQ(decoded.height, known.height) << name;
      for (const KnownPixel& pixel : known.pixels) {
        EXPECT_EQ(decoded.Pixel(pixel.x, pixel.y), pixel.argb) << name << " at " << pixel.x << "," << pixel.y;
      }
    }
  }
}

TEST(PngCompanionTest, GreyGradientIsExactEverywhere) {
  // basn0g08 counts up 0..255 and back down along the rows, 32 to a row.
  const Decoded decoded = DecodeTestFile("pngsuite/basn0g08.png");
  ASSERT_EQ(decoded.load, 0);
  EXPECT_EQ(decoded.opaque, 1);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // One rise and fall takes 510 steps, since 255 and 0 are not repeated at the turns. Pixel
      // (12, 9) is number 300 and so has grey 510 - 300 = 210; the last pixel, number 1023, is
      // step 3 of the third round.
      const uint32_t step = (y * 32 + x) % 510;
      const uint32_t grey = step <= 255 ? step : 510 - step;
      ASSERT_EQ(decoded.Pixel(x, y), 0xFF000000u | grey << 16 | grey << 8 | grey) << x << "," << y;
    }
  }
}

TEST(PngCompanionTest, EverySuiteFileMatchesItsInterlacedTwinAndReportsItsTransparency) {
  int pairs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::TestDataPath("pngsuite"))) {
    const std::string name = entry.path().filename().string();
    // Interlaced files are skipped here because each is opened through its plain twin, so a pair
    // is compared once.
    if (entry.path().extension() != ".png" || name[0] == 'i') continue;
    const Decoded plain = DecodeTestFile("pngsuite/" + name);
    const Decoded interlaced = DecodeTestFile("pngsuite/i" + name);
    ASSERT_EQ(plain.load, 0) << name;
    ASSERT_EQ(interlaced.load, 0) << name;
    EXPECT_EQ(plain.bytes, interlaced.bytes) << name;
    // Colour types 4 and 6 carry alpha; "ftb" and "ftp1" files a
    // transparency chunk; "ftp0" files are their opaque reference.
    const bool alpha_type = name.rfind("basn4", 0) == 0 || name.rfind("basn6", 0) == 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    const bool transparency_chunk = name.rfind("ftb", 0) == 0 || name.rfind("ftp1", 0) == 0;
    // Groups as (alpha_type || transparency_chunk) ? 0 : 1. The flag follows from how the file
    // stores transparency, which the name tells.
    EXPECT_EQ(plain.opaque, alpha_type || transparency_chunk ? 0 : 1) << name;
    EXPECT_EQ(interlaced.opaque, plain.opaque) << name;
    ++pairs;
  }
  // Without a lower bound, an empty or half-copied folder would pass with nothing compared.
  EXPECT_GE(pairs, 30);
}

// ---------------------------------------------------------------------------
// libpng's own test images: each depth and colour type, with gamma, sRGB and
// transparency variants of the same samples.

TEST(PngCompanionTest, ColourChunksLeaveThePixelsAndTransparencyOnlyAddsAlpha) {
  const std::string folder = "libpng-testpngs/";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::TestDataPath(folder))) {
    std::string name = entry.path().stem().string();
    if (entry.path().extension() != ".png") continue;
    const Decoded variant = DecodeTestFile(folder + name + ".png");
    ASSERT_EQ(variant.load, 0) << name;
    // The engine shows samples as stored: gamma and sRGB chunks change
    // nothing. (The palette files' variants carry other palettes.)
    for (const std::string colour : {"-1.8", "-linear", "-sRGB"}) {
      if (const size_t at = name.find(colour); at != std::string::npos && !name.starts_with("palette")) {
        // Only the colour tag is cut out, wherever it stands: a name like gray-8-1.8-tRNS becomes
        // gray-8-tRNS. A variant with transparency is therefore compared with a reference that has
        // it too, and alpha must match as well.
        const std::string plain = name.substr(0, at) + name.substr(at + colour.size());
        const Decoded reference = DecodeTestFile(folder + plain + ".png");
        EXPECT_EQ(variant.bytes, reference.bytes) << name << " vs " << plain;
        EXPECT_EQ(variant.opaque, reference.opaque) << name << " vs " << plain;
        ++compared;
      }
    }
    // A transparency chunk keeps every colour and lowers some alpha.
    const std::string trns = "-tRNS";
    if (name.size() > trns.size() && name.ends_with(trns) && name.find("-16") == std::string::npos) {
      const Decoded reference = DecodeTestFile(folder + name.substr(0, name.size() - trns.size()) + ".png");
      // Must hold before the loop, which indexes both buffers with the same i.
      ASSERT_EQ(variant.bytes.size(), reference.bytes.size()) << name;
      EXPECT_EQ(variant.opaque, 0) << name;
      EXPECT_EQ(reference.opaque, 1) << name;
      int translucent = 0;
      for (size_t i = 0; i < variant.bytes.size(); i += 4) {
        // Three bytes cover blue, green and red; the alpha at i + 3 is expected to differ in
        // places and is looked at separately.
        EXPECT_EQ(std::memcmp(&variant.bytes[i], &reference.bytes[i], 3), 0) << name << " byte " << i;
        EXPECT_EQ(reference.bytes[i + 3], 255) << name;
        if (variant.bytes[i + 3] != 255) ++translucent;
      }
      // Catches a decoder that reports the file as not opaque but never applies the chunk to the
      // pixels.
      EXPECT_GT(translucent, 0) << name;
      ++compared;
    }
  }
  // Counts comparisons, not files: a file with both a colour tag and a transparency chunk can
  // count twice.
  EXPECT_GE(compared, 80);
}

TEST(PngCompanionTest, DamagedFilesAreRefusedWithoutHarm) {
  // Huge ancillary chunks, bad checksums, bad palettes, a width of 8363:
  // each is refused or decoded, never read or written out of bounds.
  for (const char* folder : {"libpng-testpngs/crashers", "libpng-testpngs/badpal"}) {
    for (const auto& entry : std::filesystem::directory_iterator(test::TestDataPath(folder))) {
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      const Decoded decoded = DecodeTestFile(name);
      // A damaged file may be refused with another code or accepted, but it must not give
      // kPngFailed, the result a null session pointer gets. The load result is left open, since
      // either outcome is allowed for these files.
      EXPECT_NE(decoded.preload, kPngFailed) << name;
    }
  }
  // Damaged image data is reported by Load.
  EXPECT_NE(DecodeTestFile("libpng-testpngs/crashers/badadler.png").load, 0);
}

// ---------------------------------------------------------------------------
// Headers and sessions.

TEST(PngCompanionTest, HeadersAreJudgedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int expected;
  };
  std::vector<uint8_t> bad_crc = HeaderOnly(4, 4);
  // The file still ends with the IHDR checksum at this point, so the last byte belongs to it.
  // WithoutRows appends further chunks only afterwards.
  bad_crc.back() ^= 1;
  std::vector<uint8_t> bad_signature = HeaderOnly(4, 4);
  // Copied before the next line spoils the signature, so this case has a good signature and
  // nothing behind it.
  const std::vector<uint8_t> signature_only(bad_signature.begin(), bad_signature.begin() + 8);
  bad_signature[1] = 'Q';
  // The oversized headers have no image data behind them, yet must give kPngTooLarge, while the 4
  // x 4 header in the same state gives kPngNotPng: size is judged first. A width of 2^32-1 must
  // count as too large too, and not as -1.
  const Case cases[] = {
      {"empty", {}, kPngNotPng},
      {"signature only", signature_only, kPngNotPng},
      {"bad signature", bad_signature, kPngNotPng},
      {"bad header checksum", WithoutRows(bad_crc), kPngNotPng},
      {"zero width", WithoutRows(HeaderOnly(0, 4)), kPngNotPng},
      {"bit depth 3", WithoutRows(HeaderOnly(4, 4, 3, 0)), kPngNotPng},
      {"colour type 5", WithoutRows(HeaderOnly(4, 4, 8, 5)), kPngNotPng},
      {"width 8193", HeaderOnly(8193, 1), kPngTooLarge},
      {"height 8193", HeaderOnly(1, 8193), kPngTooLarge},
      {"width 2^31-1", HeaderOnly(0x7FFFFFFF, 0x7FFFFFFF), kPngTooLarge},
      {"width 2^32-1", HeaderOnly(0xFFFFFFFF, 1), kPngTooLarge},
      {"no image data", HeaderOnly(4, 4), kPngNotPng},
      {"8192 x 8192", WithoutRows(HeaderOnly(8192, 8192)), 0},
  };
  for (const Case& c : cases) {
    PngSession* session = nullptr;
    int32_t width = -1, height = -1;
    uint8_t opaque = 0xAA;
    EXPECT_EQ(PngPreload(&session, "x.png", c.file.data(), c.file.size(), &width, &height, &opaque), c.expected)
        << c.what;
    // Only the 8192 x 8192 case is accepted, hence the fixed numbers below.
    if (c.expected == 0) {
      EXPECT_EQ(width, 8192);
      EXPECT_EQ(height, 8192);
      EXPECT_EQ(opaque, 1);
      // Two rows take 64 KiB, while the whole image would need 256 MiB. PngLoad has to refuse from
      // the row count, before it writes anything.
      std::vector<uint8_t> rows(8192 * 4 * 2);
      EXPECT_NE(PngLoad(session, rows.data(), 2, 8192 * 4), 0) << "fewer rows than the image has";
    }
    PngEnd(session);
  }
  // The widest image passes; rows that are not there fail the load.
  const Decoded missing_rows = Decode(WithoutRows(HeaderOnly(8192, 2)));
  // Header and data chunk are both present, so the preload has nothing to object to; the lack of
  // rows shows only when PngLoad decompresses.
  EXPECT_EQ(missing_rows.preload, 0);
  EXPECT_NE(missing_rows.load, 0);
}

TEST(PngCompanionTest, EveryTruncationIsRefusedWithoutHarm) {
  const std::vector<uint8_t> file = test::ReadTestDataFile("pngsuite/basn6a08.png");
  ASSERT_FALSE(file.empty());
  for (size_t length = 0; length < file.size(); ++length) {
    // A copy of exactly `length` bytes, so a read past it is caught.
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    const Decoded decoded = Decode(prefix);
    // A short prefix fails in the preload and a longer one may get as far as the load; either will
    // do. The last round lacks just the file's final byte and must still fail.
    EXPECT_TRUE(decoded.preload != 0 || decoded.load != 0) << "length " << length;
  }
  // The uncut file has to load, or the refusals above would prove nothing about truncation.
  EXPECT_EQ(Decode(file).load, 0);
}

TEST(PngCompanionTest, LoadFollowsTheCallersStrideAndRefusesMisuse) {
  const std::vector<uint8_t> file = test::ReadTestDataFile("pngsuite/basn2c08.png");
  const Decoded reference = Decode(file);
  ASSERT_EQ(reference.load, 0);

  PngSession* session = nullptr;
  int32_t width, height;
  uint8_t opaque;
  ASSERT_EQ(PngPreload(&session, "a.png", file.data(), file.size(), &width, &height, &opaque), 0);
  // Twelve spare bytes a row: the image is 32 pixels wide, so the stride is 32 * 4 + 12 = 140.
  const int32_t stride = width * 4 + 12;
  std::vector<uint8_t> padded(static_cast<size_t>(stride) * height, 0x5A);
  // These three refused calls must leave the session usable, because the successful load below
  // continues with it.
  EXPECT_NE(PngLoad(session, padded.data(), height, width * 4 - 1), 0) << "a stride too narrow";
  EXPECT_NE(PngLoad(session, padded.data(), height - 1, stride), 0) << "too few rows";
  EXPECT_NE(PngLoad(session, nullptr, height, stride), 0);
  ASSERT_EQ(PngLoad(session, padded.data(), height, stride), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &padded[static_cast<size_t>(y) * stride];
    EXPECT_EQ(std::memcmp(row, &reference.bytes[static_cast<size_t>(y) * width * 4], width * 4), 0) << y;
    // The filler after each row must survive, which shows that only width * 4 bytes of a row are
    // written.
    for (int i = width * 4; i < stride; ++i) ASSERT_EQ(row[i], 0x5A) << "padding of row " << y;
  }
  EXPECT_NE(PngLoad(session, padded.data(), height, stride), 0) << "an image is decoded once";
  PngEnd(session);

  // A session whose header was refused decodes nothing.
  std::vector<uint8_t> not_png(file);
  // Byte 20 is the top byte of the height in the header. The chunk's checksum is not redone, so
  // expecting kPngTooLarge also fixes the order: size before checksum.
  not_png[20] = 0x7F;  // height 2^31 + 32: too large
  // The old session has been ended, so its pointer must not be passed on.
  session = nullptr;
  EXPECT_EQ(PngPreload(&session, "b.png", not_png.data(), not_png.size(), &width, &height, &opaque), kPngTooLarge);
  // The buffer and stride are the ones that worked above, so the refused header is the only reason
  // left for this to fail.
  EXPECT_NE(PngLoad(session, padded.data(), 32, stride), 0);
  PngEnd(session);
  PngEnd(nullptr);
  EXPECT_EQ(PngPreload(nullptr, "c.png", file.data(), file.size(), &width, &height, &opaque), kPngFailed);
}

// ---------------------------------------------------------------------------
// Encoding.

// A picture with gradients, a flat area and clear pixels.
std::vector<uint8_t> SamplePixels(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Blue and green rise with x and y. Red is a flat 200 in the left half and x ^ y in the
      // right.
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x < width / 2 ? 200 : x ^ y);
      // Alpha is 0 where x + y divides by 7, as at (0, 0) and (3, 4), and otherwise falls by one
      // per row from 255. Clear pixels keep their colours, so a round trip can tell whether those
      // survive.
      p[3] = static_cast<uint8_t>((x + y) % 7 == 0 ? 0 : 255 - y);
    }
  }
  return pixels;
}

std::vector<uint8_t> EncodeToMemory(const std::vector<uint8_t>& pixels, int width, int height, bool alpha,
                                    int level, int* result) {
  // tmpfile opens a binary stream for both writing and reading, so the result can be read back
  // without a file name.
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  *result = PngEncode(file, pixels.data(), width, height, alpha ? 1 : 0, level);
  // Writing started at the beginning, so the position after encoding is the file's size. PngEncode
  // must therefore leave the stream open and at its end.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
  // C requires a reposition between writing to a stream and reading from it.
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

TEST(PngCompanionTest, EncodedFilesRoundTripWithAndWithoutAlpha) {
  constexpr int kWidth = 67, kHeight = 41;
  const std::vector<uint8_t> pixels = SamplePixels(kWidth, kHeight);
  for (const bool alpha : {false, true}) {
    size_t sizes[2] = {};
    for (const int level : {0, 9}) {
      int result = -1;
      const std::vector<uint8_t> file = EncodeToMemory(pixels, kWidth, kHeight, alpha, level, &result);
      ASSERT_EQ(result, 0);
      // Guards the direct read of byte 25 on the next line.
      ASSERT_GT(file.size(), 26u);
      EXPECT_EQ(file[25], alpha ? 6 : 2) << "colour type: RGBA or RGB";
      const Decoded decoded = Decode(file);
      ASSERT_EQ(decoded.load, 0);
      EXPECT_EQ(decoded.width, kWidth);
      EXPECT_EQ(decoded.height, kHeight);
      EXPECT_EQ(decoded.opaque, alpha ? 0 : 1);
      for (size_t i = 0; i < pixels.size(); i += 4) {
        // Colours must match under alpha 0 too, so the encoder may neither premultiply nor clear
        // them.
        ASSERT_EQ(std::memcmp(&decoded.bytes[i], &pixels[i], 3), 0) << "pixel " << i / 4;
        // Without alpha the source's values are dropped and every pixel comes back as 255: the
        // first one, stored as 0, included.
        ASSERT_EQ(decoded.bytes[i + 3], alpha ? pixels[i + 3] : 255) << "pixel " << i / 4;
      }
      // Index 0 holds the size at level 0 and index 1 the size at level 9.
      sizes[level == 9] = file.size();
    }
    EXPECT_LT(sizes[1], sizes[0]) << "level 9 compresses, level 0 stores";
  }
}

TEST(PngCompanionTest, EncodingReportsFailures) {
  const std::vector<uint8_t> pixels = SamplePixels(4, 4);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Each of these four calls spoils a single argument of an otherwise valid one, so no other check
  // can hide the one tested.
  EXPECT_NE(PngEncode(file, pixels.data(), 0, 4, 0, 5), 0);
  EXPECT_NE(PngEncode(file, pixels.data(), 4, -1, 0, 5), 0);
  EXPECT_NE(PngEncode(file, nullptr, 4, 4, 0, 5), 0);
  EXPECT_NE(PngEncode(nullptr, pixels.data(), 4, 4, 0, 5), 0);
  std::fclose(file);

  // A stream that cannot be written: libpng's write error comes back.
  const test::TempFolder folder;
  const std::string path = folder.Join("read-only.png");
  // Creates the empty file first, because opening for reading fails when there is none.
  std::fclose(std::fopen(path.c_str(), "wb"));
  std::FILE* read_only = std::fopen(path.c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  // All arguments are valid here, so only the stream's refusal to be written can make this fail.
  EXPECT_NE(PngEncode(read_only, pixels.data(), 4, 4, 1, 5), 0);
  // The stream remains the caller's to close after a failed encode as well.
  std::fclose(read_only);
}

}  // namespace
}  // namespace qv::companion
