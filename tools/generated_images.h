// Procedural images for the demo game and tests: the build makes every
// picture the demo shows from a few numbers, so no image file is copied
// from anywhere. Each kind is a pure function of its parameters and the
// pixel position, so a test can recompute any pixel on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image_files.h"
#include "tools/qcg_writer.h"

namespace qv::tools {

// A colour as 0xRRGGBB.
using Rgb = uint32_t;

enum class GeneratedKind : uint8_t {
  kGradient,  // colour `first` to `second` along the axis; opaque
  kChecker,   // squares of `cell` pixels, `first` at the top-left; opaque
  kDisc,      // `first` inside a centred disc of `radius` with a soft edge of `softness` pixels; clear outside
  kRamp,      // a grey rule ramp, 0 to 255 along the axis; opaque
};

enum class GeneratedAxis : uint8_t { kHorizontal, kVertical };

struct GeneratedImage {
  GeneratedKind kind = GeneratedKind::kGradient;
  int32_t width = 0;
  int32_t height = 0;
  Rgb first = 0;
  Rgb second = 0;
  GeneratedAxis axis = GeneratedAxis::kHorizontal;
  int32_t cell = 8;      // checker
  int32_t radius = 0;    // disc
  int32_t softness = 1;  // disc
};

// Largest side a description may ask for (the engine's pixel-buffer width
// limit).
constexpr int32_t kMaxGeneratedSide = 8192;

// The B, G, R, A bytes of pixel (x, y). Gradients and ramps step evenly
// from the first to the last row or column: channel c at position t of n
// is ⌊(c0·(n − 1 − t) + c1·t)/(n − 1)⌋. The disc's alpha is
// clamp(round((radius − r)·255/softness), 0, 255), r the distance of the
// pixel's centre from the image's centre.
void GeneratedPixel(const GeneratedImage& image, int32_t x, int32_t y, uint8_t bgra[4]);

// The whole image. Throws std::invalid_argument for a size outside
// 1..kMaxGeneratedSide, a checker cell below 1, a negative radius or a
// softness below 1.
ImagePixels GenerateImage(const GeneratedImage& image);

// The image as a file: PNG (RGBA when any pixel is not opaque, grey for a
// ramp, RGB otherwise), BMP (32 bits when any pixel is not opaque, else
// 24) or QCG (its halves stored by `qcg_method`), by the name's extension
// (".png", ".bmp" or ".qcg", any case). Throws std::invalid_argument for
// another extension.
std::vector<uint8_t> GeneratedImageFile(const GeneratedImage& image, const std::string& file_name,
                                        QcgMethod qcg_method = QcgMethod::kZlib);

}  // namespace qv::tools
