// A PNG file read back as B, G, R, A pixels, for tests that check what the
// engine dumped (QV_DUMP_FRAME, QV_DUMP_FRAMES).
#pragma once

#include <png.h>

#include <optional>
#include <string>

#include "platform/windows.h"

namespace qv::test {

inline std::optional<platform::ClientPixels> ReadPngFile(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_BGRA;
  platform::ClientPixels pixels{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  pixels.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return pixels;
}

}  // namespace qv::test
