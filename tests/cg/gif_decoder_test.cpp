// GIF files through LoadImageByType: frame 0 painted on the logical screen,
// every frame kept with its placement, timing and colour table, and damaged
// or hostile files refused or decoded without reading past their data.
// Files come from tools/gif_writer and the shared test folder; giflib's
// decode is the reference for both.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cg/gif_image.h"
#include "tests/cg/gif_reference.h"
#include "tests/cg/image_fixture.h"
#include "tools/gif_writer.h"

namespace qv {
namespace {

using tools::GifImage;
using tools::GifWriter;

// `count` entries: entry i is R = i, G = 255 - i, B = i * 7.
std::vector<uint8_t> Palette(int count) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < count; ++i) {
    rgb.push_back(static_cast<uint8_t>(i));
    rgb.push_back(static_cast<uint8_t>(255 - i));
    rgb.push_back(static_cast<uint8_t>(i * 7));
  }
  return rgb;
}
// The opaque pixel of entry i of Palette().
uint32_t PaletteColour(int i) {
  return 0xFF000000u | static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(255 - i) << 8 |
         static_cast<uint8_t>(i * 7);
}

// Indices below `colours`: noise when `noisy`, else a pattern of runs.
std::vector<uint8_t> Indices(int32_t width, int32_t height, int colours, bool noisy, uint32_t seed = 5) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(noisy ? random() % colours : (i / 3 + i / static_cast<size_t>(width)) % colours);
  }
  return out;
}

GifImage Image(int32_t width, int32_t height, std::vector<uint8_t> indices) {
  GifImage image;
  image.width = width;
  image.height = height;
  image.indices = std::move(indices);
  return image;
}

class GifDecoderTest : public test::ImageFixture {
 protected:
  // Loads `file` as a GIF; the pixels must equal giflib's decode of it.
  void ExpectLikeGiflib(const std::vector<uint8_t>& file, const std::string& name = "x.gif") {
    const std::optional<test::GifReference> reference = test::DecodeGifWithGiflib(file);
    ASSERT_TRUE(reference.has_value()) << "giflib refuses " << name;
    ASSERT_EQ(LoadBytes(name, file), 0) << TakeReport();
    ASSERT_EQ(record_.width, reference->width);
    ASSERT_EQ(record_.height, reference->height);
    EXPECT_TRUE(Bytes() == reference->bgra) << name;
  }
  // Frame n of the loaded CG (null when it has none).
  const GifFrame* Frame(int n) const {
    return record_.gif_frames ? record_.gif_frames->slots[static_cast<size_t>(n)].get() : nullptr;
  }
  // Frame n's index bytes (empty when it has none).
  std::vector<uint8_t> KeptIndices(int n) const {
    const GifFrame* frame = Frame(n);
    return frame != nullptr ? std::vector<uint8_t>(frame->indices.begin(), frame->indices.end()) : std::vector<uint8_t>();
  }
  // Every pixel of the 4-colour 16 x 16 image of index (x + y) % 4.
  void ExpectDiagonalStripes() {
    ASSERT_EQ(record_.width, 16);
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, y), PaletteColour((x + y) % 4)) << x << "," << y;
    }
  }
};

std::vector<uint8_t> Stripes() {
  std::vector<uint8_t> indices;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) indices.push_back(static_cast<uint8_t>((x + y) % 4));
  }
  return indices;
}

// --- The format's own cases ---

TEST_F(GifDecoderTest, ASingleImageIsOpaqueInItsTableColours) {
  GifImage image = Image(16, 16, Stripes());
  image.minimum_code_size = 2;
  const std::vector<uint8_t> file = GifWriter(16, 16, Palette(4), false).Image(image).Trailer().bytes();
  ASSERT_EQ(LoadBytes("stripes.gif", file), 0);
  ExpectDiagonalStripes();
  EXPECT_EQ(record_.has_transparency, 0);
  EXPECT_EQ(TakeReport(), "");
  ExpectLikeGiflib(file);
}

