// What the image writers share: opening an engine path for writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace qv {

struct Engine;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using WrittenFile = std::unique_ptr<std::FILE, FileCloser>;

// The engine path (CP932, "\" separators) opened for binary writing through
// the path mapper; null when it cannot be created.
WrittenFile CreateImageFile(const Engine& engine, std::string_view path);

// The WebP encoder's output buffer for a width x height image: width x
// height x 4 x 1.2 bytes, truncated, and at least 1 MiB.
uint64_t WebpOutputCapacity(int32_t width, int32_t height);

}  // namespace qv
