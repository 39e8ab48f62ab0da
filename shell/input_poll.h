// The main thread's part of input: once per turn of the main loop the
// keyboard snapshot, the pointer over each engine window and the joysticks
// are read for the next frame step (input_step.h).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/display.h"

namespace qv {

struct Engine;

// Finds the focus window (the first active engine window), takes the
// keyboard snapshot and the cursor of every window in its logical
// coordinates, and reads the joysticks. With no engine window active the
// keys are all released and the cursors keep their places.
void PollInput(Engine& engine);

// The window procedure saw a key or button go down (its virtual-key code):
// it counts in the next frame step even when released before it.
void NotePressSinceStep(Engine& engine, int virtual_key);

// Where the pointer is now, as a point of engine window `window`'s client;
// nullopt when the platform cannot tell or the window does not exist.
std::optional<platform::ScreenPoint> PointerInClient(Engine& engine, int window);

// A point of the main window's game image as the pointer commands place it
// in the client: at the image offset, unscaled. Coordinates no desktop has
// stay at the far ends.
platform::ScreenPoint GamePointInMainClient(const Engine& engine, int64_t x, int64_t y);

// Start-up: how many joystick slots the system offers; none leaves
// joystick polling without effect.
void InitJoysticks(Engine& engine);

}  // namespace qv