TEST_F(GifDecoderTest, TheTransparentIndexBecomesClearGreyAndSetsTheFlag) {
  const std::vector<uint8_t> file =
      GifWriter(16, 16, Palette(4)).GraphicControl(0, true, 0, 0).Image(Image(16, 16, Stripes())).Trailer().bytes();
  ASSERT_EQ(LoadBytes("clear.gif", file), 0);
  EXPECT_EQ(record_.has_transparency, 1);
  EXPECT_EQ(Pixel(0, 0), 0x00808080u);  // index 0
  EXPECT_EQ(Pixel(1, 0), PaletteColour(1));
  ExpectLikeGiflib(file);
}

TEST_F(GifDecoderTest, InterlacedImagesEqualTheirPlainTwins) {
  // Heights that end inside each of the four passes.
  for (int32_t height : {1, 2, 3, 4, 5, 7, 8, 9, 13, 17, 33}) {
    SCOPED_TRACE(height);
    GifImage image = Image(11, height, Indices(11, height, 256, true, static_cast<uint32_t>(height)));
    const std::vector<uint8_t> plain = GifWriter(11, height, Palette(256)).Image(image).Trailer().bytes();
    image.interlaced = true;
    const std::vector<uint8_t> interlaced = GifWriter(11, height, Palette(256)).Image(image).Trailer().bytes();
    ASSERT_EQ(LoadBytes("plain.gif", plain), 0);
    const std::vector<uint8_t> expected = Bytes();
    ASSERT_EQ(LoadBytes("interlaced.gif", interlaced), 0);
    EXPECT_TRUE(Bytes() == expected);
    ExpectLikeGiflib(interlaced);
  }
}

TEST_F(GifDecoderTest, AFrameCoversOnlyItsRectangleOfTheScreen) {
  GifImage image = Image(10, 10, std::vector<uint8_t>(100, 3));
  image.left = 5;
  image.top = 20;
  const std::vector<uint8_t> file = GifWriter(40, 40, Palette(4)).Image(image).Trailer().bytes();
  ASSERT_EQ(LoadBytes("placed.gif", file), 0);
  ASSERT_EQ(record_.width, 40);
  // The uncovered screen is clear, so the flag says so.
  EXPECT_EQ(record_.has_transparency, 1);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x <= 14 && y >= 20 && y <= 29;
      ASSERT_EQ(Pixel(x, y), inside ? PaletteColour(3) : 0x00808080u) << x << "," << y;
    }
  }
  ExpectLikeGiflib(file);
}

TEST_F(GifDecoderTest, FramesKeepTheirTimingLoopCountAndColourTables) {
  GifImage second = Image(2, 2, {0, 1, 2, 3});
  second.local_colours = Palette(8);
  second.local_colours[3] = 200;  // entry 1 differs from the global table
  const std::vector<uint8_t> file = GifWriter(4, 4, Palette(4))
                                        .Image(Image(4, 4, std::vector<uint8_t>(16, 1)))
                                        .GraphicControl(2, true, 25, 3)
                                        .Loop(0)
                                        .Image(second)
                                        .Image(Image(1, 1, {1}))
                                        .Trailer()
                                        .bytes();
  ASSERT_EQ(LoadBytes("anim.gif", file), 0) << TakeReport();
  ASSERT_NE(Frame(2), nullptr);
  EXPECT_EQ(Frame(3), nullptr);
  EXPECT_EQ(Frame(0)->loop_count, 1);  // no looping extension yet
  EXPECT_EQ(Frame(0)->delay, 0);
  EXPECT_EQ(Frame(0)->transparency, 0);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Frame(n)->loop_count, 0);
    EXPECT_EQ(Frame(n)->disposal, 2);
    EXPECT_EQ(Frame(n)->delay, 25);
    EXPECT_EQ(Frame(n)->transparency, 1);
    EXPECT_EQ(Frame(n)->transparent_index, 3);
    // The third image has no table of its own: the second one's stays.
    EXPECT_EQ(Frame(n)->colours[3], 200);
  }
  EXPECT_EQ(KeptIndices(1), (std::vector<uint8_t>{0, 1, 2, 3}));
  // Only frame 0 is painted; the later transparency flag still sets the CG's.
  EXPECT_EQ(Pixel(3, 3), PaletteColour(1));
  EXPECT_EQ(record_.has_transparency, 1);

  // A shorter file reuses the first slots and leaves the others.
  ASSERT_EQ(LoadBytes("one.gif", GifWriter(2, 2, Palette(2)).Image(Image(2, 2, {1, 0, 0, 1})).Trailer().bytes()), 0);
  EXPECT_EQ(Frame(0)->width, 2);
  EXPECT_EQ(Frame(0)->loop_count, 1);
  ASSERT_NE(Frame(2), nullptr);
  EXPECT_EQ(Frame(2)->transparent_index, 3);
}

