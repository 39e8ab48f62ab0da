// The PNG companion ("ZIDEV.DLL"), on libpng. Decoding runs in three calls:
// Preload reads the header of a file image in memory and reports its size,
// Load decodes the rows into a caller's B, G, R, A buffer, End releases
// what Preload prepared. The session carries the state between the calls,
// so decodes on several threads never share anything.
//
// Bound by ordinal: 1 PngPreload, 2 PngLoad, 3 PngEnd; the encoder by name,
// "ZIDEV_SAVE".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qv::companion {

// Results of PngPreload other than 0.
inline constexpr int kPngNotPng = 101;    // not a usable PNG
inline constexpr int kPngTooLarge = 102;  // wider or higher than 8192
inline constexpr int kPngFailed = 103;    // any other refusal (memory, libpng)

struct PngSession;

// Reads the header of the `size` bytes at `image`. 0 and the width, height
// and whether every pixel is opaque (no alpha channel and no transparency
// chunk); otherwise one of the codes above. *session is set (also on
// failure, when something was prepared) and must be passed to PngEnd.
using PngPreloadFn = int (*)(PngSession** session, const char* name, const uint8_t* image, size_t size,
                             int32_t* width, int32_t* height, uint8_t* opaque);
// Decodes the image top-down into `rows` rows of `stride` bytes, B, G, R, A
// (palette, grey, 16-bit, interlaced and transparency chunks all expanded).
// 0, or non-zero when the data is damaged (the rows reached stay written).
using PngLoadFn = int (*)(PngSession* session, uint8_t* pixels, int32_t rows, int32_t stride);
// Releases the session; null does nothing.
using PngEndFn = void (*)(PngSession* session);
// Writes a whole PNG of `width` x `height` B, G, R, A pixels (rows
// top-down, width x 4 bytes each) to `file`: RGBA when `has_transparency`,
// else RGB; `level` 0..9 is the zlib compression level. 0, or non-zero on
// failure.
using PngEncodeFn = int (*)(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height,
                            uint8_t has_transparency, int32_t level);

int PngPreload(PngSession** session, const char* name, const uint8_t* image, size_t size, int32_t* width,
               int32_t* height, uint8_t* opaque);
int PngLoad(PngSession* session, uint8_t* pixels, int32_t rows, int32_t stride);
void PngEnd(PngSession* session);
int PngEncode(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height, uint8_t has_transparency,
              int32_t level);

}  // namespace qv::companion
