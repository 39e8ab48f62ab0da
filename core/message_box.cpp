#include "core/message_box.h"

#include "core/engine.h"
#include "platform/dialogs.h"

namespace qv {

int ShowMessageText(Engine& engine, std::optional<std::string_view> caption, std::string_view text) {
  platform::MessageBoxRequest request;
  request.title = caption;
  request.text = text;
  request.buttons = platform::MessageBoxButtons::kOk;
  return static_cast<int>(engine.platform.dialogs->ShowMessageBox(request));
}

}  // namespace qv
