// The window procedure on the headless desktop: the user's boxes, frame
// drags, drops, clicks on the drag layer and the tray arrive as messages
// and are answered as the main loop hands them over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/message_pump.h"
#include "script/system_variable_numbers.h"
#include "script/system_variables.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using platform::MessageKind;
using platform::ShowState;
using platform::WindowMessage;
namespace sv = system_variable;
using test::Window;

// Drives the window procedure without a display: a test loads a game, posts window messages and
// drains the queue, then compares the engine's shell state with what the headless host reports for
// the same window. LoadMain puts the window record, the screen geometry and the presentation
// buffer at one logical size and clears the start-up messages, so later changes come from the
// test's own messages. Send and SysCommand post and drain in one step, which lets the checks run
// right after them. Tests that need a script with sub windows call Run instead of LoadMain, and
// Pass carries that script further.
class WindowProcedureTest : public test::WindowFixture {
 protected:
  // Loads the idle game with a main window of this logical size.
  void LoadMain(int32_t width, int32_t height) {
    // The size goes into the game's configuration through this hook, so it has to be set before
    // Load runs.
    adjust_game = [&](tools::GameData& game) {
      game.config.width = width;
      game.config.height = height;
    };
    ASSERT_TRUE(Load([](B&) {}));
    record(0).width = width;
    record(0).height = height;
    // The geometry is written by hand so that the maximise and limit tests work from a known 1920
    // x 1080 monitor. A test that needs a smaller monitor overrides monitor_size after LoadMain,
    // since a value set earlier would be overwritten here.
    ScreenGeometry& screen = engine().shell->screen;
    screen.client = {width, height};
    screen.monitor = {0, 0, 1920, 1080};
    screen.monitor_size = {1920, 1080};
    // This call sets the output size as well as the buffer: after LoadMain(640, 480) the output is
    // 640 x 480.
    ASSERT_TRUE(ResizePresentationBuffer(screen, width, height) == OutputBufferResult::kOk);
    // The new window's own messages first.
    DrainMessages(engine());
  }

  // Carries plain numbers only. Messages with a rectangle or a file list are built and posted by
  // the tests that need them, followed by the same drain.
  void Send(MessageKind kind, int window, int64_t wparam = 0, int64_t lparam = 0) {
    engine().platform.messages->Post(WindowMessage{kind, window, wparam, lparam});
    DrainMessages(engine());
  }
  void SysCommand(int64_t command, int window = 0) { Send(MessageKind::kSysCommand, window, command); }

  ScreenGeometry& screen() { return engine().shell->screen; }
  // The buffer holds the output, after every step.
  void ExpectBufferHoldsOutput() {
    // The capacity may exceed the output, so the comparisons are "at least" and not equality.
    const ScreenGeometry& geometry = screen();
    EXPECT_TRUE(PresentationBufferHoldsOutput(geometry));
    EXPECT_GE(geometry.buffer.capacity.width, geometry.output.width);
    EXPECT_GE(geometry.buffer.capacity.height, geometry.output.height);
  }
  // Reads the cleared running flag, which is separate from run.flags.quit; the close mode tests
  // look at both.
  bool QuitPosted() { return !engine().run.flags.running.load(); }
};

// --- minimise, maximise, restore -------------------------------------------------

