// WINDOW (105), WINDOWHIDE (106) and WINDOWINFO (107) run as compiled
// scripts against the headless desktop.
#include "shell/window_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/message_pump.h"
#include "platform/window_geometry.h"
#include "script/script_state.h"
#include "shell/shell_state.h"
#include "shell/window_shape.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using platform::ShapeRect;
using platform::ShowState;
using test::kIntVar;
using test::kRealVar;
using test::kTextVar;
using test::SetMark;
using test::Window;
using test::WindowHide;
using test::WindowInfo;
using Expr = tools::Expr;
using B = tools::ScriptBuilder;

// The tests choose between Run, when the script needs nothing else, and Load, when flags, layers
// or host windows must be set up before the first Pass. Results are checked on two sides that may
// differ: host() tells what the desktop shows, record() what the engine has noted for the window.
class WindowCommandsTest : public test::WindowFixture {
 protected:
  // The position of a window in the desktop's stacking order (0 = top).
  int StackPosition(int window) {
    // A window that is not in the order gets the number of stacked windows, which is below every
    // real position.
    const std::vector<int> order = host().StackingOrder();
    return static_cast<int>(std::find(order.begin(), order.end(), window) - order.begin());
  }
  // A layer of width x height whose pixel colours come from `colour`.
  template <typename Colour>
  void Layer(std::string_view path, int32_t width, int32_t height, Colour colour) {
    // The layer is made after Load and before the Pass whose command names it. A failed assertion
    // ends only this helper, so the test itself goes on.
    ASSERT_NE(MakeLayer(path, width, height, colour), nullptr);
  }
};

// --- creating a sub-window ----------------------------------------------------

struct NewWindowCase {
  // Becomes the end of the test's name, so it may hold only letters and digits, without blanks.
  const char* name;
  uint8_t frame_style;
  // The corner of the whole window as the desktop places it, not the position kept in the record.
  platform::ScreenPoint corner;
};
class NewSubWindowTest : public WindowCommandsTest, public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewSubWindowTest, Is128SquareShownAndTitled) {
  // The style belongs to the game's settings, so it has to be set before Run builds the game.
  frame_style = GetParam().frame_style;
  ASSERT_TRUE(Run([](B& s) { Window(s, 1).Arg("title", Expr::Str("Sub")); }));
  // An empty report means that no command failed. It is checked first, because a refused command
  // would make the checks below fail for another reason.
  EXPECT_EQ(TakeReport(), "");
  const platform::WindowInfo info = host().Info(1);
  ASSERT_TRUE(info.exists);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.title, "Sub");
  EXPECT_EQ(info.client_width, 128);
  EXPECT_EQ(info.client_height, 128);
  EXPECT_EQ(info.outer.x, GetParam().corner.x);
  EXPECT_EQ(info.outer.y, GetParam().corner.y);
  // Sub-windows never get a sizing frame.
  EXPECT_FALSE(info.style.resizable);
  const WindowRecord& sub = record(1);
  EXPECT_TRUE(WindowExists(engine(), 1));
  EXPECT_EQ(sub.width, 128);
  // Stays 0 in the centred case too, where the desktop's corner is elsewhere: the record does not
  // take over a position that the script never gave.
  EXPECT_EQ(sub.x, 0);
  EXPECT_EQ(sub.visible, 1);
  EXPECT_EQ(sub.alpha, 256);
  // A sub-window starts without the right to maximise; the test of toggle_scaled on window 1
  // depends on this.
  EXPECT_EQ(sub.maximise_allowed, 0);
  EXPECT_EQ(sub.title, "Sub");
  // The back buffer must exist with its pixels right after creation, in the size of the client.
  ASSERT_NE(sub.back_record, nullptr);
  EXPECT_EQ(sub.back_record->width, 128);
  EXPECT_NE(sub.back_record->pixels, nullptr);
}

// The second corner comes from centring a plain 128 x 128 square, without any frame added, because
// the popup style is as large as its client.
INSTANTIATE_TEST_SUITE_P(Cases, NewSubWindowTest,
                         ::testing::Values(NewWindowCase{"CaptionAtOrigin", 1, {0, 0}},
                                           NewWindowCase{
                                               "PopupStyleCentred", 0,
                                               platform::CentreInWorkArea(platform::kNullWorkArea, 128, 128)}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Width and height give the client area, while x and y place the outer corner with the frame. One
// command both creates the window and applies the remaining keywords.
TEST_F(WindowCommandsTest, ANewWindowTakesItsSizeAndTheOtherKeywords) {
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 2)
        .Arg("title", Expr::Str("Tools"))
        .Arg("width", Expr::Int(300))
        .Arg("height", Expr::Int(200))
        .Arg("x", Expr::Int(40))
        .Arg("y", Expr::Int(50))
        .Arg("alpha", Expr::Int(100));
  }));
  EXPECT_EQ(TakeReport(), "");
  const platform::WindowInfo info = host().Info(2);
  EXPECT_EQ(info.client_width, 300);
  EXPECT_EQ(info.client_height, 200);
  EXPECT_EQ(info.outer.x, 40);
  EXPECT_EQ(info.outer.y, 50);
  EXPECT_EQ(record(2).alpha, 100);
}

