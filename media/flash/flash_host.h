// The Flash movie host of commands 22 to 24. No Flash player exists on
// Linux, so the host behaves as the original does when the Shockwave Flash
// control cannot be created: the movie "opens" with 0 frames and never
// plays, and the state the commands keep (path, rectangle, kept value)
// reads back as the scripts set it. No window is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/movie/movie_geometry.h"

namespace qv {

struct Engine;

struct FlashHost {
  uint8_t open = 0;
  std::string path;  // the engine's form of the last file given
  MovieRect rect;    // game coordinates
  int64_t total_frames = 0;
  int64_t kept_value = 0;
  // The control's place in the client when a movie was shown.
  MovieRect place;
  bool shown = false;
};

// The control for `full_path`: its total frame count, 0 when it cannot be
// made (always, here).
int64_t OpenFlashMovie(FlashHost& host, std::string_view full_path);
void CloseFlashMovie(FlashHost& host);
// 0: there is no control to ask.
int64_t GetFlashCurrentFrame(const FlashHost& host);
int64_t IsFlashPlaying(const FlashHost& host);
// The root variable `name` (CP932): the box that says it was not found,
// then 0.
int64_t GetFlashVariable(Engine& engine, std::string_view name);

}  // namespace qv
