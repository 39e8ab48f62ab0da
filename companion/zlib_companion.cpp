#include "companion/zlib_companion.h"

#include <zlib.h>

namespace qv::companion {

int ZlibDecompress(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length) {
  if (dest_length == nullptr || (source == nullptr && source_length != 0) ||
      (dest == nullptr && *dest_length != 0)) {
    return kZlibOtherError;
  }
  uLongf written = *dest_length;
  uLong consumed = source_length;
  // uncompress2 reports a truncated stream as a data error and never writes
  // past `written`.
  int result = uncompress2(dest, &written, source, &consumed);
  *dest_length = static_cast<uint32_t>(written);
  switch (result) {
    case Z_OK: return kZlibOk;
    case Z_DATA_ERROR: return kZlibDataError;
    case Z_MEM_ERROR: return kZlibMemoryError;
    case Z_BUF_ERROR:
      // With input left over the output was too small; with none the input
      // ended early, which is damaged data.
      return consumed < source_length ? kZlibBufferError : kZlibDataError;
    default: return kZlibOtherError;
  }
}

int ZlibCompress(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length,
                 int level) {
  if (dest_length == nullptr || (source == nullptr && source_length != 0) || dest == nullptr) {
    return kZlibOtherError;
  }
  if (level < 0 || level > 9) level = Z_DEFAULT_COMPRESSION;
  uLongf written = *dest_length;
  int result = compress2(dest, &written, source, source_length, level);
  *dest_length = result == Z_OK ? static_cast<uint32_t>(written) : 0;
  switch (result) {
    case Z_OK: return kZlibOk;
    case Z_MEM_ERROR: return kZlibMemoryError;
    case Z_BUF_ERROR: return kZlibBufferError;
    default: return kZlibOtherError;
  }
}

uint32_t ZlibCompressBound(uint32_t source_length) {
  uLong bound = compressBound(source_length);
  return bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
}

}  // namespace qv::companion
