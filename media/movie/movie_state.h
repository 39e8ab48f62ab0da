// The movie of commands 70 to 72: one at a time, played by the player the
// engine settings choose. Both players are FFmpeg underneath; they differ
// where scripts can see it: how the rectangle is placed, how the volume is
// heard, how a failure is told, and what the end of the movie leaves (the
// DirectShow player is released and the game's frames draw again; the MCI
// device stays open on its last picture until command 71 closes it).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/movie/movie_geometry.h"
#include "media/movie/movie_stream.h"

namespace qv {

struct MovieState {
  // Commands, the frame step and the window procedure (which may run on
  // another thread in game-thread mode) meet here.
  std::recursive_mutex mutex;
  // 1 from a successful start until the movie ends, is stopped or closed.
  std::atomic<uint8_t> playing{0};
  // The result of the last MCI open (1 opened).
  std::atomic<uint8_t> mci_in_use{0};
  MovieRect rect;  // game coordinates
  int64_t volume = 256;
  std::string path;  // the engine's form of the last file given
  MovieStreamPtr player;
  MovieRect place;  // where the player draws, in the client
  // The player has finished and its end notification is on its way.
  bool end_posted = false;
  // The sound device was opened for movies (the game itself has no sound).
  bool opened_device = false;
};

}  // namespace qv
