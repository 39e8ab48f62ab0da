// Writes Ogg Theora movies for the tests, the benchmarks and the demo:
// generated pictures encoded with libtheora's encoder, and optionally a
// Vorbis sound track (a tone) encoded with libvorbis, in one Ogg file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qv::tools {

enum class OgvChroma : uint8_t { k420, k422, k444 };

// The colour of one picture pixel of one frame, as Y', Cb, Cr.
struct YcbcrColour {
  uint8_t y, cb, cr;
};
using OgvPainter = std::function<YcbcrColour(int32_t frame, int32_t x, int32_t y)>;

struct OgvSpec {
  int32_t width = 64;  // the picture
  int32_t height = 48;
  int32_t pic_x = 0;  // the picture's offset in the coded frame (0-255)
  int32_t pic_y = 0;
  int32_t frames = 30;
  int32_t fps = 30;
  OgvChroma chroma = OgvChroma::k420;
  int32_t keyframe_interval = 16;  // at most this many frames between key frames
  int32_t quality = 48;            // 0-63
  // A sound track of this rate (0: none), `sound_channels` channels, as
  // long as the frames last.
  int32_t sound_rate = 0;
  int32_t sound_channels = 1;
};

// The whole .ogv file; empty when the encoder refused the settings.
std::vector<uint8_t> WriteOgv(const OgvSpec& spec, const OgvPainter& painter);

// The pictures the demo and the tests use: frame f is a flat colour of
// hue f x 360 / frames with a lighter square that moves one step to the
// right every frame.
YcbcrColour MovingSquarePicture(const OgvSpec& spec, int32_t frame, int32_t x, int32_t y);

// The moving-square movie of `frames` frames at 30 a second (a key frame
// every 30), with a tone at `sound_rate` (0: no sound track). Throws
// std::invalid_argument for a size outside 16..1920 x 16..1080 or a frame
// count outside 1..3000.
std::vector<uint8_t> MovingSquareMovie(int32_t width, int32_t height, int32_t frames, int32_t sound_rate);

// Changes to a movie's Theora identification header, for damaged copies.
struct OgvHeaderPatch {
  std::optional<uint16_t> frame_width_blocks{};  // in 16-pixel macro blocks
  std::optional<uint16_t> frame_height_blocks{};
  std::optional<uint32_t> pic_width{};  // 24 bits
  std::optional<uint32_t> pic_height{};
  std::optional<uint8_t> pic_x{};
  std::optional<uint8_t> pic_y{};
  std::optional<uint8_t> pixel_format{};  // 2 bits: 0 4:2:0, 1 reserved, 2 4:2:2, 3 4:4:4
};

// A copy of the movie with the header's fields changed and its page's
// checksum made good again, so that only the fields are wrong. The file
// unchanged when it holds no Theora header.
std::vector<uint8_t> WithOgvHeader(std::vector<uint8_t> file, const OgvHeaderPatch& patch);

// Gives every whole Ogg page of the bytes its right checksum, so that
// changed bytes reach the readers of the packets rather than stopping at
// the page check (the fuzz target's inputs).
void FixOggChecksums(std::vector<uint8_t>& bytes);

}  // namespace qv::tools
