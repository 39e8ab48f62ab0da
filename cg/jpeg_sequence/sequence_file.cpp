/*
 * Turns a sequence file held in memory into a frame list and one packed buffer of unscrambled
 * images. A first pass over the tables checks each frame and gives it its place in the buffer; a
 * second copies the images there. The sequence is written only after both, so a vector allocation
 * that throws leaves it unchanged too.
 */
#include "cg/jpeg_sequence/sequence_file.h"

#include "base/bytes.h"
#include "cg/jpeg_sequence/sequence_unscramble.h"

namespace qv {
namespace {

constexpr size_t kFrameCountAt = 8;
constexpr size_t kAlphaFlagAt = 12;
constexpr size_t kHeaderValuesAt = 16;
constexpr size_t kTableEntryBytes = 4;

}  // namespace

SequenceFileFault ReadSequenceFile(std::span<const uint8_t> file, JpegSequence& sequence) {
  if (file.size() < kSequenceHeaderBytes) return SequenceFileFault::kShortHeader;
  const uint32_t count = LoadU32Le(file.data() + kFrameCountAt);
  if (count == 0) return SequenceFileFault::kNoFrames;
  // Sizes are added in 64 bits: three 32-bit values never overflow them.
  const uint64_t table_bytes = uint64_t{count} * kTableEntryBytes;
  // Two frames need 32 + 3 * 8 = 56 bytes. Passing this also bounds the count by the file's size
  // before the frame list is allocated.
  if (kSequenceHeaderBytes + 3 * table_bytes > file.size()) return SequenceFileFault::kTableOutside;
  const uint8_t* offsets = file.data() + kSequenceHeaderBytes;
  const uint8_t* sizes = offsets + table_bytes;
  const uint8_t* alpha_sizes = sizes + table_bytes;

  std::vector<SequenceFrame> frames(count);
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = LoadU32Le(offsets + uint64_t{i} * kTableEntryBytes);
    SequenceFrame& frame = frames[i];
    frame.image_size = LoadU32Le(sizes + uint64_t{i} * kTableEntryBytes);
    frame.alpha_size = LoadU32Le(alpha_sizes + uint64_t{i} * kTableEntryBytes);
    const uint64_t bytes = uint64_t{frame.image_size} + frame.alpha_size;
    // Offsets count from the start of the file, header included. An end exactly at the file's size
    // is accepted.
    if (offset + bytes > file.size()) return SequenceFileFault::kFrameOutside;
    // Frames may share bytes of the file, but their copies together never
    // hold more than the file does.
    frame.start = static_cast<size_t>(total);
    // Images of 100 + 20 and 50 + 0 bytes start at 0 and 120, for a total of 170.
    total += bytes;
    if (total > file.size()) return SequenceFileFault::kImagesTooLarge;
  }

  std::vector<uint8_t> images(static_cast<size_t>(total));
  for (uint32_t i = 0; i < count; ++i) {
    const SequenceFrame& frame = frames[i];
    const uint8_t* in = file.data() + LoadU32Le(offsets + uint64_t{i} * kTableEntryBytes);
    // The frame's image and its alpha image are scrambled each from its
    // own first byte.
    UnscrambleSequenceImage(in, images.data() + frame.start, frame.image_size);
    // The offset and both sizes passed the first pass, so neither read leaves the file.
    UnscrambleSequenceImage(in + frame.image_size, images.data() + frame.start + frame.image_size, frame.alpha_size);
  }

  sequence.frame_count = count;
  sequence.alpha_flag = static_cast<int32_t>(LoadU32Le(file.data() + kAlphaFlagAt));
  for (size_t v = 0; v < sequence.header_values.size(); ++v) {
    sequence.header_values[v] = static_cast<int32_t>(LoadU32Le(file.data() + kHeaderValuesAt + v * 4));
  }
  sequence.frames = std::move(frames);
  sequence.images = std::move(images);
  return SequenceFileFault::kNone;
}

}  // namespace qv
