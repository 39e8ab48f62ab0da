// Presentation: which scaler and offset each screen mode takes, the black
// fill of an undrawable window and the frame in the headless client.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/null/null_windows.h"
#include "pixels/frame_scaling.h"
#include "render/presentation.h"
#include "shell/shell_state.h"
#include "shell/window_creation.h"
#include "tests/render/compositor_scene.h"
#include "tests/render/presentation_fixture.h"

namespace qv {
namespace {

using platform::MessageKind;
using test::kHeight;
using test::kWidth;
using test::PresentationTest;

// --- The plan: pure decisions -------------------------------------------

PresentInputs Inputs(int window = 0) {
  PresentInputs inputs;
  inputs.window = window;
  inputs.root_width = 64;
  inputs.root_height = 48;
  inputs.right = 63;
  inputs.bottom = 47;
  inputs.client = {64, 48};
  inputs.output = {64, 48};
  return inputs;
}

struct ScalerCase {
  const char* name;
  bool fullscreen;
  bool scaled;
  ScalingMode mode;
  bool bilinear;
  bool sse;
  bool game_thread;
  bool root_at_output;
  PresentScaler expected;
};

TEST(PresentationPlanTest, EachScreenModeTakesItsScaler) {
  using S = PresentScaler;
  const ScalingMode none = ScalingMode::kNone, fit = ScalingMode::kFit, stretch = ScalingMode::kStretch;
  const ScalerCase cases[] = {
      // The scaled window is always smoothed, whatever flag and mode say.
      {"scaled, bilinear, sse", false, true, fit, true, true, false, false, S::kBilinearThreaded},
      {"scaled, nearest flag", false, true, fit, false, false, false, false, S::kBilinear},
      {"scaled, mode 0, nearest flag", false, true, none, false, true, false, true, S::kBilinearThreaded},
      // Full screen: the flag chooses, unless the mode is 0.
      {"full, fit, bilinear, sse", true, false, fit, true, true, false, false, S::kBilinearThreaded},
      {"full, stretch, bilinear", true, false, stretch, true, false, false, false, S::kBilinear},
      {"full, fit, nearest", true, false, fit, false, true, false, false, S::kNearestThreaded},
      {"full, mode 0, other size", true, false, none, true, true, false, false, S::kNearestThreaded},
      {"full, mode 0, output size", true, false, none, true, true, false, true, S::kNone},
      // Windowed, resized by the user.
      {"resized, bilinear, sse", false, false, fit, true, true, false, false, S::kBilinearThreaded},
      {"resized, bilinear", false, false, fit, true, false, false, false, S::kBilinear},
      {"resized, game thread", false, false, fit, true, true, true, false, S::kBilinearForPresent},
      {"resized, nearest", false, false, fit, false, true, true, false, S::kNearestThreaded},
      // Windowed at the output size: one to one.
      {"windowed", false, false, fit, true, true, false, true, S::kNone},
  };
  for (const ScalerCase& c : cases) {
    PresentInputs inputs = Inputs();
    inputs.fullscreen = c.fullscreen;
    inputs.scaled = c.scaled;
    inputs.scaling_mode = c.mode;
    inputs.bilinear = c.bilinear;
    inputs.sse = c.sse;
    inputs.game_thread_mode = c.game_thread;
    inputs.client = {100, 80};
    inputs.output = c.root_at_output ? ScreenSize{64, 48} : ScreenSize{80, 60};
    const PresentPlan plan = PlanPresentation(inputs);
    EXPECT_TRUE(plan.present) << c.name;
    EXPECT_EQ(plan.scaler, c.expected) << c.name;
    EXPECT_TRUE(plan.sets_image_offset) << c.name;
  }
}

TEST(PresentationPlanTest, CentredOffsetsRoundTowardZero) {
  struct Case {
    int32_t client, output, offset;
  } cases[] = {{1920, 1440, 240}, {101, 96, 2}, {96, 96, 0}, {93, 96, -1}, {95, 96, 0}, {92, 96, -2}};
  for (const Case& c : cases) {
    for (const bool fullscreen : {true, false}) {
      PresentInputs inputs = Inputs();
      inputs.fullscreen = fullscreen;
      inputs.scaled = !fullscreen;
      inputs.client = {c.client, c.client};
      inputs.output = {c.output, c.output};
      // The root's own position is ignored in both modes.
      inputs.root_x = 10;
      inputs.root_y = 20;
      const PresentPlan plan = PlanPresentation(inputs);
      EXPECT_EQ(plan.image_offset_x, c.offset) << c.client << " - " << c.output;
      EXPECT_EQ(plan.image_offset_y, c.offset);
      EXPECT_EQ(plan.destination.x, c.offset);
      EXPECT_EQ(plan.destination.y, c.offset);
      EXPECT_EQ(plan.source, (platform::Rect{0, 0, c.output, c.output}));
    }
  }
}

TEST(PresentationPlanTest, WindowedFramesGoToTheRootsPosition) {
  // At the output size: the PresentRect, one to one, at the root's place.
  PresentInputs inputs = Inputs();
  inputs.root_x = 10;
  inputs.root_y = 20;
  PresentPlan plan = PlanPresentation(inputs);
  EXPECT_EQ(plan.scaler, PresentScaler::kNone);
  EXPECT_EQ(plan.source, (platform::Rect{0, 0, 64, 48}));
  EXPECT_EQ(plan.destination.x, 10);
  EXPECT_EQ(plan.destination.y, 20);
  EXPECT_TRUE(plan.sets_image_offset);
  EXPECT_EQ(plan.image_offset_x, 0);
  EXPECT_EQ(plan.image_offset_y, 0);

  // A part of the frame lands at its own place.
  inputs.left = 5;
  inputs.top = 6;
  inputs.right = 9;
  inputs.bottom = 7;
  plan = PlanPresentation(inputs);
  EXPECT_EQ(plan.source, (platform::Rect{5, 6, 5, 2}));
  EXPECT_EQ(plan.destination.x, 15);
  EXPECT_EQ(plan.destination.y, 26);

  // Resized by the user: the scaled frame goes to the root's place too.
  inputs = Inputs();
  inputs.root_x = -3;
  inputs.root_y = 4;
  inputs.output = {128, 96};
  plan = PlanPresentation(inputs);
  EXPECT_EQ(plan.source, (platform::Rect{0, 0, 128, 96}));
  EXPECT_EQ(plan.destination.x, -3);
  EXPECT_EQ(plan.destination.y, 4);
}

TEST(PresentationPlanTest, SubWindowsAreOneToOneAndLeaveTheOffset) {
  for (const bool fullscreen : {false, true}) {
    PresentInputs inputs = Inputs(2);
    inputs.fullscreen = fullscreen;
    inputs.scaled = !fullscreen;
    inputs.output = {200, 100};  // the main window's output is not theirs
    inputs.root_x = 7;
    const PresentPlan plan = PlanPresentation(inputs);
    EXPECT_TRUE(plan.present);
    EXPECT_EQ(plan.scaler, PresentScaler::kNone);
    EXPECT_FALSE(plan.sets_image_offset);
    EXPECT_EQ(plan.destination.x, 7);
  }
}

TEST(PresentationPlanTest, NothingIsPresentedWithoutAnAreaOrAnOutput) {
  PresentInputs empty_rect = Inputs(1);
  empty_rect.right = empty_rect.left - 1;
  PresentInputs empty_height = Inputs();
  empty_height.bottom = -5;
  PresentInputs no_output = Inputs(3);  // the test holds for sub-windows too
  no_output.output = {0, 48};
  PresentInputs negative_output = Inputs();
  negative_output.output = {64, -1};
  for (const PresentInputs& inputs : {empty_rect, empty_height, no_output, negative_output}) {
    const PresentPlan plan = PlanPresentation(inputs);
    EXPECT_FALSE(plan.present);
    EXPECT_FALSE(plan.sets_image_offset);
  }
  // Hostile PresentRect values do not overflow.
  PresentInputs wide = Inputs();
  wide.left = INT32_MIN;
  wide.right = INT32_MAX;
  wide.root_x = INT32_MAX;
  const PresentPlan plan = PlanPresentation(wide);
  EXPECT_TRUE(plan.present);
  EXPECT_EQ(plan.source.width, INT32_MAX);
}

TEST(PresentationPlanTest, BlackFillCoversTheWidthToTheNextMultipleOfFourPlusFour) {
  EXPECT_EQ(BlackFillArea(64, 48), (platform::Rect{0, 0, 68, 48}));
  EXPECT_EQ(BlackFillArea(61, 3), (platform::Rect{0, 0, 64, 3}));
  EXPECT_EQ(BlackFillArea(0, 0), (platform::Rect{0, 0, 4, 0}));
  EXPECT_EQ(BlackFillArea(-5, -5), (platform::Rect{0, 0, 4, 0}));
}

// --- The presentation buffer ---------------------------------------------

TEST(PresentationBufferTest, CapacityNeverFallsBelowTheOutput) {
  ScreenGeometry screen;
  ASSERT_EQ(ResizePresentationBuffer(screen, 64, 48), OutputBufferResult::kOk);
  EXPECT_EQ(screen.output, (ScreenSize{64, 48}));
  EXPECT_EQ(screen.buffer.capacity, (ScreenSize{64, 48}));
  const uint8_t* first = screen.buffer.pixels.get();

  // A smaller output keeps the buffer it has.
  ASSERT_EQ(ResizePresentationBuffer(screen, 32, 40), OutputBufferResult::kOk);
  EXPECT_EQ(screen.buffer.pixels.get(), first);
  EXPECT_EQ(screen.output, (ScreenSize{32, 40}));
  EXPECT_TRUE(PresentationBufferHoldsOutput(screen));

  // Taller in one direction only: a new buffer.
  ASSERT_EQ(ResizePresentationBuffer(screen, 32, 49), OutputBufferResult::kOk);
  EXPECT_EQ(screen.buffer.capacity, (ScreenSize{32, 49}));
  EXPECT_TRUE(PresentationBufferHoldsOutput(screen));

  // Refusals leave output and buffer as they were.
  EXPECT_EQ(ResizePresentationBuffer(screen, 8193, 10), OutputBufferResult::kTooWide);
  EXPECT_EQ(ResizePresentationBuffer(screen, 8192, 1 << 20), OutputBufferResult::kOutOfMemory);
  EXPECT_EQ(ResizePresentationBuffer(screen, -1, 10), OutputBufferResult::kOutOfMemory);
  EXPECT_EQ(screen.output, (ScreenSize{32, 49}));
  EXPECT_TRUE(PresentationBufferHoldsOutput(screen));

  // The widest output is allowed.
  ASSERT_EQ(ResizePresentationBuffer(screen, 8192, 2), OutputBufferResult::kOk);
  EXPECT_TRUE(PresentationBufferHoldsOutput(screen));

  screen.output = {10, 10};
  screen.buffer = {};
  EXPECT_FALSE(PresentationBufferHoldsOutput(screen));
}

// --- Presentation on the headless windows -------------------------------

TEST_F(PresentationTest, AnUnchangedRootAsksForNothing) {
  scene_.EndFrame();
  ASSERT_EQ(Root().changed, 0);
  EXPECT_EQ(RequestWindowPaint(engine(), 0), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PresentationTest, TheResultIsTheQuitFlag) {
  engine().run.flags.quit.store(true);
  EXPECT_EQ(RequestWindowPaint(engine(), 0), 1);
  EXPECT_EQ(RequestWindowPaint(engine(), 3), 1);  // never created
  // Nothing is presented while the run ends.
  RepaintWindow(engine(), 0);
  EXPECT_EQ(windows().PresentCount(0), 0u);
}

TEST_F(PresentationTest, AnUndrawableWindowTurnsBlackAtEveryRequest) {
  CgRecord& root = Root();
  const auto all_black = [&] {
    const platform::ClientPixels client = Client();
    for (size_t i = 0; i < client.bgra.size(); i += 4) {
      if (client.bgra[i] != 0 || client.bgra[i + 1] != 0 || client.bgra[i + 2] != 0) return false;
    }
    return true;
  };
  // The root hidden, the window hidden, no back record: each is black at
  // every request, and never asks for a paint.
  const std::function<void(bool)> undrawable[] = {
      [&](bool on) { root.visible = on ? 0 : 1; },
      [&](bool on) { engine().windows.windows[0].visible = on ? 0 : 1; },
      [&](bool on) {
        if (on) {
          engine().windows.windows[0].back_record.reset();
        } else {
          ASSERT_EQ(AllocWindowBackBuffer(engine(), 0, kWidth, kHeight), 0);
        }
      },
  };
  for (const auto& make : undrawable) {
    make(true);
    for (int request = 0; request < 2; ++request) {
      MarkClient(0);
      ASSERT_FALSE(all_black());
      EXPECT_EQ(RequestWindowPaint(engine(), 0), 0);
      EXPECT_TRUE(all_black()) << "request " << request;
      EXPECT_TRUE(PaintRequests().empty());
    }
    // Drawable again: the next frame in which the root changed asks.
    make(false);
    root.changed = 1;
    EXPECT_EQ(RequestWindowPaint(engine(), 0), 0);
    EXPECT_EQ(PaintRequests(), std::vector<int>{0});
  }
}

TEST_F(PresentationTest, AWindowNeverCreatedIsSkipped) {
  // Window 1 shows a group but was never made: no host call, no message.
  ObjectNode* group = scene_.Group("W1", 0, 0, 16, 16);
  ASSERT_NE(group, nullptr);
  engine().windows.windows[1].shown_group = group;
  engine().windows.windows[1].visible = 1;
  for (int window = 1; window < kWindowCount; ++window) EXPECT_EQ(RequestWindowPaint(engine(), window), 0);
  EXPECT_TRUE(Messages().empty());

  // A host window the records do not count as created is left alone too.
  engine().windows.created_state[0] = kWindowNotCreated;
  Root().visible = 0;
  MarkClient(0);
  EXPECT_EQ(RequestWindowPaint(engine(), 0), 0);
  EXPECT_EQ(ClientBgr(0, 0, 1, 1), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A}));
  EXPECT_EQ(RequestWindowPaint(engine(), -1), 0);
  EXPECT_EQ(RequestWindowPaint(engine(), kWindowCount), 0);
  RepaintWindow(engine(), kWindowCount);
}

TEST_F(PresentationTest, ARootMovedTo10And20IsPresentedThere) {
  MarkClient(0);
  Root().x = 10;
  Root().y = 20;
  engine().shell->screen.image_offset_x = 5;
  RepaintWindow(engine(), 0);
  EXPECT_EQ(ClientBgr(10, 20, kWidth - 10, kHeight - 20), Bgr(Root().pixels, kWidth, 0, 0, kWidth - 10, kHeight - 20));
  EXPECT_EQ(ClientBgr(9, 19, 1, 1), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A}));
  EXPECT_EQ(engine().shell->screen.image_offset_x, 0);

  // In full screen the root's position is ignored: the frame is centred.
  engine().shell->screen.fullscreen = 1;
  engine().shell->screen.scaling_mode = ScalingMode::kNone;
  MarkClient(0);
  RepaintWindow(engine(), 0);
  EXPECT_EQ(ClientBgr(0, 0, kWidth, kHeight), RootBgr());
}

