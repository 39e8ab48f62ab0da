// The engine executable on hostile images, as a game meets them: GIFs whose
// declared sizes dwarf what they show, and scripts and files that ask for
// more pixel memory than the process's budget allows. Each run is headless,
// bounded by a time limit, and must end by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/gif_writer.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

constexpr uint16_t kWidthVar = 1000;
constexpr uint16_t kHeightVar = 1001;

const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 255, 255};

// The built-in texts of the memory messages 100010 and 104030.
constexpr const char* kOutOfMemoryText = "メモリ不足です。";
constexpr const char* kFileOutOfMemoryText = "メモリ不足のため[]ファイルを";

class HostileImagesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() {
    return {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=5", "QV_GAME_DIR=" + folder_.Join("game"),
            "QV_TRANSCRIPT=" + folder_.Join("transcript.jsonl"), "QV_LOCK_DIR=" + folder_.Join("locks")};
  }
  // A release game packed into game/data.qpf, with `files` beside its
  // scripts, whose "SYSTEM" task runs `system` and then idles.
  void InstallGame(const std::function<void(B&)>& system, const std::map<std::string, std::vector<uint8_t>>& files) {
    fs::remove_all(folder_.Join("game"));
    fs::remove(folder_.Join("transcript.jsonl"));
    B s;
    s.Label("SYSTEM_START");
    system(s);
    s.Label("IDLE").Wait(1).Jump("IDLE");
    t::GameData game;
    game.config.title = "hostile images";
    game.messages = {{100215, "#100215"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kWidthVar, t::VariableType::kInt, {}, int64_t{-1}});
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kHeightVar, t::VariableType::kInt, {}, int64_t{-1}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    game.extra_files = files;
    folder_.WriteFile("game/data.qpf", t::PackGameFiles(game));
  }
  test::ProcessRun Run(std::vector<std::string> extra_environment = {}) {
    test::ProcessOptions options;
    options.environment = Environment();
    options.environment.insert(options.environment.end(), extra_environment.begin(), extra_environment.end());
    options.time_limit = std::chrono::seconds(60);
    return test::RunProcess(QV_ENGINE_EXECUTABLE, options);
  }
  std::string Transcript() {
    if (!fs::exists(folder_.Join("transcript.jsonl"))) return "";
    const std::vector<uint8_t> bytes = folder_.ReadFile("transcript.jsonl");
    return std::string(bytes.begin(), bytes.end());
  }

  test::TempFolder folder_;
};

// Loads "x.gif" into CG "a" and shows its size in a box: "size W H".
void LoadGifAndShowItsSize(B& s) {
  s.Cmd(t::kCmdCg).Arg("name", Expr::Str("a")).Arg("file", Expr::Str("x.gif")).Arg("priority", Expr::Int(1));
  s.Cmd(t::kCmdCgInfo).Arg("name", Expr::Str("a")).Arg("result", Expr::Var(kWidthVar)).Arg("width", Expr::Int(1));
  s.Cmd(t::kCmdCgInfo).Arg("name", Expr::Str("a")).Arg("result", Expr::Var(kHeightVar)).Arg("height", Expr::Int(1));
  s.Cmd(t::kCmdMessageBox)
      .Arg("text", Expr::Str("size ") + Expr::Var(kWidthVar).ToStr() + Expr::Str(" ") + Expr::Var(kHeightVar).ToStr());
}

TEST_F(HostileImagesTest, AGifWhoseScreenIsEmptyLoadsAsACgWithoutPixels) {
  const struct {
    int32_t width, height;
    const char* shown;
  } cases[] = {{0, 4, "size 0 4"}, {5, 0, "size 5 0"}, {0, 0, "size 0 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    t::GifImage image;
    image.width = 3;
    image.height = 3;
    image.indices.assign(9, 1);
    const std::vector<uint8_t> file = t::GifWriter(c.width, c.height, kPalette).Image(image).Trailer().bytes();
    InstallGame(LoadGifAndShowItsSize, {{"x.gif", file}});
    const test::ProcessRun run = Run();
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    const std::string transcript = Transcript();
    EXPECT_NE(transcript.find(c.shown), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("#100215"), std::string::npos) << transcript;
  }
}

TEST_F(HostileImagesTest, AGifExpandingFarPastASmallScreenDecodesOnlyWhatItShows) {
  // Four images of 2 MB of codes that each expand to about 4,000 indices,
  // declared as interlaced 65535 x 65535: billions of indices each, of
  // which the screen keeps a handful (in every pass for the one-column
  // screen).
  const struct {
    int32_t screen_width, screen_height;
    const char* shown;
  } cases[] = {{4, 4, "size 4 4"}, {1, 8, "size 1 8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    t::GifWriter writer(c.screen_width, c.screen_height, kPalette);
    for (int i = 0; i < 4; ++i) writer.ExpandingImage(65535, 65535, true, 2 << 20);
    const std::vector<uint8_t> file = writer.Trailer().bytes();
    InstallGame(LoadGifAndShowItsSize, {{"x.gif", file}});
    const test::ProcessRun run = Run();
    ASSERT_FALSE(run.timed_out) << "the GIF was decoded in full";
    EXPECT_EQ(run.exit_status, 0);
    const std::string transcript = Transcript();
    EXPECT_NE(transcript.find(c.shown), std::string::npos) << transcript;
  }
}

// Sixteen 8192 x 8192 images without data: 212 bytes that ask for 1 GiB of
// frames.
std::vector<uint8_t> SixteenEmptyScreens() {
  t::GifWriter writer(8192, 8192, kPalette);
  const std::vector<uint8_t> empty_image = {0x2C, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 2, 0};
  for (int i = 0; i < 16; ++i) writer.Raw(empty_image);
  return writer.Trailer().bytes();
}

TEST_F(HostileImagesTest, PixelMemoryPastTheBudgetEndsTheRunWithTheMemoryMessage) {
  const struct {
    const char* label;
    std::function<void(B&)> system;
    const char* message;
  } cases[] = {
      {"sixteen empty screens", [](B& s) { LoadGifAndShowItsSize(s); }, kOutOfMemoryText},
      {"twenty large resizes",
       [](B& s) {
         s.Cmd(t::kCmdCg).Arg("name", Expr::Str("src")).Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
         for (int i = 0; i < 20; ++i) {
           const std::string target = "big" + std::to_string(i);
           s.Cmd(t::kCmdCg).Arg("name", Expr::Str(target)).Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
           s.Cmd(t::kCmdCgEdit)
               .Arg("name", Expr::Str("src"))
               .Arg("dest1", Expr::Str(target))
               .Arg("resize_nearest", Expr::Int(1))
               .Arg("target_width", Expr::Int(8192))
               .Arg("target_height", Expr::Int(8192));
         }
         s.Cmd(t::kCmdMessageBox).Arg("text", Expr::Str("all resized"));
       },
       kFileOutOfMemoryText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InstallGame(c.system, {{"x.gif", SixteenEmptyScreens()}});
    const test::ProcessRun run = Run({"QV_PIXEL_BUDGET=600"});
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exit_status.has_value()) << "the engine was ended by a signal";
    const std::string transcript = Transcript();
    EXPECT_NE(transcript.find(c.message), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("size 8192"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("all resized"), std::string::npos) << transcript;
  }
}

}  // namespace
}  // namespace qv