TEST_F(WindowProcedureTest, MinimiseMaximiseAndRestoreGiveBackTheExactSizes) {
  LoadMain(640, 480);
  // Taken before any command, so the restored window can be compared with its first client and
  // outer sizes, frame included.
  const platform::WindowInfo before = host().Info(0);
  SysCommand(platform::kScMinimize);
  EXPECT_EQ(engine().shell->window_requests.minimise, 1);
  EXPECT_EQ(host().Info(0).show_state, ShowState::kMinimized);
  SysCommand(platform::kScRestore);
  EXPECT_EQ(host().Info(0).show_state, ShowState::kNormal);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));

  SysCommand(platform::kScMaximize);
  EXPECT_EQ(engine().shell->window_requests.maximise, 1);
  // scaled is 1 while the game is stretched to the maximised client, and the restore below must
  // bring it back to 0.
  EXPECT_EQ(screen().scaled, 1);
  const platform::WindowInfo maximised = host().Info(0);
  EXPECT_EQ(maximised.show_state, ShowState::kMaximized);
  EXPECT_TRUE(maximised.style.resizable);  // the sizing frame came with it
  EXPECT_EQ(screen().client, (ScreenSize{maximised.client_width, maximised.client_height}));
  // The frame fills the height of the maximised client in the game's ratio.
  EXPECT_EQ(screen().output.height, maximised.client_height);
  // The width follows from the height: a client 1080 high would give 640 * 1080 / 480 = 1440,
  // leaving the rest of a wider client outside the output.
  EXPECT_EQ(screen().output.width, 640 * maximised.client_height / 480);
  ExpectBufferHoldsOutput();

  SysCommand(platform::kScRestore);
  const platform::WindowInfo restored = host().Info(0);
  EXPECT_EQ(screen().scaled, 0);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
  EXPECT_EQ(restored.show_state, ShowState::kNormal);
  // Maximising made the frame resizable, so the restore has to take that style away again. If it
  // stayed, the outer width compared below could differ even with the right client size.
  EXPECT_FALSE(restored.style.resizable);
  EXPECT_EQ(restored.client_width, before.client_width);
  EXPECT_EQ(restored.client_height, before.client_height);
  EXPECT_EQ(restored.outer.width, before.outer.width);
  ExpectBufferHoldsOutput();
}

// The request fields become 1 although the window does not change, so a script can still see what
// the user asked for. Both permissions are cleared after LoadMain, on the live record.
TEST_F(WindowProcedureTest, ARefusedMinimiseOrMaximiseOnlyRecordsTheRequestOrIsUndone) {
  LoadMain(640, 480);
  record(0).minimise_allowed = 0;
  record(0).maximise_allowed = 0;
  SysCommand(platform::kScMinimize);
  SysCommand(platform::kScMaximize);
  EXPECT_EQ(engine().shell->window_requests.minimise, 1);
  EXPECT_EQ(engine().shell->window_requests.maximise, 1);
  EXPECT_EQ(host().Info(0).show_state, ShowState::kNormal);
  EXPECT_EQ(screen().scaled, 0);
  // A window manager that minimised first: the refusal undoes it.
  host().Show(0, platform::ShowCommand::kMinimize);
  DrainMessages(engine());
  // kSysCommandDone in lparam tells the procedure that the host has already changed the window.
  // Refusing then takes an active step back to the normal state, where an ordinary request is
  // refused by doing nothing.
  Send(MessageKind::kSysCommand, 0, platform::kScMinimize, platform::kSysCommandDone);
  EXPECT_EQ(host().Info(0).show_state, ShowState::kNormal);
}

// No maximise came before, so there is no earlier size to return to. Neither the restore nor the
// position message after it may replace the current 640 x 480.
TEST_F(WindowProcedureTest, ARestoreOfAWindowThatWasNeverScaledKeepsItsSizes) {
  LoadMain(640, 480);
  SysCommand(platform::kScRestore);
  Send(MessageKind::kWindowPosChanged, 0);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
}

// --- close modes -------------------------------------------------------------------

TEST_F(WindowProcedureTest, ASubWindowClosedInModeThreeGoesAloneAndCanBeMadeAgain) {
  ASSERT_TRUE(Run([](B& s) {
    Window(s, 1).Arg("title", Expr::Str("Sub")).Arg("close_mode", Expr::Int(3));
    // The wait splits the script: the first window is made during Run, and the second command
    // stays pending until Pass. The close therefore happens between the two.
    s.Wait(1);
    Window(s, 1).Arg("title", Expr::Str("Again"));
  }));
  DrainMessages(engine());
  ASSERT_TRUE(WindowExists(engine(), 1));
  SysCommand(platform::kScClose, 1);
  EXPECT_FALSE(WindowExists(engine(), 1));
  EXPECT_FALSE(host().Info(1).exists);
  // Mode 3 must leave both run flags alone, so the main window and the script carry on.
  EXPECT_FALSE(QuitPosted());
  EXPECT_FALSE(engine().run.flags.quit.load());
  // Painting and a later WINDOW command find no stale window.
  Send(MessageKind::kPaint, 1);
  Pass();
  EXPECT_TRUE(WindowExists(engine(), 1));
  EXPECT_TRUE(host().Info(1).exists);
}

