/*
 * Picks the output format for a JPEG decode and reads the rows into a BGRA buffer. The result of
 * RequestBgraOutput must be passed on to ReadRowsAsBgra, since it decides whether rows land in the
 * caller's pixels or pass through a scratch row.
 */
#include "cg/jpeg_bgra_output.h"

#include <cstddef>

#include "cg/pixel_rows.h"

namespace qv {

bool RequestBgraOutput(jpeg_decompress_struct& info) {
  const bool direct = info.out_color_space == JCS_RGB || info.out_color_space == JCS_GRAYSCALE;
  if (direct) info.out_color_space = JCS_EXT_BGRA;
  return direct;
}

bool ReadRowsAsBgra(jpeg_decompress_struct& info, bool direct, uint8_t* pixels) {
  const JDIMENSION width = info.output_width;
  const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
  JSAMPARRAY row_buffer = nullptr;
  if (!direct) {
    // Taken from libjpeg's image pool, so finishing or destroying the decompressor frees it, even
    // after an error jump.
    row_buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                           width * static_cast<JDIMENSION>(info.output_components) + 16, 1);
  }
  while (info.output_scanline < info.output_height) {
    // Computed before the read, which advances output_scanline and so also ends the loop.
    uint8_t* out = pixels + stride * info.output_scanline;
    JSAMPROW row = direct ? out : row_buffer[0];
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (!direct) GreyRowToBgra(row_buffer[0], out, width);
  }
  return true;
}

}  // namespace qv