// Window 1 is created here and window 0 only renamed, so both ways of setting a title are covered.
// An empty title still counts as given: the creation is not refused as it is when the keyword is
// missing.
TEST_F(WindowCommandsTest, AnEmptyTitleIsOneSpace) {
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 1).Arg("title", Expr::Str(""));
    Window(s, 0).Arg("title", Expr::Str(""));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(host().Info(1).title, " ");
  EXPECT_EQ(record(1).title, " ");
  EXPECT_EQ(host().Info(0).title, " ");
}

TEST_F(WindowCommandsTest, ALongTitleIsCutAtACharacterBoundary) {
  // 261 single bytes and a double-byte character would end at byte 263.
  const std::string title = std::string(261, 'a') + "\x82\xa0";
  ASSERT_TRUE(Run([&](B& s) { Window(s, 0).Arg("title", Expr::Str(title)); }));
  // Cutting by bytes alone could leave the first half of the character, 262 bytes in all. The 261
  // expected here show that the character is dropped whole.
  EXPECT_EQ(record(0).title, std::string(261, 'a'));
}

TEST_F(WindowCommandsTest, CreatingWithoutATitleIsRefused) {
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 3).Arg("width", Expr::Int(50));
    SetMark(s, 1);
  }));
  // The error ends the turn, so the mark behind the command stays 0, and it also asks the engine
  // to quit. Neither the desktop nor the engine may be left with a half-made window 3.
  EXPECT_EQ(TranscriptCount("#101320 WINDOW"), 1u);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_FALSE(host().Info(3).exists);
  EXPECT_FALSE(WindowExists(engine(), 3));
  EXPECT_EQ(Mark(), 0);
}

TEST_F(WindowCommandsTest, ABackBufferWiderThan8192EndsTheRunWithoutAWindow) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 1).Arg("title", Expr::Str("Wide")).Arg("width", Expr::Int(8193)); }));
  // The height was not given, so the message shows the default 128 beside the refused width. 8193
  // is the first width above the limit.
  EXPECT_EQ(TranscriptCount("X=8193, Y=128"), 1u);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_FALSE(host().Info(1).exists);
  EXPECT_FALSE(WindowExists(engine(), 1));
  // No back buffer may stay behind in the record, or the window would seem partly created to later
  // commands.
  EXPECT_EQ(record(1).back_record, nullptr);
}

TEST_F(WindowCommandsTest, SizesNoWindowCanHaveAreRefused) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 1).Arg("title", Expr::Str("Zero")).Arg("height", Expr::Int(0)); }));
  // The other side would have been the default 128; a single side of 0 is enough to refuse the
  // window.
  EXPECT_EQ(TranscriptCount("#101310 WINDOW height 0"), 1u);
  EXPECT_FALSE(host().Info(1).exists);
}

// --- size ----------------------------------------------------------------

struct ModeCase {
  const char* name;
  // False chooses the scaled window, not the normal one: in both cases exactly one of the two
  // flags is set.
  bool fullscreen;
};
class SizeInScreenModeTest : public WindowCommandsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SizeInScreenModeTest, IsIgnoredAlsoForANewWindow) {
  // Load is needed because the mode flag must be set between building the game and running the
  // commands.
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("Sub")).Arg("width", Expr::Int(300)).Arg("height", Expr::Int(90));
    Window(s, 0).Arg("width", Expr::Int(800));
  }));
  (GetParam().fullscreen ? engine().shell->screen.fullscreen : engine().shell->screen.scaled) = 1;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  // The new window asked for 300 x 90 and gets the default 128 x 128 without an error: in these
  // modes the size keywords are passed over, not refused.
  EXPECT_EQ(host().Info(1).client_width, 128);
  EXPECT_EQ(record(1).height, 128);
  EXPECT_EQ(record(0).width, 640);
  EXPECT_EQ(host().Info(0).client_width, 640);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeInScreenModeTest,
                         ::testing::Values(ModeCase{"Fullscreen", true}, ModeCase{"Scaled", false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(WindowCommandsTest, ANewLogicalSizeBecomesTheClientAndTheCornerStays) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 0).Arg("width", Expr::Int(800)); }));
  // The corner is worked out for the old size, 640 x 480. A window centred again for its new width
  // of 800 would lie further left, so equal corners prove that only the size changed.
  const platform::ScreenPoint corner = platform::CentreInWorkArea(platform::kNullWorkArea, 640, 480);
  const platform::WindowInfo info = host().Info(0);
  EXPECT_EQ(record(0).width, 800);
  EXPECT_EQ(record(0).height, 480);
  EXPECT_EQ(info.client_width, 800);
  EXPECT_EQ(info.client_height, 480);
  EXPECT_EQ(info.outer.x, corner.x);
  EXPECT_EQ(info.outer.y, corner.y);
}

