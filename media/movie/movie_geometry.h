// Where a movie is shown in the main window's client: the movie rectangle
// (game coordinates) scaled and moved by the screen's geometry. The two
// players place it by different rules, and the window procedure places a
// playing movie again by a third when the window is resized; scripts see
// the difference, so each keeps its own.
#pragma once

#include <cstdint>

namespace qv {

struct MovieRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const MovieRect&) const = default;
};

// The screen facts the placement reads.
struct MovieScreen {
  int32_t game_width = 0;  // the main window's logical size
  int32_t game_height = 0;
  int32_t client_width = 0;
  int32_t client_height = 0;
  int32_t output_width = 0;  // the presentation buffer's size
  int32_t output_height = 0;
  int32_t image_offset_x = 0;  // where the output lies in the client
  int32_t image_offset_y = 0;
  bool fill_mode = false;  // scaling mode 2: the game's aspect fitted into the client
};

// The MCI player's destination: in fill mode the game's aspect fitted into
// the client and centred, else the output at the image offset; the
// rectangle (place and size) scaled by that size over the game's (unscaled
// for a game side of 0). Also the placement after a resize.
MovieRect MciMovieDestination(const MovieRect& movie, const MovieScreen& screen);

// The DirectShow player's destination when a movie starts: the image
// offset plus the position scaled by output over game size (truncated),
// the size scaled likewise in integers.
MovieRect DirectShowMovieDestination(const MovieRect& movie, const MovieScreen& screen);

// The DirectShow player's placement after a resize: the rectangle scaled by
// output over game size, moved by half the client's margin around the
// output.
MovieRect DirectShowMoviePlacement(const MovieRect& movie, const MovieScreen& screen);

}  // namespace qv
