// The script's edit control (10102-10105, 20005-20006): one line of text
// over the main window's client, made by the platform. Its notifications
// reach the window procedure as command id 2, so the script sees 2 in the
// menu command (system variable 132).
#include "core/engine.h"
#include "core/message_pump.h"
#include "base/sjis.h"
#include "platform/edit_controls.h"
#include "shell/shell_state.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {

namespace {

// The id the control reports with, and the bytes the user may type.
constexpr int kEditBoxControlId = 2;
constexpr size_t kEditBoxTypingLimit = 256;
// The text is read into a 261-byte buffer.
constexpr size_t kEditBoxReadBytes = 260;

platform::EditControls* Controls(Engine& engine) { return engine.platform.edit_controls.get(); }

uint32_t& EditBoxOf(Engine& engine) { return engine.shell->system_commands.edit_box.control; }

int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// What the control sends its window while the engine talks to it arrives
// at once, as a sent message would.
void Deliver(Engine& engine, const std::vector<uint16_t>& notifications) {
  for (const uint16_t notification : notifications) {
    DispatchWindowMessage(engine, platform::EditNotificationMessage(0, kEditBoxControlId, notification));
  }
}

}  // namespace

int CreateEditBox(Engine& engine, SystemCall& call) {
  platform::EditControls* controls = Controls(engine);
  if (controls == nullptr) return 0;
  platform::EditControlRequest request;
  request.window = 0;
  request.rect = platform::Rect{Low32(call.p[0]), Low32(call.p[1]), Low32(call.p[2]), Low32(call.p[3])};
  request.text = call.s1;
  request.control_id = kEditBoxControlId;
  request.typing_limit = kEditBoxTypingLimit;
  // The slot takes the new control even when none could be made.
  EditBoxOf(engine) = controls->Create(request);
  return 0;
}

int CloseEditBox(Engine& engine, SystemCall&) {
  if (platform::EditControls* controls = Controls(engine); controls != nullptr && EditBoxOf(engine) != 0) {
    controls->Close(EditBoxOf(engine));
  }
  return 0;
}

int SetEditBoxText(Engine& engine, SystemCall& call) {
  if (platform::EditControls* controls = Controls(engine); controls != nullptr && EditBoxOf(engine) != 0) {
    Deliver(engine, controls->SetText(EditBoxOf(engine), call.s1));
  }
  return 0;
}

int GetEditBoxText(Engine& engine, SystemCall& call) {
  std::string text;
  if (platform::EditControls* controls = Controls(engine); controls != nullptr && EditBoxOf(engine) != 0) {
    text = controls->Text(EditBoxOf(engine)).value_or(std::string());
  }
  // Never half a double-byte character at the end.
  text.resize(SjisCutLength(text, kEditBoxReadBytes));
  WriteTextOutput(engine, call, text);
  return 0;
}

int FocusEditBox(Engine& engine, SystemCall& call) {
  if (platform::EditControls* controls = Controls(engine); controls != nullptr && EditBoxOf(engine) != 0) {
    Deliver(engine, controls->SetFocus(EditBoxOf(engine), call.number == 20005));
  }
  return 0;
}

}  // namespace qv::system_commands
