// The procedural images of game descriptions: the pixels of each kind, the
// file formats they are written in, and the refusals of bad statements.
#include "tools/generated_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>

#include "tools/game_description.h"

namespace qv::tools {
namespace {

// Widens the bytes to int so that a failed comparison prints numbers instead of characters. The
// order is blue, green, red, alpha.
std::array<int, 4> PixelOf(const ImagePixels& image, int32_t x, int32_t y) {
  const uint8_t* p = image.At(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(GeneratedImagesTest, EachKindGivesItsPixels) {
  // Gradient: the ends are the two colours, the middle the floored mean.
  const ImagePixels gradient = GenerateImage({.kind = GeneratedKind::kGradient, .width = 3, .height = 5,
                                              .first = 0x000A64, .second = 0xFF0B00,
                                              .axis = GeneratedAxis::kVertical});
  // Colours are written 0xRRGGBB but pixels hold blue first, so 0x000A64 comes back as 0x64, 0x0A,
  // 0x00.
  EXPECT_EQ(PixelOf(gradient, 2, 0), (std::array<int, 4>{0x64, 0x0A, 0x00, 255}));
  EXPECT_EQ(PixelOf(gradient, 0, 4), (std::array<int, 4>{0x00, 0x0B, 0xFF, 255}));
  // Row 2 of 5: (c0·2 + c1·2)/4.
  EXPECT_EQ(PixelOf(gradient, 1, 2), (std::array<int, 4>{50, 10, 127, 255}));
  // Row 1 of 5 weighs the colours 3 to 1: blue is 300/4 = 75, green (30 + 11)/4 = 10 and red 255/4
  // = 63, each rounded down.
  EXPECT_EQ(PixelOf(gradient, 1, 1), (std::array<int, 4>{75, 10, 63, 255}));

  const ImagePixels checker = GenerateImage(
      {.kind = GeneratedKind::kChecker, .width = 8, .height = 8, .first = 0x102030, .second = 0xA0B0C0, .cell = 3});
  // The colour follows whether x/3 + y/3, in whole cells, is even. (2, 2) gives 0 and the first
  // colour, (3, 2) gives 1 and the second, and (3, 3) gives 2 and the first again.
  EXPECT_EQ(PixelOf(checker, 2, 2), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
  EXPECT_EQ(PixelOf(checker, 3, 2), (std::array<int, 4>{0xC0, 0xB0, 0xA0, 255}));
  EXPECT_EQ(PixelOf(checker, 3, 3), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));

  // Disc of radius 8 with a 4-pixel soft edge in a 20 x 20 image.
  const ImagePixels disc = GenerateImage(
      {.kind = GeneratedKind::kDisc, .width = 20, .height = 20, .first = 0xFF8000, .radius = 8, .softness = 4});
  // This pixel's centre is about 0.7 from the image's centre, so 7.3 inside the edge, more than
  // the 4 of the soft band, and alpha stops at 255. The corner is about 13.4 away, beyond the
  // radius of 8, and alpha stops at 0.
  EXPECT_EQ(PixelOf(disc, 10, 10), (std::array<int, 4>{0x00, 0x80, 0xFF, 255}));  // centre: opaque
  EXPECT_EQ(PixelOf(disc, 0, 0)[3], 0);                                             // corner: clear
  // Pixel (10, 3): its centre (10.5, 3.5) is √42.5 ≈ 6.52 from the image's
  // centre, so 1.48 of 4 pixels inside the edge: round(1.48·255/4) = 94.
  EXPECT_EQ(PixelOf(disc, 10, 3)[3], 94);
  // The soft edge changes alpha alone. Red stays at full strength where alpha is 94, so the
  // colours are not premultiplied.
  EXPECT_EQ(PixelOf(disc, 10, 3)[2], 0xFF);

  const ImagePixels ramp = GenerateImage({.kind = GeneratedKind::kRamp, .width = 256, .height = 2});
  // With 256 columns the grey level equals the column number, which makes the expected value x
  // itself. No colours are given: a ramp runs from black to white.
  for (int32_t x : {0, 1, 128, 255}) EXPECT_EQ(PixelOf(ramp, x, 1), (std::array<int, 4>{x, x, x, 255})) << x;
  // One column: the first colour throughout, no division by zero.
  const ImagePixels narrow = GenerateImage({.kind = GeneratedKind::kRamp, .width = 1, .height = 4});
  EXPECT_EQ(PixelOf(narrow, 0, 3)[0], 0);
}

TEST(GeneratedImagesTest, BadParametersAreRefused) {
  // Each entry breaks one rule. A cell or softness of 0 matters beyond its range, since the pixel
  // formulas divide by both.
  const GeneratedImage bad[] = {
      {.kind = GeneratedKind::kGradient, .width = 0, .height = 4},
      {.kind = GeneratedKind::kGradient, .width = 8193, .height = 4},
      {.kind = GeneratedKind::kGradient, .width = 4, .height = -1},
      {.kind = GeneratedKind::kChecker, .width = 4, .height = 4, .cell = 0},
      {.kind = GeneratedKind::kDisc, .width = 4, .height = 4, .radius = 2, .softness = 0},
      {.kind = GeneratedKind::kDisc, .width = 4, .height = 4, .radius = -1, .softness = 1},
  };
  for (const GeneratedImage& image : bad) EXPECT_THROW(GenerateImage(image), std::invalid_argument);
  // The picture is acceptable here, and it is the .jpg name that is refused, because the extension
  // selects the file format.
  EXPECT_THROW(GeneratedImageFile({.width = 4, .height = 4}, "a.jpg"), std::invalid_argument);
}

// The PNG's colour type, read from its IHDR chunk (byte 25 of the file).
int PngColourType(const std::vector<uint8_t>& file) { return file.size() > 25 ? file[25] : -1; }
// The BMP's bits per pixel (bytes 28-29).
int BmpBits(const std::vector<uint8_t>& file) { return file.size() > 29 ? file[28] | file[29] << 8 : -1; }

TEST(GeneratedImagesTest, TheFileFormatFollowsTheNameAndTheAlpha) {
  const GeneratedImage disc{.kind = GeneratedKind::kDisc, .width = 16, .height = 16, .radius = 6, .softness = 2};
  const GeneratedImage gradient{.kind = GeneratedKind::kGradient, .width = 16, .height = 16, .second = 0xFFFFFF};
  const GeneratedImage ramp{.kind = GeneratedKind::kRamp, .width = 16, .height = 16};
  // The extension is matched without regard to case. A disc needs alpha and becomes RGBA, an
  // opaque gradient is stored as RGB, and a ramp, being grey throughout, takes the single-channel
  // form.
  EXPECT_EQ(PngColourType(GeneratedImageFile(disc, "disc.PNG")), PNG_COLOR_TYPE_RGBA);
  EXPECT_EQ(PngColourType(GeneratedImageFile(gradient, "g.png")), PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(PngColourType(GeneratedImageFile(ramp, "r.png")), PNG_COLOR_TYPE_GRAY);
  // BMP follows the same split by alpha: 32 bits per pixel for the disc, 24 for the opaque
  // gradient.
  EXPECT_EQ(BmpBits(GeneratedImageFile(disc, "disc.bmp")), 32);
  EXPECT_EQ(BmpBits(GeneratedImageFile(gradient, "g.Bmp")), 24);
}

// An image statement makes its own bytes, so a call to this reader means that a statement wrongly
// asked for a file.
std::vector<uint8_t> NoFiles(const std::string& path) { throw std::runtime_error("no file " + path); }

// The words after the kind depend on it: a gradient takes two colours and an axis, a checker its
// cell size before the colours, a disc its colour, radius and softness, and a ramp nothing. The
// expected files are made under the bare file name, since the folder has no effect on the bytes.
TEST(GeneratedImagesTest, TheImageStatementWritesTheFile) {
  const GameData game = ParseGameDescription(
      "image cg\\bg.png 4 3 gradient 0x000000 0xFFFFFF vertical\n"
      "image cg\\box.bmp 6 6 checker 2 0x102030 0x405060\n"
      "image cg\\disc.png 9 9 disc 0xFF0000 4 2\n"
      "image rule.png 5 1 ramp\n",
      NoFiles);
  ASSERT_EQ(game.extra_files.size(), 4u);
  EXPECT_EQ(game.extra_files.at("cg\\bg.png"),
            GeneratedImageFile({.kind = GeneratedKind::kGradient, .width = 4, .height = 3, .first = 0,
                                .second = 0xFFFFFF, .axis = GeneratedAxis::kVertical},
                               "bg.png"));
  EXPECT_EQ(game.extra_files.at("cg\\box.bmp"),
            GeneratedImageFile({.kind = GeneratedKind::kChecker, .width = 6, .height = 6, .first = 0x102030,
                                .second = 0x405060, .cell = 2},
                               "box.bmp"));
  EXPECT_EQ(game.extra_files.at("cg\\disc.png"),
            GeneratedImageFile({.kind = GeneratedKind::kDisc, .width = 9, .height = 9, .first = 0xFF0000,
                                .radius = 4, .softness = 2},
                               "disc.png"));
  EXPECT_EQ(game.extra_files.at("rule.png"),
            GeneratedImageFile({.kind = GeneratedKind::kRamp, .width = 5, .height = 1}, "rule.png"));
}

// The method is an optional word between the name and the width, and zlib is used when it is left
// out. The upper-case .QCG is recognised too, and the file keeps the spelling of its name as its
// key.
TEST(GeneratedImagesTest, AQcgImageIsStoredByItsMethod) {
  const GameData game = ParseGameDescription(
      "image cg\\a.qcg 4 3 ramp\n"
      "image cg\\b.QCG snappy 4 3 ramp\n"
      "image cg\\c.qcg webp 4 3 ramp\n",
      NoFiles);
  const ImagePixels ramp = GenerateImage({.kind = GeneratedKind::kRamp, .width = 4, .height = 3});
  EXPECT_EQ(game.extra_files.at("cg\\a.qcg"), WriteQcg(ramp, {QcgMethod::kZlib}));
  EXPECT_EQ(game.extra_files.at("cg\\b.QCG"), WriteQcg(ramp, {QcgMethod::kSnappy}));
  EXPECT_EQ(game.extra_files.at("cg\\c.qcg"), WriteQcg(ramp, {QcgMethod::kWebp}));
}

TEST(GeneratedImagesTest, BadImageStatementsNameTheirLine) {
  // The faults range from missing words and an unknown kind or axis to a word too many, sizes and
  // parameters out of range, a colour above 24 bits and a method that does not fit the extension.
  const char* bad[] = {
      "image\n",
      "image a.png 4 4\n",
      "image a.png 4 4 stripes\n",
      "image a.png 4 4 gradient 0 0 diagonal\n",
      "image a.png 4 4 gradient 0 0 vertical 7\n",
      "image a.png 0 4 ramp\n",
      "image a.png 9000 4 ramp\n",
      "image a.png 4 4 checker 0 0 0\n",
      "image a.png 4 4 disc 0 2 0\n",
      "image a.gif 4 4 ramp\n",
      "image a.png 4 4 gradient 0x1000000 0\n",
      "image a.png 4 4 disc -1 2 1\n",
      "image a.png zlib 4 4 ramp\n",  // a method for a PNG
      "image a.qcg lzma 4 4 ramp\n",
  };
  for (const char* text : bad) {
    try {
      ParseGameDescription(std::string("title \"x\"\n") + text, NoFiles);
      ADD_FAILURE() << text;
    } catch (const DescriptionError& e) {
      EXPECT_EQ(e.line(), 2) << text;
    }
  }
  // Either statement is valid alone; the second is refused because the file name is already taken,
  // and does not replace the first image.
  EXPECT_THROW(ParseGameDescription("image a.png 4 4 ramp\nimage a.png 4 4 ramp\n", NoFiles), DescriptionError);
}

}  // namespace
}  // namespace qv::tools