TEST_F(GifDecoderTest, ScreensAboveTheSizeLimitAreRefused) {
  struct Case {
    int32_t width, height;
    bool refused;
  };
  // 36864 has the top bit of its second byte set.
  for (const Case& c : {Case{36864, 10, true}, Case{10, 8193, true}, Case{8192, 1, false}}) {
    SCOPED_TRACE(c.width);
    const size_t too_large_before = TranscriptCount("E100091");
    const std::vector<uint8_t> file = GifWriter(c.width, c.height, Palette(2)).Trailer().bytes();
    EXPECT_EQ(LoadBytes("big.gif", file), c.refused ? -1 : 0);
    // The size message first, then the GIF failure.
    EXPECT_EQ(TakeReport(), c.refused ? "E100215" : "");
    EXPECT_EQ(TranscriptCount("E100091"), too_large_before + (c.refused ? 1 : 0));
  }
}

// --- Damage, limits and the stream's corner cases ---

TEST_F(GifDecoderTest, AFullCodeTableWithoutAClearCodeKeepsDecodingAtTwelveBits) {
  // Noise in 256 colours fills the 4096 codes many times over.
  GifImage image = Image(300, 200, Indices(300, 200, 256, true));
  image.clear_when_full = false;
  const std::vector<uint8_t> file = GifWriter(300, 200, Palette(256)).Image(image).Trailer().bytes();
  ExpectLikeGiflib(file);
  for (int32_t y : {0, 100, 199}) {
    for (int32_t x : {0, 150, 299}) ASSERT_EQ(Pixel(x, y), PaletteColour(image.indices[y * 300 + x]));
  }
  // And with clear codes, in every code size a small palette starts from.
  for (int minimum : {1, 2, 3, 5, 8}) {
    SCOPED_TRACE(minimum);
    GifImage small = Image(97, 61, Indices(97, 61, 1 << minimum, false));
    small.minimum_code_size = minimum;
    ExpectLikeGiflib(GifWriter(97, 61, Palette(std::max(2, 1 << minimum))).Image(small).Trailer().bytes());
  }
}

// Long runs make strings of hundreds of indices: in narrow rows a string
// ends many rows after it starts.
TEST_F(GifDecoderTest, StringsLongerThanARowCarryOverIntoTheNextRows) {
  for (int32_t width : {1, 3, 7, 64}) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << (interlaced ? " interlaced" : ""));
      const int32_t height = 4000 / width;
      std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 5);
      for (size_t i = indices.size() / 2; i < indices.size(); i += 97) indices[i] = 9;
      GifImage image = Image(width, height, indices);
      image.interlaced = interlaced;
      image.minimum_code_size = 4;
      ExpectLikeGiflib(GifWriter(width, height, Palette(16)).Image(image).Trailer().bytes());
      ASSERT_EQ(KeptIndices(0), indices);
    }
  }
}

TEST_F(GifDecoderTest, DataAndExtensionsInSeveralSubBlocksDecodeAlike) {
  GifImage image = Image(64, 48, Indices(64, 48, 16, false));
  image.minimum_code_size = 4;
  const std::vector<uint8_t> expected_file = GifWriter(64, 48, Palette(16)).Image(image).Trailer().bytes();
  ExpectLikeGiflib(expected_file);
  const std::vector<uint8_t> expected = Bytes();
  const std::string xmp(700, 'x');
  for (int block_size : {1, 7, 200}) {
    SCOPED_TRACE(block_size);
    image.block_size = block_size;
    const std::vector<uint8_t> file = GifWriter(64, 48, Palette(16))
                                          .Extension(0xFE, "a comment over blocks", block_size)
                                          .Application("XMP DataXMP", xmp, block_size)
                                          .Extension(0x01, std::string(12, '\0') + "plain text", block_size)
                                          .Extension(0x77, "a label of no known kind", block_size)
                                          .Image(image)
                                          .Trailer()
                                          .bytes();
    ASSERT_EQ(LoadBytes("blocks.gif", file), 0) << TakeReport();
    EXPECT_TRUE(Bytes() == expected);
    EXPECT_EQ(Frame(0)->loop_count, 1);  // XMP data is no loop count
  }
}