// The same close command on a sub window as in mode 3, but here it sets the quit flag and stops
// the main loop.
TEST_F(WindowProcedureTest, ASubWindowClosedInModeTwoEndsTheRun) {
  ASSERT_TRUE(Run([](B& s) { Window(s, 2).Arg("title", Expr::Str("Sub")).Arg("close_mode", Expr::Int(2)); }));
  DrainMessages(engine());
  SysCommand(platform::kScClose, 2);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_TRUE(QuitPosted());
}

TEST_F(WindowProcedureTest, CloseModeZeroLeavesTheWindowOpenForTheScript) {
  LoadMain(640, 480);
  record(0).close_mode = 0;
  SysCommand(platform::kScClose);
  // In mode 0 the close is turned into a system variable reading 1, and the script decides what to
  // do with it.
  EXPECT_EQ(GetSystemInt(engine(), sv::kCloseRequest, 0), 1);
  EXPECT_TRUE(host().Info(0).exists);
  EXPECT_FALSE(QuitPosted());
}

// --- sizing --------------------------------------------------------------------------

struct SizingCase {
  int64_t edge;
  int dx, dy;  // how far the dragged edge moves the rectangle's size
};

// A wide and a tall game.
class WindowSizingTest : public WindowProcedureTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Each case grows the outer rectangle by its own dx and dy, mostly out of ratio, and the procedure
// must correct it. A drag on one side therefore changes the other dimension too: pulling the top
// edge up by 90 also has to widen the client.
TEST_P(WindowSizingTest, DraggingAnyEdgeKeepsTheGamesAspect) {
  const auto [width, height] = GetParam();
  const SizingCase cases[] = {
      {platform::kEdgeLeft, 100, 0},       {platform::kEdgeRight, 100, 0},     {platform::kEdgeTop, 0, 90},
      {platform::kEdgeBottom, 0, 90},      {platform::kEdgeTopLeft, 120, 30},  {platform::kEdgeTopRight, 30, 120},
      {platform::kEdgeBottomLeft, 20, 150}, {platform::kEdgeBottomRight, 160, 10},
  };
  resizable = 1;
  LoadMain(width, height);
  for (const SizingCase& c : cases) {
    SCOPED_TRACE("edge " + std::to_string(c.edge));
    // Back to the game size, then the drag as the host sends it.
    ASSERT_EQ(host().ResizeClient(0, width, height), platform::WindowResult::kOk);
    DrainMessages(engine());
    ExpectBufferHoldsOutput();
    // The drag limits are asked for before the sizing message, and working them out must not cost
    // the buffer its room.
    Send(MessageKind::kGetMinMaxInfo, 0);
    ExpectBufferHoldsOutput();
    const platform::WindowInfo start = host().Info(0);
    ASSERT_EQ(start.client_width, width);
    WindowMessage sizing{MessageKind::kSizing, 0, c.edge, 0};
    // The message holds the outer rectangle, frame included, while the ratio is kept for the
    // client. The procedure has to allow for the frame between the two.
    sizing.rect = start.outer;
    sizing.rect.width += c.dx;
    sizing.rect.height += c.dy;
    const bool moves_left =
        c.edge == platform::kEdgeLeft || c.edge == platform::kEdgeTopLeft || c.edge == platform::kEdgeBottomLeft;
    const bool moves_top =
        c.edge == platform::kEdgeTop || c.edge == platform::kEdgeTopLeft || c.edge == platform::kEdgeTopRight;
    // Moving the origin back by the growth keeps the opposite edge in place: with dx 100, x falls
    // by 100 and the width rises by 100, so x + width is unchanged.
    if (moves_left) sizing.rect.x -= c.dx;
    if (moves_top) sizing.rect.y -= c.dy;
    engine().platform.messages->Post(sizing);
    DrainMessages(engine());
    const platform::WindowInfo after = host().Info(0);
    // The client grew in the game's ratio (to the rounding of a pixel) ...
    EXPECT_GT(after.client_width, width);
    // Sizes are whole pixels, so the ratio cannot be exact. One pixel of width shifts it by 1 /
    // height, and the tolerance of 2 / height allows up to two such pixels.
    EXPECT_NEAR(static_cast<double>(after.client_width) / after.client_height, static_cast<double>(width) / height,
                2.0 / after.client_height);
    // ... and the output and buffer followed it.
    EXPECT_EQ(screen().client, (ScreenSize{after.client_width, after.client_height}));
    EXPECT_EQ(screen().output, screen().client);
    ExpectBufferHoldsOutput();
    // The right and bottom edges stay when the left or top is dragged, the
    // corner otherwise.
    if (moves_left) {
      EXPECT_EQ(after.outer.x + after.outer.width, start.outer.x + start.outer.width);
    } else {
      EXPECT_EQ(after.outer.x, start.outer.x);
    }
    if (moves_top) {
      EXPECT_EQ(after.outer.y + after.outer.height, start.outer.y + start.outer.height);
    } else {
      // This also covers the plain left and right edges: the height added to keep the ratio goes
      // downwards. In the same way, a top or bottom drag adds its width to the right.
      EXPECT_EQ(after.outer.y, start.outer.y);
    }
  }
}

