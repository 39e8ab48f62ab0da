// The demo's message window, run alone by the built engine headless: a
// driver script sets the scene up, runs its per-frame label and, as the
// user would, presses a key and then a mouse button. The dumped frames
// show the pages' two lines as anti-aliased text with a dark edge inside
// the window, and nothing else of the window changes. The first page's
// frame is kept as message_scene.png beside the test for a person to see.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/demo/demo_run.h"
#include "tests/engine/engine_executable.h"
#include "tools/game_description.h"

namespace qv {
namespace {

// Where the scene puts its window (demo/game.qvd): a 600 x 116 picture at
// (20, 340), the lines' tops 22 and 64 below its top, 24 pixels high, from
// 24 pixels in.
constexpr int kWindowX = 20, kWindowY = 340, kWindowWidth = 600, kWindowHeight = 116;
constexpr int kTextX = kWindowX + 24;
constexpr int kLineTops[] = {kWindowY + 22, kWindowY + 64};
constexpr int kLineHeight = 24;
constexpr int kEdge = 2;

// The demo without its first scene: its start label renamed, and a driver
// that starts the message scene with a key already recorded, runs it every
// frame, gives it a key (frame 30), a mouse button (frame 50) and a key on
// its last page (frame 56), and leaves it (frame 62). When the scene said
// it used two of the presses, the driver then shows the hidden window
// picture at the top of the frame.
std::string MessageSceneDescription() {
  std::string text = test::demo::ReadText(QV_DEMO_SOURCE);
  const std::string start = "label SYSTEM_START\n";
  const size_t at = text.find(start);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, start.size(), "label DEMO_SCENE_START\n");
  return "var drive_frame 1900 int = 0\nvar kept 1901 int = 0\n" + text + R"(
script driver.txt
label SYSTEM_START
  let $145 = 32
  call SCENE_MESSAGE
label DRIVE
  let $drive_frame += 1
  if $drive_frame == 30
    let $145 = 13
  endif
  if $drive_frame == 50
    let $146 = 1
  endif
  if $drive_frame == 56
    let $145 = 13
  endif
  if $drive_frame == 62
    call SCENE_MESSAGE_LEAVE
    if $kept == 2
      cg name="msgbase" x=0 y=0 visible=1
    endif
    jump LEFT
  endif
  call SCENE_MESSAGE_FRAME
  let $kept += $msg_kept_input
  wait frames=1
  jump DRIVE
label LEFT
  wait frames=1
  jump LEFT
)";
}

struct Rgb {
  int r, g, b;
};

class MessageSceneTest : public ::testing::Test {
 protected:
  // One run of 70 frames for the whole suite, every frame dumped.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TempFolder>();
    const std::string game_dir = InstallDescribedGame(*folder_, MessageSceneDescription());
    status_ = RunEngine({"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=70", "QV_GAME_DIR=" + game_dir,
                         "QV_LOCK_DIR=" + folder_->Join("locks"), "QV_TRANSCRIPT=" + folder_->Join("transcript.jsonl"),
                         "QV_DUMP_FRAMES=" + folder_->Join("frames")},
                        {}, QV_ENGINE_EXECUTABLE, folder_->Join("errors.txt"));
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override { ASSERT_EQ(status_, 0) << test::demo::ReadText(folder_->Join("errors.txt")); }

  std::optional<platform::ClientPixels> Frame(int step) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", step);
    return test::demo::ReadPng(folder_->Join("frames") + "/" + name);
  }

  static Rgb At(const platform::ClientPixels& frame, int x, int y) {
    const uint8_t* p = &frame.bgra[(static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 4];
    return {p[2], p[1], p[0]};
  }

  // Pixels of the rectangle [x0, x1) x [y0, y1) that `test` accepts.
  template <typename Test>
  static int Count(const platform::ClientPixels& frame, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(At(frame, x, y)) ? 1 : 0;
    }
    return n;
  }

  static inline std::unique_ptr<test::TempFolder> folder_;
  static inline int status_ = -1;
};

// The window's own picture (a dark blue gradient, at opacity 232 over the
// black frame) stays below these; the face of the letters is near white and
// their edge darker than any of the window.
bool IsFace(Rgb c) { return c.r > 190 && c.g > 190 && c.b > 190; }
bool IsEdge(Rgb c) { return c.b < 50; }
bool IsPartlyCovered(Rgb c) { return c.r > 60 && c.r < 170; }
bool IsWindow(Rgb c) { return c.r >= 20 && c.r <= 45 && c.g >= 34 && c.g <= 66 && c.b >= 64 && c.b <= 110; }

