// What command 116 keeps between calls: the script's edit control, the
// text-entry dialog's last answer and the bytes the debug log has grown by.
// The switches it sets live with the parts that read them (the frame state,
// the render mode, the window procedure).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The text-entry dialog: its initial text, how it was last closed (1 OK,
// 0 Cancel) and the text of the last OK.
struct TextEntryState {
  std::string initial_text;
  uint8_t result = 0;
  std::string accepted_text;
};

// The script's edit control: the one made last (0 none). Making another
// leaves the earlier one on the window, out of the script's reach.
struct ScriptEditBox {
  uint32_t control = 0;
};

struct SystemCommandState {
  ScriptEditBox edit_box;
  TextEntryState text_entry;
  // Bytes the debug-log sub-command appended in this run.
  int64_t debug_log_bytes = 0;
};

}  // namespace qv
