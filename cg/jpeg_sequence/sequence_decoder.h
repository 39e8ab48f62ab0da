// The decoder of frame-sequence images: one libjpeg decompressor, made with
// the first image decoded and reused for every later frame and alpha image
// until the end of the run. A damaged image ends its own decoding and
// leaves the decompressor ready for the next one.
#pragma once

#include <cstdint>
#include <span>

namespace qv {

struct SequenceDecompressor;

// Owns the decompressor (none until the first image).
class SequenceDecoderSlot {
 public:
  SequenceDecoderSlot() = default;
  SequenceDecoderSlot(const SequenceDecoderSlot&) = delete;
  SequenceDecoderSlot& operator=(const SequenceDecoderSlot&) = delete;
  ~SequenceDecoderSlot();

  // The decompressor, made on first use; null when libjpeg could not make
  // it.
  SequenceDecompressor* Get();

 private:
  SequenceDecompressor* decompressor_ = nullptr;
};

enum class SequenceDecode : uint8_t {
  kDone,
  kDamaged,   // libjpeg refused the data, or it ended early
  kNoPixels,  // the frame's target gave no pixels (it has said why)
  kSkipped,   // an alpha image that is not one grey channel, or too large
  kShortData,  // the image's data cannot hold the picture its header claims
};

// Where a frame's pixels go: called once its size is known, before any row
// is decoded; returns width x height B, G, R, A pixels, or null.
using SequenceFrameTarget = uint8_t* (*)(void* context, int32_t width, int32_t height);

// Decodes a frame's JPEG image as B, G, R, 255 (grey and other colour
// spaces as grey) into the pixels `target` gives. Rows decoded before a
// failure stay.
SequenceDecode DecodeSequenceFrame(SequenceDecoderSlot& slot, std::span<const uint8_t> image,
                                   SequenceFrameTarget target, void* context);

// Decodes an alpha JPEG image of one grey channel into the A bytes of the
// width x height B, G, R, A `pixels`, pixel for pixel from the top-left; the
// part of either image the other does not cover is left alone.
SequenceDecode DecodeSequenceAlpha(SequenceDecoderSlot& slot, std::span<const uint8_t> image, uint8_t* pixels,
                                   int32_t width, int32_t height);

}  // namespace qv