TEST_F(GifDecoderTest, TheFilesEndCountsAsItsTrailerAndMissingDataAsIndexZero) {
  GifImage image = Image(32, 32, Indices(32, 32, 4, false));
  image.minimum_code_size = 2;
  const std::vector<uint8_t> whole = GifWriter(32, 32, Palette(4)).Image(image).bytes();
  ASSERT_EQ(LoadBytes("no-trailer.gif", whole), 0) << TakeReport();
  ASSERT_EQ(Pixel(31, 31), PaletteColour(image.indices.back()));

  // Cut inside the image data: the rows that are there decode, the rest
  // is index 0; no failure.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - static_cast<ptrdiff_t>(whole.size() / 3));
  ASSERT_EQ(LoadBytes("cut.gif", cut), 0) << TakeReport();
  EXPECT_EQ(Pixel(0, 0), PaletteColour(image.indices[0]));
  EXPECT_EQ(Pixel(31, 31), PaletteColour(0));
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(GifDecoderTest, UnknownBlocksFailWithTheGifMessage) {
  const std::vector<std::vector<uint8_t>> files = {
      GifWriter(4, 4, Palette(2)).Raw({0x99}).bytes(),  // no such block
      GifWriter(0, 4, Palette(2)).Raw({0x00}).bytes(),  // the same on an empty screen
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(LoadBytes("bad.gif", files[i]), -1);
    EXPECT_EQ(TakeReport(), "E100215");
  }
}

TEST_F(GifDecoderTest, AnEmptyScreenIsACgWithoutPixelsWhoseFramesKeepNothing) {
  for (const auto& [width, height] : {std::pair{0, 4}, {4, 0}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    GifImage image = Image(3, 3, Indices(3, 3, 2, false));
    image.interlaced = true;
    GifImage far = image;
    far.left = 40;
    const std::vector<uint8_t> file = GifWriter(width, height, Palette(2)).Image(image).Image(far).Trailer().bytes();
    ASSERT_EQ(LoadBytes("empty.gif", file), 0) << TakeReport();
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(record_.width, width);
    EXPECT_EQ(record_.height, height);
    for (int n : {0, 1}) {
      ASSERT_NE(Frame(n), nullptr);
      EXPECT_EQ(Frame(n)->width * Frame(n)->height, 0);
      EXPECT_TRUE(Frame(n)->indices.empty());
      // A canvas without pixels is not touched, not even by address.
      PaintGifFrame(*Frame(n), nullptr, width, height);
    }
  }
  // A file cut after its signature reads its screen as 0 x 0 and ends.
  ASSERT_EQ(LoadBytes("cut.gif", {'G', 'I', 'F'}), 0) << TakeReport();
  EXPECT_EQ(record_.width, 0);
}

// Frames larger than the screen keep their visible part exactly, however
// their strings straddle the kept and the dropped columns and rows (long
// runs make strings of hundreds of indices; noise makes short ones), in
// both row orders.
TEST_F(GifDecoderTest, ClippedFramesKeepExactlyTheirVisiblePartWhateverTheStrings) {
  struct Case {
    int32_t width, height, screen_width, screen_height;
  };
  const Case cases[] = {{300, 40, 7, 40}, {5, 900, 5, 3}, {257, 300, 1, 9}, {64, 64, 63, 1}, {3000, 30, 2999, 30}};
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      for (bool noisy : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.screen_width << " x "
                                        << c.screen_height << (interlaced ? " interlaced" : "")
                                        << (noisy ? " noise" : " runs"));
        std::vector<uint8_t> indices(static_cast<size_t>(c.width) * c.height, 3);
        if (noisy) {
          indices = Indices(c.width, c.height, 16, true);
        } else {
          for (size_t i = indices.size() / 3; i < indices.size(); i += 211) indices[i] = 9;
        }
        GifImage image = Image(c.width, c.height, indices);
        image.interlaced = interlaced;
        image.minimum_code_size = 4;
        const std::vector<uint8_t> file =
            GifWriter(c.screen_width, c.screen_height, Palette(16)).Image(image).Trailer().bytes();
        ASSERT_EQ(LoadBytes("clipped.gif", file), 0) << TakeReport();
        const GifFrame& frame = *Frame(0);
        ASSERT_EQ(frame.width, std::min(c.width, c.screen_width));
        ASSERT_EQ(frame.height, std::min(c.height, c.screen_height));
        for (int32_t r = 0; r < frame.height; ++r) {
          for (int32_t col = 0; col < frame.width; ++col) {
            ASSERT_EQ(frame.indices[static_cast<size_t>(r * frame.width + col)],
                      indices[static_cast<size_t>(r) * c.width + col])
                << col << "," << r;
          }
        }
      }
    }
  }
}

