/*
 * Builds a single file that holds a sequence of JPEG images, each colour picture optionally
 * followed by a grey one for its alpha. GeneratedJpegSequenceFile parses a description and draws
 * the frames, WriteJpegSequence encodes them, and AssembleJpegSequence lays out a 32-byte header,
 * three tables and the scrambled images. The later stages can also be called on their own with
 * ready pictures or encoded data.
 */
#include "tools/jpeg_sequence_writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qv::tools {
namespace {

constexpr size_t kHeaderBytes = 32;

// Overwrites four existing bytes, lowest first, so the vector must already reach past `at` + 3.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The XOR value runs from 0x10 to 0x1F and repeats every 16 bytes, counted from the start of the
// span. A JPEG's opening FF D8 becomes EF C9, and a second call restores it.
void ScrambleSequenceImage(std::span<uint8_t> image) {
  for (size_t j = 0; j < image.size(); ++j) image[j] ^= static_cast<uint8_t>(0x10 + j % 16);
}

std::vector<uint8_t> AssembleJpegSequence(const std::vector<SequenceImages>& frames, const SequenceHeader& header) {
  const size_t count = frames.size();
  // Three tables of 4-byte values follow the header: offsets, colour sizes, alpha sizes. With 2
  // frames the first image starts at 32 + 24 = 56. Header bytes not set below stay zero.
  const size_t tables = kHeaderBytes + 12 * count;
  std::vector<uint8_t> file(tables, 0);
  PutU32(file, 8, static_cast<uint32_t>(count));
  PutU32(file, 12, header.alpha_flag);
  for (size_t v = 0; v < 3; ++v) PutU32(file, 16 + 4 * v, static_cast<uint32_t>(header.values[v]));
  for (size_t i = 0; i < count; ++i) {
    const SequenceImages& frame = frames[i];
    // Taken before the frame's data is appended, so the current size is its offset. The alpha
    // image has no offset of its own: it starts at this one plus the colour size.
    PutU32(file, kHeaderBytes + 4 * i, static_cast<uint32_t>(file.size()));
    PutU32(file, kHeaderBytes + 4 * (count + i), static_cast<uint32_t>(frame.jpeg.size()));
    PutU32(file, kHeaderBytes + 4 * (2 * count + i), static_cast<uint32_t>(frame.alpha.size()));
    for (const std::vector<uint8_t>* image : {&frame.jpeg, &frame.alpha}) {
      const size_t at = file.size();
      file.insert(file.end(), image->begin(), image->end());
      // The span is made after the insert, which may have moved the vector's storage, and covers
      // just the image added last.
      ScrambleSequenceImage(std::span<uint8_t>(file).subspan(at));
    }
  }
  return file;
}

std::vector<uint8_t> ColourJpeg(const ImagePixels& picture, int quality) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(picture.width) * picture.height * 3);
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      // Pixels are stored B, G, R, while WriteJpeg expects R, G, B.
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  }
  return WriteJpeg(picture.width, picture.height, 3, rgb, quality);
}

std::vector<uint8_t> AlphaJpeg(const ImagePixels& picture, int quality) {
  std::vector<uint8_t> grey;
  grey.reserve(static_cast<size_t>(picture.width) * picture.height);
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) grey.push_back(picture.At(x, y)[3]);
  }
  return WriteJpeg(picture.width, picture.height, 1, grey, quality);
}

std::vector<uint8_t> WriteJpegSequence(const std::vector<ImagePixels>& frames, const JpegSequenceOptions& options) {
  std::vector<SequenceImages> images;
  for (const ImagePixels& frame : frames) {
    // Without alpha the second image is empty, which gives it size 0 in the table.
    images.push_back({ColourJpeg(frame, options.quality),
                      options.alpha ? AlphaJpeg(frame, options.quality) : std::vector<uint8_t>()});
  }
  return AssembleJpegSequence(images, {options.alpha ? 1u : 0u, options.header_values});
}

ImagePixels GeneratedSequenceFrame(int32_t width, int32_t height, int32_t frame, int32_t count) {
  ImagePixels picture(width, height);
  const double pi = std::acos(-1.0);
  // Frame 0 points right. As y grows downwards the bar turns clockwise: frame 1 of 4 points
  // straight down. `count` must not be 0.
  const double angle = 2.0 * pi * frame / count;
  const double cx = width / 2.0, cy = height / 2.0;
  const double radius = std::min(width, height) / 2.0;
  const double half_bar = std::max(2.0, radius / 10.0);
  const double dx = std::cos(angle), dy = std::sin(angle);
  for (int32_t y = 0; y < height; ++y) {
    // Runs from 32 in the top row to 96 in the bottom one; the max avoids dividing by zero for a
    // single row.
    const uint8_t shade = static_cast<uint8_t>(32 + 64 * y / std::max(1, height - 1));
    for (int32_t x = 0; x < width; ++x) {
      // Measured from the pixel's centre, hence the half.
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      // Along the bar (from the centre outwards) and across it.
      const double along = px * dx + py * dy;
      const double across = std::abs(-px * dy + py * dx);
      const bool on_bar = along >= 0 && along <= radius && across <= half_bar;
      const double outside = std::hypot(px, py) - radius;
      // Opaque inside the circle, then fading to 0 over 8 pixels: 4 pixels outside gives 127.5,
      // rounded to 128.
      const double a = outside <= 0 ? 255.0 : std::max(0.0, 255.0 - outside * 255.0 / 8.0);
      const uint8_t alpha = static_cast<uint8_t>(std::lround(a));
      if (on_bar) {
        picture.Set(x, y, 0x40, 0xE0, 0xFF, alpha);
      } else {
        picture.Set(x, y, static_cast<uint8_t>(shade + 40), shade, static_cast<uint8_t>(shade / 2), alpha);
      }
    }
  }
  return picture;
}

std::vector<uint8_t> GeneratedJpegSequenceFile(std::string_view arguments) {
  std::istringstream in{std::string(arguments)};
  // Read as 64-bit values so that the limits are checked before anything is narrowed to 32 bits.
  int64_t width = 0, height = 0, frames = 0;
  if (!(in >> width >> height >> frames))
    throw std::invalid_argument("jpegseqfile needs a width, a height and a frame count");
  std::string word;
  bool alpha = false;
  if (in >> word) {
    if (word != "alpha") throw std::invalid_argument("jpegseqfile takes only 'alpha' after its frame count");
    alpha = true;
    if (in >> word) throw std::invalid_argument("jpegseqfile: unexpected '" + word + "'");
  }
  if (width < 1 || width > 1024 || height < 1 || height > 1024)
    throw std::invalid_argument("jpegseqfile sides are 1 to 1024");
  if (frames < 1 || frames > 600) throw std::invalid_argument("jpegseqfile frames are 1 to 600");
  std::vector<ImagePixels> pictures;
  for (int64_t f = 0; f < frames; ++f) {
    pictures.push_back(GeneratedSequenceFrame(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                              static_cast<int32_t>(f), static_cast<int32_t>(frames)));
  }
  JpegSequenceOptions options;
  options.alpha = alpha;
  options.header_values = {static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(frames)};
  return WriteJpegSequence(pictures, options);
}

}  // namespace qv::tools
