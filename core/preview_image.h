// The screensaver's preview picture: a 24-bit BMP file stored in the data
// appended to the program, after the appended header. It comes from outside
// the engine, so every size in it is checked before a byte is copied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv {

struct Engine;

// A preview larger than this is refused: a preview is a thumbnail.
inline constexpr uint32_t kMaxPreviewBytes = 64u << 20;
inline constexpr size_t kPreviewPixelsOffset = 54;  // 14-byte file header, 40-byte info header

// The picture as B, G, R, A rows (A 255), top row first.
struct PreviewPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

// The BMP's pixels, or nullopt when the bytes are not a bottom-up or
// top-down uncompressed 24-bit picture with a 40-byte info header whose
// rows are all there.
std::optional<PreviewPicture> DecodePreviewImage(std::span<const uint8_t> bmp);

// The preview bytes of the game appended to the program file; nullopt when
// there is no appended game, the file cannot be read, or the stored size
// runs past the end of the file or above kMaxPreviewBytes.
std::optional<std::vector<uint8_t>> ReadPreviewImage(Engine& engine);

}  // namespace qv