TEST_F(WindowCommandsTest, TheCurrentWidthNeitherMovesNorResizes) {
  ASSERT_TRUE(Load([](B& s) { Window(s, 0).Arg("width", Expr::Int(640)); }));
  // Messages left over from loading are thrown away, so that any message found after the pass must
  // come from the command.
  while (engine().platform.messages->Take()) {
  }
  const platform::Rect before = host().Info(0).outer;
  Pass();
  EXPECT_EQ(host().Info(0).outer, before);
  // An empty queue shows more than an unchanged rectangle: the host was not even asked to move or
  // resize the window.
  EXPECT_FALSE(engine().platform.messages->HasMessage());
}

// The second side follows from the logical 640 x 480. The 5000 asked for is cut to the monitor's
// 1000, which gives a height of 1000 * 480 / 640 = 750; later a height of 240 gives a width of 240
// * 640 / 480 = 320.
TEST_F(WindowCommandsTest, AspectWidthIsLimitedByTheMonitor) {
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 0).Arg("aspect_width", Expr::Int(5000));
    s.Wait(1);
    Window(s, 0).Arg("aspect_height", Expr::Int(240));
  }));
  // The monitor is made small after Load and before the first command; its 900 lines leave room
  // for the 750 needed, so only the width is limited.
  engine().shell->screen.monitor_size = {1000, 900};
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(host().Info(0).client_width, 1000);
  EXPECT_EQ(host().Info(0).client_height, 750);
  // The logical size stays.
  EXPECT_EQ(record(0).width, 640);
  EXPECT_EQ(record(0).height, 480);
  Pass();
  EXPECT_EQ(host().Info(0).client_width, 320);
  EXPECT_EQ(host().Info(0).client_height, 240);
}

// --- stacking, switches, flashing -------------------------------------------

TEST_F(WindowCommandsTest, ZOrderThreePutsASubWindowDirectlyBehindTheMain) {
  // New windows are stacked above the main one, so window 1 has to move down past it, while window
  // 2 must stay where it is.
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("One"));
    Window(s, 2).Arg("title", Expr::Str("Two"));
    Window(s, 1).Arg("z_order", Expr::Int(3));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(StackPosition(1), StackPosition(0) + 1);
  EXPECT_LT(StackPosition(2), StackPosition(0));
}

TEST_F(WindowCommandsTest, ZOrderOneIsTopmostAndFiveOnlyLeavesIt) {
  // The wait splits the two orders into two passes, so the topmost state can be seen before value
  // 5 takes it away.
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("One")).Arg("z_order", Expr::Int(1));
    s.Wait(1);
    Window(s, 1).Arg("z_order", Expr::Int(5));
  }));
  Pass();
  EXPECT_TRUE(host().Info(1).style.topmost);
  Pass();
  EXPECT_FALSE(host().Info(1).style.topmost);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(WindowCommandsTest, ZOrderThreeIsRefusedForTheMainWindow) {
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 0).Arg("z_order", Expr::Int(3));
    SetMark(s, 1);
  }));
  EXPECT_EQ(TranscriptCount("#101310 WINDOW z_order 3"), 1u);
  // The refusal ends the turn, so the mark after the command is not reached.
  EXPECT_EQ(Mark(), 0);
}

struct CloseModeCase {
  const char* name;
  int window;
  int64_t mode;
  bool accepted;
};
class CloseModeTest : public WindowCommandsTest, public ::testing::WithParamInterface<CloseModeCase> {};

