// The demo's effects scene end to end, headless: the built engine runs the
// demo game with the scene's two routines driven frame by frame, and the
// frame it dumps shows the wave over the floor exactly, and the star zoomed
// and turned counter-clockwise about the window's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "cg/effects/wave_shift.h"
#include "tests/demo/demo_run.h"
#include "tools/game_description.h"
#include "tools/generated_images.h"

namespace qv::test::demo {
namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFrames = 20;
// The scene's numbers (demo/game.qvd, effects.txt).
constexpr int32_t kWaveHeight = 12;
int32_t WavePhase(int step) { return step * 8; }
int32_t StarSize(int step) { return 100 + step * 6 % 120; }
int32_t StarAngle(int step) { return step * 3; }

// The demo with its start replaced by `driver`, a script whose
// SYSTEM_START drives the effects scene.
std::string DemoWithDriver(const std::string& driver) {
  std::ifstream file(QV_DEMO_DESCRIPTION, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string start = "label SYSTEM_START\n";
  const size_t at = text.find(start);
  if (at == std::string::npos) return "";
  text.replace(at, start.size(), "label DEMO_PICTURE_START\n");
  return text + "\nscript effects_driver.txt\n" + driver;
}

std::string EffectsGameText() {
  return DemoWithDriver(
      "label SYSTEM_START\n"
      "  call SCENE_EFFECTS\n"
      "label EFFECTS_DRIVER\n"
      "  wait frames=1\n"
      "  call SCENE_EFFECTS_FRAME\n"
      "  jump EFFECTS_DRIVER\n");
}

// Writes `description` and runs it headless for `frames` frames in
// `folder`; the run's exit status and output.
EngineRun RunDescription(const TempFolder& folder, const std::string& description, int frames,
                         const std::map<std::string, std::string>& dumps) {
  const std::filesystem::path written = folder.Join("written");
  tools::WriteFilesToFolder(tools::BuildGameFiles(tools::ParseGameDescription(description, nullptr)), written);
  const std::string game = MakeDevelopmentFolder(folder, written);
  std::map<std::string, std::string> environment{
      {"QV_PLATFORM", "null"}, {"QV_CLOCK", "virtual"}, {"QV_FRAMES", std::to_string(frames)}};
  environment.insert(dumps.begin(), dumps.end());
  return RunEngine(folder, game, environment);
}

tools::GeneratedImage Floor() {
  tools::GeneratedImage floor;
  floor.kind = tools::GeneratedKind::kChecker;
  floor.width = kWidth, floor.height = kHeight;
  floor.first = 0x203060, floor.second = 0x102030;
  floor.cell = 32;
  return floor;
}

struct Frame {
  const platform::ClientPixels& pixels;
  const uint8_t* At(int x, int y) const { return pixels.bgra.data() + (static_cast<size_t>(y) * kWidth + x) * 4; }
};

// Where the wave takes output column x of row y from: x + dx, held to the
// picture (beyond the right edge the column before the last).
int WaveColumn(int x, int y, int step) {
  const int64_t from = x + effects::WaveRowShift(kWaveHeight, y + WavePhase(step));
  return static_cast<int>(from < 0 ? 0 : from > kWidth - 1 ? kWidth - 2 : from);
}

// Rows far from the star show only the floor, each moved by its shift.
bool FloorRowsMatch(const Frame& frame, int step, int first_row, int last_row) {
  const tools::GeneratedImage floor = Floor();
  for (int y = first_row; y <= last_row; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t expected[4];
      tools::GeneratedPixel(floor, WaveColumn(x, y, step), y, expected);
      if (std::memcmp(frame.At(x, y), expected, 3) != 0) return false;
    }
  }
  return true;
}

TEST(EffectsSceneTest, TheWaveRunsOverAZoomedTurningStar) {
  const std::string description = EffectsGameText();
  ASSERT_FALSE(description.empty());
  TempFolder folder;
  const EngineRun run = RunDescription(folder, description, kFrames, {{"QV_DUMP_FRAME", folder.Join("frame.png")}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const std::string transcript = ReadText(folder.Join("transcript.jsonl"));
  EXPECT_EQ(transcript.find("\"box\""), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("\"error\""), std::string::npos) << transcript;
  const std::optional<platform::ClientPixels> pixels = ReadPng(folder.Join("frame.png"));
  ASSERT_TRUE(pixels.has_value());
  ASSERT_EQ(pixels->width, kWidth);
  ASSERT_EQ(pixels->height, kHeight);
  const Frame frame{*pixels};

  // The frame's step: the one whose wave the floor above and below the star
  // shows, to the pixel. The star reaches at most 155 pixels from the centre.
  std::optional<int> step;
  for (int n = 1; n <= kFrames + 2 && !step; ++n) {
    if (FloorRowsMatch(frame, n, 0, 80) && FloorRowsMatch(frame, n, 400, kHeight - 1)) step = n;
  }
  ASSERT_TRUE(step.has_value()) << "no step's wave matches the floor";
  EXPECT_GE(*step, kFrames - 3);

  // The star (yellow and red, so its red channel is high; the floor's is
  // low): inside where the turned square covers the scene point, outside
  // where it does not, with a margin for the edges' resampling.
  const double size = StarSize(*step), half = std::floor(size / 2);
  const double radians = StarAngle(*step) * 3.1415926535 / 180;
  int inside = 0, outside = 0;
  for (int y = 90; y < 390; y += 3) {
    for (int x = 0; x < kWidth; x += 3) {
      // The scene point the wave shows here, relative to the star's centre.
      const double a = WaveColumn(x, y, *step) - 320, b = y - 240;
      // The star canvas's source position for it (a counter-clockwise turn).
      const double u = std::cos(radians) * a - std::sin(radians) * b, v = std::sin(radians) * a + std::cos(radians) * b;
      const double canvas = std::max(std::abs(a), std::abs(b)), star = std::max(std::abs(u), std::abs(v));
      const bool red = frame.At(x, y)[2] >= 0x80;
      if (canvas < half - 3 && star < half - 3) {
        ++inside;
        EXPECT_TRUE(red) << "step " << *step << ": no star at " << x << "," << y;
      } else if (canvas > half + 2 || star > half + 2) {
        ++outside;
        EXPECT_FALSE(red) << "step " << *step << ": star at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(inside, 200);
  EXPECT_GT(outside, 2000);
}

// Once the scene is left nothing of it stays on screen, and what the window
// shows next moves frame by frame: the off-screen group the wave reads is
// never drawn into the window, whose only other layer here is a disc that
// moves 4 pixels a frame over the cleared (black) window.
TEST(EffectsSceneTest, LeavingTheSceneLeavesNothingOfItOnScreen) {
  constexpr int kLeaveStep = 4, kRunFrames = 12, kDiscSide = 96, kDiscStartX = 100, kDiscY = 200;
  const std::string description = DemoWithDriver(
      "label SYSTEM_START\n"
      "  call SCENE_EFFECTS\n"
      "label EFFECTS_DRIVER\n"
      "  wait frames=1\n"
      "  call SCENE_EFFECTS_FRAME\n"
      "  if $fx_step < " + std::to_string(kLeaveStep) + "\n"
      "    jump EFFECTS_DRIVER\n"
      "  endif\n"
      "  call SCENE_EFFECTS_LEAVE\n"
      "  cg name=\"probe\" file=\"cg/disc.png\" priority=40 x=" + std::to_string(kDiscStartX) +
      " y=" + std::to_string(kDiscY) + "\n"
      "label PROBE_DRIVER\n"
      "  wait frames=1\n"
      "  cg name=\"probe\" x+=4\n"
      "  jump PROBE_DRIVER\n");
  ASSERT_FALSE(description.empty());
  TempFolder folder;
  const std::string frames = folder.Join("frames");
  std::filesystem::create_directory(frames);
  const EngineRun run = RunDescription(folder, description, kRunFrames, {{"QV_DUMP_FRAMES", frames}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const std::string transcript = ReadText(folder.Join("transcript.jsonl"));
  EXPECT_EQ(transcript.find("\"error\""), std::string::npos) << transcript;

  // The scene runs one step a frame from the first, so it is left in frame
  // kLeaveStep, where the disc appears; every later frame moves it.
  for (int number = kLeaveStep; number <= kRunFrames; ++number) {
    char name[24];
    std::snprintf(name, sizeof name, "/%06d.png", number);
    const std::optional<platform::ClientPixels> pixels = ReadPng(frames + name);
    ASSERT_TRUE(pixels.has_value()) << name;
    ASSERT_EQ(pixels->width, kWidth);
    ASSERT_EQ(pixels->height, kHeight);
    const Frame frame{*pixels};
    const int disc_x = kDiscStartX + 4 * (number - kLeaveStep);
    int lit_outside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool in_disc = x >= disc_x && x < disc_x + kDiscSide && y >= kDiscY && y < kDiscY + kDiscSide;
        const uint8_t* p = frame.At(x, y);
        if (!in_disc && (p[0] | p[1] | p[2]) != 0) ++lit_outside;
      }
    }
    EXPECT_EQ(lit_outside, 0) << "frame " << number << ": pixels of the left scene show";
    // The disc's centre, where this frame's position puts it.
    const uint8_t* centre = frame.At(disc_x + kDiscSide / 2, kDiscY + kDiscSide / 2);
    EXPECT_NE(centre[0] | centre[1] | centre[2], 0) << "frame " << number << ": the disc is not at x " << disc_x;
  }
}

}  // namespace
}  // namespace qv::test::demo