// One game is 4:3 and one is 9:16, so both a landscape and a portrait ratio pass through the eight
// edges.
INSTANTIATE_TEST_SUITE_P(WideAndTall, WindowSizingTest, ::testing::Values(std::pair{640, 480}, std::pair{360, 640}));

TEST_F(WindowProcedureTest, ASizeLargerThanTheMonitorIsLimitedToItInTheGamesRatio) {
  resizable = 1;
  LoadMain(640, 480);
  screen().monitor_size = {1280, 720};
  // 1800 x 1000 exceeds the 1280 x 720 monitor both ways. The height is cut to 720, and the width
  // follows as 720 * 640 / 480 = 960, which fits within 1280.
  ASSERT_EQ(host().ResizeClient(0, 1800, 1000), platform::WindowResult::kOk);
  DrainMessages(engine());
  EXPECT_EQ(host().Info(0).client_height, 720);
  EXPECT_EQ(host().Info(0).client_width, 960);
  EXPECT_EQ(screen().output, (ScreenSize{960, 720}));
  ExpectBufferHoldsOutput();
}

TEST_F(WindowProcedureTest, TheDragLimitsNeverShrinkTheBufferBelowTheOutput) {
  resizable = 1;
  LoadMain(640, 480);
  // An output larger than any window the monitor allows (command 93, a
  // scaled output): the limits must not take the room it needs.
  ASSERT_EQ(ResizePresentationBuffer(screen(), 4000, 3000), OutputBufferResult::kOk);
  screen().monitor_size = {800, 600};
  Send(MessageKind::kGetMinMaxInfo, 0);
  EXPECT_EQ(screen().output, (ScreenSize{4000, 3000}));
  ExpectBufferHoldsOutput();
  // The limits are outer sizes, so the frame height is added to the client heights. The upper
  // client height is the monitor's full 600, as 800 x 600 has the game's 4:3 ratio.
  const auto [low, high] = host().SizeLimits(0);
  const platform::FrameSize frame = platform::FrameSizeOf(host().Info(0));
  EXPECT_EQ(high.height, frame.height + 600);
  EXPECT_EQ(low.height, frame.height + 120);
}

// --- drops, the drag layer, the tray ---------------------------------------------------

