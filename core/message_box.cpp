#include "core/message_box.h"

#include "core/engine.h"
#include "core/error_output.h"
#include "platform/dialogs.h"

namespace qv {

int ShowMessageText(Engine& engine, std::optional<std::string_view> caption, std::string_view text) {
  // Kept for a start-up that stops after the box without a word of its own.
  {
    std::lock_guard lock(engine.core.errors.box_line_mutex);
    engine.core.errors.last_box_line = BoxLine(caption, text);
  }
  platform::MessageBoxRequest request;
  request.title = caption;
  request.text = text;
  request.buttons = platform::MessageBoxButtons::kOk;
  return static_cast<int>(engine.platform.dialogs->ShowMessageBox(request));
}

int ShowFailureMessageText(Engine& engine, std::optional<std::string_view> caption, std::string_view text) {
  WriteErrorLine(engine, BoxLine(caption, text));
  engine.core.errors.run_failed = true;
  return ShowMessageText(engine, caption, text);
}

}  // namespace qv
