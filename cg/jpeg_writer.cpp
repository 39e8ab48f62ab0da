// The JPEG writer, through libjpeg. As in the decoder, libjpeg's errors
// jump back to the writing function with longjmp, so that function holds
// only plain C data; its row buffer comes from libjpeg's own pool.
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "cg/cg_record.h"
#include "cg/image_writers.h"
#include "cg/jpeg_errors.h"
#include "cg/pixel_rows.h"
#include "cg/writer_support.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {
namespace {

constexpr int kJpegWriteFailed = -2;

// Compresses width x height B, G, R, A pixels (rows top-down) into `file`.
// 0, or -2 when libjpeg reported an error. Holds no C++ objects.
int CompressJpeg(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height, int quality) {
  jpeg_compress_struct info = {};
  JpegErrors errors;
  info.err = InstallJpegErrors(errors);
  if (setjmp(errors.resume) != 0) {
    jpeg_destroy_compress(&info);
    return kJpegWriteFailed;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             static_cast<JDIMENSION>(width) * 3, 1);
  const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
  while (info.next_scanline < info.image_height) {
    BgraRowToRgb(pixels + stride * info.next_scanline, row[0], static_cast<size_t>(width));
    jpeg_write_scanlines(&info, row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

}  // namespace

int SaveJPEG(Engine& engine, const CgRecord& record, std::string_view path, int quality) {
  if (!HoldsPixelsOfItsSize(record)) return -1;
  ImageFileBuffer file;
  if (file.stream() != nullptr) {
    const int compressed = CompressJpeg(file.stream(), record.pixels, record.width, record.height, quality);
    if (compressed != 0) return compressed;
  }
  if (!file.WriteTo(engine, path)) {
    ShowMessageF(engine, std::nullopt, "File Create Error.\r\n\r\n%s", path);
    return -1;
  }
  return 0;
}

}  // namespace qv
