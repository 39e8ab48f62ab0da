// The demo with its sound in a real window (ctest label "display";
// scripts/run-display-tests.sh runs it under Xvfb with SDL's dummy audio
// driver): the SDL back end opens its sound device, the demo runs to its
// frame limit without a sound failure, and with SDL's disk driver what
// the device played is there to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/demo/demo_run.h"

namespace qv::test::demo {
namespace {

class SoundDemoDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
  }
};

// Neither a box (the sound device's start-up failures show one) nor an
// error reached the transcript.
void ExpectQuietTranscript(const TempFolder& folder) {
  const std::string transcript = ReadText(folder.Join("transcript.jsonl"));
  EXPECT_EQ(transcript.find("\"box\""), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("\"error\""), std::string::npos) << transcript;
}

TEST_F(SoundDemoDisplayTest, RunsWithSoundOnTheDummyDriver) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const EngineRun run =
      RunEngine(folder, game, {{"QV_PLATFORM", "sdl"}, {"QV_FRAMES", "90"}, {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  ExpectQuietTranscript(folder);
}

// SDL's disk driver writes what it is given: the demo's music reaches the
// device through SDL.
TEST_F(SoundDemoDisplayTest, TheMusicReachesTheSdlDevice) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const std::string written = folder.Join("audio.raw");
  const EngineRun run = RunEngine(folder, game,
                                  {{"QV_PLATFORM", "sdl"},
                                   {"QV_FRAMES", "90"},
                                   {"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", written}});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  ExpectQuietTranscript(folder);
  const std::string audio = ReadText(written);
  ASSERT_GT(audio.size(), 44100u) << run.output;
  size_t loud = 0;
  for (size_t i = 0; i + 1 < audio.size(); i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(audio[i]) | (static_cast<uint8_t>(audio[i + 1]) << 8));
    loud += std::abs(sample) > 1000 ? 1 : 0;
  }
  EXPECT_GT(loud, audio.size() / 2 / 10) << "the device was given near silence";
}

}  // namespace
}  // namespace qv::test::demo
