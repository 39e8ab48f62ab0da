// QCG images for tests, benchmarks and the demo: the 56-byte header and
// the pixels in two halves, stored raw or compressed with zlib, snappy or
// lossless WebP. The compressors are the libraries' own, called directly,
// not the engine's companions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/image_files.h"

namespace qv::tools {

enum class QcgMethod : int32_t { kRaw = 0, kZlib = 1, kSnappy = 2, kWebp = 3 };

// "raw", "zlib", "snappy" or "webp"; nothing for another name.
std::optional<QcgMethod> QcgMethodNamed(std::string_view name);

struct QcgOptions {
  QcgMethod method = QcgMethod::kZlib;
  // Rows of half 1; the rest go to half 2. -1: the upper half (rounded up).
  int32_t first_half_rows = -1;
};

// The file. Throws std::invalid_argument for an empty image or a split
// outside 0..height, std::runtime_error when a compressor fails (WebP
// cannot hold an empty half: a half of 0 rows is stored empty whatever the
// method).
std::vector<uint8_t> WriteQcg(const ImagePixels& image, const QcgOptions& options = {});

}  // namespace qv::tools