TEST_P(CloseModeTest, ThreeIsForSubWindowsOnly) {
  const CloseModeCase c = GetParam();
  ASSERT_TRUE(Run([&](B& s) {
    // A sub-window has to be created first, with the title that creation demands; the main window
    // exists from the start.
    if (c.window > 0) Window(s, c.window).Arg("title", Expr::Str("Sub"));
    Window(s, c.window).Arg("close_mode", Expr::Int(c.mode));
  }));
  if (c.accepted) {
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(record(c.window).close_mode, c.mode);
  } else {
    EXPECT_EQ(TranscriptCount("#101310 WINDOW close_mode " + std::to_string(c.mode)), 1u);
    // A refused mode leaves the start value 1 in the record, both for 3 and for the negative
    // number.
    EXPECT_EQ(record(c.window).close_mode, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseModeTest,
                         ::testing::Values(CloseModeCase{"SubThree", 1, 3, true}, CloseModeCase{"MainTwo", 0, 2, true},
                                           CloseModeCase{"MainThree", 0, 3, false},
                                           CloseModeCase{"MainNegative", 0, -1, false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(WindowCommandsTest, SwitchesFlashVisibilityAndForegroundReachTheWindow) {
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("Sub"));
    // No title is needed here, since window 1 already exists and the keywords change it in place.
    Window(s, 1)
        .Arg("maximize_allowed", Expr::Int(1))
        .Arg("minimize_allowed", Expr::Int(0))
        .Arg("flash_count", Expr::Int(3))
        .Arg("flash_timeout", Expr::Int(250))
        .Arg("visible", Expr::Int(0));
    s.Wait(1);
    Window(s, 1).Arg("visible", Expr::Int(1)).Arg("foreground", Expr::Int(1));
    // Both windows ask for the foreground in the same pass. The later command wins, so window 0
    // ends up active and on top.
    Window(s, 0).Arg("foreground", Expr::Int(1));
  }));
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(record(1).maximise_allowed, 1);
  EXPECT_EQ(record(1).minimise_allowed, 0);
  EXPECT_EQ(host().FlashCount(1), 3);
  // Here the record follows the visible keyword, unlike after WINDOWHIDE, which leaves it at 1.
  EXPECT_EQ(record(1).visible, 0);
  EXPECT_FALSE(host().Info(1).visible);
  Pass();
  EXPECT_TRUE(host().Info(1).visible);
  EXPECT_TRUE(host().Info(0).active);
  EXPECT_EQ(StackPosition(0), 0);
}

TEST_F(WindowCommandsTest, MaximizeBoxAndResizableChangeTheStyle) {
  // The project starts without a sizing frame, so that the keyword has something to change. The
  // value must be set before Run builds the game.
  resizable = 0;
  ASSERT_TRUE(Run([](B& s) { Window(s, 0).Arg("maximize_box", Expr::Int(0)).Arg("resizable", Expr::Int(1)); }));
  EXPECT_EQ(TakeReport(), "");
  const platform::WindowStyle style = host().Info(0).style;
  EXPECT_FALSE(style.maximize_box);
  EXPECT_TRUE(style.resizable);
  // The new value goes into the project's settings as well as to the window's style.
  EXPECT_EQ(engine().script->project.config.resizable, 1);
  // The frame measured before the change, for the next size change.
  const platform::FrameEdges old_frame = platform::NullFrameEdges(platform::WindowStyle{});
  EXPECT_EQ(engine().shell->screen.frame_size_pending, 1);
  EXPECT_EQ(engine().shell->screen.frame_size.width, old_frame.left + old_frame.right);
}

// --- screen modes --------------------------------------------------------------

TEST_F(WindowCommandsTest, FullscreenSetsTheFlagAndRedrawsTheWholeCanvas) {
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 0).Arg("fullscreen", Expr::Int(1));
    s.Wait(1);
    Window(s, 0).Arg("fullscreen", Expr::Int(2));
  }));
  CgRecord& canvas = *CgRecordOf(record(0).shown_group);
  // The dirty areas are emptied first, so the full area found after the pass must come from the
  // command and not from the canvas's creation.
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  // Set beforehand so that the second pass can show it being cleared together with the full-screen
  // flag.
  engine().shell->screen.scaled = 1;
  Pass();
  EXPECT_EQ(engine().shell->screen.fullscreen, 1);
  EXPECT_EQ(canvas.whole_area, 1);
  // Right and bottom are the last pixels inside the area: a canvas of 640 x 480 gives 639 and 479.
  EXPECT_EQ(canvas.dirty_rect.right, 639);
  EXPECT_EQ(canvas.dirty_rect.bottom, 479);
  Pass();
  // Any value but 1 leaves full screen and the scaled window.
  EXPECT_EQ(engine().shell->screen.fullscreen, 0);
  EXPECT_EQ(engine().shell->screen.scaled, 0);
}

TEST_F(WindowCommandsTest, FullscreenIsForTheMainWindowOnly) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 1).Arg("title", Expr::Str("Sub")).Arg("fullscreen", Expr::Int(1)); }));
  EXPECT_EQ(engine().shell->screen.fullscreen, 0);
}

TEST_F(WindowCommandsTest, ShowStatesMinimiseHideAndRestore) {
  // State 1 minimises and leaves the window visible, state 2 minimises and hides it, and state 0
  // brings it back.
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("One")).Arg("show_state", Expr::Int(1));
    Window(s, 2).Arg("title", Expr::Str("Two")).Arg("show_state", Expr::Int(2));
    s.Wait(1);
    Window(s, 1).Arg("show_state", Expr::Int(0));
  }));
  // Restoring a window also ends the scaled mode and asks for a device reset, even when it is a
  // sub-window. The flag is set here so that the change can be seen.
  engine().shell->screen.scaled = 1;
  Pass();
  EXPECT_EQ(host().Info(1).show_state, ShowState::kMinimized);
  EXPECT_TRUE(host().Info(1).visible);
  EXPECT_EQ(host().Info(2).show_state, ShowState::kMinimized);
  EXPECT_FALSE(host().Info(2).visible);
  // The queue is emptied between the passes, since paint messages from creating the windows would
  // otherwise pass for the one expected after the restore.
  while (engine().platform.messages->Take()) {
  }
  Pass();
  EXPECT_EQ(host().Info(1).show_state, ShowState::kNormal);
  EXPECT_EQ(engine().shell->screen.scaled, 0);
  EXPECT_EQ(engine().render.mode.device_reset_request.load(), 1);
  // The restored window is painted again.
  bool painted = false;
  // Every message is taken and one match is enough; other messages may come before or after it.
  while (const auto message = engine().platform.messages->Take()) {
    painted |= message->kind == platform::MessageKind::kPaint && message->window == 1;
  }
  EXPECT_TRUE(painted);
}

