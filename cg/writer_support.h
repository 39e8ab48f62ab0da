// What the image writers share: an image is encoded into memory and put in
// place of its file only once it is whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace qv {

struct Engine;

// An image file being written. The encoder writes into `stream()`, a file
// in memory; WriteTo then replaces the file at the engine path (CP932, "\"
// separators) through a temporary file beside it, synced and renamed, so an
// encoder that fails, a full disk or a folder that cannot be written never
// leaves a broken file in place of the old one.
class ImageFileBuffer {
 public:
  ImageFileBuffer();
  ~ImageFileBuffer();
  ImageFileBuffer(const ImageFileBuffer&) = delete;
  ImageFileBuffer& operator=(const ImageFileBuffer&) = delete;

  // Null when no memory was left for the stream.
  std::FILE* stream() const { return stream_; }

  // Ends the stream and writes its bytes as the whole file. False when the
  // stream failed or the file could not be written (the old file, if any,
  // is then untouched).
  bool WriteTo(const Engine& engine, std::string_view path);

 private:
  std::FILE* stream_ = nullptr;
  char* bytes_ = nullptr;
  size_t size_ = 0;
};

// The WebP encoder's output buffer for a width x height image: width x
// height x 4 x 1.2 bytes, truncated, and at least 1 MiB.
uint64_t WebpOutputCapacity(int32_t width, int32_t height);

}  // namespace qv
