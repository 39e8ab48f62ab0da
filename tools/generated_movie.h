// Generated movie files for the demo and the tests: segments of one flat
// colour each, with a tone of their own, encoded by FFmpeg's encoders
// (MPEG-1 video with MPEG audio layer II in an MPEG program stream, or
// H.264 through libx264 with AAC in MP4, or FFV1 with PCM in AVI, a codec
// that no movie player of a game is asked to decode). Flat colours survive
// the codecs' loss, so a test can tell which segment a shown picture
// belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

enum class MovieCodec : uint8_t { kMpeg1, kH264, kFfv1 };

struct MovieSegment {
  uint32_t colour = 0;     // 0xRRGGBB
  double seconds = 0;      // how long it lasts
  int32_t tone_hz = 0;     // its sine tone; 0 silent
};

struct GeneratedMovie {
  MovieCodec codec = MovieCodec::kMpeg1;
  int32_t width = 160;
  int32_t height = 120;
  int32_t frames_per_second = 25;
  std::vector<MovieSegment> segments;
  bool with_sound = true;
};

// The codec named "mpeg1", "h264" or "ffv1".
std::optional<MovieCodec> MovieCodecNamed(std::string_view name);

// The whole file. Throws std::runtime_error when an encoder is missing or
// refuses the movie.
std::vector<uint8_t> EncodeMovie(const GeneratedMovie& movie);

// qvwrite's `movieclip PATH CODEC WIDTH HEIGHT FPS (COLOUR SECONDS TONE)...`
// line after its word: the encoded file, its engine path in `engine_path`
// (UTF-8 as written). Throws std::invalid_argument on a malformed line.
std::vector<uint8_t> MovieFileFromDescription(std::string_view rest, std::string* engine_path);

// The segment shown at `seconds` from the start (the last one past the end).
const MovieSegment& SegmentAt(const GeneratedMovie& movie, double seconds);
double MovieSeconds(const GeneratedMovie& movie);

}  // namespace qv::tools
