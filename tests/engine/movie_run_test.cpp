// The engine executable plays generated movies headless on the virtual
// clock: every frame of the movie goes to QV_DUMP_FRAMES and its sound to
// QV_DUMP_AUDIO. The pictures follow the clip's colours in order, each for
// its quarter second; the sound carries each segment's tone; the script
// sees the end after about a second and ends the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_folder.h"
#include "tools/command_numbers.h"
#include "tools/game_builder.h"
#include "tools/generated_movie.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;

constexpr uint16_t kPlayingVar = 1000;

struct RunCase {
  const char* name;
  t::MovieCodec codec;
  const char* file;
  int32_t sound_mode;  // 0: the movie opens the device for itself
  // The clip's size. At 320 x 240 the MPEG muxer puts the pictures far
  // ahead of their sound, which the decoder must read past.
  int32_t width, height;
};

class MovieRunTest : public ::testing::TestWithParam<RunCase> {
 protected:
  static t::GeneratedMovie Clip(const RunCase& c) {
    t::GeneratedMovie movie;
    movie.codec = c.codec;
    movie.width = c.width;
    movie.height = c.height;
    movie.segments = {{0xE02020, 0.25, 440}, {0x20C040, 0.25, 660}, {0x2040E0, 0.25, 880}, {0xF0F0F0, 0.25, 1100}};
    return movie;
  }

  // A release game that plays the movie over a 320 x 240 window and ends
  // the run when the movie is over.
  void InstallGame(const RunCase& c) {
    t::ScriptBuilder s;
    s.Label("SYSTEM_START");
    s.Cmd(t::kCmdMovie).Arg("file", t::Expr::Str(c.file)).Arg("play", t::Expr::Int(1));
    s.Label("WAIT");
    s.Cmd(t::kCmdMovieQuery).Arg("playing", t::Expr::Int(1)).Arg("result", t::Expr::Var(kPlayingVar));
    s.If(t::Expr::Var(kPlayingVar) == t::Expr::Int(1)).Wait(1).Jump("WAIT").EndIf();
    s.Cmd(t::kCmdEnd);
    t::GameData game;
    game.config.title = "movie";
    game.config.width = 320;
    game.config.height = 240;
    game.config.sound_mode = c.sound_mode;
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kPlayingVar, t::VariableType::kInt, {}, int64_t{0}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    folder_.WriteFile("game/data.qpf", t::PackGameFiles(game));
    // Movies are read from the disk, never from a pack.
    folder_.WriteFile(std::string("game/") + c.file, t::EncodeMovie(Clip(c)));
  }

  test::ProcessRun Run() {
    fs::create_directories(folder_.Join("frames"));
    test::ProcessOptions options;
    options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=300",
                           "QV_GAME_DIR=" + folder_.Join("game"), "QV_LOCK_DIR=" + folder_.Join("locks"),
                           "QV_DUMP_FRAMES=" + folder_.Join("frames"), "QV_DUMP_AUDIO=" + folder_.Join("sound.wav")};
    options.time_limit = std::chrono::seconds(120);
    return test::RunProcess(QV_ENGINE_EXECUTABLE, options);
  }

  test::TempFolder folder_;
};

// Which of the clip's colours a pixel shows: its index, or -1.
int SegmentOf(const platform::ClientPixels& frame, int x, int y, const t::GeneratedMovie& clip) {
  const uint8_t* p = &frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4];
  for (size_t i = 0; i < clip.segments.size(); ++i) {
    const uint32_t c = clip.segments[i].colour;
    if (std::abs(p[2] - int(c >> 16 & 0xFF)) <= 24 && std::abs(p[1] - int(c >> 8 & 0xFF)) <= 24 &&
        std::abs(p[0] - int(c & 0xFF)) <= 24) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST_P(MovieRunTest, TheMovieGoesToTheFrameDumpAndItsSoundToTheAudioDump) {
  const RunCase& c = GetParam();
  InstallGame(c);
  const test::ProcessRun run = Run();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);

  // The frames: each segment's colour over the whole client, in order.
  const t::GeneratedMovie clip = Clip(c);
  std::vector<int> shown;  // per dumped frame step from 1, -2 when not dumped
  int last_frame = 0;
  for (int frame = 1; frame <= 300; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%06d.png", frame);
    if (!folder_.Exists(name)) continue;
    const std::optional<platform::ClientPixels> pixels = test::ReadPngFile(folder_.Join(name));
    ASSERT_TRUE(pixels.has_value()) << name;
    ASSERT_EQ(pixels->width, 320);
    const int centre = SegmentOf(*pixels, 160, 120, clip);
    EXPECT_EQ(SegmentOf(*pixels, 1, 1, clip), centre) << name;
    EXPECT_EQ(SegmentOf(*pixels, 318, 238, clip), centre) << name;
    shown.push_back(centre);
    last_frame = frame;
  }
  // About a second at 60 frames a second, and the script's turn to see it.
  EXPECT_GE(last_frame, 60);
  EXPECT_LE(last_frame, 75);
  std::vector<int> run_lengths(clip.segments.size(), 0);
  int previous = 0;
  for (int segment : shown) {
    ASSERT_GE(segment, previous) << "the colours go back: " << testing::PrintToString(shown);
    ASSERT_GE(segment, 0) << "a frame shows no colour of the clip";
    ++run_lengths[static_cast<size_t>(segment)];
    previous = segment;
  }
  for (size_t i = 0; i < run_lengths.size(); ++i) {
    SCOPED_TRACE(i);
    // A quarter second is 15 frames; the first waits for the first sound,
    // the last stays to the end.
    EXPECT_GE(run_lengths[i], 12);
    EXPECT_LE(run_lengths[i], 24);
  }

  // The sound: 16-bit stereo at 44100 Hz, each segment's tone in turn.
  const std::vector<uint8_t> wav = folder_.ReadFile("sound.wav");
  ASSERT_GT(wav.size(), 44u + 4u * 44100u);
  const auto sample = [&wav](size_t frame) {
    return static_cast<int16_t>(wav[44 + frame * 4] | wav[44 + frame * 4 + 1] << 8);
  };
  const size_t frames = (wav.size() - 44) / 4;
  // The sound starts with the movie, within the first frames of the run.
  size_t start = 0;
  while (start < frames && std::abs(sample(start)) < 1000) ++start;
  ASSERT_LT(start, 44100u / 10);
  const double tones[] = {440, 660, 880, 1100};
  for (int segment = 0; segment < 4; ++segment) {
    SCOPED_TRACE(segment);
    int crossings = 0;
    const size_t from = start + static_cast<size_t>(segment) * 11025 + 2756;
    for (size_t i = from + 1; i < from + 5512; ++i) crossings += sample(i - 1) < 0 && sample(i) >= 0 ? 1 : 0;
    EXPECT_NEAR(crossings * 44100.0 / 5512, tones[segment], tones[segment] * 0.08);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, MovieRunTest,
    ::testing::Values(RunCase{"MpegOneWithoutGameSound", t::MovieCodec::kMpeg1, "movie/clip.mpg", 0, 320, 240},
                      RunCase{"H264WithGameSound", t::MovieCodec::kH264, "movie/clip.mp4", 1, 128, 96}),
    [](const ::testing::TestParamInfo<RunCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qv
