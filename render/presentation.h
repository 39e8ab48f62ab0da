// Presentation: puts each window's composed frame into its client area.
//
// After a drawn frame the frame step asks every window for a paint
// (RequestWindowPaint); a window whose root layer changed gets a paint
// message, which the main thread's message pump answers with RepaintWindow.
// That copies the root layer's pixels into the client one to one, or scaled
// into the presentation buffer first (full screen, the scaled window, or a
// main window the user resized) and centred. A window that cannot be drawn
// is painted black instead.
//
// RepaintWindow and PresentWindow run on the main thread; the host never
// scales, so every scaling happens here.
#pragma once

#include <cstdint>

#include "core/engine_settings.h"
#include "platform/windows.h"
#include "shell/screen_geometry.h"

namespace qv {

struct CgRecord;
struct Engine;

// After a drawn frame: a window that was never created is left alone; one
// that cannot be drawn (hidden, no root layer, root hidden) is painted black
// every time; otherwise a root that changed asks for a paint. Returns the
// quit flag (0 or 1).
int RequestWindowPaint(Engine& engine, int window);

// Answers a paint: presents the whole root layer and marks it changed, so
// that a painted window is painted again after every drawn frame.
void RepaintWindow(Engine& engine, int window);

// Presents the root's PresentRect (only RepaintWindow calls it).
void PresentWindow(Engine& engine, int window, CgRecord& root);

// QV_DUMP_FRAMES: the main window's client after a present, as
// DIR/NNNNNN.png numbered by the frame step. A failure is told once on the
// standard error, dumping stops and the run goes on.
void DumpPresentedFrame(Engine& engine, int window);

// How a frame goes from the root layer into the client.
enum class PresentScaler : uint8_t {
  kNone,                // the root's pixels, one to one
  kBilinear,            // ScaleBilinear on this thread
  kBilinearThreaded,    // ScaleBilinearThreaded on the worker pool
  kBilinearForPresent,  // ScaleBilinearForPresent (game-thread mode)
  kNearestThreaded,     // ScaleNearestThreaded on the worker pool
};

// What presentation needs to know of a window, its root and the screen.
struct PresentInputs {
  int window = 0;
  int32_t root_x = 0, root_y = 0;  // the root layer's position (low 32 bits)
  int32_t root_width = 0, root_height = 0;
  // The PresentRect, inclusive (low 32 bits).
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  ScreenSize client;
  ScreenSize output;
  bool fullscreen = false;
  bool scaled = false;
  ScalingMode scaling_mode = ScalingMode::kFit;
  bool bilinear = true;          // bilinear presentation scaling (else nearest)
  bool sse = false;              // the processor has SSE and the settings allow it
  bool game_thread_mode = false;
};

struct PresentPlan {
  bool present = false;  // false: nothing happens
  PresentScaler scaler = PresentScaler::kNone;
  // The main window's image offset, when this presentation sets it.
  bool sets_image_offset = false;
  int32_t image_offset_x = 0, image_offset_y = 0;
  // A rectangle of the root's pixels (kNone) or of the presentation buffer
  // (every scaler), and where it goes in the client.
  platform::Rect source;
  platform::ScreenPoint destination;
};

// The pure decision of PresentWindow.
PresentPlan PlanPresentation(const PresentInputs& inputs);

// The client rectangle painted black for an undrawable window of this
// logical size: the width rounded down to a multiple of 4, plus 4.
platform::Rect BlackFillArea(int32_t logical_width, int32_t logical_height);

}  // namespace qv
