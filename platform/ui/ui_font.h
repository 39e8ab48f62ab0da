// The font the engine's own dialogs and menus are drawn with: a Japanese
// proportional Gothic found through fontconfig (the IPA fonts stand in for
// "ＭＳ Ｐゴシック"), drawn by FreeType with grey levels into 32-bit
// B, G, R, X pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::platform {

struct UiPixels {
  uint8_t* bgra = nullptr;
  int width = 0, height = 0, pitch = 0;  // pitch in bytes
};

struct UiClip {
  int x = 0, y = 0, width = 0, height = 0;
};

// Fills a rectangle (cut to the pixels) with an opaque colour 0xRRGGBB.
void FillUiRect(UiPixels& pixels, int x, int y, int width, int height, uint32_t rgb);

class UiFont {
 public:
  // Null when no font can be found or FreeType cannot start.
  static std::unique_ptr<UiFont> Open(int pixel_height);
  ~UiFont();

  int line_height() const { return line_height_; }
  // The advance of a line of UTF-8 text.
  int Width(std::string_view utf8);
  // Draws one line with its top at `y`; what falls outside `clip` is cut.
  // `underline_at` underlines the character starting at that byte (a
  // mnemonic), npos for none.
  void Draw(UiPixels& pixels, const UiClip& clip, int x, int y, std::string_view utf8, uint32_t rgb,
            size_t underline_at = std::string_view::npos);

 private:
  struct Face;
  explicit UiFont(std::unique_ptr<Face> face, int line_height);
  std::unique_ptr<Face> face_;
  int line_height_;
};

// The next code point of UTF-8 text at `at` (advanced past it); U+FFFD for a
// broken sequence.
uint32_t NextCodePoint(std::string_view utf8, size_t& at);

}  // namespace qv::platform
