// Window records, the style table, the main window made at start-up and
// shown by the first frame, and the back buffers with their 8192 limit.
#include "shell/window_creation.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text_encoding.h"
#include "engine/frame_loop.h"
#include "platform/window_geometry.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using platform::WindowFrame;
using platform::WindowStyle;

// Checks window set-up from the pure style choice up to live windows on a headless host. The style
// rows need no engine, since the result depends on the four arguments alone. The other tests begin
// with Load, which fills the records, creates window 0 and runs no task, then change a record and
// call the creation code again or run a frame. Results are read from both sides: the engine's own
// records and what the host reports.
struct StyleCase {
  // Becomes the test's suffix through the name generator, so within a suite it must be unique and
  // hold only ASCII letters and digits.
  const char* name;
  int32_t index;
  uint8_t frame_style;
  uint8_t resizable;
  bool screensaver;
  WindowStyle expected;
};
class WindowStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(WindowStyleTest, FollowsTheProjectOptions) {
  const StyleCase& c = GetParam();
  EXPECT_EQ(EngineWindowStyle(c.index, c.frame_style, c.resizable, c.screensaver), c.expected);
}

// The four flags are adjacent bools passed by position, so swapping two still compiles and quietly
// changes what a row expects.
constexpr WindowStyle Style(WindowFrame frame, bool resizable, bool maximize_box, bool topmost, bool tool_window) {
  return WindowStyle{frame, resizable, maximize_box, topmost, tool_window};
}
constexpr WindowFrame kPopup = WindowFrame::kPopup;
constexpr WindowFrame kCaption = WindowFrame::kCaption;

// Rows pair options that compete. Frame style 0 drops the sizing frame even with resizable 1, and
// frame style 2 stays non-topmost with the screensaver flag on, while style 1 with the same flag
// is topmost. Index 1 ignores both the popup style and resizable.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStyleTest,
    ::testing::Values(
        // Frame style 0: a popup main window without a taskbar button.
        StyleCase{"MainPopup", 0, 0, 1, false, Style(kPopup, false, false, false, true)},
        StyleCase{"MainCaption", 0, 1, 0, false, Style(kCaption, false, true, false, false)},
        StyleCase{"MainCaptionResizable", 0, 1, 1, false, Style(kCaption, true, true, false, false)},
        StyleCase{"MainScreensaverTopmost", 0, 1, 0, true, Style(kCaption, false, true, true, false)},
        StyleCase{"MainFrameTwoToolWindow", 0, 2, 1, true, Style(kCaption, true, true, false, true)},
        // Sub-windows always have a caption and never a sizing frame.
        StyleCase{"SubOfPopupProject", 1, 0, 1, false, Style(kCaption, false, true, false, false)},
        StyleCase{"SubScreensaverTopmost", 3, 1, 1, true, Style(kCaption, false, true, true, false)}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

class MainWindowTest : public test::WindowFixture {};

TEST_F(MainWindowTest, IsCentredHiddenAndHasItsBackBuffer) {
  ASSERT_TRUE(Load([](tools::ScriptBuilder&) {}));
  const platform::WindowInfo info = host().Info(0);
  ASSERT_TRUE(info.exists);
  EXPECT_FALSE(info.visible);
  EXPECT_EQ(info.title, "Game");
  EXPECT_EQ(info.client_width, 640);
  EXPECT_EQ(info.client_height, 480);
  // The expected corner comes from the shared centring function, so this checks that creation uses
  // it, not the centring arithmetic itself.
  const platform::ScreenPoint corner = platform::CentreInWorkArea(platform::kNullWorkArea, 640, 480);
  EXPECT_EQ(info.outer.x, corner.x);
  EXPECT_EQ(info.outer.y, corner.y);
  EXPECT_TRUE(WindowExists(engine(), 0));
  EXPECT_FALSE(WindowExists(engine(), 1));
  const WindowRecord& main_window = record(0);
  EXPECT_EQ(main_window.alpha, 256);
  EXPECT_EQ(main_window.maximise_allowed, 1);
  EXPECT_EQ(main_window.bitmap_header.width, 640);
  EXPECT_EQ(main_window.bitmap_header.bits_per_pixel, 32);
  ASSERT_NE(main_window.back_record, nullptr);
  const CgRecord& back = *main_window.back_record;
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.allocated_height, 480);
  EXPECT_EQ(back.visible, 1);
  EXPECT_EQ(back.opacity, 256);
  EXPECT_NE(back.pixels, nullptr);
}

struct FirstFrameCase {
  const char* name;
  uint8_t visible;
};
// WindowFixture already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class FirstFrameTest : public test::WindowFixture, public ::testing::WithParamInterface<FirstFrameCase> {};

