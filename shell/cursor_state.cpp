/*
 * Records show and hide requests in the shell's cursor state and later delivers the pending one to
 * the platform input, on the main thread where there is one. The visible flag follows the request
 * at once, so repeated requests do nothing.
 */
#include "shell/cursor_state.h"

#include "core/engine.h"
#include "shell/shell_state.h"

namespace qv {

void RequestCursorShow(Engine& engine) {
  CursorState& cursor = engine.shell->cursor;
  if (cursor.visible != 0) return;
  engine.windows.windows[0].auto_hide_armed = 0;
  cursor.request = CursorRequest::kShow;
  cursor.visible = 1;
}

void RequestCursorHide(Engine& engine) {
  CursorState& cursor = engine.shell->cursor;
  if (cursor.visible == 0) return;
  cursor.request = CursorRequest::kHide;
  cursor.visible = 0;
}

void ApplyCursorRequest(Engine& engine) {
  CursorState& cursor = engine.shell->cursor;
  if (cursor.request == CursorRequest::kNone) return;
  const bool show = cursor.request == CursorRequest::kShow;
  // Cleared before the input is looked up, so without a platform input the request is dropped, not
  // kept.
  cursor.request = CursorRequest::kNone;
  platform::Input* input = engine.platform.input.get();
  if (input == nullptr) return;
  // The frame step may run on the game thread; the host's pointer belongs
  // to the main thread.
  if (engine.platform.main_thread) {
    engine.platform.main_thread->Run([input, show] { input->SetCursorVisible(show); });
  } else {
    input->SetCursorVisible(show);
  }
}

}  // namespace qv
