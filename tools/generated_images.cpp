/*
 * Computes a picture pixel by pixel from a few numbers and packs it into an image file.
 * GeneratedImageFile settles the format from the name, then GenerateImage checks the parameters
 * and has GeneratedPixel fill a buffer of B, G, R, A bytes, which goes to the writer for that
 * format. GeneratedPixel checks nothing itself: it divides by the cell and the softness, so a
 * direct caller must pass values that GenerateImage would accept.
 */
#include "tools/generated_images.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace qv::tools {
namespace {

uint8_t Channel(Rgb colour, int shift) { return static_cast<uint8_t>(colour >> shift); }

// An even step from a to b over n positions; t in 0..n − 1.
uint8_t Step(int a, int b, int32_t t, int32_t n) {
  // A single position has no span to divide by, so it takes the start value.
  if (n <= 1) return static_cast<uint8_t>(a);
  // The weights add up to n − 1, so both ends come out exact; a = 0, b = 255, n = 4, t = 1 gives
  // 255 / 3 = 85.
  return static_cast<uint8_t>((int64_t{a} * (n - 1 - t) + int64_t{b} * t) / (n - 1));
}

void SetColour(uint8_t bgra[4], Rgb colour, uint8_t alpha) {
  bgra[0] = Channel(colour, 0);
  bgra[1] = Channel(colour, 8);
  bgra[2] = Channel(colour, 16);
  bgra[3] = alpha;
}

bool HasClearPixels(const ImagePixels& pixels) {
  for (size_t i = 3; i < pixels.bgra.size(); i += 4) {
    if (pixels.bgra[i] != 255) return true;
  }
  return false;
}

}  // namespace

void GeneratedPixel(const GeneratedImage& image, int32_t x, int32_t y, uint8_t bgra[4]) {
  const bool along_x = image.axis == GeneratedAxis::kHorizontal;
  const int32_t t = along_x ? x : y;
  const int32_t n = along_x ? image.width : image.height;
  switch (image.kind) {
    case GeneratedKind::kGradient:
      for (int c = 0; c < 3; ++c) bgra[c] = Step(Channel(image.first, 8 * c), Channel(image.second, 8 * c), t, n);
      bgra[3] = 255;
      return;
    case GeneratedKind::kChecker:
      // With cells of 8 pixels, (8, 0) has the cell sum 1 and takes `second`, while (8, 8) has the
      // sum 2 and is back to `first`.
      SetColour(bgra, (x / image.cell + y / image.cell) % 2 == 0 ? image.first : image.second, 255);
      return;
    case GeneratedKind::kDisc: {
      const double dx = x + 0.5 - image.width / 2.0;
      const double dy = y + 0.5 - image.height / 2.0;
      // The fade lies inside the radius: with radius 10 and softness 2, alpha is 255 up to
      // distance 8, 128 at 9 and 0 from 10 outwards.
      const double edge = (image.radius - std::sqrt(dx * dx + dy * dy)) * 255.0 / image.softness;
      SetColour(bgra, image.first, static_cast<uint8_t>(std::clamp<long>(std::lround(edge), 0, 255)));
      return;
    }
    case GeneratedKind::kRamp: {
      const uint8_t grey = Step(0, 255, t, n);
      SetColour(bgra, grey * 0x010101u, 255);
      return;
    }
  }
}

ImagePixels GenerateImage(const GeneratedImage& image) {
  if (image.width < 1 || image.height < 1 || image.width > kMaxGeneratedSide || image.height > kMaxGeneratedSide) {
    throw std::invalid_argument("image size must be 1 to 8192 pixels a side");
  }
  if (image.kind == GeneratedKind::kChecker && image.cell < 1) throw std::invalid_argument("checker cell below 1");
  if (image.kind == GeneratedKind::kDisc && (image.radius < 0 || image.softness < 1)) {
    throw std::invalid_argument("disc needs a radius of 0 or more and a softness of 1 or more");
  }
  ImagePixels pixels(image.width, image.height);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) GeneratedPixel(image, x, y, pixels.At(x, y));
  }
  return pixels;
}

std::vector<uint8_t> GeneratedImageFile(const GeneratedImage& image, const std::string& file_name,
                                        QcgMethod qcg_method) {
  // A name under four characters leaves this empty and is refused below.
  std::string extension = file_name.size() >= 4 ? file_name.substr(file_name.size() - 4) : "";
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".png" && extension != ".bmp" && extension != ".qcg") {
    throw std::invalid_argument("a generated image is written as .png, .bmp or .qcg: " + file_name);
  }
  const ImagePixels pixels = GenerateImage(image);
  if (extension == ".qcg") return WriteQcg(pixels, {.method = qcg_method});
  const bool clear = HasClearPixels(pixels);
  if (extension == ".bmp") return WriteBmp(pixels, {.bits_per_pixel = clear ? 32 : 24});
  // Grey loses nothing for a ramp, since its three colour channels are equal.
  const PngColour colour = clear                                  ? PngColour::kRgba
                           : image.kind == GeneratedKind::kRamp ? PngColour::kGrey
                                                                  : PngColour::kRgb;
  return WritePng(pixels, {.colour = colour});
}

}  // namespace qv::tools