TEST_F(GifDecoderTest, FramesReachingOffTheScreenAreClippedWhenKept) {
  struct Case {
    int32_t left, top, width, height;
    int32_t kept_width, kept_height;
  };
  const Case cases[] = {{6, 0, 10, 3, 2, 3}, {0, 5, 3, 10, 3, 1}, {9, 9, 4, 4, 0, 0}, {0, 0, 40000, 2, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    GifImage image = Image(c.width, c.height, Indices(c.width, c.height, 4, false));
    image.left = c.left;
    image.top = c.top;
    image.minimum_code_size = 2;
    const std::vector<uint8_t> file = GifWriter(8, 6, Palette(4)).Image(image).Trailer().bytes();
    ASSERT_EQ(LoadBytes("off.gif", file), 0) << TakeReport();
    EXPECT_EQ(Frame(0)->width, c.kept_width);
    EXPECT_EQ(Frame(0)->height, c.kept_height);
    ASSERT_EQ(Frame(0)->indices.size(), static_cast<size_t>(c.kept_width * c.kept_height));
    for (int32_t r = 0; r < c.kept_height; ++r) {
      for (int32_t col = 0; col < c.kept_width; ++col) {
        ASSERT_EQ(Pixel(c.left + col, c.top + r), PaletteColour(image.indices[r * c.width + col]));
      }
    }
  }
}

TEST_F(GifDecoderTest, AHugeFrameWithoutDataCostsOnlyItsVisiblePart) {
  // 65535 x 65535 declared in a few bytes: only the screen's part is kept,
  // and the missing data decodes as index 0 without walking every pixel.
  std::vector<uint8_t> descriptor = {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 8, 0};
  const std::vector<uint8_t> file = GifWriter(100, 100, Palette(2)).Raw(descriptor).bytes();
  ASSERT_EQ(LoadBytes("huge.gif", file), 0) << TakeReport();
  EXPECT_EQ(Frame(0)->width, 100);
  EXPECT_EQ(Pixel(99, 99), PaletteColour(0));
}

TEST_F(GifDecoderTest, ImagesBeyondTheSlotsAreReadPastAndNotKept) {
  GifWriter writer(1, 1, Palette(2));
  for (int i = 0; i < kGifFrameSlots + 5; ++i) writer.Image(Image(1, 1, {static_cast<uint8_t>(i == 0)}));
  writer.Image(Image(1, 1, {0})).Trailer();
  ASSERT_EQ(LoadBytes("many.gif", writer.bytes()), 0) << TakeReport();
  EXPECT_NE(Frame(kGifFrameSlots - 1), nullptr);
  EXPECT_EQ(Pixel(0, 0), PaletteColour(1));
}

TEST_F(GifDecoderTest, FramesBeyondTheByteLimitAreRefused) {
  // Each image declares the whole 1024 x 1024 screen in a few bytes (its
  // data is just the end code): 1 MiB of frame each.
  GifWriter writer(1024, 1024, Palette(2));
  const std::vector<uint8_t> descriptor = {0x2C, 0, 0, 0, 0, 0, 4, 0, 4, 0, 2, 1, 0x05, 0};
  for (int i = 0; i < 6; ++i) writer.Raw(descriptor);
  GifFrameTable table;
  GifScreen screen;
  EXPECT_EQ(ParseGif(writer.bytes(), table, screen, uint64_t{4} << 20), GifStatus::kTooManyBytes);
  EXPECT_EQ(screen.frame_count, 4);
  EXPECT_EQ(ParseGif(writer.bytes(), table, screen, uint64_t{6} << 20), GifStatus::kOk);
  EXPECT_EQ(screen.frame_count, 6);
}

TEST_F(GifDecoderTest, ADamagedCodeEndsItsRowAndTheNextRowGoesOn) {
  // Minimum size 2 (codes of 3 bits): clear (4), 1, then 7, which is not in
  // the table, then 2 and the end code. Row 0 gets 1 and stops; row 1
  // starts with 2.
  const uint32_t codes[] = {4, 1, 7, 2, 5};
  uint32_t bits = 0;
  for (int i = 0; i < 5; ++i) bits |= codes[i] << (3 * i);
  const std::vector<uint8_t> data = {2, 2, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), 0};
  std::vector<uint8_t> descriptor = {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0};
  descriptor.insert(descriptor.end(), data.begin(), data.end());
  ASSERT_EQ(LoadBytes("damaged.gif", GifWriter(3, 2, Palette(4)).Raw(descriptor).Trailer().bytes()), 0);
  EXPECT_EQ(KeptIndices(0), (std::vector<uint8_t>{1, 0, 0, 2, 0, 0}));
  // The same on a screen that keeps two of the three columns, and on one
  // that keeps only the second row's first index of an interlaced twin
  // (rows stored 0, 1: the damaged row is read past whole).
  ASSERT_EQ(LoadBytes("damaged.gif", GifWriter(2, 2, Palette(4)).Raw(descriptor).Trailer().bytes()), 0);
  EXPECT_EQ(KeptIndices(0), (std::vector<uint8_t>{1, 0, 2, 0}));
  descriptor[9] = 0x40;
  ASSERT_EQ(LoadBytes("damaged.gif", GifWriter(1, 2, Palette(4)).Raw(descriptor).Trailer().bytes()), 0);
  EXPECT_EQ(KeptIndices(0), (std::vector<uint8_t>{1, 2}));
}

