// FILE saving a layer in a real engine run, in each of its four formats,
// over files that are already there: under a file-size limit (a disk that
// fills up) each save fails with a box that names its file and the old file
// keeps every byte; without the limit the same saves replace them. No
// temporary file stays behind either way, not even one an earlier run left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// A picture no format compresses much: 300 x 300 pixels of noise.
t::ImagePixels NoisePicture() {
  t::ImagePixels picture(300, 300);
  uint32_t state = 12345;
  for (uint8_t& byte : picture.bgra) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  for (size_t i = 3; i < picture.bgra.size(); i += 4) picture.bgra[i] = 255;
  return picture;
}

// The transcript's lines of boxes that say "File Create Error.",
// lower-cased.
std::vector<std::string> CreateErrorBoxes(const std::string& transcript) {
  std::vector<std::string> boxes;
  for (size_t start = 0; start < transcript.size();) {
    const size_t end = std::min(transcript.find('\n', start), transcript.size());
    std::string line = transcript.substr(start, end - start);
    start = end + 1;
    if (line.find("File Create Error.") == std::string::npos) continue;
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    boxes.push_back(std::move(line));
  }
  return boxes;
}

TEST_P(FileCommandRunTest, ASaveReplacesTheOldFileOnlyWhenWhole) {
  const LimitCase& c = GetParam();
  test::TempFolder folder;
  const struct {
    const char* keyword;
    const char* file;
  } formats[] = {{"bmp", "shot.bmp"}, {"png", "shot.png"}, {"jpeg", "shot.jpg"}, {"webp", "shot.webp"}};
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Cmd(t::kCmdCg).Arg("name", Expr::Str("pic")).Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1));
  for (const auto& format : formats) {
    s.Cmd(t::kCmdFile).Arg("path", Expr::Str("Shots/Shot")).Arg("layer", Expr::Str("pic")).Arg(format.keyword,
                                                                                                  Expr::Int(1));
  }
  s.Label("IDLE").Wait(1).Jump("IDLE");
  t::GameData game;
  game.config.title = "file save";
  game.scripts.push_back({"start.txt", 0, s.Build()});
  game.extra_files["pic.bmp"] = t::WriteBmp(NoisePicture());
  folder.WriteFile("game/data.qpf", t::PackGameFiles(game));
  for (const auto& format : formats) folder.WriteFile(std::string("game/shots/") + format.file, "old picture");
  // What an earlier run killed in the middle of its save left: the save
  // that begins removes it.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  folder.WriteFile("game/shots/shot.png.qvtmp-" + std::to_string(ended) + "-0", std::string(20000, 'x'));

  test::ProcessOptions options;
  options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=5", "QV_GAME_DIR=" + folder.Join("game"),
                         "QV_TRANSCRIPT=" + folder.Join("transcript.jsonl"), "QV_LOCK_DIR=" + folder.Join("locks")};
  // Room for the transcript, not for the pictures.
  options.file_size_limit = c.file_size_limit;
  options.time_limit = std::chrono::seconds(60);
  const test::ProcessRun run = test::RunProcess(QV_ENGINE_EXECUTABLE, options);
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exit_status.has_value()) << "the engine was ended by a signal";
  EXPECT_EQ(*run.exit_status, 0);

  const std::vector<uint8_t> transcript_bytes = folder.ReadFile("transcript.jsonl");
  const std::string transcript(transcript_bytes.begin(), transcript_bytes.end());
  const std::vector<std::string> boxes = CreateErrorBoxes(transcript);
  EXPECT_EQ(boxes.size(), c.replaced ? 0u : std::size(formats)) << transcript;
  for (const auto& format : formats) {
    SCOPED_TRACE(format.file);
    if (!c.replaced) {
      EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                              [&](const std::string& box) { return box.find(format.file) != std::string::npos; }),
                1)
          << transcript;
    }
    const std::vector<uint8_t> shot = folder.ReadFile(std::string("game/shots/") + format.file);
    if (c.replaced) {
      EXPECT_GT(shot.size(), 8000u);
    } else {
      EXPECT_EQ(std::string(shot.begin(), shot.end()), "old picture");
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Join("game/shots")), fs::directory_iterator()),
            static_cast<ptrdiff_t>(std::size(formats)));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileCommandRunTest,
                         ::testing::Values(LimitCase{"NoLimit", std::nullopt, true},
                                           LimitCase{"DiskFullsUp", rlim_t{8000}, false}),
                         [](const ::testing::TestParamInfo<LimitCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace qv
