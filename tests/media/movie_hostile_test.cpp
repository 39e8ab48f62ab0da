// Damaged movie files played to their end on the headless sound device
// and windows: truncated and bit-flipped clips either refuse to open or
// play to an end within a bounded time; nothing reads out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/movie/movie_stream.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/null/null_audio.h"
#include "platform/null/null_windows.h"
#include "tests/support/temp_folder.h"
#include "tools/generated_movie.h"
#include "tools/gif_writer.h"

namespace qv {
namespace {

tools::GeneratedMovie Clip(tools::MovieCodec codec) {
  tools::GeneratedMovie movie;
  movie.codec = codec;
  movie.width = 64;
  movie.height = 48;
  movie.segments = {{0xFF0000, 0.2, 440}, {0x00FF00, 0.2, 880}};
  return movie;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

// Every `step`-th byte from `from` on XORed with `mask`.
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, size_t from, size_t step, uint8_t mask) {
  for (size_t i = from; i < bytes.size(); i += step) bytes[i] ^= mask;
  return bytes;
}

// The MPEG audio frames from the middle of the file on claim one channel
// (the mode bits of each frame header): the sound changes its form while it
// plays.
std::vector<uint8_t> MonoFromHalfWay(std::vector<uint8_t> bytes) {
  for (size_t i = bytes.size() / 2; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] & 0xFE) == 0xFC) bytes[i + 3] |= 0xC0;
  }
  return bytes;
}

class MovieHostileTest : public ::testing::Test {
 protected:
  MovieHostileTest() : clock_(platform::CreateVirtualClock()), audio_(*clock_, ""), windows_(messages_) {
    audio_.Open();
    platform::CreateWindowRequest request;
    request.client_width = 64;
    request.client_height = 48;
    windows_.Create(0, request);
  }

  // Plays the file for up to ten seconds of frames: true when it refused
  // to open or ended by itself.
  bool PlaysOrRefuses(const std::vector<uint8_t>& bytes) {
    folder_.WriteFile("clip", bytes);
    std::string why;
    MovieStreamPtr stream = StartMovieStream(folder_.Join("clip"), {&audio_, clock_.get()},
                                             0, &why);
    if (stream == nullptr) return !why.empty();
    for (int frame = 0; frame < 600; ++frame) {
      clock_->SleepFrame(16);
      if (AdvanceMovieStream(*stream)) return true;
      PresentMovieStream(*stream, windows_, MovieRect{0, 0, 64, 48});
    }
    return false;
  }

  std::unique_ptr<platform::Clock> clock_;
  platform::NullAudioDevice audio_;
  platform::MessageQueue messages_;
  platform::NullWindows windows_;
  test::TempFolder folder_;
};

TEST_F(MovieHostileTest, DamagedClipsRefuseOrEnd) {
  for (const tools::MovieCodec codec : {tools::MovieCodec::kMpeg1, tools::MovieCodec::kH264}) {
    const std::vector<uint8_t> clip = tools::EncodeMovie(Clip(codec));
    ASSERT_GT(clip.size(), 1000u);
    const struct {
      const char* name;
      std::vector<uint8_t> bytes;
    } cases[] = {
        {"whole", clip},
        {"empty", {}},
        {"four bytes", Truncated(clip, 4)},
        {"a hundred bytes", Truncated(clip, 100)},
        {"a third", Truncated(clip, clip.size() / 3)},
        {"all but one byte", Truncated(clip, clip.size() - 1)},
        {"every 97th byte flipped", Flipped(clip, 40, 97, 0x55)},
        {"every 13th byte flipped", Flipped(clip, 200, 13, 0xFF)},
        {"every byte flipped", Flipped(clip, 0, 1, 0x80)},
        {"the second half scrambled", Flipped(clip, clip.size() / 2, 1, 0xA5)},
        {"the sound turns mono half-way", MonoFromHalfWay(clip)},
        {"text", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(codec == tools::MovieCodec::kMpeg1 ? "MPEG-1: " : "H.264: ") + c.name);
      EXPECT_TRUE(PlaysOrRefuses(c.bytes));
    }
  }
}

// The libraries decode far more than movies are made with: a file in
// another codec or container is refused as a file that is no movie.
TEST_F(MovieHostileTest, OnlyTheCodecsAndContainersOfMoviesAreDecoded) {
  tools::GeneratedMovie lossless = Clip(tools::MovieCodec::kFfv1);
  lossless.with_sound = false;
  const std::vector<uint8_t> gif = tools::GifWriter(8, 8, std::vector<uint8_t>(6, 0))
                                       .Image(tools::GifImage{0, 0, 8, 8, false, {}, std::vector<uint8_t>(64, 1), 2})
                                       .Trailer()
                                       .bytes();
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"FFV1 video in AVI", tools::EncodeMovie(lossless)},
      {"a GIF animation", gif},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    folder_.WriteFile("clip", c.bytes);
    std::string why;
    EXPECT_EQ(StartMovieStream(folder_.Join("clip"), {&audio_, clock_.get()}, 0, &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
  // The same container with a codec of movies opens.
  folder_.WriteFile("clip", tools::EncodeMovie(Clip(tools::MovieCodec::kMpeg1)));
  std::string why;
  EXPECT_NE(StartMovieStream(folder_.Join("clip"), {&audio_, clock_.get()}, 0, &why), nullptr) << why;
}

}  // namespace
}  // namespace qv
