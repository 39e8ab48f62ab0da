// The engine executable on hostile files, as a user meets them: a FIFO in
// place of a pack, a save over a damaged save file, temporary files that a
// killed save left, and a file-size limit. Each run is headless, bounded by
// a time limit, and must end by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "script/save_data.h"
#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tools/command_numbers.h"
#include "tools/damaged_files.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/image_files.h"
#include "tools/jpeg_sequence_writer.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;
using t::Expr;

// Runs the engine executable; ended after a minute at most.
test::ProcessRun RunEngine(const std::vector<std::string>& environment, std::optional<rlim_t> file_size_limit = {}) {
  test::ProcessOptions options;
  options.environment = environment;
  options.file_size_limit = file_size_limit;
  options.time_limit = std::chrono::seconds(60);
  return test::RunProcess(QV_ENGINE_EXECUTABLE, options);
}

// A pid that ran and has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class HostileFilesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() {
    return {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=5", "QV_GAME_DIR=" + folder_.Join("game"),
            "QV_TRANSCRIPT=" + folder_.Join("transcript.jsonl"), "QV_LOCK_DIR=" + folder_.Join("locks")};
  }
  std::string Transcript() {
    if (!fs::exists(folder_.Join("transcript.jsonl"))) return "";
    const std::vector<uint8_t> bytes = folder_.ReadFile("transcript.jsonl");
    return std::string(bytes.begin(), bytes.end());
  }

  // A release game packed into game/data.qpf, with `files`, whose "SYSTEM"
  // task runs `system` and then idles; variable 1000 is an integer of value
  // 5.
  void InstallPackedGame(const std::function<void(t::ScriptBuilder&)>& system,
                         const std::map<std::string, std::vector<uint8_t>>& files = {}) {
    t::ScriptBuilder s;
    s.Label("SYSTEM_START");
    system(s);
    s.Label("IDLE").Wait(1).Jump("IDLE");
    t::GameData game;
    game.config.title = "hostile files";
    game.messages = {{102140, "#102140 [%s] [%s] %d"}, {108030, "#108030"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {}, int64_t{5}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    game.extra_files = files;
    folder_.WriteFile("game/data.qpf", t::PackGameFiles(game));
  }
  static void SaveRecordOne(t::ScriptBuilder& s) {
    s.Cmd(t::kCmdSaveData).Arg("file", Expr::Str("slot")).Arg("record", Expr::Int(1)).Arg("variable", Expr::Ref(1000));
  }

  test::TempFolder folder_;
};

TEST_F(HostileFilesTest, AFifoInPlaceOfAPackEndsStartUpWithAMessage) {
  const struct {
    const char* label;
    bool real_data_pack;
    const char* fifo;
  } cases[] = {{"data.qpf", false, "game/data.qpf"}, {"a second pack", true, "game/more.qpf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder_.Join("game"));
    fs::remove(folder_.Join("transcript.jsonl"));
    fs::create_directories(folder_.Join("game"));
    if (c.real_data_pack) InstallPackedGame([](t::ScriptBuilder&) {});
    ASSERT_EQ(mkfifo(folder_.Join(c.fifo).c_str(), 0600), 0);
    const test::ProcessRun run = RunEngine(Environment());
    ASSERT_FALSE(run.timed_out) << "the engine waited on the FIFO";
    EXPECT_TRUE(run.exit_status.has_value());
    const std::string transcript = Transcript();
    EXPECT_NE(transcript.find(fs::path(c.fifo).filename().string()), std::string::npos) << transcript;
  }
}

TEST_F(HostileFilesTest, ASaveOverADamagedSaveFileWritesAFreshOne) {
  InstallPackedGame(SaveRecordOne);
  std::vector<uint8_t> wrong_magic(5000, 0);
  wrong_magic[0] = 'Q';
  const struct {
    const char* label;
    std::vector<uint8_t> old;
  } cases[] = {
      {"zero-length", {}},
      {"cut short", {'Q', 'V', 'S', 'D', 0xE0, 1, 0, 0, 0, 0}},
      {"wrong magic", wrong_magic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder_.Join("game/save"));
    fs::remove(folder_.Join("transcript.jsonl"));
    folder_.WriteFile("game/save/slot.sd", c.old);
    const test::ProcessRun run = RunEngine(Environment());
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(folder_.ReadFile("game/save/slot.sd.damaged"), c.old);
    const std::vector<uint8_t> saved = folder_.ReadFile("game/save/slot.sd");
    EXPECT_EQ(CheckSaveHeader(saved), SaveHeaderCheck::kOk);
    EXPECT_FALSE(SaveImageIsDamaged(saved));
    EXPECT_NE(SaveRecordOffset(saved, 1), 0u);
    const std::string transcript = Transcript();
    EXPECT_NE(transcript.find("slot.sd.damaged"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("#108030"), std::string::npos) << transcript;
  }
}

TEST_F(HostileFilesTest, TemporaryFilesOfAKilledSaveAreRemovedAtStartUp) {
  InstallPackedGame([](t::ScriptBuilder&) {});
  const std::string leftover = "game/save/slot.sd.qvtmp-" + std::to_string(EndedProcess()) + "-0";
  folder_.WriteFile(leftover, "half a save");
  folder_.WriteFile("game/save/slot.sd", "kept");
  const test::ProcessRun run = RunEngine(Environment());
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(fs::exists(folder_.Join(leftover)));
  EXPECT_TRUE(fs::exists(folder_.Join("game/save/slot.sd")));
}

TEST_F(HostileFilesTest, AFileSizeLimitFailsTheSaveWithAMessage) {
  InstallPackedGame(SaveRecordOne);
  folder_.WriteFile("game/save/keep.txt", "");
  // The save's header alone is 4112 bytes; the transcript stays below.
  const test::ProcessRun run = RunEngine(Environment(), rlim_t{3000});
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exit_status.has_value()) << "the engine was ended by a signal";
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("#102140"), std::string::npos) << transcript;
  EXPECT_FALSE(fs::exists(folder_.Join("game/save/slot.sd")));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Join("game/save")), fs::directory_iterator()), 1);
}

// A JPEG sequence whose frames claim 8000 x 8000 pixels with the data of
// 8 x 8 ones is refused as unreadable when a frame is shown, instead of
// making each shown frame a decode and a buffer of 64 megapixels.
TEST_F(HostileFilesTest, ASequenceFrameClaimingMoreThanItsDataIsRefused) {
  const std::vector<uint8_t> frame = t::JpegClaimingSize(t::ColourJpeg(t::ImagePixels(8, 8)), 8000, 8000);
  const std::vector<uint8_t> sequence = t::AssembleJpegSequence({{frame, {}}, {frame, {}}, {frame, {}}}, {});
  InstallPackedGame(
      [](t::ScriptBuilder& s) {
        s.Cmd(t::kCmdCg).Arg("name", Expr::Str("seq")).Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
        for (int shown = 0; shown < 3; ++shown) {
          s.Cmd(t::kCmdJpegSequence)
              .Arg("name", Expr::Str("seq"))
              .Arg("file", Expr::Str("anim/huge.jsq"))
              .Arg("frame", Expr::Int(shown));
        }
      },
      {{"anim\\huge.jsq", sequence}});
  const test::ProcessRun run = RunEngine(Environment());
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exit_status.has_value()) << "the engine was ended by a signal";
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("[anim\\\\huge.jsq]ファイルを\\n読み込めませんでした。"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace qv
