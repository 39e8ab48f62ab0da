// FILE saving a layer in a real engine run, over a file that is already
// there: under a file-size limit (a disk that fills up) the save fails with
// its box and the old file keeps every byte; without the limit the same
// save replaces it. No temporary file stays behind either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/image_files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;
using t::Expr;

struct LimitCase {
  const char* name;
  std::optional<rlim_t> file_size_limit;
  bool replaced;
};

class FileCommandRunTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileCommandRunTest, ASaveReplacesTheOldFileOnlyWhenWhole) {
  const LimitCase& c = GetParam();
  test::TempFolder folder;
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Cmd(t::kCmdCg).Arg("name", Expr::Str("pic")).Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1));
  // 100 x 100 as BMP: 30054 bytes.
  s.Cmd(t::kCmdFile).Arg("path", Expr::Str("Shots/Shot")).Arg("layer", Expr::Str("pic")).Arg("bmp", Expr::Int(1));
  s.Label("IDLE").Wait(1).Jump("IDLE");
  t::GameData game;
  game.config.title = "file save";
  game.scripts.push_back({"start.txt", 0, s.Build()});
  game.extra_files["pic.bmp"] = t::WriteBmp(t::ImagePixels(100, 100, 10, 20, 30));
  folder.WriteFile("game/data.qpf", t::PackGameFiles(game));
  folder.WriteFile("game/shots/shot.bmp", "old picture");

  test::ProcessOptions options;
  options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=5", "QV_GAME_DIR=" + folder.Join("game"),
                         "QV_TRANSCRIPT=" + folder.Join("transcript.jsonl"), "QV_LOCK_DIR=" + folder.Join("locks")};
  // Room for the transcript, not for the picture.
  options.file_size_limit = c.file_size_limit;
  options.time_limit = std::chrono::seconds(60);
  const test::ProcessRun run = test::RunProcess(QV_ENGINE_EXECUTABLE, options);
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exit_status.has_value()) << "the engine was ended by a signal";
  EXPECT_EQ(*run.exit_status, 0);

  const std::vector<uint8_t> transcript_bytes = folder.ReadFile("transcript.jsonl");
  const std::string transcript(transcript_bytes.begin(), transcript_bytes.end());
  EXPECT_EQ(transcript.find("File Create Error.") != std::string::npos, !c.replaced) << transcript;
  const std::vector<uint8_t> shot = folder.ReadFile("game/shots/shot.bmp");
  if (c.replaced) {
    EXPECT_EQ(shot.size(), 30054u);
  } else {
    EXPECT_EQ(std::string(shot.begin(), shot.end()), "old picture");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Join("game/shots")), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileCommandRunTest,
                         ::testing::Values(LimitCase{"NoLimit", std::nullopt, true},
                                           LimitCase{"DiskFullsUp", rlim_t{8000}, false}),
                         [](const ::testing::TestParamInfo<LimitCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace qv