TEST_F(PresentationTest, ASubWindowLeavesTheMainOffsetAlone) {
  ObjectNode* group = scene_.Group("W1", 3, 4, 16, 12);
  ASSERT_NE(group, nullptr);
  MakeWindow(1, 24, 20);
  engine().windows.windows[1].shown_group = group;
  CgRecord& root = *CgRecordOf(group);
  for (int32_t i = 0; i < 16 * 12 * 4; ++i) root.pixels[i] = static_cast<uint8_t>(i * 7);
  engine().shell->screen.fullscreen = 1;  // not the sub-window's business
  engine().shell->screen.image_offset_x = 7;
  engine().shell->screen.image_offset_y = -9;
  RepaintWindow(engine(), 1);
  EXPECT_EQ(engine().shell->screen.image_offset_x, 7);
  EXPECT_EQ(engine().shell->screen.image_offset_y, -9);
  EXPECT_EQ(ClientBgr(3, 4, 16, 12, 1), Bgr(root.pixels, 16, 0, 0, 16, 12));
  EXPECT_EQ(windows().PresentCount(0), 0u);
}

TEST_F(PresentationTest, FullScreenScalesIntoTheBufferAndCentres) {
  // A 128 x 96 monitor, the frame fitted to 96 x 72.
  ScreenGeometry& screen = engine().shell->screen;
  ASSERT_EQ(windows().ResizeClient(0, 128, 96), platform::WindowResult::kOk);
  screen.fullscreen = 1;
  screen.client = {128, 96};
  ASSERT_EQ(ResizePresentationBuffer(screen, 96, 72), OutputBufferResult::kOk);
  struct Case {
    bool bilinear;
    bool allow_sse;
    PresentScaler scaler;
  } cases[] = {{true, true, PresentScaler::kBilinearThreaded},
               {true, false, PresentScaler::kBilinear},
               {false, true, PresentScaler::kNearestThreaded}};
  // The threaded and the plain bilinear forms round differently, so the
  // pixels tell which one ran.
  ASSERT_NE(Scaled(PresentScaler::kBilinear, 96, 72), Scaled(PresentScaler::kBilinearThreaded, 96, 72));
  for (const Case& c : cases) {
    engine().core.settings.bilinear_presentation = c.bilinear;
    engine().core.settings.allow_sse = c.allow_sse;
    engine().render.cpu.sse = 1;
    MarkClient(0);
    RepaintWindow(engine(), 0);
    EXPECT_EQ(screen.image_offset_x, 16);
    EXPECT_EQ(screen.image_offset_y, 12);
    EXPECT_EQ(ClientBgr(16, 12, 96, 72), Scaled(c.scaler, 96, 72)) << static_cast<int>(c.scaler);
    EXPECT_EQ(ClientBgr(15, 11, 1, 1), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A}));
    EXPECT_EQ(ClientBgr(112, 84, 1, 1), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A}));
  }

  // Scaling mode 0 stretches plainly: the nearest scaling.
  screen.scaling_mode = ScalingMode::kNone;
  engine().core.settings.bilinear_presentation = true;
  RepaintWindow(engine(), 0);
  EXPECT_EQ(ClientBgr(16, 12, 96, 72), Scaled(PresentScaler::kNearestThreaded, 96, 72));
}

