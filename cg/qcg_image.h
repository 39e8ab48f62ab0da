// QCG, the engine's own image format: a 56-byte header and the B, G, R, A
// pixels in two halves, each stored raw or compressed (zlib, snappy or
// WebP). With two or more pool workers the halves are decoded at the same
// time by workers 0 and 1 (jobs 1000 + method); otherwise one after the
// other on the calling thread. Both ways run the same half decoder, so
// they give the same pixels and fail the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "companion/snappy_companion.h"
#include "companion/webp_companion.h"
#include "companion/zlib_companion.h"

namespace qv {

class WorkerPool;

inline constexpr size_t kQcgHeaderBytes = 56;
inline constexpr int32_t kQcgMaxSide = 8192;

enum QcgMethod : int32_t { kQcgRaw = 0, kQcgZlib = 1, kQcgSnappy = 2, kQcgWebp = 3 };

struct QcgHeader {
  bool magic_ok = false;  // "QCG" and a zero byte
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t method = 0;
  std::array<uint32_t, 2> output_bytes{};  // of each half
  std::array<uint32_t, 2> stored_bytes{};
};

// The header's fields; false for a file shorter than the header.
bool ReadQcgHeader(std::span<const uint8_t> file, QcgHeader& header);

// The decompressors the halves are decoded with (the companions' entries).
struct QcgCodecs {
  companion::ZlibDecompressFn zlib_decompress = nullptr;
  companion::SnappyUncompressFn snappy_uncompress = nullptr;
  companion::WebpInfoFn webp_info = nullptr;
  companion::WebpDecodeFn webp_decode = nullptr;
};

// One image's decoding: the file, its header, the pixel buffer of width x
// height x 4 bytes, and the result of each half (0 decoded).
struct QcgDecodeJob {
  QcgHeader header;
  QcgCodecs codecs;
  std::span<const uint8_t> file;
  uint8_t* pixels = nullptr;
  size_t pixel_bytes = 0;
  int* half_status = nullptr;  // two entries, each written by its worker
};

// Decodes half `half` (0 or 1) of the image. 0, or non-zero when its
// stored bytes lie outside the file, its output outside the pixels, or its
// data is damaged; nothing outside either is read or written.
int DecodeQcgHalf(const QcgDecodeJob& job, int half);

// Gives the pool its routines for jobs 1000 to 1003.
void InstallQcgJobRoutines(WorkerPool& pool);

// Decodes both halves: on workers 0 and 1 of `pool` when it runs two or
// more, else on this thread, stopping at the first damaged half. 0, or the
// number (1 or 2) of the first half that failed. A method outside 0-3
// decodes nothing and succeeds.
int DecodeQcgHalves(WorkerPool& pool, const QcgDecodeJob& job);

}  // namespace qv
