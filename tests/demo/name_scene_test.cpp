// The demo's name scene, run alone by the built engine headless while the
// scripted user (QV_EVENTS) types a name and presses Enter: the edit
// control is made over the window and closed holding the name, and the
// dumped frames show the message window's lines change as the name is
// typed and again for the greeting. The frame with the typed name is kept
// as name_scene.png beside the test for a person to see.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/demo/demo_run.h"
#include "tests/engine/engine_executable.h"
#include "tools/game_description.h"

namespace qv {
namespace {

// The message window (demo/game.qvd): 600 x 116 at (20, 340), the lines'
// tops 22 and 64 below its top, 24 pixels high.
constexpr int kWindowX = 20, kWindowY = 340, kWindowWidth = 600;
constexpr int kLineTops[] = {kWindowY + 22, kWindowY + 64};
constexpr int kLineHeight = 24;

// The demo with a driver in place of its start: the name scene, its frame
// label every frame.
std::string NameSceneDescription() {
  std::string text = test::demo::ReadText(QV_DEMO_SOURCE);
  const std::string start = "label SYSTEM_START\n";
  const size_t at = text.find(start);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, start.size(), "label DEMO_SCENE_START\n");
  return text + R"(
script driver.txt
label SYSTEM_START
  WINDOW window=0 close_mode=2
  call SCENE_NAME
label DRIVE
  call SCENE_NAME_FRAME
  wait frames=1
  jump DRIVE
)";
}

class NameSceneTest : public ::testing::Test {
 protected:
  // One run of 30 frames: the name typed in frame 10, Enter in frame 20.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TempFolder>();
    const std::string game_dir = InstallDescribedGame(*folder_, NameSceneDescription());
    const std::string events = "10 text 太郎\n20 key down 0x0D\n21 key up 0x0D\n";
    folder_->WriteFile("events.txt", events);
    status_ = RunEngine({"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=30", "QV_GAME_DIR=" + game_dir,
                         "QV_LOCK_DIR=" + folder_->Join("locks"), "QV_TRANSCRIPT=" + folder_->Join("transcript.jsonl"),
                         "QV_EVENTS=" + folder_->Join("events.txt"), "QV_DUMP_FRAMES=" + folder_->Join("frames")},
                        {}, QV_ENGINE_EXECUTABLE, folder_->Join("errors.txt"));
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override { ASSERT_EQ(status_, 0) << test::demo::ReadText(folder_->Join("errors.txt")); }

  static std::optional<platform::ClientPixels> Frame(int step) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", step);
    return test::demo::ReadPng(folder_->Join("frames") + "/" + name);
  }

  // Pixels of line `line` of the message window that differ between two
  // frames.
  static int Differing(const platform::ClientPixels& a, const platform::ClientPixels& b, int line) {
    int n = 0;
    for (int y = kLineTops[line]; y < kLineTops[line] + kLineHeight; ++y) {
      for (int x = kWindowX; x < kWindowX + kWindowWidth; ++x) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
        n += a.bgra[at] != b.bgra[at] || a.bgra[at + 1] != b.bgra[at + 1] || a.bgra[at + 2] != b.bgra[at + 2] ? 1 : 0;
      }
    }
    return n;
  }

  static inline std::unique_ptr<test::TempFolder> folder_;
  static inline int status_ = -1;
};

TEST_F(NameSceneTest, TheControlIsMadeOverTheWindowAndClosesHoldingTheTypedName) {
  const std::string transcript = test::demo::ReadText(folder_->Join("transcript.jsonl"));
  EXPECT_NE(transcript.find("\"kind\":\"editbox\",\"action\":\"create\",\"window\":\"0\",\"x\":\"180\",\"y\":\"290\","
                            "\"width\":\"280\",\"height\":\"24\",\"text\":\"\""),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("\"kind\":\"editbox\",\"action\":\"close\",\"window\":\"0\",\"text\":\"太郎\""),
            std::string::npos)
      << transcript;
}

TEST_F(NameSceneTest, TheMessageWindowShowsTheNameAsTypedAndThenTheGreeting) {
  const std::optional<platform::ClientPixels> before = Frame(8), typed = Frame(15), greeted = Frame(25);
  ASSERT_TRUE(before && typed && greeted);
  const std::string kept = QV_ARTIFACT_DIR "/name_scene.png";
  std::filesystem::copy_file(folder_->Join("frames") + "/000015.png", kept,
                             std::filesystem::copy_options::overwrite_existing);
  RecordProperty("png", kept);
  // Typing changes the second line only; Enter changes both.
  EXPECT_EQ(Differing(*before, *typed, 0), 0);
  EXPECT_GT(Differing(*before, *typed, 1), 100);
  EXPECT_GT(Differing(*typed, *greeted, 0), 100);
  EXPECT_GT(Differing(*typed, *greeted, 1), 100);
  // Nothing changes while nothing is typed.
  EXPECT_EQ(Differing(*Frame(25), *Frame(29), 0), 0);
}

}  // namespace
}  // namespace qv
