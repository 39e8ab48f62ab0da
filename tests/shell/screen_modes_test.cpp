// Full screen and the output size: the fit of the output for every scaling
// mode, the monitor that holds the main window, the choice of the display
// mode, and full screen entered and left by WINDOW fullscreen=... as
// compiled scripts on the headless desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/startup.h"
#include "platform/null/null_monitors.h"
#include "shell/screen_modes.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using platform::DisplayMode;
using platform::Rect;

// --- The output fit (pure) ---------------------------------------------------------

struct FitCase {
  const char* name;
  ScalingMode mode;
  bool scaled_window;
  ScreenSize logical, client, monitor;
  OutputFit expected;
};

class FitOutputTest : public ::testing::TestWithParam<FitCase> {};

std::string Describe(const OutputFit& fit) {
  return std::to_string(fit.output.width) + "x" + std::to_string(fit.output.height) + " fit " +
         std::to_string(static_cast<int>(fit.fit_kind));
}

TEST_P(FitOutputTest, GivesTheOutputAndFit) {
  const FitCase& c = GetParam();
  const OutputFit fit = FitOutput(c.mode, c.scaled_window, c.logical, c.client, c.monitor);
  EXPECT_TRUE(fit == c.expected) << Describe(fit) << ", expected " << Describe(c.expected);
}

constexpr ScreenSize kGame{800, 600};
constexpr ScreenSize kMonitor{1920, 1080};
constexpr ScreenSize kWide{1920, 1080};  // wider than the game's 4:3
constexpr ScreenSize kTall{1000, 1200};  // taller than 4:3

INSTANTIATE_TEST_SUITE_P(
    Table, FitOutputTest,
    ::testing::Values(
        // Fit: the whole frame inside, bars on two sides.
        FitCase{"FitWide", ScalingMode::kFit, false, kGame, kWide, kMonitor, {{1440, 1080}, FitKind::kFitHeight}},
        FitCase{"FitTall", ScalingMode::kFit, false, kGame, kTall, kMonitor, {{1000, 750}, FitKind::kFitWidth}},
        // Fill: the client covered, the frame cut; never halved.
        FitCase{"FillWide", ScalingMode::kFill, false, kGame, kWide, kMonitor, {{1920, 1440}, FitKind::kFitWidth}},
        FitCase{"FillTall", ScalingMode::kFill, false, kGame, kTall, kMonitor, {{1600, 1200}, FitKind::kFitHeight}},
        FitCase{"Stretch", ScalingMode::kStretch, false, kGame, {1000, 1000}, kMonitor,
                {{1000, 1000}, FitKind::kStretched}},
        // Too tall for the monitor: half the monitor.
        FitCase{"StretchLargerThanMonitor", ScalingMode::kStretch, false, kGame, {1920, 1200}, kMonitor,
                {{960, 540}, FitKind::kStretched}},
        FitCase{"NoneWide", ScalingMode::kNone, false, kGame, kWide, kMonitor, {{800, 600}, FitKind::kUnscaled}},
        FitCase{"NoneGameLargerThanMonitor", ScalingMode::kNone, false, {2560, 1440}, kWide, kMonitor,
                {{960, 540}, FitKind::kUnscaled}},
        // The scaled window always fits, whatever the mode.
        FitCase{"ScaledWindowFillWide", ScalingMode::kFill, true, kGame, kWide, kMonitor,
                {{1440, 1080}, FitKind::kFitHeight}},
        FitCase{"ScaledWindowNoneTall", ScalingMode::kNone, true, kGame, kTall, kMonitor,
                {{1000, 750}, FitKind::kFitWidth}},
        // Zero sizes: a zero divisor gives the client side, nothing is
        // negative, nothing is NaN.
        FitCase{"ZeroLogicalFit", ScalingMode::kFit, false, {0, 0}, kWide, kMonitor, {{1920, 1080}, FitKind::kFitWidth}},
        FitCase{"ZeroLogicalHeightFill", ScalingMode::kFill, false, {800, 0}, kWide, kMonitor,
                {{1920, 1080}, FitKind::kFitHeight}},
        FitCase{"ZeroLogicalWidthFit", ScalingMode::kFit, false, {0, 600}, kWide, kMonitor,
                {{0, 1080}, FitKind::kFitHeight}},
        FitCase{"ZeroClientFit", ScalingMode::kFit, false, kGame, {0, 0}, kMonitor, {{0, 0}, FitKind::kFitHeight}},
        FitCase{"ZeroClientFill", ScalingMode::kFill, false, kGame, {0, 0}, kMonitor, {{0, 0}, FitKind::kFitWidth}},
        // A monitor of unknown size halves nothing.
        FitCase{"UnknownMonitor", ScalingMode::kStretch, false, kGame, kWide, {0, 0},
                {{1920, 1080}, FitKind::kStretched}},
        // Products beyond 32 bits saturate instead of wrapping.
        FitCase{"HugeClientFill", ScalingMode::kFill, false, {1, 1}, {2000000000, 2000000000}, kMonitor,
                {{2000000000, 2000000000}, FitKind::kFitWidth}}),
    [](const ::testing::TestParamInfo<FitCase>& fit) { return std::string(fit.param.name); });