TEST_F(PresentationTest, TheScaledWindowIsSmoothedAndAClientSmallerThanTheOutputCutsIt) {
  // A client 3 pixels narrower than the output: the offset is -1.
  ScreenGeometry& screen = engine().shell->screen;
  screen.scaled = 1;
  screen.client = {93, 72};
  ASSERT_EQ(windows().ResizeClient(0, 93, 72), platform::WindowResult::kOk);
  ASSERT_EQ(ResizePresentationBuffer(screen, 96, 72), OutputBufferResult::kOk);
  engine().core.settings.bilinear_presentation = false;  // ignored here
  engine().core.settings.allow_sse = false;
  RepaintWindow(engine(), 0);
  EXPECT_EQ(screen.image_offset_x, -1);
  EXPECT_EQ(screen.image_offset_y, 0);
  // The client shows output columns 1 to 93.
  const std::vector<uint8_t> scaled = Scaled(PresentScaler::kBilinear, 96, 72);
  std::vector<uint8_t> cut;
  for (int32_t row = 0; row < 72; ++row) {
    const auto first = scaled.begin() + (static_cast<ptrdiff_t>(row) * 96 + 1) * 3;
    cut.insert(cut.end(), first, first + 93 * 3);
  }
  EXPECT_EQ(ClientBgr(0, 0, 93, 72), cut);
}

TEST_F(PresentationTest, AnOutputOfZeroPresentsNothing) {
  ScreenGeometry& screen = engine().shell->screen;
  screen.output = {0, 0};
  screen.image_offset_x = 3;
  RepaintWindow(engine(), 0);
  EXPECT_EQ(windows().PresentCount(0), 0u);
  EXPECT_EQ(screen.image_offset_x, 3);
}

}  // namespace
}  // namespace qv