TEST_F(WindowCommandsTest, ToggleScaledMaximisesAndRestoresTheMainWindow) {
  ASSERT_TRUE(Load([](B& s) {
    // The value 0 toggles as well: the keyword works by being present.
    Window(s, 0).Arg("toggle_scaled", Expr::Int(0));
    s.Wait(1);
    Window(s, 0).Arg("toggle_scaled", Expr::Int(0));
  }));
  // The command posts the maximise and restore commands; the window
  // procedure answers them as the main loop hands them over.
  Pass();
  // Without this step the posted command would still lie in the queue, and neither the flag nor
  // the window's state would have changed.
  DrainMessages(engine());
  EXPECT_EQ(engine().shell->screen.scaled, 1);
  // Holds the window's number plus one: 1 for the main window here, and 2 for window 1 in the next
  // test.
  EXPECT_EQ(engine().shell->window_requests.maximise, 1);
  EXPECT_EQ(host().Info(0).show_state, ShowState::kMaximized);
  Pass();
  DrainMessages(engine());
  EXPECT_EQ(engine().shell->screen.scaled, 0);
  EXPECT_EQ(host().Info(0).show_state, ShowState::kNormal);
}

TEST_F(WindowCommandsTest, ToggleScaledOnAWindowThatMayNotMaximiseOnlyRecordsTheRequest) {
  // Window 1 is new and so has maximise_allowed 0, which is why the request is noted but the
  // window keeps its normal state.
  ASSERT_TRUE(Run([](B& s) { Window(s, 1).Arg("title", Expr::Str("Sub")).Arg("toggle_scaled", Expr::Int(1)); }));
  DrainMessages(engine());
  EXPECT_EQ(engine().shell->window_requests.maximise, 2);
  EXPECT_EQ(host().Info(1).show_state, ShowState::kNormal);
  EXPECT_EQ(engine().shell->screen.scaled, 0);
}

// --- layers: shown group, menu, shape, drag layer ------------------------------

TEST_F(WindowCommandsTest, AShownGroupIsMarkedAndRedrawnWhole) {
  ASSERT_TRUE(Load([](B& s) { Window(s, 1).Arg("title", Expr::Str("Sub")).Arg("group", Expr::Str(":W1/")); }));
  // The group must be there before the command runs, so it is made between Load and Pass. Its 64 x
  // 32 pixels give the 63 and 31 expected of the dirty area.
  ASSERT_NE(CgCreateBlank(engine(), "W1", 64, 32, 2), nullptr);
  // The main canvas is marked as shown by hand, so that the last check can tell whether giving
  // window 1 a group wrongly took the mark from window 0's.
  CgRecord& main_canvas = *CgRecordOf(record(0).shown_group);
  main_canvas.window_shown = 1;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  ObjectNode* w1 = FindObjectByPath(engine().core.objects.cg.root(), "W1", FindMode::kGroup);
  ASSERT_NE(w1, nullptr);
  EXPECT_EQ(record(1).shown_group, w1);
  const CgRecord& canvas = *CgRecordOf(w1);
  EXPECT_EQ(canvas.window_shown, 1);
  EXPECT_EQ(canvas.whole_area, 1);
  EXPECT_EQ(canvas.dirty_rect.right, 63);
  EXPECT_EQ(canvas.dirty_rect.bottom, 31);
  // The main window still shows W0.
  EXPECT_EQ(main_canvas.window_shown, 1);
}

TEST_F(WindowCommandsTest, AMissingGroupIsReportedWithTheTextAsGiven) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 0).Arg("group", Expr::Str("nowhere/")); }));
  // The report keeps the closing slash, which shows that it quotes the script's text and not a
  // path rebuilt for the search.
  EXPECT_EQ(TranscriptCount("#101250 WINDOW nowhere/"), 1u);
  EXPECT_TRUE(engine().run.flags.quit.load());
}