// --- The display-mode choice (pure) --------------------------------------------------

TEST(ChooseSameAspectModeTest, TakesTheSmallestModeOfTheMonitorsRatioThatHoldsTheGame) {
  const std::vector<DisplayMode> modes = platform::NullDisplayModes(1920, 1080);
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 1080}, {1280, 720}, 32), (ScreenSize{1280, 720}));
  // 1366 x 768 holds an 1300 x 700 game but is not of the ratio (1778 against
  // 1777): the next 16:9 mode is.
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 1080}, {1300, 700}, 32), (ScreenSize{1600, 900}));
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 1080}, {640, 480}, 32), (ScreenSize{1280, 720}));
  // Another depth, or a game larger than every mode: none.
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 1080}, {1280, 720}, 16), std::nullopt);
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 1080}, {2000, 720}, 32), std::nullopt);
  // A 4:3 monitor chooses among its own ratio.
  EXPECT_EQ(ChooseSameAspectMode(platform::NullDisplayModes(1024, 768), {1024, 768}, {700, 500}, 32),
            (ScreenSize{800, 600}));
}

TEST(ChooseSameAspectModeTest, AMonitorOrModeWithoutHeightHasNoRatio) {
  const std::vector<DisplayMode> modes = {{1280, 0, 32, 60}, {0, 0, 32, 60}, {1280, 720, 32, 60}};
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 0}, {640, 360}, 32), std::nullopt);
  EXPECT_EQ(ChooseSameAspectMode(modes, {0, 0}, {640, 360}, 32), std::nullopt);
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 1080}, {640, 360}, 32), (ScreenSize{1280, 720}));
}

// --- In the engine --------------------------------------------------------------------

using test::SetMark;
using test::Window;

class ScreenModesTest : public test::WindowFixture {
 protected:
  // The headless desktop with these monitors, and the screen of a 640 x 480
  // game as start-up sets it up.
  bool Start(const std::function<void(B&)>& body, std::vector<Rect> monitors = {{0, 0, 1920, 1080}}) {
    if (!Load(body)) return false;
    platform().monitors =
        platform::CreateMainThreadMonitors(platform::CreateNullMonitors(monitors, host()), platform().main_thread);
    engine().core.system.desktop_bits_per_pixel = 32;
    ScreenGeometry& geometry = screen();
    geometry.client = {640, 480};
    geometry.monitor_size = {monitors.front().width, monitors.front().height};
    geometry.scaling_mode = ScalingMode::kFit;
    return ReallocatePresentationBuffer(engine(), 640, 480);
  }
  ScreenGeometry& screen() { return engine().shell->screen; }
  std::vector<platform::MonitorInfo> Monitors() { return platform().monitors->List(); }

  void ExpectBufferHoldsOutput() {
    EXPECT_TRUE(PresentationBufferHoldsOutput(screen()))
        << "output " << screen().output.width << "x" << screen().output.height << ", buffer "
        << screen().buffer.capacity.width << "x" << screen().buffer.capacity.height;
  }
};

