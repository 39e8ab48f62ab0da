// Writers of image files for tests, benchmarks and the demo game: BMP by
// hand, PNG through libpng from B, G, R, A pixels, baseline JPEG through
// libjpeg from raw samples. They share no code with the
// engine's own decoders and writers, so that one misreading of a format
// cannot hide in both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::tools {

// Pixels as B, G, R, A bytes, rows top-down, no padding.
struct ImagePixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;

  ImagePixels() = default;
  // Every pixel set to one colour.
  ImagePixels(int32_t w, int32_t h, uint8_t b = 0, uint8_t g = 0, uint8_t r = 0, uint8_t a = 255);

  uint8_t* At(int32_t x, int32_t y) { return bgra.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* At(int32_t x, int32_t y) const { return bgra.data() + (static_cast<size_t>(y) * width + x) * 4; }
  void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255);
};

struct BmpOptions {
  // 24 and 32 store the pixels directly (32 keeps the alpha byte); 1, 4
  // and 8 store palette indices, the palette made from the image's colours
  // in order of appearance.
  int bits_per_pixel = 24;
  // A negative height in the header: rows stored top-down.
  bool top_down = false;
};

// An uncompressed Windows BMP (BITMAPFILEHEADER + 40-byte BITMAPINFOHEADER),
// rows padded to 4 bytes. Throws std::invalid_argument for a depth it does
// not write or an image with more colours than the palette holds.
std::vector<uint8_t> WriteBmp(const ImagePixels& image, const BmpOptions& options = {});

enum class PngColour : uint8_t {
  kRgb,  // alpha dropped
  kRgba,
  kPalette,  // colours in order of appearance; alpha in a tRNS chunk when any pixel is not opaque
  kGrey,     // the image must be grey (B = G = R); alpha dropped
  kGreyAlpha,
};

struct PngOptions {
  PngColour colour = PngColour::kRgba;
  // 8 or 16 for RGB, RGBA and the grey types (16 repeats each byte); 1, 2,
  // 4 or 8 for a palette; 1, 2 or 4 for grey take the top bits.
  int bit_depth = 8;
  bool interlaced = false;
};

// A PNG file through libpng. Throws std::invalid_argument for a colour type
// and depth the format has not, a palette that does not fit, or a grey type
// given a coloured image; std::runtime_error when libpng fails.
std::vector<uint8_t> WritePng(const ImagePixels& image, const PngOptions& options = {});

// A baseline JPEG through libjpeg: `samples` rows top-down, 3 bytes a pixel
// (R, G, B), 1 (grey) or 4 (C, M, Y, K), at quality 1..100.
std::vector<uint8_t> WriteJpeg(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples,
                               int quality = 90);

}  // namespace qv::tools
