// The engine's zlib-format companion ("VUDOZ.DLL"), bound by ordinal:
//   1 decompresses a zlib stream, 2 compresses one at a level 0-9.
// The format is the published zlib stream (header, deflate data, Adler-32
// trailer), so data written by other tools and by earlier runs stays
// readable. Both entries may run on several threads at once.
#pragma once

#include <cstdint>

namespace qv::companion {

// Results of the entries.
constexpr int kZlibOk = 0;
constexpr int kZlibDataError = -3;     // damaged or truncated data
constexpr int kZlibMemoryError = -4;   // no memory
constexpr int kZlibBufferError = -5;   // destination too small
constexpr int kZlibOtherError = -2;    // bad arguments

// Ordinal 1. `dest_length`: in the capacity of `dest`, out the bytes written.
// Never writes past the capacity, whatever the data says.
using ZlibDecompressFn = int (*)(uint8_t* dest, uint32_t* dest_length, const uint8_t* source,
                                 uint32_t source_length);
// Ordinal 2. `dest_length`: in the capacity of `dest`, out the bytes written.
using ZlibCompressFn = int (*)(uint8_t* dest, uint32_t* dest_length, const uint8_t* source,
                               uint32_t source_length, int level);

int ZlibDecompress(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length);
int ZlibCompress(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length,
                 int level);

// The largest compressed size of `source_length` bytes (for sizing buffers).
uint32_t ZlibCompressBound(uint32_t source_length);

}  // namespace qv::companion