TEST_F(WindowProcedureTest, DropsAreReadBackThroughTheSystemVariables) {
  LoadMain(640, 480);
  // Longer than any fixed name buffer (a host path may reach 4096 bytes).
  const std::string long_name = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(199, 'c');
  // The second path is created as a real directory, while the long one does not exist on disk. The
  // directory's name is expected back with a trailing backslash, the other without one.
  std::filesystem::create_directories(fixture_.root.Join("drop/フォルダ"));
  WindowMessage drop{MessageKind::kDropFiles, 0, 10, 10};
  drop.files = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{fixture_.root.Join("drop/" + long_name), fixture_.root.Join("drop/フォルダ")});
  engine().platform.messages->Post(drop);
  DrainMessages(engine());
  ASSERT_EQ(GetSystemInt(engine(), sv::kDroppedFileCount, 0), 2);
  const std::string first = GetSystemString(engine(), sv::kDroppedFileName, 0);
  const std::string second = GetSystemString(engine(), sv::kDroppedFileName, 1);
  // The three parts and two separators make 601 bytes before the root folder is added, so a name
  // cut at 600 or less would fail here.
  EXPECT_GT(first.size(), 600u);
  EXPECT_EQ(first, platform::FileSystem::ToEnginePath(fixture_.root.Join("drop/" + long_name)).value());
  EXPECT_EQ(second, platform::FileSystem::ToEnginePath(fixture_.root.Join("drop/フォルダ")).value() + "\\");

  // More than the list holds: the first 65536 are kept.
  drop.files = std::make_shared<const std::vector<std::string>>(kMaxDroppedFiles + 3, "/nowhere/x");
  engine().platform.messages->Post(drop);
  DrainMessages(engine());
  EXPECT_EQ(GetSystemInt(engine(), sv::kDroppedFileCount, 0), static_cast<int64_t>(kMaxDroppedFiles));
}

TEST_F(WindowProcedureTest, TheDragLayerDragsOnAnyPixelButPureBlack) {
  LoadMain(640, 480);
  // Left half pure black (opaque), right half transparent.
  CgRecord* layer = MakeLayer("W0/handle", 20, 10, [](int32_t x, int32_t) {
    // The colours separate the two possible rules. The left half is opaque but black, the right
    // half has zero alpha but a grey colour, so a test on alpha would give the opposite result.
    return x < 10 ? 0xFF000000u : 0x00808080u;
  });
  ASSERT_NE(layer, nullptr);
  engine().windows.drag_layer = WindowDragLayer{1, FindObjectByPath(engine().core.objects.cg.root(), "W0/handle",
                                                                     FindMode::kLeaf)};
  record(0).cursor_x = 3;
  record(0).cursor_y = 4;
  Send(MessageKind::kLeftButtonDown, 0, 3, 4);
  // A drag window of 0 means no drag began. The press is still recorded as mouse button 1, so the
  // click is not lost to the game.
  EXPECT_EQ(engine().shell->procedure.drag.window, 0);
  EXPECT_EQ(engine().shell->input.last_mouse_button, 1);
  record(0).cursor_x = 15;
  Send(MessageKind::kLeftButtonDown, 0, 15, 4);
  // Window 0 is recorded as 1 here, which keeps it apart from the 0 that means no drag. The press
  // position is kept with it.
  EXPECT_EQ(engine().shell->procedure.drag.window, 1);
  EXPECT_EQ(engine().shell->procedure.drag.x, 15);
  EXPECT_EQ(engine().shell->procedure.drag.y, 4);
}

TEST_F(WindowProcedureTest, TheTrayIconOpensItsPopupAndRedrawsTheWindow) {
  LoadMain(640, 480);
  // wparam names the icon and lparam the mouse event. A notification for an icon other than 123
  // must leave the popup at 0.
  Send(MessageKind::kTrayNotify, 0, 99, platform::kMouseRightUp);  // another icon
  EXPECT_EQ(engine().shell->procedure.popup.menu, 0);
  // Cleared first so that the shown group starts without a pending change before the icon is
  // clicked.
  CgRecordOf(record(0).shown_group)->changed = 0;
  Send(MessageKind::kTrayNotify, 0, 123, platform::kMouseRightUp);
  EXPECT_EQ(engine().shell->procedure.popup.menu, 2);
  EXPECT_EQ(CgRecordOf(record(0).shown_group)->whole_area, 1);
  EXPECT_TRUE(host().Info(0).active);
}

}  // namespace
}  // namespace qv