TEST_F(WindowCommandsTest, AnEmptyGroupCannotBeShown) {
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 0).Arg("group", Expr::Str(":W9/"));
    SetMark(s, 1);
  }));
  // The group exists but has no pixels, so the refusal comes from its size and not from a failed
  // search.
  ASSERT_NE(CgCreateBlank(engine(), "W9", 0, 0, 3), nullptr);
  Pass();
  EXPECT_EQ(TranscriptCount("\xe3\x82\xb5\xe3\x82\xa4\xe3\x82\xba\xe3\x81\x8c 0x0"), 1u);  // "サイズが 0x0"
  // The window is left with no group at all rather than with the one it showed before, so code
  // that uses shown_group must expect null.
  EXPECT_EQ(record(0).shown_group, nullptr);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_EQ(Mark(), 0);
}

TEST_F(WindowCommandsTest, TheMenuNameIsKeptAbsolute) {
  ASSERT_TRUE(Load([](B& s) {
    // The menu must exist: its bar is built at once.
    s.Cmd(tools::kCmdMenuItem).Arg("path", Expr::Str("bar")).Arg("caption", Expr::Str("bar")).Arg("order", Expr::Int(1));
    Window(s, 0).Arg("menu", Expr::Str("bar"));
    s.Wait(1);
    Window(s, 0).Arg("menu", Expr::Str(""));
  }));
  Pass();
  EXPECT_EQ(TakeReport(), "");
  // The script gives just "bar"; the record keeps it with the prefix "M0/". An empty name, given
  // in the second pass, removes the menu and stays empty without a prefix.
  EXPECT_EQ(record(0).menu_name, "M0/bar");
  Pass();
  EXPECT_EQ(record(0).menu_name, "");
}

TEST_F(WindowCommandsTest, AnAllBlackShapeHidesTheWholeMainWindow) {
  ASSERT_TRUE(Load([](B& s) { Window(s, 1).Arg("title", Expr::Str("Sub")).Arg("shape", Expr::Str("mask")); }));
  // Every pixel is black, and black pixels are left out of the region, so no rectangle remains.
  Layer("W0/mask", 8, 4, [](int32_t, int32_t) { return 0x00000000u; });
  Pass();
  EXPECT_EQ(TakeReport(), "");
  // The main window is shaped, whichever window the command names.
  ASSERT_TRUE(host().Shape(0).has_value());
  // An empty list and no value mean different things: the main window has a shape that shows
  // nothing, while window 1 has no shape and would be drawn in full.
  EXPECT_TRUE(host().Shape(0)->empty());
  EXPECT_FALSE(host().Shape(1).has_value());
}

TEST_F(WindowCommandsTest, AOneRowShapeGivesOneRowRegion) {
  ASSERT_TRUE(Load([](B& s) { Window(s, 0).Arg("shape", Expr::Str("bar")); }));
  // The smallest height a layer can have. The colour is dark but not black, so all five pixels
  // belong to the region and join into one rectangle.
  Layer("W0/bar", 5, 1, [](int32_t, int32_t) { return 0xFF102030u; });
  Pass();
  ASSERT_TRUE(host().Shape(0).has_value());
  EXPECT_EQ(*host().Shape(0), (std::vector<ShapeRect>{{0, 0, 5, 1}}));
}

TEST_F(WindowCommandsTest, AShapeOf2000RectanglesEndsTheTurnAndKeepsTheOldShape) {
  ASSERT_TRUE(Load([](B& s) {
    // Both keywords name the same existing layer, so a drag layer that is not set afterwards was
    // never reached; it cannot have failed to be found.
    Window(s, 0).Arg("shape", Expr::Str("dots")).Arg("drag_layer", Expr::Str("dots"));
    SetMark(s, 1);
  }));
  // White and black alternate: 2000 runs in one row.
  Layer("W0/dots", 4000, 1, [](int32_t x, int32_t) { return x % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u; });
  const std::vector<ShapeRect> old_shape{{0, 0, 10, 10}};
  // The old shape is given to the host directly, so there is something that the refused shape
  // could wrongly replace.
  ASSERT_EQ(host().SetShape(0, old_shape), platform::WindowResult::kOk);
  Pass();
  // Too many rectangles end the turn without any error report, unlike a missing layer. The next
  // pass goes on with the script and reaches the mark.
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(*host().Shape(0), old_shape);
  // The keywords after the shape were not applied and the task waits.
  EXPECT_EQ(engine().windows.drag_layer.set, 0);
  EXPECT_EQ(Mark(), 0);
  Pass();
  EXPECT_EQ(Mark(), 1);
}

