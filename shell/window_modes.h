// The main window's screen-mode switches as the window commands use them:
// full screen on and off, and the scaled (maximised) window toggled. Only
// the flags of the screen geometry change here: the display-mode change,
// the sizes saved around it and the re-measured output come with the
// screen-mode switching.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;

// Mode 1 turns full screen on, any other value off (and leaves the scaled
// window too). 0 when the mode is already in force, 1 after a switch.
int SetFullscreen(Engine& engine, uint8_t mode);

// Posts the window's restore command when the main window is scaled, else
// its maximise command, as the boxes would (the window procedure answers
// both).
void ToggleScaledMode(Engine& engine, int window);

}  // namespace qv