TEST_F(ScreenModesTest, ResizeScreenBufferSetsTheOutputAndKeepsTheBufferLargeEnough) {
  ASSERT_TRUE(Start([](B&) {}));
  const struct {
    ScalingMode mode;
    ScreenSize client;
    ScreenSize output;
    FitKind fit;
  } steps[] = {
      {ScalingMode::kFit, {1920, 1080}, {1440, 1080}, FitKind::kFitHeight},
      {ScalingMode::kFill, {1920, 1080}, {1920, 1440}, FitKind::kFitWidth},
      {ScalingMode::kStretch, {320, 200}, {320, 200}, FitKind::kStretched},
      {ScalingMode::kNone, {320, 200}, {640, 480}, FitKind::kUnscaled},
      {ScalingMode::kFit, {0, 0}, {0, 0}, FitKind::kFitHeight},
      {ScalingMode::kFill, {1000, 1200}, {1600, 1200}, FitKind::kFitHeight},
  };
  for (const auto& step : steps) {
    screen().scaling_mode = step.mode;
    EXPECT_EQ(ResizeScreenBuffer(engine(), 640, 480, step.client.width, step.client.height), 0);
    EXPECT_EQ(screen().output, step.output) << static_cast<int>(step.mode);
    EXPECT_EQ(screen().fit_kind, step.fit) << static_cast<int>(step.mode);
    ExpectBufferHoldsOutput();
  }
  EXPECT_FALSE(engine().run.flags.quit.load());
  // A fill wider than 8192 cannot be presented: the size box, 100010, and
  // the output that was there stays with its buffer.
  const ScreenSize before = screen().output;
  screen().scaling_mode = ScalingMode::kFill;
  ResizeScreenBuffer(engine(), 800, 100, 1920, 1080);
  EXPECT_EQ(screen().output, before);
  ExpectBufferHoldsOutput();
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_EQ(TranscriptCount("X=8640, Y=1080"), 1u);
}

TEST_F(ScreenModesTest, ANewGameSizeNeverLeavesTheOutputWithoutItsBuffer) {
  ASSERT_TRUE(Start([](B&) {}));
  // Windowed: client and output take the size, the buffer grows with it.
  ChangeGameScreenSize(engine(), 1024, 768);
  EXPECT_EQ(record(0).width, 1024);
  EXPECT_EQ(screen().client, (ScreenSize{1024, 768}));
  EXPECT_EQ(screen().output, (ScreenSize{1024, 768}));
  ExpectBufferHoldsOutput();
  ChangeGameScreenSize(engine(), 320, 240);
  EXPECT_EQ(screen().output, (ScreenSize{320, 240}));
  ExpectBufferHoldsOutput();
  // Not above 0: nothing.
  ChangeGameScreenSize(engine(), 0, 100);
  ChangeGameScreenSize(engine(), 100, -1);
  EXPECT_EQ(record(0).width, 320);
  EXPECT_EQ(screen().output, (ScreenSize{320, 240}));
  // Scaled: fitted to the client that stays.
  screen().scaled = 1;
  screen().client = {1920, 1000};
  ChangeGameScreenSize(engine(), 400, 400);
  EXPECT_EQ(screen().client, (ScreenSize{1920, 1000}));
  EXPECT_EQ(screen().output, (ScreenSize{1000, 1000}));
  ExpectBufferHoldsOutput();
  // Too wide to present: the run ends, the output keeps its buffer.
  screen().scaled = 0;
  ChangeGameScreenSize(engine(), 9000, 10);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_EQ(screen().output, (ScreenSize{1000, 1000}));
  ExpectBufferHoldsOutput();
}

TEST_F(ScreenModesTest, FindWindowMonitorTakesTheMonitorNearestTheWindowsCentre) {
  ASSERT_TRUE(Start([](B&) {}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-1024, 0, 1024, 768}}));
  EXPECT_EQ(BindMonitorApi(engine()), 1);
  const struct {
    int x, y;
    int number;
    Rect monitor;
  } cases[] = {
      {100, 100, 0, {0, 0, 1920, 1080}},
      {2000, 100, 1, {1920, 0, 1280, 1024}},
      {-900, 300, 2, {-1024, 0, 1024, 768}},
      // Off every monitor: the nearest.
      {5000, 100, 1, {1920, 0, 1280, 1024}},
      {-2000, 900, 2, {-1024, 0, 1024, 768}},
      {-2000, 5000, 0, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(platform().windows->Move(0, c.x, c.y), platform::WindowResult::kOk);
    std::string device;
    EXPECT_EQ(FindWindowMonitor(engine(), 0, &device), c.number) << c.x << "," << c.y;
    EXPECT_EQ(device, platform::MonitorDeviceName(c.number));
    EXPECT_EQ(screen().monitor, c.monitor) << c.x << "," << c.y;
  }
  // A window that does not exist: nothing stored.
  std::string device = "kept";
  EXPECT_EQ(FindWindowMonitor(engine(), 2, &device), 0);
  EXPECT_EQ(device, "kept");
}

