// One movie playing: its decoder, its sound in a streaming buffer of the
// sound device, and the picture due at the sound's clock, scaled to the
// movie's place in the client and put on screen over the game's frame.
//
// The clock is the sound heard so far (the buffer's play cursor, less the
// silence written where the decoder had nothing yet); a movie without
// sound, or without a sound device, runs on the engine's clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/movie/movie_geometry.h"

namespace qv::platform {
class AudioDevice;
class Clock;
class Windows;
}  // namespace qv::platform

namespace qv {

struct MovieStream;
struct MovieStreamDeleter {
  void operator()(MovieStream* player) const;
};
using MovieStreamPtr = std::unique_ptr<MovieStream, MovieStreamDeleter>;

struct MovieOutput {
  platform::AudioDevice* device = nullptr;  // null or closed: no sound
  platform::Clock* clock = nullptr;
};

// Opens the movie and starts it: the decoder's thread, the sound buffer
// filled and playing. Null with `why` set when it cannot play.
MovieStreamPtr StartMovieStream(const std::string& host_path, const MovieOutput& output,
                                int32_t volume_hundredths_db, std::string* why);

// Stops for good where it is: the sound stops, the picture stays.
void HaltMovieStream(MovieStream& player);
void SetMovieStreamVolume(MovieStream& player, int32_t hundredths_db);

// The frame step's share: the sound buffer refilled and the picture moved
// on to the clock. True once everything was shown and heard.
bool AdvanceMovieStream(MovieStream& player);

// Puts the current picture into the main window at `place` (client
// coordinates); false when nothing was drawn (no picture yet, or a place
// without area or beyond any screen).
bool PresentMovieStream(MovieStream& player, platform::Windows& windows, const MovieRect& place);

// The movie time the clock has reached, in milliseconds.
double MovieStreamClockMs(MovieStream& player);

}  // namespace qv
