// JPEG frame-sequence files: a header, three tables of one little-endian
// 32-bit value per frame (where each frame's JPEG image starts in the file,
// its size, and the size of the alpha JPEG image that directly follows it),
// and the images, each scrambled by position.
//
//   0-7    not read             16-27  header values 1 to 3
//   8-11   frame count          28-31  not read
//   12-15  alpha flag (1: the frames carry alpha images)
//   32     frame offsets, then frame sizes, then alpha sizes
//
// The reader checks the tables against the file and copies every frame's
// images, unscrambled, into a buffer of the sequence's own, one after the
// other: the file image is never changed, and frames whose bytes overlap
// in the file each get their own copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

inline constexpr size_t kSequenceHeaderBytes = 32;

struct SequenceFrame {
  size_t start = 0;         // of its JPEG image in JpegSequence::images
  uint32_t image_size = 0;  // its JPEG image's bytes
  uint32_t alpha_size = 0;  // the alpha JPEG image's bytes that follow; 0 for none
};

struct JpegSequence {
  std::string name;  // the file's, as its messages give it
  int64_t frame_count = 0;
  int32_t alpha_flag = 0;
  std::array<int32_t, 3> header_values{};
  std::vector<SequenceFrame> frames;
  std::vector<uint8_t> images;  // every frame's images, unscrambled

  std::span<const uint8_t> FrameImage(size_t frame) const {
    return {images.data() + frames[frame].start, frames[frame].image_size};
  }
  std::span<const uint8_t> AlphaImage(size_t frame) const {
    return {images.data() + frames[frame].start + frames[frame].image_size, frames[frame].alpha_size};
  }
};

// Why a file is not a sequence the engine can show.
enum class SequenceFileFault : uint8_t {
  kNone,
  kShortHeader,     // fewer than 32 bytes
  kNoFrames,        // a frame count of 0
  kTableOutside,    // the three tables do not fit in the file
  kFrameOutside,    // a frame's images reach past the end of the file
  kImagesTooLarge,  // the frames' images add up to more than the file holds
};

// Reads the header and tables of `file` and fills `sequence`, unscrambling
// each frame's images into its own buffer. Anything but kNone leaves
// `sequence` as it was.
SequenceFileFault ReadSequenceFile(std::span<const uint8_t> file, JpegSequence& sequence);

}  // namespace qv