TEST_F(ScreenModesTest, WithoutMonitorsThePrimaryIsTheWorkAreaAndHasNoDevice) {
  ASSERT_TRUE(Start([](B&) {}));
  platform().monitors.reset();
  EXPECT_EQ(BindMonitorApi(engine()), 0);
  std::string device;
  EXPECT_EQ(FindWindowMonitor(engine(), 0, &device), 0);
  EXPECT_EQ(device, "");
  EXPECT_EQ(screen().monitor, platform::kNullWorkArea);
}

// Full screen as a script enters and leaves it.
void FullscreenScript(tools::ScriptBuilder& s) {
  Window(s, 0).Arg("fullscreen", tools::Expr::Int(1));
  SetMark(s, 1);
  s.Wait(1);
  Window(s, 0).Arg("fullscreen", tools::Expr::Int(0));
  SetMark(s, 2);
}

TEST_F(ScreenModesTest, FullScreenTakesTheSameAspectModeAndLeavingRestoresTheExactSizes) {
  ASSERT_TRUE(Start(FullscreenScript));
  screen().same_aspect_mode = 1;
  // The window as the user left it: moved and drawn at a resized output.
  ASSERT_EQ(platform().windows->Move(0, 300, 200), platform::WindowResult::kOk);
  ASSERT_TRUE(ReallocatePresentationBuffer(engine(), 600, 450));
  const platform::WindowInfo before = platform().windows->Info(0);

  Pass();
  ASSERT_EQ(Mark(), 1);
  EXPECT_EQ(screen().fullscreen, 1);
  // A 640 x 480 game on a 1920 x 1080 monitor: the 1280 x 720 mode, fitted.
  EXPECT_EQ(screen().client, (ScreenSize{1280, 720}));
  EXPECT_EQ(screen().output, (ScreenSize{960, 720}));
  EXPECT_EQ(screen().fit_kind, FitKind::kFitHeight);
  EXPECT_EQ(screen().monitor_size, (ScreenSize{1920, 1080}));
  EXPECT_EQ(screen().saved_client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().saved_output, (ScreenSize{600, 450}));
  ExpectBufferHoldsOutput();
  // The monitor is in that mode and the borderless window covers it.
  EXPECT_EQ(Monitors().front().bounds, (Rect{0, 0, 1280, 720}));
  const platform::WindowInfo covering = platform().windows->Info(0);
  EXPECT_EQ(covering.style.frame, platform::WindowFrame::kPopup);
  EXPECT_EQ(covering.outer, (Rect{0, 0, 1280, 720}));

  Pass();
  ASSERT_EQ(Mark(), 2);
  EXPECT_EQ(screen().fullscreen, 0);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().output, (ScreenSize{600, 450}));
  EXPECT_EQ(screen().saved_client, ScreenSize{});
  EXPECT_EQ(screen().saved_output, ScreenSize{});
  EXPECT_EQ(screen().monitor_size, (ScreenSize{1920, 1080}));
  ExpectBufferHoldsOutput();
  EXPECT_EQ(Monitors().front().bounds, (Rect{0, 0, 1920, 1080}));
  const platform::WindowInfo after = platform().windows->Info(0);
  EXPECT_EQ(after.outer, before.outer);
  EXPECT_EQ(after.style, before.style);
  EXPECT_EQ(after.client_width, 640);
  EXPECT_EQ(after.client_height, 480);
  EXPECT_FALSE(engine().run.flags.quit.load());
}

TEST_F(ScreenModesTest, WithoutTheSameAspectOptionTheMonitorKeepsItsOwnSize) {
  ASSERT_TRUE(Start(FullscreenScript, {{0, 0, 1920, 1080}, {1920, 0, 1366, 768}}));
  screen().same_aspect_mode = 0;
  ASSERT_EQ(platform().windows->Move(0, 2100, 100), platform::WindowResult::kOk);
  Pass();
  ASSERT_EQ(screen().fullscreen, 1);
  // The second monitor, at its own size.
  EXPECT_EQ(screen().monitor, (Rect{1920, 0, 1366, 768}));
  EXPECT_EQ(screen().client, (ScreenSize{1366, 768}));
  EXPECT_EQ(screen().output, (ScreenSize{1024, 768}));
  EXPECT_EQ(platform().windows->Info(0).outer, (Rect{1920, 0, 1366, 768}));
  Pass();
  EXPECT_EQ(screen().fullscreen, 0);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
}

