// Writer of JPEG frame-sequence files for tests, fuzz seeds and the demo:
// each frame a baseline JPEG through libjpeg, optionally followed by a grey
// JPEG of its alpha bytes, the frame table, and the position scramble of
// every image. It shares no code with the engine's reader.
//
// File layout (little-endian 32-bit fields): 0-7 zero, 8 frame count, 12
// alpha flag, 16/20/24 header values 1-3, 28 zero, from 32 the frame
// offsets, the frame sizes and the alpha sizes, then each frame's JPEG
// image directly followed by its alpha image. Byte j of each image is
// XORed with 16 + (j mod 16).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/image_files.h"

namespace qv::tools {

// One frame's images as they are stored, before the scramble.
struct SequenceImages {
  std::vector<uint8_t> jpeg;
  std::vector<uint8_t> alpha;  // empty: the frame has no alpha image
};

struct SequenceHeader {
  uint32_t alpha_flag = 0;
  std::array<int32_t, 3> values{};
};

// XORs byte j with 16 + (j mod 16); applying it twice gives the bytes back.
void ScrambleSequenceImage(std::span<uint8_t> image);

// The whole file: the header, the three tables and the images scrambled,
// laid out in frame order after the tables.
std::vector<uint8_t> AssembleJpegSequence(const std::vector<SequenceImages>& frames, const SequenceHeader& header);

struct JpegSequenceOptions {
  int quality = 90;
  // Each frame also gets an alpha image made of its A bytes, and the alpha
  // flag is 1.
  bool alpha = false;
  std::array<int32_t, 3> header_values{};
};

// The frames' B, G, R bytes as colour JPEGs (and their A bytes as grey
// JPEGs with `alpha`), assembled into a sequence file.
std::vector<uint8_t> WriteJpegSequence(const std::vector<ImagePixels>& frames, const JpegSequenceOptions& options = {});

// A JPEG of the picture's colour (R, G, B samples) or of its A bytes (one
// grey channel).
std::vector<uint8_t> ColourJpeg(const ImagePixels& picture, int quality = 90);
std::vector<uint8_t> AlphaJpeg(const ImagePixels& picture, int quality = 90);

// The generated animation: frame `frame` of `count`, a bright bar turning
// about the picture's centre a full turn over the count, over a dark
// vertical gradient; A is 255 inside a centred disc reaching the shorter
// side's edges and falls to 0 over 8 pixels outside it. A pure function of
// its arguments.
ImagePixels GeneratedSequenceFrame(int32_t width, int32_t height, int32_t frame, int32_t count);

// qvwrite's "jpegseqfile PATH WIDTH HEIGHT FRAMES [alpha]": `arguments` is what
// follows the path. The sequence file of the generated animation, its
// header values the width, height and frame count. Throws
// std::invalid_argument for bad arguments (sides outside 1..1024, frames
// outside 1..600).
std::vector<uint8_t> GeneratedJpegSequenceFile(std::string_view arguments);

}  // namespace qv::tools
