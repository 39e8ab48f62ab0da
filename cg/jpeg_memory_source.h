// libjpeg's source manager over a file image in memory, shared by the JPEG
// decoder and the frame-sequence decoder. The first fill hands over the
// whole image; a second one means the data ran out before the image ended,
// which fails the decode through the error exit (feeding the image again
// from its start would decode garbage). Skips never pass the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace qv {

struct JpegMemorySource {
  jpeg_source_mgr library;  // first, so libjpeg's pointer is ours
  const uint8_t* data;
  size_t size;
  bool given;  // the image has been handed to libjpeg
};

// Points `source` at `size` bytes at `data` and installs it as the
// decompressor's source. May be called again for the next image of a kept
// decompressor: libjpeg restarts the source with the next header read.
void UseJpegMemorySource(jpeg_decompress_struct& info, JpegMemorySource& source, const uint8_t* data, size_t size);

}  // namespace qv
