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

#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "cg/jpeg_bgra_output.h"
#include "cg/jpeg_errors.h"
#include "cg/jpeg_memory_source.h"
#include "core/engine.h"

namespace qv {
namespace {

constexpr JDIMENSION kMaxJpegSide = 8192;

enum JpegResult : int { kJpegDone = 0, kJpegDamaged = -2, kJpegTooLarge = -3, kJpegNoBuffer = -4 };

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
  UseJpegMemorySource(info, source, data, size);

  jpeg_read_header(&info, TRUE);
  // Checked before libjpeg sets up anything of the image's size.
  if (info.image_width > kMaxJpegSide || info.image_height > kMaxJpegSide) {
    jpeg_destroy_decompress(&info);
    return kJpegTooLarge;
  }
  const bool direct = RequestBgraOutput(info);
  jpeg_start_decompress(&info);

  uint8_t* pixels =
      allocate(context, static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height));
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&info);
    return kJpegNoBuffer;
  }
  if (!ReadRowsAsBgra(info, direct, pixels)) {
    jpeg_destroy_decompress(&info);
    return kJpegDamaged;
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
