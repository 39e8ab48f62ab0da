// What the key and character messages carry, the same for every back end:
// Windows' key messages name the unsided Shift, Control and Alt, and typed
// text comes a character a message in the engine's code page.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::platform {

// The unsided code of a sided modifier (0xA0/0xA1 Shift 0x10, 0xA2/0xA3
// Control 0x11, 0xA4/0xA5 Alt 0x12); any other code as it is.
uint8_t UnsidedVirtualKey(uint8_t virtual_key);

// Each character of UTF-8 `text` as a kCharacter message's code: its CP932
// byte, or lead * 256 + trail for a double-byte one. Characters CP932
// cannot hold, and broken UTF-8, are left out.
std::vector<int64_t> Cp932CharacterCodes(std::string_view text);

}  // namespace qv::platform
