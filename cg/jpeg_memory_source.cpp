/*
 * Feeds libjpeg from one block of memory through its source callbacks. UseJpegMemorySource
 * installs them, reading the header triggers the init, and the first fill then exposes the whole
 * block, which stays the caller's and must outlive the decode.
 */
#include "cg/jpeg_memory_source.h"

#include <jerror.h>

namespace qv {
namespace {

void JpegMemInit(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
  source->library.next_input_byte = source->data;
  // Zero bytes make libjpeg call the fill function before it reads anything.
  source->library.bytes_in_buffer = 0;
  source->given = false;
}

boolean JpegMemFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
  // ERREXIT does not return. An empty image fails here on its first fill.
  if (source->given || source->size == 0) ERREXIT(info, JERR_INPUT_EOF);
  source->given = true;
  source->library.next_input_byte = source->data;
  source->library.bytes_in_buffer = source->size;
  return TRUE;
}

void JpegMemSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  // With 200 bytes left, a skip of 500 moves only 200; the next read then asks for a fill and ends
  // in the error above.
  const size_t step =
      static_cast<unsigned long>(count) < source.bytes_in_buffer ? static_cast<size_t>(count) : source.bytes_in_buffer;
  source.next_input_byte += step;
  source.bytes_in_buffer -= step;
}

// Nothing to release, but libjpeg calls this pointer when it finishes, so it cannot be null.
void JpegMemTerm(j_decompress_ptr /*info*/) {}

}  // namespace

void UseJpegMemorySource(jpeg_decompress_struct& info, JpegMemorySource& source, const uint8_t* data, size_t size) {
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
}

}  // namespace qv
