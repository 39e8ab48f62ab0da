#include "render/presentation.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "media/movie/movie_playback.h"
#include "platform/frame_dump.h"
#include "render/compositor.h"
#include "pixels/frame_scaling.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

// Client coordinates beyond this are off every screen; saturating there
// keeps the host's own arithmetic (position plus size) from overflowing.
constexpr int64_t kFarOffScreen = int64_t{1} << 30;

int ClientCoordinate(int64_t value) { return static_cast<int>(std::clamp(value, -kFarOffScreen, kFarOffScreen)); }

int ClampToInt(int64_t value) {
  return static_cast<int>(std::min<int64_t>(value, std::numeric_limits<int>::max()));
}

// Half the difference, rounded toward zero: a client smaller than the
// output gives a negative offset.
int32_t CentreOffset(int32_t client, int32_t output) {
  return static_cast<int32_t>((int64_t{client} - output) / 2);
}

bool WindowCreated(const Engine& engine, int window) {
  return engine.windows.created_state[static_cast<size_t>(window)] == kWindowCreated;
}

bool HasBackRecord(const WindowRecord& record) { return record.back_record != nullptr; }

bool ValidWindowIndex(int window) { return window >= 0 && window < kWindowCount; }

CgRecord* DrawableRoot(Engine& engine, int window) {
  const WindowRecord& record = engine.windows.windows[static_cast<size_t>(window)];
  if (record.visible == 0 || record.shown_group == nullptr || !HasBackRecord(record)) return nullptr;
  CgRecord* root = CgRecordOf(WindowRootNode(engine, window));
  if (root == nullptr || root->visible == 0) return nullptr;
  return root;
}

PresentScaler BilinearScaler(const PresentInputs& inputs) {
  return inputs.sse ? PresentScaler::kBilinearThreaded : PresentScaler::kBilinear;
}

PresentInputs InputsFor(const Engine& engine, int window, const CgRecord& root) {
  const ScreenGeometry& screen = engine.shell->screen;
  PresentInputs inputs;
  inputs.window = window;
  inputs.root_x = static_cast<int32_t>(root.x);
  inputs.root_y = static_cast<int32_t>(root.y);
  inputs.root_width = root.width;
  inputs.root_height = root.height;
  inputs.left = static_cast<int32_t>(root.present_rect.left);
  inputs.top = static_cast<int32_t>(root.present_rect.top);
  inputs.right = static_cast<int32_t>(root.present_rect.right);
  inputs.bottom = static_cast<int32_t>(root.present_rect.bottom);
  inputs.client = screen.client;
  inputs.output = screen.output;
  inputs.fullscreen = screen.fullscreen != 0;
  inputs.scaled = screen.scaled != 0;
  inputs.scaling_mode = screen.scaling_mode;
  inputs.bilinear = engine.core.settings.bilinear_presentation;
  inputs.sse = engine.render.cpu.sse != 0 && engine.core.settings.allow_sse;
  inputs.game_thread_mode = engine.run.flags.game_thread_mode.load();
  return inputs;
}

// Scales the whole root into the presentation buffer at the output size.
// False when the pool was stopped under the job (the buffer is then
// incomplete and must not be shown).
bool ScaleIntoBuffer(Engine& engine, PresentScaler scaler, const CgRecord& root) {
  const ScreenGeometry& screen = engine.shell->screen;
  ScaleRequest request;
  request.destination = screen.buffer.pixels.get();
  request.source = root.pixels;
  request.source_width = root.width;
  request.source_height = root.height;
  if (scaler == PresentScaler::kNearestThreaded) {
    request.right = root.width - 1;
    request.bottom = root.height - 1;
    request.destination_width = screen.output.width;
    request.destination_height = screen.output.height;
    return ScaleNearestThreaded(engine.worker_pool, request);
  }
  // The bilinear scalers take hundredths of a pixel, which must fit their
  // 32-bit fields.
  constexpr int32_t kMaxHundredths = std::numeric_limits<int32_t>::max() / 100;
  if (std::max({root.width, root.height, screen.output.width, screen.output.height}) > kMaxHundredths) return false;
  request.right = (root.width - 1) * 100;
  request.bottom = (root.height - 1) * 100;
  request.destination_width = screen.output.width * 100;
  request.destination_height = screen.output.height * 100;
  switch (scaler) {
    case PresentScaler::kBilinear: ScaleBilinear(request); return true;
    case PresentScaler::kBilinearForPresent: ScaleBilinearForPresent(request); return true;
    case PresentScaler::kBilinearThreaded: return ScaleBilinearThreaded(engine.worker_pool, request);
    case PresentScaler::kNone:
    case PresentScaler::kNearestThreaded: break;
  }
  return false;
}

}  // namespace

void DumpPresentedFrame(Engine& engine, int window) {
  std::string& folder = engine.platform.dump_frames_folder;
  if (window != 0 || folder.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(engine.frame.frame_counter));
  std::string error;
  if (!platform::DumpWindowFrame(*engine.platform.windows, 0, folder + name, &error)) {
    std::fprintf(stderr, "qvengine: QV_DUMP_FRAMES: %s\n", error.c_str());
    folder.clear();
  }
}

platform::Rect BlackFillArea(int32_t logical_width, int32_t logical_height) {
  const int32_t width = std::max(logical_width, 0);
  return platform::Rect{0, 0, width - width % 4 + 4, std::max(logical_height, 0)};
}

