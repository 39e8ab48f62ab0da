// SDL's keys as the Windows virtual-key codes the engine's keyboard
// snapshot and key messages use. The codes are those of the US layout for
// the punctuation keys (VK_OEM_1 0xBA ... VK_OEM_7 0xDE, VK_OEM_102 0xE2 the
// extra key of ISO keyboards), and those of the Japanese layout for the
// keys only Japanese and Korean keyboards have.
//
// The keypad follows Num Lock as Windows reports it: with Num Lock on its
// digit and point keys are VK_NUMPAD0..9 and VK_DECIMAL; with it off they
// are the navigation keys (Insert, End, Down, Page Down, Left, VK_CLEAR
// for the 5, Right, Home, Up, Page Up; Delete for the point). Shift does
// not swap the two meanings here: Windows does it by reporting a Shift
// release that never happened, which a game would see as the Shift key let
// go.
#pragma once

#include <cstdint>

namespace qv::platform {

// The virtual-key code of SDL scancode `scancode` (an SDL_Scancode), with
// Num Lock on or off; 0 for a key that has none or a scancode out of range.
// The modifiers give their sided codes (0xA0 left Shift ... 0xA5 right Alt);
// the snapshot sets the unsided ones beside them.
uint8_t VirtualKeyOfScancode(int scancode, bool num_lock);

}  // namespace qv::platform
