// Screenshots through the X server for the display tests: `xwd` writes a
// window (or the root) as an X window dump, read back here as B, G, R, 255
// pixels like a client read back through the window back end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "tests/support/temp_folder.h"

namespace qv::test {

using platform::ClientPixels;

// An X window dump of a TrueColor image. A dump of the root holds 24-bit
// pixels when windows of other visuals lie on it, else 32-bit ones.
inline std::optional<ClientPixels> ReadXwd(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto field = [&](size_t index) -> uint32_t {  // big-endian header words
    const size_t at = index * 4;
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
  };
  if (bytes.size() < 100) return std::nullopt;
  const uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7),
                 bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14),
                 green_mask = field(15), blue_mask = field(16), colors = field(19);
  if (field(1) != 7 || field(2) != 2 || (bits_per_pixel != 24 && bits_per_pixel != 32)) return std::nullopt;
  const size_t pixel_bytes = bits_per_pixel / 8;
  const size_t data = header_size + size_t{colors} * 12;
  if (bytes_per_line < width * pixel_bytes || bytes.size() < data + size_t{bytes_per_line} * height) {
    return std::nullopt;
  }
  auto channel = [](uint32_t value, uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<uint8_t>((value >> shift) & mask);
  };
  ClientPixels pixels;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  pixels.bgra.resize(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &bytes[data + size_t{y} * bytes_per_line + x * pixel_bytes];
      uint32_t value = 0;
      for (size_t i = 0; i < pixel_bytes; ++i) {
        const size_t byte = byte_order == 0 ? pixel_bytes - 1 - i : i;  // 0: least significant first
        value = (value << 8) | p[byte];
      }
      uint8_t* out = &pixels.bgra[(size_t{y} * width + x) * 4];
      out[0] = channel(value, blue_mask);
      out[1] = channel(value, green_mask);
      out[2] = channel(value, red_mask);
      out[3] = 255;
    }
  }
  return pixels;
}

// Where a screenshot kept for a person goes: `folder` next to the test
// program (made when missing), `name`.png.
inline std::string KeptScreenshotPath(const std::string& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  return (std::filesystem::absolute(folder) / (name + ".png")).string();
}

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// `xwd -silent <window> -out <file in folder>`, read back; `window` is an
// xwd selection such as "-root" or "-name 'title'". Tried again when the
// server refused the connection, as Xvfb now and then does right after
// another client ended.
inline std::optional<ClientPixels> Screenshot(const std::string& window, const TempFolder& folder) {
  const std::string dump = folder.Join("screenshot.xwd");
  const std::string command = "xwd -silent " + window + " -out '" + dump + "' 2>/dev/null";
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (std::system(command.c_str()) == 0) return ReadXwd(dump);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace qv::test
