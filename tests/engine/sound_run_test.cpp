// The engine executable with sound, headless on the virtual clock: the
// project's sound mode opens the headless sound device, whose mix
// QV_DUMP_AUDIO writes, and two runs of the same game write the same
// file byte for byte; without sound nothing is opened or written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tools/game_builder.h"
#include "tools/command_numbers.h"
#include "tools/generated_sounds.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;

class SoundRunTest : public ::testing::Test {
 protected:
  // A release game that waits a frame at a time, with the sound mode.
  void InstallGame(int32_t sound_mode) {
    t::ScriptBuilder s;
    s.Label("SYSTEM_START").Label("IDLE").Wait(1).Jump("IDLE");
    t::GameData game;
    game.config.title = "sound";
    game.config.sound_mode = sound_mode;
    game.scripts.push_back({"start.txt", 0, s.Build()});
    fs::remove_all(folder_.Join("game"));
    folder_.WriteFile("game/data.qpf", t::PackGameFiles(game));
  }

  // Runs 30 frames; the dump's bytes, empty when none was written.
  std::vector<uint8_t> RunAndDump(const std::string& dump) {
    test::ProcessOptions options;
    options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=30",
                           "QV_GAME_DIR=" + folder_.Join("game"), "QV_LOCK_DIR=" + folder_.Join("locks"),
                           "QV_DUMP_AUDIO=" + folder_.Join(dump)};
    options.time_limit = std::chrono::seconds(60);
    const test::ProcessRun run = test::RunProcess(QV_ENGINE_EXECUTABLE, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    return folder_.Exists(dump) ? folder_.ReadFile(dump) : std::vector<uint8_t>{};
  }

  test::TempFolder folder_;
};

TEST_F(SoundRunTest, TwoRunsOnTheVirtualClockWriteTheSameSound) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    InstallGame(mode);
    const std::vector<uint8_t> first = RunAndDump("first.wav");
    const std::vector<uint8_t> second = RunAndDump("second.wav");
    // Half a second of 16-bit stereo at 44100 Hz, give or take a frame
    // period, after the 44-byte header.
    ASSERT_GT(first.size(), 44u + 4 * 44100 * 4 / 10);
    EXPECT_EQ(first, second);
  }
}

TEST_F(SoundRunTest, WithoutSoundNoDeviceIsOpened) {
  InstallGame(0);
  EXPECT_TRUE(RunAndDump("none.wav").empty());
}

// Hostile sound files end the run quickly with the box of a damaged sound:
// an Ogg file of nothing but false page headers (each one's checksum used
// to cost a page of work, and the frame step waited on the sound thread),
// and a WAV file above the largest sound (a sparse file: it takes no disk,
// and is refused before a byte of it is read).
TEST_F(SoundRunTest, HostileSoundFilesEndTheRunWithTheBoxOfADamagedSound) {
  std::vector<uint8_t> false_pages(2 << 20);
  static const uint8_t kPattern[] = {'O', 'g', 'g', 'S', 0, 0xFF, 0xFF, 0xFF};
  for (size_t i = 0; i < false_pages.size(); ++i) false_pages[i] = kPattern[i % sizeof kPattern];
  const struct {
    const char* file;
    const char* text;  // of the box, as the transcript holds it
  } cases[] = {
      {"bgm/false_pages.ogg", "エラー番号：1030\\n\\noggファイルとして正しく認識できませんでした。"},
      {"bgm/beyond.wav", "エラー番号：10040"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    t::ScriptBuilder s;
    s.Label("SYSTEM_START");
    s.Cmd(t::kCmdSound).Arg("path", t::Expr::Str("a")).Arg("file", t::Expr::Str(c.file)).Arg("play", t::Expr::Int(1));
    s.Label("IDLE").Wait(1).Jump("IDLE");
    t::GameData game;
    game.config.title = "sound";
    game.config.sound_mode = 1;
    game.scripts.push_back({"start.txt", 0, s.Build()});
    fs::remove_all(folder_.Join("game"));
    folder_.WriteFile("game/data.qpf", t::PackGameFiles(game));
    folder_.WriteFile("game/bgm/false_pages.ogg", false_pages);
    // A PCM WAV header whose data runs past the largest sound (1 GiB).
    const std::vector<uint8_t> header = t::Pcm16WavFile(44100, 1, std::vector<int16_t>(16, 100));
    folder_.WriteFile("game/bgm/beyond.wav", header);
    fs::resize_file(folder_.Join("game/bgm/beyond.wav"), (uint64_t{1} << 30) + 64);

    test::ProcessOptions options;
    options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=30",
                           "QV_GAME_DIR=" + folder_.Join("game"), "QV_LOCK_DIR=" + folder_.Join("locks"),
                           "QV_TRANSCRIPT=" + folder_.Join("transcript.jsonl")};
    fs::remove(folder_.Join("transcript.jsonl"));
    options.time_limit = std::chrono::seconds(60);
    const test::ProcessRun run = test::RunProcess(QV_ENGINE_EXECUTABLE, options);
    EXPECT_FALSE(run.timed_out);
    const std::vector<uint8_t> transcript = folder_.ReadFile("transcript.jsonl");
    const std::string text(transcript.begin(), transcript.end());
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qv
