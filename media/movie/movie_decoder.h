// A movie file read and decoded by FFmpeg's libraries on a thread of its
// own: the video frames wait in a short queue with their times, the sound
// waits as 16-bit stereo PCM at the device's rate (resampled by
// libswresample). The thread decodes ahead until both hold enough, and
// the consumer takes from them.
//
// Only local files are read: the name goes to FFmpeg behind "file:", the
// protocols are limited to "file" and the container formats to the movie
// formats, so that no name and no playlist inside a file reaches the
// network or another file; the decoders are limited to the codecs movies
// are made with.
//
// On the virtual clock the consumer waits for the decoder whenever it
// needs something not yet decoded (until it is there, or the decoder has
// stopped for good or is waiting for room), so that a run sees the same
// frames and sound at the same steps every time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

extern "C" {
struct AVFrame;
}

namespace qv {

struct MovieDecoder;

inline constexpr uint32_t kMovieSampleRate = 44100;
inline constexpr uint32_t kMovieChannels = 2;
inline constexpr uint32_t kMovieFrameBytes = 4;  // 16-bit stereo
// Sides above this are not decoded (the presentation never shows them).
inline constexpr int kMaxMovieSide = 16384;

struct MovieDecoderDeleter {
  void operator()(MovieDecoder* decoder) const;
};
using MovieDecoderPtr = std::unique_ptr<MovieDecoder, MovieDecoderDeleter>;

// Opens `host_path` and the decoders of its best video and audio streams
// (at least one of them; the sound only with `with_sound`). Null with
// `why` set when the file is no movie the decoders can play.
MovieDecoderPtr OpenMovieDecoder(const std::string& host_path, bool with_sound, std::string* why);

// Starts the decoding thread. `waiting_tick`, when given, is called about
// every 10 ms from the thread while it waits for room (the player's refill
// on the real clock); `wait_for_decoder` makes the consumer's calls wait
// (the virtual clock).
void StartMovieDecoder(MovieDecoder& decoder, bool wait_for_decoder, std::function<void()> waiting_tick);

bool MovieHasVideo(const MovieDecoder& decoder);
bool MovieHasAudio(const MovieDecoder& decoder);

// Takes up to `frames` sample frames into `out` (stereo pairs); returns
// how many it took. Fewer only when the decoder has no more now (real
// clock) or for good.
size_t TakeMovieAudio(MovieDecoder& decoder, int16_t* out, size_t frames);

// Moves `current` (a frame the caller owns, or null) on to the last frame
// due at `clock_ms`; the first frame is due at once. True when it changed.
// `current_end_ms` becomes the end of the frame shown.
bool AdvanceMovieVideo(MovieDecoder& decoder, double clock_ms, AVFrame*& current, double& current_end_ms);

// Whether the decoder has delivered everything: the file is read to its
// end and the queue of that kind is empty.
bool MovieVideoDrained(MovieDecoder& decoder);
bool MovieAudioDrained(MovieDecoder& decoder);
// Whether the decoder waits for room before the file's end: what it holds
// is all it can give until some is taken.
bool MovieDecoderBlocked(MovieDecoder& decoder);

// Waits until the decoder holds `frames` of sound or can give no more
// without being consumed from (the player's first fill).
void WaitForMovieAudio(MovieDecoder& decoder, size_t frames);

void FreeMovieFrame(AVFrame*& frame);

}  // namespace qv
