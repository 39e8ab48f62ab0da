// The main window's screen-mode switches as the window commands use them:
// full screen on and off (shell/screen_modes.h does the switch), and the
// scaled (maximised) window toggled.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;

// Mode 1 turns full screen on, any other value off (and leaves the scaled
// window too). 0 when the mode is already in force, 1 after a switch (also
// one that fell back to the window because the display mode failed).
int SetFullscreen(Engine& engine, uint8_t mode);

// Posts the window's restore command when the main window is scaled, else
// its maximise command, as the boxes would (the window procedure answers
// both).
void ToggleScaledMode(Engine& engine, int window);

}  // namespace qv
