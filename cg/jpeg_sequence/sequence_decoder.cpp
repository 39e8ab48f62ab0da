// libjpeg reports errors through error_exit, which must not return: ours
// jumps back to the decoding function with longjmp, so the decoding
// functions hold only plain C data. The frame's target callback returns
// before libjpeg runs again.
#include "cg/jpeg_sequence/sequence_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "cg/jpeg_bgra_output.h"
#include "cg/jpeg_errors.h"
#include "cg/jpeg_memory_source.h"
#include "cg/jpeg_sequence/sequence_alpha_row.h"
#include "cg/pixel_buffer.h"
#include "pixels/pixel_layout.h"

namespace qv {

struct SequenceDecompressor {
  jpeg_decompress_struct info = {};
  JpegErrors errors;
  JpegMemorySource source;
};

namespace {

// Makes the decompressor; false when libjpeg failed.
bool CreateDecompressor(SequenceDecompressor& d) {
  d.info.err = InstallJpegErrors(d.errors);
  if (setjmp(d.errors.resume) != 0) {
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_create_decompress(&d.info);
  return true;
}

// Whether an image of this size is one the engine holds at all (checked
// before libjpeg sets up anything of the image's size).
bool WithinCgSides(const jpeg_decompress_struct& info) {
  return info.image_width <= static_cast<JDIMENSION>(kMaxCgWidth) &&
         info.image_height <= static_cast<JDIMENSION>(kMaxCgWidth);
}

// Images up to this many pixels are decoded whatever their data holds:
// their cost is small either way.
constexpr uint64_t kPixelsDecodedFreely = uint64_t{1} << 20;

// Whether the image's data can hold the picture its header claims: every
// 8 x 8 block of every component takes at least one bit of coded data.
// libjpeg pads out an image whose data ends early, so a header of a few
// bytes could otherwise cost a decode (and a buffer) of tens of megapixels
// at every show of its frame. Read after the header, before anything of
// the image's size is set up.
bool DataHoldsItsPicture(const jpeg_decompress_struct& info, size_t image_bytes) {
  if (uint64_t{info.image_width} * info.image_height <= kPixelsDecodedFreely) return true;
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c) {
    blocks += uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
  }
  return blocks <= uint64_t{image_bytes} * 8;
}

}  // namespace

SequenceDecoderSlot::~SequenceDecoderSlot() {
  if (decompressor_ == nullptr) return;
  jpeg_destroy_decompress(&decompressor_->info);
  delete decompressor_;
}

SequenceDecompressor* SequenceDecoderSlot::Get() {
  if (decompressor_ != nullptr) return decompressor_;
  auto* made = new (std::nothrow) SequenceDecompressor();
  if (made == nullptr) return nullptr;
  if (!CreateDecompressor(*made)) {
    delete made;
    return nullptr;
  }
  decompressor_ = made;
  return decompressor_;
}

namespace {

// What an image is decoded into: a frame's pixels from its target, or the
// A bytes of pixels already there.
struct ImageDestination {
  SequenceFrameTarget frame_target;  // null for an alpha image
  void* context;
  uint8_t* pixels;
  int32_t width, height;
  size_t image_bytes;  // of the image decoded
};

// The rest of a frame after its header. Runs inside the caller's setjmp
// scope and holds no C++ objects.
SequenceDecode ReadFrame(jpeg_decompress_struct& info, const ImageDestination& to) {
  // A side over the limit goes to the target, which refuses it, before
  // libjpeg allocates anything of that size.
  if (!WithinCgSides(info)) {
    to.frame_target(to.context, static_cast<int32_t>(info.image_width), static_cast<int32_t>(info.image_height));
    return SequenceDecode::kNoPixels;
  }
  if (!DataHoldsItsPicture(info, to.image_bytes)) return SequenceDecode::kShortData;
  const bool direct = RequestBgraOutput(info);
  jpeg_start_decompress(&info);
  uint8_t* pixels =
      to.frame_target(to.context, static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height));
  if (pixels == nullptr) return SequenceDecode::kNoPixels;
  if (!ReadRowsAsBgra(info, direct, pixels)) return SequenceDecode::kDamaged;
  jpeg_finish_decompress(&info);
  return SequenceDecode::kDone;
}

// The rest of an alpha image after its header: only the rows and columns
// the frame has are read and written.
SequenceDecode ReadAlpha(jpeg_decompress_struct& info, const ImageDestination& to) {
  if (info.num_components != 1 || !WithinCgSides(info)) return SequenceDecode::kSkipped;
  if (!DataHoldsItsPicture(info, to.image_bytes)) return SequenceDecode::kShortData;
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  JSAMPARRAY row =
      (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width + 16, 1);
  const JDIMENSION rows = std::min<JDIMENSION>(info.output_height, static_cast<JDIMENSION>(std::max(to.height, 0)));
  const size_t columns = std::min<size_t>(info.output_width, static_cast<size_t>(std::max(to.width, 0)));
  const size_t stride = static_cast<size_t>(std::max(to.width, 0)) * kBytesPerPixel;
  while (info.output_scanline < rows) {
    uint8_t* out = to.pixels + stride * info.output_scanline;
    if (jpeg_read_scanlines(&info, row, 1) != 1) return SequenceDecode::kDamaged;
    SetAlphaRow(row[0], out, columns);
  }
  if (info.output_scanline == info.output_height) jpeg_finish_decompress(&info);
  return SequenceDecode::kDone;
}

// Reads the image's header and the image; whatever happens, the
// decompressor is left ready for the next image.
SequenceDecode DecodeImage(SequenceDecoderSlot& slot, std::span<const uint8_t> image, const ImageDestination& to) {
  SequenceDecompressor* d = slot.Get();
  if (d == nullptr) return SequenceDecode::kDamaged;
  if (setjmp(d->errors.resume) != 0) {
    jpeg_abort_decompress(&d->info);
    return SequenceDecode::kDamaged;
  }
  UseJpegMemorySource(d->info, d->source, image.data(), image.size());
  jpeg_read_header(&d->info, TRUE);
  const SequenceDecode result = to.frame_target != nullptr ? ReadFrame(d->info, to) : ReadAlpha(d->info, to);
  jpeg_abort_decompress(&d->info);
  return result;
}

}  // namespace

SequenceDecode DecodeSequenceFrame(SequenceDecoderSlot& slot, std::span<const uint8_t> image,
                                   SequenceFrameTarget target, void* context) {
  return DecodeImage(slot, image, {target, context, nullptr, 0, 0, image.size()});
}

SequenceDecode DecodeSequenceAlpha(SequenceDecoderSlot& slot, std::span<const uint8_t> image, uint8_t* pixels,
                                   int32_t width, int32_t height) {
  return DecodeImage(slot, image, {nullptr, nullptr, pixels, width, height, image.size()});
}

}  // namespace qv