TEST_F(GifDecoderTest, AFileWithoutImagesIsAClearScreen) {
  ASSERT_EQ(LoadBytes("empty.gif", GifWriter(5, 3, Palette(2)).Loop(2).Trailer().bytes()), 0);
  EXPECT_EQ(record_.width, 5);
  EXPECT_EQ(record_.has_transparency, 1);
  EXPECT_EQ(Pixel(4, 2), 0x00808080u);
}

// Mutations of a small animated file: whatever they decode to, nothing is
// read or written out of bounds (AddressSanitizer watches) and each ends.
TEST_F(GifDecoderTest, MutatedFilesDecodeOrFailCleanly) {
  GifImage image = Image(20, 12, Indices(20, 12, 16, true));
  image.minimum_code_size = 4;
  image.interlaced = true;
  image.left = 3;
  const std::vector<uint8_t> base =
      GifWriter(24, 16, Palette(16)).Loop(0).GraphicControl(1, true, 4, 2).Image(image).Image(image).Trailer().bytes();
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> file = base;
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
      file[random() % file.size()] = static_cast<uint8_t>(random());
    }
    if (round % 5 == 0) file.resize(random() % file.size());
    const int result = LoadBytes("mutant.gif", file);
    const std::string report = TakeReport();
    if (result != 0) {
      EXPECT_TRUE(report == "E100215" || report == "E100091") << report;
    }
  }
}

// --- The shared test files ---

TEST_F(GifDecoderTest, EverySharedFileDecodesOrFailsCleanlyAndSamplesMatchGiflib) {
  const std::filesystem::path folder = test::TestDataPath("image-gif");
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  size_t samples = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".gif") continue;
    const std::string relative = std::filesystem::relative(entry.path(), folder).string();
    SCOPED_TRACE(relative);
    const std::vector<uint8_t> file = test::ReadTestDataFile("image-gif/" + relative);
    if (relative.starts_with("samples/")) {
      ++samples;
      ExpectLikeGiflib(file, entry.path().filename().string());
    } else {
      const int result = LoadBytes(entry.path().filename().string(), file);
      const std::string report = TakeReport();
      if (result != 0) {
        EXPECT_EQ(report, "E100215");
      }
    }
  }
  EXPECT_GE(samples, 12u);
}

}  // namespace
}  // namespace qv
