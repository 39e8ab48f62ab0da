// The engine's snappy-format companion ("VUROD.DLL"), bound by name. The
// format is the published snappy raw format. Every entry may run on several
// threads at once.
#pragma once

#include <cstdint>

namespace qv::companion {

// "VURod_CompressedLength": the largest compressed size for `source_length`.
using SnappyCompressedLengthFn = uint32_t (*)(uint32_t source_length);
// "VURod_Compress": `dest_length` in the capacity, out the bytes written.
// Returns 0, or 1 (nothing written, length 0) when the capacity is too small.
using SnappyCompressFn = int (*)(const uint8_t* source, uint32_t source_length, uint8_t* dest,
                                 uint32_t* dest_length);
// "VURod_Uncompress": 0 on success; any other value when the data is damaged
// or does not fit the capacity (then nothing past the capacity is written).
using SnappyUncompressFn = int (*)(const uint8_t* source, uint32_t source_length, uint8_t* dest,
                                   uint32_t* dest_length);
// "VURod_UncompressedLength": the length the data declares, 0 on success.
using SnappyUncompressedLengthFn = int (*)(const uint8_t* source, uint32_t source_length,
                                           uint32_t* result);

uint32_t SnappyCompressedLength(uint32_t source_length);
int SnappyCompress(const uint8_t* source, uint32_t source_length, uint8_t* dest, uint32_t* dest_length);
int SnappyUncompress(const uint8_t* source, uint32_t source_length, uint8_t* dest, uint32_t* dest_length);
int SnappyUncompressedLength(const uint8_t* source, uint32_t source_length, uint32_t* result);

}  // namespace qv::companion
