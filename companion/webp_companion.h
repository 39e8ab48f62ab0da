// The WebP companion ("REVAV.DLL"), on libwebp. Bound by ordinal: 1 the
// library's version (bound, not used), 2 image information, 3 decoding,
// 4 encoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::companion {

// The decoder version of libwebp, as libwebp reports it.
using WebpVersionFn = int (*)();
// The image's width and height from its headers. Non-zero on success.
using WebpInfoFn = int (*)(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// Decodes into `width` x `height` B, G, R, A pixels, rows top-down, width x
// 4 bytes each; the size must be the image's own. Non-zero on success.
using WebpDecodeFn = int (*)(const uint8_t* data, uint8_t* pixels, size_t size, int32_t width, int32_t height);
// Encodes `width` x `height` B, G, R, A pixels into `output`, which holds
// `capacity` bytes. `method` is the speed/size trade-off 0..6; `quality`
// 0..100 is lossy, -1 lossless. The encoded length, or 0 on failure
// (including an encoding that would not fit).
using WebpEncodeFn = size_t (*)(const uint8_t* pixels, uint8_t* output, size_t capacity, int32_t width,
                                int32_t height, int32_t method, int32_t quality);

int WebpVersion();
int WebpInfo(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
int WebpDecode(const uint8_t* data, uint8_t* pixels, size_t size, int32_t width, int32_t height);
size_t WebpEncode(const uint8_t* pixels, uint8_t* output, size_t capacity, int32_t width, int32_t height,
                  int32_t method, int32_t quality);

}  // namespace qv::companion