PresentPlan PlanPresentation(const PresentInputs& inputs) {
  PresentPlan plan;
  const int64_t present_width = int64_t{inputs.right} - inputs.left + 1;
  const int64_t present_height = int64_t{inputs.bottom} - inputs.top + 1;
  const ScreenSize output = inputs.output;
  if (present_width <= 0 || present_height <= 0 || output.width <= 0 || output.height <= 0) return plan;
  plan.present = true;
  const bool main_window = inputs.window == 0;
  const bool at_output_size = inputs.root_width == output.width && inputs.root_height == output.height;
  const platform::Rect whole_output{0, 0, output.width, output.height};

  if (main_window && (inputs.fullscreen || inputs.scaled)) {
    // Centred in the client; the root's own position does not count.
    plan.sets_image_offset = true;
    plan.image_offset_x = CentreOffset(inputs.client.width, output.width);
    plan.image_offset_y = CentreOffset(inputs.client.height, output.height);
    plan.destination = {plan.image_offset_x, plan.image_offset_y};
    plan.source = whole_output;
    if (!inputs.fullscreen || (inputs.scaling_mode != ScalingMode::kNone && inputs.bilinear)) {
      // The scaled window is always smoothed.
      plan.scaler = BilinearScaler(inputs);
    } else if (inputs.scaling_mode != ScalingMode::kNone || !at_output_size) {
      // Scaling mode 0 stretches plainly, which is the nearest scaling.
      plan.scaler = PresentScaler::kNearestThreaded;
    }
    return plan;
  }

  if (main_window) {
    plan.sets_image_offset = true;
    plan.image_offset_x = plan.image_offset_y = 0;
  }
  if (main_window && !at_output_size) {
    // The user resized the window: the frame is scaled to the client.
    if (!inputs.bilinear) {
      plan.scaler = PresentScaler::kNearestThreaded;
    } else {
      // In game-thread mode the frame thread may hold the shared scaling
      // tables; presentation has its own.
      plan.scaler = inputs.game_thread_mode ? PresentScaler::kBilinearForPresent : BilinearScaler(inputs);
    }
    plan.source = whole_output;
    plan.destination = {ClientCoordinate(inputs.root_x), ClientCoordinate(inputs.root_y)};
    return plan;
  }

  // One to one, at the root's position.
  plan.source = {inputs.left, inputs.top, ClampToInt(present_width), ClampToInt(present_height)};
  plan.destination = {ClientCoordinate(int64_t{inputs.root_x} + inputs.left),
                      ClientCoordinate(int64_t{inputs.root_y} + inputs.top)};
  return plan;
}

// Why a paint takes the long way round (this file, the message queue, the
// engine's window procedure, RepaintWindow here again, then the platform's
// Present): presenting belongs to the main thread, which owns the windows,
// while frames may run on the game thread. The frame only asks; whichever
// thread it ran on, the main thread presents when its pump takes the paint.
int RequestWindowPaint(Engine& engine, int window) {
  const int quit = engine.run.flags.quit.load() ? 1 : 0;
  if (!ValidWindowIndex(window) || !WindowCreated(engine, window)) return quit;
  const CgRecord* root = DrawableRoot(engine, window);
  if (root == nullptr) {
    // Painted at every request while it stays undrawable, so nothing old
    // shows through.
    const WindowRecord& record = engine.windows.windows[static_cast<size_t>(window)];
    engine.platform.windows->FillBlack(window, BlackFillArea(record.width, record.height));
  } else if (root->changed != 0) {
    // The host's invalidation: the main thread presents when it takes
    // the message.
    engine.platform.messages->Post(platform::WindowMessage{platform::MessageKind::kPaint, window, 0, 0});
  }
  return engine.run.flags.quit.load() ? 1 : 0;
}

void RepaintWindow(Engine& engine, int window) {
  if (!ValidWindowIndex(window)) return;
  const WindowRecord& record = engine.windows.windows[static_cast<size_t>(window)];
  if (record.shown_group == nullptr || !HasBackRecord(record)) return;
  CgRecord* root = CgRecordOf(WindowRootNode(engine, window));
  if (root == nullptr) return;
  root->present_rect = WholeImageRect(*root);
  PresentWindow(engine, window, *root);
  root->changed = 1;
}

void PresentWindow(Engine& engine, int window, CgRecord& root) {
  if (engine.run.flags.quit.load() || !HoldsPixelsOfItsSize(root)) return;
  const PresentPlan plan = PlanPresentation(InputsFor(engine, window, root));
  if (!plan.present) return;
  ScreenGeometry& screen = engine.shell->screen;
  if (plan.sets_image_offset) {
    screen.image_offset_x = plan.image_offset_x;
    screen.image_offset_y = plan.image_offset_y;
  }
  platform::BgraImage image{root.pixels, root.width, root.height, ptrdiff_t{root.width} * kBytesPerPixel};
  if (plan.scaler != PresentScaler::kNone) {
    // A failed scaling leaves the previous picture, as a failed blit would.
    if (!PresentationBufferHoldsOutput(screen) || !ScaleIntoBuffer(engine, plan.scaler, root)) return;
    image = {screen.buffer.pixels.get(), screen.output.width, screen.output.height,
             ptrdiff_t{screen.output.width} * kBytesPerPixel};
  }
  engine.platform.windows->Present(window, image, plan.source, plan.destination);
  // A movie's picture lies over the main window's frame, as the player's
  // window lies over the game's.
  if (window == 0) PresentMoviePicture(engine);
  DumpPresentedFrame(engine, window);
}

}  // namespace qv