TEST_F(WindowCommandsTest, TheDragLayerIsKeptByItsNode) {
  ASSERT_TRUE(Load([](B& s) { Window(s, 0).Arg("drag_layer", Expr::Str("handle")); }));
  Layer("W0/handle", 2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  Pass();
  EXPECT_EQ(engine().windows.drag_layer.set, 1);
  // The node itself is compared and not a name, so the layer kept must be the very object that the
  // path W0/handle finds.
  EXPECT_EQ(engine().windows.drag_layer.node,
            FindObjectByPath(engine().core.objects.cg.root(), "W0/handle", FindMode::kLeaf));
}

TEST_F(WindowCommandsTest, AMissingShapeOrDragLayerIsReported) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 0).Arg("drag_layer", Expr::Str("ghost")); }));
  // The report shows the name as the script wrote it, without the "W0/" under which the window's
  // layers are found.
  EXPECT_EQ(TranscriptCount("#101250 WINDOW ghost"), 1u);
  EXPECT_EQ(engine().windows.drag_layer.set, 0);
}

// --- WINDOWHIDE ----------------------------------------------------------------

TEST_F(WindowCommandsTest, HideWithoutAWindowDoesNothing) {
  ASSERT_TRUE(Run([](B& s) {
    // No keyword at all, so no window is meant. The script must run on to the mark without an
    // error.
    WindowHide(s);
    SetMark(s, 1);
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Mark(), 1);
}

TEST_F(WindowCommandsTest, HideHidesASubWindowAndKeepsItsRecord) {
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("Sub"));
    WindowHide(s).Arg("window", Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_FALSE(host().Info(1).visible);
  // Only the desktop's window is hidden. The record still says 1, so it cannot be used to ask
  // whether a window hidden this way can be seen.
  EXPECT_EQ(record(1).visible, 1);
}

TEST_F(WindowCommandsTest, HideRefusesTheMainWindow) {
  ASSERT_TRUE(Run([](B& s) { WindowHide(s).Arg("window", Expr::Int(0)); }));
  EXPECT_EQ(TranscriptCount("#101330 WINDOWHIDE window 0"), 1u);
  EXPECT_TRUE(engine().run.flags.quit.load());
}

TEST_F(WindowCommandsTest, AnIndexOutsideTheFourWindowsIsRefused) {
  // A command table without the range check of keyword 0.
  adjust_game = [](tools::GameData& game) {
    // The check in the command table would stop such an index before the commands saw it.
    // Switching it off lets 4 and -1 through, so the commands' own range checks are what is
    // tested.
    for (const int command : {tools::kCmdWindow, tools::kCmdWindowHide}) {
      game.commands.commands.at(static_cast<size_t>(command)).keywords.at(0).check = 0;
    }
  };
  ASSERT_TRUE(Load([](B& s) {
    // The error ends the turn; the next pass goes on here.
    Window(s, 4).Arg("title", Expr::Str("Far"));
    WindowHide(s).Arg("window", Expr::Int(-1));
  }));
  Pass();
  EXPECT_EQ(TranscriptCount("#101310 WINDOW window 4"), 1u);
  // The first report is taken away so that it does not stand in the way of the second command's.
  TakeReport();
  // Only a run's first error shows its dialog.
  engine().core.errors.dialog_shown = false;
  Pass();
  EXPECT_EQ(TranscriptCount("#101310 WINDOWHIDE window -1"), 1u);
}

// --- WINDOWINFO ----------------------------------------------------------------

struct MissingWindowCase {
  const char* name;
  // The query to ask; each is written into an integer, a real and a text variable in turn.
  const char* keyword;
};
class InfoOfMissingWindowTest : public WindowCommandsTest, public ::testing::WithParamInterface<MissingWindowCase> {};

TEST_P(InfoOfMissingWindowTest, WritesZeroOrEmptyWhateverIsAsked) {
  const char* keyword = GetParam().keyword;
  ASSERT_TRUE(Run([&](B& s) {
    // Window 2 is never created. The variables start as 99 and "old", so the zeros and the empty
    // text must have been written. Even "exists" into a text passes without an error here, while
    // for an existing window the same request is reported as #101140.
    WindowInfo(s, 2, kIntVar).Arg(keyword, Expr::Int(1));
    WindowInfo(s, 2, kRealVar).Arg(keyword, Expr::Int(1));
    WindowInfo(s, 2, kTextVar).Arg(keyword, Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(IntResult(), 0);
  EXPECT_EQ(RealResult(), 0.0);
  EXPECT_EQ(TextResult(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoOfMissingWindowTest,
                         ::testing::Values(MissingWindowCase{"Exists", "exists"}, MissingWindowCase{"Alpha", "alpha"},
                                           MissingWindowCase{"Title", "title"},
                                           MissingWindowCase{"Minimized", "minimized"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

struct InfoCase {
  const char* name;
  const char* keyword;
  // The answer as an integer. 99 is the variable's start value and stands for nothing written.
  int64_t expected;
};
class InfoQueryTest : public WindowCommandsTest, public ::testing::WithParamInterface<InfoCase> {};

// Window 1 made 300 x 200 at (40, 50), alpha 77, then minimised; the main
// window shown and active, full screen and scaled flags and the monitor
// set by the test.
TEST_P(InfoQueryTest, AnswersOneProperty) {
  const InfoCase c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    Window(s, 1)
        .Arg("title", Expr::Str("Sub"))
        .Arg("width", Expr::Int(300))
        .Arg("height", Expr::Int(200))
        .Arg("x", Expr::Int(40))
        .Arg("y", Expr::Int(50))
        .Arg("alpha", Expr::Int(77))
        .Arg("show_state", Expr::Int(1));
    // The wait holds the query back until the test has set the screen flags.
    s.Wait(1);
    auto info = WindowInfo(s, 1, kIntVar);
    // The case without a query adds no keyword at all; the command then names only its window and
    // its result.
    if (*c.keyword != 0) info.Arg(c.keyword, Expr::Int(0));
  }));
  Pass();
  // The flags must not be set before the first pass, because in full screen or in the scaled
  // window the 300 x 200 of the new window would be ignored and it would come out as 128 x 128.
  engine().shell->screen.fullscreen = 1;
  engine().shell->screen.scaled = 1;
  engine().shell->screen.monitor_id = 0x12340042;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(IntResult(), c.expected);
}

// The window is minimised when it is asked, yet it still answers with its normal position and
// size, counts as visible and is not active. The monitor's number comes back whole, with its upper
// half.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoQueryTest,
    ::testing::Values(InfoCase{"Exists", "exists", 1}, InfoCase{"Alpha", "alpha", 77},
                      InfoCase{"Visible", "visible", 1}, InfoCase{"Active", "active", 0}, InfoCase{"X", "x", 40},
                      InfoCase{"Y", "y", 50}, InfoCase{"Width", "width", 300}, InfoCase{"Height", "height", 200},
                      InfoCase{"ClientWidth", "client_width", 300}, InfoCase{"ClientHeight", "client_height", 200},
                      InfoCase{"Monitor", "monitor", 0x12340042}, InfoCase{"Fullscreen", "fullscreen", 1},
                      InfoCase{"Scaled", "scaled", 1}, InfoCase{"Minimized", "minimized", 1},
                      // Not a query: nothing is written.
                      InfoCase{"NoQuery", "", 99}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(WindowCommandsTest, InfoTakesTheFirstQueryInItsOwnOrder) {
  ASSERT_TRUE(Load([](B& s) {
    // Scaled (16) comes before the monitor (14); alpha (3) before both.
    WindowInfo(s, 0, kIntVar).Arg("monitor", Expr::Int(0)).Arg("scaled", Expr::Int(0));
    WindowInfo(s, 0, kRealVar).Arg("scaled", Expr::Int(0)).Arg("alpha", Expr::Int(0));
  }));
  // With 5 as the monitor's number the 0 written to the integer can only be the scaled flag. In
  // the same way 256 is the main window's alpha and not that flag's 0.
  engine().shell->screen.monitor_id = 5;
  Pass();
  EXPECT_EQ(IntResult(), 0);
  EXPECT_EQ(RealResult(), 256.0);
}

TEST_F(WindowCommandsTest, InfoReportsWhereTheUserMovedTheWindow) {
  ASSERT_TRUE(Load([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("Sub"));
    s.Wait(1);
    WindowInfo(s, 1, kIntVar).Arg("x", Expr::Int(0));
  }));
  Pass();
  // The host moves the window itself, as a user's drag would, without any script command. The next
  // pass must give the new place to the query and also put it into the record.
  ASSERT_EQ(host().Move(1, 321, 45), platform::WindowResult::kOk);
  Pass();
  EXPECT_EQ(IntResult(), 321);
  EXPECT_EQ(record(1).x, 321);
}

TEST_F(WindowCommandsTest, InfoExistsAsRealAndTitleAsText) {
  ASSERT_TRUE(Run([](B& s) {
    // The existing main window answers "exists" with 1, which a real variable holds as 1.0; the
    // keyword's own value 0 plays no part.
    WindowInfo(s, 0, kRealVar).Arg("exists", Expr::Int(0));
    WindowInfo(s, 0, kTextVar).Arg("title", Expr::Int(0));
    // A title into a number leaves the number alone.
    WindowInfo(s, 0, kIntVar).Arg("title", Expr::Int(0));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(RealResult(), 1.0);
  EXPECT_EQ(TextResult(), "Game");
  // Still the start value, and the empty report above shows that the mismatch was no error either.
  EXPECT_EQ(IntResult(), 99);
}

TEST_F(WindowCommandsTest, InfoExistsIntoATextIsReported) {
  ASSERT_TRUE(Run([](B& s) {
    WindowInfo(s, 0, kTextVar).Arg("exists", Expr::Int(0));
    SetMark(s, 1);
  }));
  // A number into a text variable is an error, the reverse of a title into a number, which is
  // passed over in silence. The text keeps its old value.
  EXPECT_EQ(TranscriptCount("#101140"), 1u);
  EXPECT_EQ(TextResult(), "old");
}

}  // namespace
}  // namespace qv
