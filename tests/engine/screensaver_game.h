// The screensaver game of the screensaver tests: a picture to preview and a
// game whose script alone ends its run.
#pragma once

#include <string>
#include <vector>

#include "tools/game_description.h"
#include "tools/image_files.h"

namespace qv {

// A 40 x 30 picture whose every pixel tells its place: B = x, G = y, R = 200.
inline tools::ImagePixels PreviewPixels() {
  tools::ImagePixels pixels(40, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) pixels.Set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200);
  }
  return pixels;
}

// A 160 x 120 game titled `title` that ends its run when it sees key A
// (65) held.
inline tools::GameData SaverGame(const std::string& title = "saver") {
  return tools::ParseGameDescription(
      "title \"" + title + "\"\nsize 160 120\nwindow 1\nsound 0\n"
      "script start.txt\n"
      "label SYSTEM_START\n"
      "label IDLE\n"
      "  if $144[65] > 0\n"
      "    END\n"
      "  endif\n"
      "  wait frames=1\n"
      "  jump IDLE\n",
      [](const std::string&) { return std::vector<uint8_t>{}; });
}

}  // namespace qv