// Monitors whose host refuses every full screen.
class RefusingMonitors final : public platform::Monitors {
 public:
  explicit RefusingMonitors(std::unique_ptr<platform::Monitors> inner) : inner_(std::move(inner)) {}
  std::vector<platform::MonitorInfo> List() override { return inner_->List(); }
  std::vector<DisplayMode> Modes(int number) override { return inner_->Modes(number); }
  platform::FullscreenResult EnterFullscreen(int, int, const std::optional<DisplayMode>&) override {
    return platform::FullscreenResult::kRefused;
  }
  void LeaveFullscreen(int window) override { inner_->LeaveFullscreen(window); }
  void MoveCursor(platform::ScreenPoint point) override { inner_->MoveCursor(point); }

 private:
  std::unique_ptr<platform::Monitors> inner_;
};

TEST_F(ScreenModesTest, ARefusedDisplayModeFallsBackToTheWindowWithTheSizesItHad) {
  adjust_game = [](tools::GameData& game) { game.messages.push_back({105210, "#105210 refused"}); };
  ASSERT_TRUE(Start([](B& s) {
    Window(s, 0).Arg("fullscreen", Expr::Int(1));
    SetMark(s, 1);
  }));
  platform().monitors = std::make_unique<RefusingMonitors>(std::move(platform().monitors));
  const platform::WindowInfo before = platform().windows->Info(0);
  Pass();
  EXPECT_EQ(Mark(), 1);  // the run goes on
  EXPECT_FALSE(engine().run.flags.quit.load());
  EXPECT_EQ(TranscriptCount("#105210 refused"), 1u);
  EXPECT_EQ(screen().fullscreen, 0);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().saved_output, ScreenSize{});
  ExpectBufferHoldsOutput();
  EXPECT_EQ(platform().windows->Info(0).outer, before.outer);
  EXPECT_EQ(platform().windows->Info(0).style, before.style);
}

TEST_F(ScreenModesTest, WithoutDisplayModesTheBoxSaysSoAndTheWindowStays) {
  ASSERT_TRUE(Start([](B& s) {
    Window(s, 0).Arg("fullscreen", Expr::Int(1));
    SetMark(s, 1);
  }));
  platform().monitors.reset();
  Pass();
  EXPECT_EQ(Mark(), 1);
  EXPECT_FALSE(engine().run.flags.quit.load());
  // The primary monitor is the work area then.
  EXPECT_EQ(TranscriptCount("1920 x 1040"), 1u);
  EXPECT_EQ(screen().fullscreen, 0);
  EXPECT_EQ(screen().client, (ScreenSize{640, 480}));
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
  ExpectBufferHoldsOutput();
}

TEST_F(ScreenModesTest, AZeroHeightMonitorTakesItsOwnSizeWithoutDividing) {
  ASSERT_TRUE(Start([](B&) {}));
  screen().same_aspect_mode = 1;
  const std::vector<DisplayMode> modes = platform::NullDisplayModes(1920, 1080);
  EXPECT_EQ(ChooseSameAspectMode(modes, {1920, 0}, {640, 480}, 32), std::nullopt);
  // A monitor lookup that failed leaves a monitor of no size: the output
  // keeps its size instead of vanishing.
  screen().monitor_size = {0, 0};
  screen().scaling_mode = ScalingMode::kNone;
  ResizeScreenBuffer(engine(), 640, 480, 0, 0);
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
}

TEST_F(ScreenModesTest, ShutdownInFullScreenGivesTheDesktopItsModeBack) {
  ASSERT_TRUE(Start([](B& s) { Window(s, 0).Arg("fullscreen", Expr::Int(1)); }));
  Pass();
  ASSERT_EQ(screen().fullscreen, 1);
  ASSERT_EQ(Monitors().front().bounds, (Rect{0, 0, 1280, 720}));
  ShutdownEngine(engine());
  EXPECT_EQ(screen().fullscreen, 0);
  EXPECT_EQ(screen().scaled, 0);
  EXPECT_EQ(Monitors().front().bounds, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(screen().output, (ScreenSize{640, 480}));
  ExpectBufferHoldsOutput();
}

TEST_F(ScreenModesTest, DesktopCompositionCannotBeSwitchedOff) {
  ASSERT_TRUE(Start([](B&) {}));
  EXPECT_EQ(DisableDwmComposition(engine()), -1);
}

}  // namespace
}  // namespace qv