TEST_P(FirstFrameTest, ShowsTheMainWindowWhenTheProjectSaysSo) {
  ASSERT_TRUE(Load([](tools::ScriptBuilder&) {}));
  // Must follow Load, which sets visible to 1, and precede the frame that reads it.
  record(0).visible = GetParam().visible;
  EXPECT_FALSE(host().Info(0).visible);
  RunFrame(engine());
  EXPECT_EQ(host().Info(0).visible, GetParam().visible == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstFrameTest,
                         ::testing::Values(FirstFrameCase{"Visible", 1}, FirstFrameCase{"Hidden", 0}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(MainWindowTest, AGameTooWideForABackBufferStopsStartUp) {
  ASSERT_TRUE(Load([](tools::ScriptBuilder&) {}));
  // Load has already made a 640 x 480 main window. It is destroyed and the records are reset so
  // that the second creation starts with no window, and the last check can't be met or spoiled by
  // the first one.
  engine().platform.windows->Destroy(0);
  CreateWindowRecords(engine());
  record(0).width = 8193;
  record(0).height = 16;
  record(0).title = "Game";
  EXPECT_EQ(CreateMainWindow(engine()), -1);
  EXPECT_EQ(TranscriptCount("X=8193, Y=16"), 1u);
  // "ウィンドウが生成できませんでした。"
  EXPECT_EQ(TranscriptCount("\xe3\x82\xa6\xe3\x82\xa3\xe3\x83\xb3\xe3\x83\x89\xe3\x82\xa6\xe3\x81\x8c"), 1u);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_FALSE(host().Info(0).exists);
}

struct BackBufferCase {
  const char* name;
  int32_t width;
  int32_t height;
  int result;
};
class BackBufferTest : public test::WindowFixture, public ::testing::WithParamInterface<BackBufferCase> {};

TEST_P(BackBufferTest, Refuses8193AndHostileSizes) {
  const BackBufferCase& c = GetParam();
  ASSERT_TRUE(Load([](tools::ScriptBuilder&) {}));
  TakeReport();
  // Window 2 has a record but was never created, so a buffer can be allocated without a host
  // window. Failure is 1 here, whereas CreateMainWindow reports -1.
  EXPECT_EQ(AllocWindowBackBuffer(engine(), 2, c.width, c.height), c.result);
  const WindowRecord& window = record(2);
  if (c.result == 0) {
    ASSERT_NE(window.back_record, nullptr);
    EXPECT_EQ(window.back_record->width, c.width);
    EXPECT_EQ(window.back_record->height, c.height);
    EXPECT_FALSE(engine().run.flags.quit.load());
  } else {
    // Null is what the reset record already held, so this shows that a refused size attaches
    // nothing; it doesn't show what happens to an earlier buffer.
    EXPECT_EQ(window.back_record, nullptr);
    EXPECT_TRUE(engine().run.flags.quit.load());
    // The memory shortage is the report that ends the run.
    EXPECT_NE(engine().core.errors.composed.find(BuiltinText("メモリ不足です。")), std::string::npos);
  }
}

// A height of 2 keeps the width cases small: 8192 x 2 x 4 is 65536 bytes, so only the width limit
// separates them. The huge height needs 64 x 2^30 x 4 = 2^38 bytes, which wraps to 0 in 32 bits,
// so a narrow size calculation would let it through.
INSTANTIATE_TEST_SUITE_P(Cases, BackBufferTest,
                         ::testing::Values(BackBufferCase{"Width8192", 8192, 2, 0},
                                           BackBufferCase{"Width8193", 8193, 2, 1},
                                           BackBufferCase{"HugeHeight", 64, 1 << 30, 1},
                                           BackBufferCase{"NegativeHeight", 64, -5, 1}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(MainWindowTest, ANewBackBufferReplacesTheOldOne) {
  ASSERT_TRUE(Load([](tools::ScriptBuilder&) {}));
  ASSERT_EQ(AllocWindowBackBuffer(engine(), 0, 32, 16), 0);
  // The record is fetched again after the call, because a pointer taken before it could refer to
  // the replaced buffer.
  EXPECT_EQ(record(0).back_record->width, 32);
  EXPECT_EQ(record(0).back_record->allocated_height, 16);
}

TEST_F(MainWindowTest, RecordsStartOverWithEveryWindowNotCreated) {
  ASSERT_TRUE(Load([](tools::ScriptBuilder&) {}));
  // Leaves stale values in the input state and in a record, so the checks below prove a real reset
  // and not just untouched defaults.
  engine().shell->input.wheel_delta = 120;
  record(2).title = "old";
  CreateWindowRecords(engine());
  for (int i = 0; i < kWindowCount; ++i) {
    EXPECT_FALSE(WindowExists(engine(), i));
    EXPECT_EQ(record(i).index, i);
    EXPECT_EQ(record(i).back_record, nullptr);
  }
  EXPECT_EQ(record(2).title, "");
  // The reset value is 1, not zero, so clearing the record to zeros would fail here.
  EXPECT_EQ(record(0).maximise_allowed, 1);
  EXPECT_EQ(engine().shell->input.wheel_delta, 0);
}

}  // namespace
}  // namespace qv
