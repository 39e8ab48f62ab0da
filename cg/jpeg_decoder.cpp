// JPEG files through libjpeg, read from the file image in memory.
//
// libjpeg reports errors through error_exit, which must not return: ours
// jumps back to the decoding function with longjmp. That function
// therefore holds only plain C data (longjmp would skip any destructor);
// the record's buffer is obtained through a callback that returns before
// libjpeg runs again.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "cg/jpeg_errors.h"
#include "cg/pixel_rows.h"
#include "core/engine.h"

namespace qv {
namespace {

constexpr JDIMENSION kMaxJpegSide = 8192;

enum JpegResult : int { kJpegDone = 0, kJpegDamaged = -2, kJpegTooLarge = -3, kJpegNoBuffer = -4 };

// The memory source: the whole file image in one piece.
struct JpegMemorySource {
  jpeg_source_mgr library;  // first, so libjpeg's pointer is ours
  const uint8_t* data;
  size_t size;
  bool given;  // the image has been handed to libjpeg
};

void JpegMemInit(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
  source->library.next_input_byte = source->data;
  source->library.bytes_in_buffer = 0;
  source->given = false;
}

// The first request gets the whole image; a later one means the data ran
// out before the image ended, which fails the decode (feeding the image
// again from its start would decode garbage).
boolean JpegMemFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
  if (source->given || source->size == 0) ERREXIT(info, JERR_INPUT_EOF);
  source->given = true;
  source->library.next_input_byte = source->data;
  source->library.bytes_in_buffer = source->size;
  return TRUE;
}

// Never moves past the end of the image.
void JpegMemSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  const size_t step = static_cast<unsigned long>(count) < source.bytes_in_buffer ? static_cast<size_t>(count)
                                                                                  : source.bytes_in_buffer;
  source.next_input_byte += step;
  source.bytes_in_buffer -= step;
}

void JpegMemTerm(j_decompress_ptr /*info*/) {}

// Where the decoded image goes: the callback makes a width x height B, G,
// R, A buffer and returns its rows, or null.
using JpegAllocate = uint8_t* (*)(void* context, int32_t width, int32_t height);

// Decodes `size` bytes at `data`. Holds no C++ objects: see the top of the
// file.
int DecodeJpegImage(const uint8_t* data, size_t size, JpegAllocate allocate, void* context) {
  jpeg_decompress_struct info = {};
  JpegErrors errors;
  JpegMemorySource source;
  info.err = InstallJpegErrors(errors);
  if (setjmp(errors.resume) != 0) {
    jpeg_destroy_decompress(&info);
    return kJpegDamaged;
  }
  jpeg_create_decompress(&info);
  source.library.init_source = JpegMemInit;
  source.library.fill_input_buffer = JpegMemFill;
  source.library.skip_input_data = JpegMemSkip;
  source.library.resync_to_restart = jpeg_resync_to_restart;
  source.library.term_source = JpegMemTerm;
  source.library.next_input_byte = nullptr;
  source.library.bytes_in_buffer = 0;
  source.data = data;
  source.size = size;
  source.given = false;
  info.src = &source.library;

  jpeg_read_header(&info, TRUE);
  // Checked before libjpeg sets up anything of the image's size.
  if (info.image_width > kMaxJpegSide || info.image_height > kMaxJpegSide) {
    jpeg_destroy_decompress(&info);
    return kJpegTooLarge;
  }
  // Colour and grey come out straight as B, G, R, 255 (libjpeg-turbo's
  // extended colour spaces); other spaces (CMYK) are read one byte a pixel
  // as grey.
  const bool direct = info.out_color_space == JCS_RGB || info.out_color_space == JCS_GRAYSCALE;
  if (direct) info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);

  const JDIMENSION width = info.output_width;
  const JDIMENSION height = info.output_height;
  uint8_t* pixels = allocate(context, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&info);
    return kJpegNoBuffer;
  }
  const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
  JSAMPARRAY row_buffer = nullptr;
  if (!direct) {
    row_buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                           width * static_cast<JDIMENSION>(info.output_components) + 16, 1);
  }
  while (info.output_scanline < height) {
    uint8_t* out = pixels + stride * info.output_scanline;
    JSAMPROW row = direct ? out : row_buffer[0];
    // Our source never suspends, so a row not delivered is a damaged file.
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      jpeg_destroy_decompress(&info);
      return kJpegDamaged;
    }
    if (!direct) GreyRowToBgra(row_buffer[0], out, width);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return kJpegDone;
}

struct JpegTarget {
  Engine* engine;
  CgRecord* record;
};

uint8_t* AllocateForJpeg(void* context, int32_t width, int32_t height) {
  auto* target = static_cast<JpegTarget*>(context);
  return InstallImagePixels(*target->engine, *target->record, width, height);
}

}  // namespace

int DecodeJpeg(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  if (ReadImageFile(engine, location, name) != 0) return -1;
  JpegTarget target{&engine, &record};
  const int result = DecodeJpegImage(location.data.data(), location.data.size(), AllocateForJpeg, &target);
  location.data = {};
  if (result == kJpegTooLarge) ReportImageError(engine, kImageTooLargeMessage, name);
  return result;
}

}  // namespace qv
