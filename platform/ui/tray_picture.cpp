/*
 * Turns a small BGRA picture into packed ARGB words at the tray's size, and button events into
 * mouse messages. ScaleTrayPicture decides once whether the source alpha counts, then samples,
 * premultiplies and optionally blends each pixel. ProgramTrayPicture supplies a source picture
 * computed in memory. TrayClicks is separate and keeps only the last left press between calls.
 */
#include "platform/ui/tray_picture.h"

#include <array>
#include <cstdlib>

#include "platform/messages.h"

namespace qv::platform {

namespace {

const uint8_t* PixelAt(const BgraImage& picture, int x, int y) {
  return picture.pixels + static_cast<ptrdiff_t>(y) * picture.stride + static_cast<ptrdiff_t>(x) * 4;
}

bool AlphaAllZero(const BgraImage& picture) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (PixelAt(picture, x, y)[3] != 0) return false;
    }
  }
  return true;
}

// a * b / 255, rounded.
uint32_t Scale255(uint32_t a, uint32_t b) {
  // Rounds without a division: 255 * 255 + 128 is 65153, adding its upper part 254 gives 65407,
  // and the shift gives 255.
  const uint32_t product = a * b + 128;
  return (product + (product >> 8)) >> 8;
}

}  // namespace

std::vector<uint32_t> ScaleTrayPicture(const BgraImage& picture, int width, int height,
                                       std::optional<uint32_t> over) {
  if (width <= 0 || height <= 0 || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return {};
  const bool opaque = AlphaAllZero(picture);
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rounds down, so the index stays inside the source: from 16 rows to 24, row 23 reads row 15.
    // The 64-bit product cannot overflow.
    const int source_y = static_cast<int>(static_cast<int64_t>(y) * picture.height / height);
    for (int x = 0; x < width; ++x) {
      const int source_x = static_cast<int>(static_cast<int64_t>(x) * picture.width / width);
      const uint8_t* bgra = PixelAt(picture, source_x, source_y);
      const uint32_t alpha = opaque ? 255u : bgra[3];
      uint32_t channels[3] = {bgra[2], bgra[1], bgra[0]};  // R, G, B
      uint32_t result_alpha = alpha;
      for (int c = 0; c < 3; ++c) {
        const uint32_t premultiplied = Scale255(channels[c], alpha);
        if (over) {
          const uint32_t back = (*over >> (16 - 8 * c)) & 0xFF;
          // The two parts add up to at most alpha + (255 - alpha), so a channel never spills into
          // its neighbour's byte.
          channels[c] = premultiplied + Scale255(back, 255 - alpha);
        } else {
          channels[c] = premultiplied;
        }
      }
      if (over) result_alpha = 255;
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          result_alpha << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
    }
  }
  return out;
}

// A blue rounded tile with a white "Q"-like ring and tail: drawn from
// distances so that no picture file is needed.
const BgraImage& ProgramTrayPicture() {
  // Built on the first call and static, because `picture` below only points into it.
  static const std::array<uint8_t, kTrayPictureSide * kTrayPictureSide * 4> pixels = [] {
    std::array<uint8_t, kTrayPictureSide * kTrayPictureSide * 4> made{};
    for (int y = 0; y < kTrayPictureSide; ++y) {
      for (int x = 0; x < kTrayPictureSide; ++x) {
        uint8_t* p = &made[static_cast<size_t>((y * kTrayPictureSide + x) * 4)];
        // The tile: the square less its corner pixels.
        const bool corner = (x == 0 || x == kTrayPictureSide - 1) && (y == 0 || y == kTrayPictureSide - 1);
        if (corner) continue;  // transparent
        p[0] = 0xC0, p[1] = 0x60, p[2] = 0x20, p[3] = 0xFF;  // blue
        // Doubled coordinates centred on the tile: the ring lies between
        // radius 3.5 and 5.5 pixels, the tail runs down to the right.
        const int dx = 2 * x - 15, dy = 2 * y - 15;
        const int d2 = dx * dx + dy * dy;
        const bool ring = d2 >= 7 * 7 && d2 <= 11 * 11;
        const bool tail = x == y && x >= 9 && x <= 12;
        if (ring || tail) p[0] = p[1] = p[2] = 0xFF;
      }
    }
    return made;
  }();
  static const BgraImage picture{pixels.data(), kTrayPictureSide, kTrayPictureSide, kTrayPictureSide * 4};
  return picture;
}

std::optional<int64_t> TrayClicks::Take(const TrayButtonEvent& event) {
  // Another button's press between two left presses ends the double-click.
  if (event.button != TrayButtonEvent::Button::kLeft && event.pressed) have_left_press_ = false;
  switch (event.button) {
    case TrayButtonEvent::Button::kRight: return event.pressed ? kMouseRightDown : kMouseRightUp;
    case TrayButtonEvent::Button::kOther: return std::nullopt;
    case TrayButtonEvent::Button::kLeft: break;
  }
  if (!event.pressed) return kMouseLeftUp;
  // Unsigned difference: right across the host clock's wrap-around too.
  const bool double_click = have_left_press_ && event.time_ms - left_press_ms_ <= kDoubleClickMs &&
                            std::abs(event.x - left_x_) <= kDoubleClickSlop &&
                            std::abs(event.y - left_y_) <= kDoubleClickSlop;
  // Quick left presses at 0, 100 and 200 ms in one place give down, double-click, down: the second
  // is not remembered as a first press.
  have_left_press_ = !double_click;
  left_press_ms_ = event.time_ms;
  left_x_ = event.x;
  left_y_ = event.y;
  return double_click ? kMouseLeftDoubleClick : kMouseLeftDown;
}

}  // namespace qv::platform