TEST_F(MessageSceneTest, EachPageShowsTwoLinesOfEdgedAntiAliasedText) {
  for (const int step : {12, 40, 60}) {
    SCOPED_TRACE(step);
    const std::optional<platform::ClientPixels> frame = Frame(step);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 640);
    ASSERT_EQ(frame->height, 480);
    for (const int top : kLineTops) {
      SCOPED_TRACE(top);
      const int y0 = top - kEdge, y1 = top + kLineHeight + kEdge;
      // Each line starts at the pen's start: its first character's cell
      // holds face and edge.
      EXPECT_GT(Count(*frame, kTextX, top, kTextX + 24, top + kLineHeight, IsFace), 10);
      EXPECT_GT(Count(*frame, kTextX - kEdge, y0, kTextX + 24 + kEdge, y1, IsEdge), 10);
      // Along the line: much face, much edge, and the soft steps between.
      const int line_end = kWindowX + kWindowWidth;
      EXPECT_GT(Count(*frame, kTextX, top, line_end, top + kLineHeight, IsFace), 400);
      EXPECT_GT(Count(*frame, kTextX - kEdge, y0, line_end, y1, IsEdge), 400);
      EXPECT_GT(Count(*frame, kTextX - kEdge, y0, line_end, y1, IsPartlyCovered), 100);
    }
    // Above the first line, between the lines and below the second: the
    // window alone.
    const int gap_top = kLineTops[0] + kLineHeight + kEdge, gap_bottom = kLineTops[1] - kEdge;
    const int below = kLineTops[1] + kLineHeight + kEdge, window_bottom = kWindowY + kWindowHeight;
    const int window_right = kWindowX + kWindowWidth;
    for (const auto& [y0, y1] : {std::pair{kWindowY, kLineTops[0] - kEdge}, std::pair{gap_top, gap_bottom},
                                 std::pair{below, window_bottom}}) {
      EXPECT_EQ(Count(*frame, kWindowX, y0, window_right, y1, IsWindow), (y1 - y0) * kWindowWidth) << y0;
    }
    // Outside the window the frame is black: the scene runs alone.
    EXPECT_EQ(Count(*frame, 0, 0, 640, kWindowY, [](Rgb c) { return c.r + c.g + c.b == 0; }), 640 * kWindowY);
  }
}

TEST_F(MessageSceneTest, AKeyAndThenAMouseButtonShowTheNextPages) {
  const std::optional<platform::ClientPixels> first = Frame(12), second = Frame(40), third = Frame(60);
  ASSERT_TRUE(first && second && third);
  // The first page's frame, kept for a person to look at.
  const std::string kept = QV_ARTIFACT_DIR "/message_scene.png";
  std::filesystem::copy_file(folder_->Join("frames") + "/000012.png", kept,
                             std::filesystem::copy_options::overwrite_existing);
  RecordProperty("png", kept);
  const auto differing = [](const platform::ClientPixels& a, const platform::ClientPixels& b) {
    int n = 0;
    for (const int top : kLineTops) {
      for (int y = top - kEdge; y < top + kLineHeight + kEdge; ++y) {
        for (int x = kWindowX; x < kWindowX + kWindowWidth; ++x) {
          const Rgb p = At(a, x, y), q = At(b, x, y);
          n += p.r != q.r || p.g != q.g || p.b != q.b ? 1 : 0;
        }
      }
    }
    return n;
  };
  EXPECT_GT(differing(*first, *second), 1000);
  EXPECT_GT(differing(*second, *third), 1000);
  // Until the key the page stays (a key from before the scene does not
  // count), and a press on the last page leaves it as it is.
  const std::optional<platform::ClientPixels> before_key = Frame(29), last_press = Frame(58);
  ASSERT_TRUE(before_key && last_press);
  EXPECT_EQ(differing(*first, *before_key), 0);
  EXPECT_EQ(differing(*third, *last_press), 0);
}

TEST_F(MessageSceneTest, LeavingHidesTheWindowAndThePressOnTheLastPageIsLeftOver) {
  const std::optional<platform::ClientPixels> left = Frame(70);
  ASSERT_TRUE(left);
  const auto black = [](Rgb c) { return c.r + c.g + c.b == 0; };
  EXPECT_EQ(Count(*left, 0, kWindowHeight, 640, 480, black), 640 * (480 - kWindowHeight));
  // The driver's sign: the key and the button turned pages, the press on
  // the last page was left to whoever shows the scenes.
  EXPECT_EQ(Count(*left, 0, 0, kWindowWidth, kWindowHeight, [&](Rgb c) { return !black(c) && !IsFace(c); }),
            kWindowWidth * kWindowHeight);
}

}  // namespace
}  // namespace qv
