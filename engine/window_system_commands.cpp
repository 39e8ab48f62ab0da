// The system commands of the engine windows: the minimise, maximise and
// restore boxes with the scaled window, the close box by the window's close
// mode, and the close and end of a window.
#include "base/text_encoding.h"
#include "core/engine.h"
#include "engine/startup.h"
#include "engine/window_procedure.h"
#include "platform/dialogs.h"
#include "script/project_config.h"
#include "script/script_state.h"
#include "shell/cursor_requests.h"
#include "shell/menus/menu_tables.h"
#include "shell/shell_state.h"
#include "shell/tray_icon.h"

namespace qv {
namespace {

using platform::WindowMessage;

// Result of a handler that the host may act on.
enum class Answer : uint8_t { kHandled, kPassOn };

// Adding or removing the sizing frame changes the frame's size: the size
// measured before is kept so that the next size message keeps the client
// where it was.
void SetSizingFrame(Engine& engine, bool resizable) {
  ScreenGeometry& screen = engine.shell->screen;
  platform::Windows& windows = *engine.platform.windows;
  platform::WindowInfo info = windows.Info(0);
  if (!info.exists) return;
  const platform::FrameSize frame = platform::FrameSizeOf(info);
  screen.frame_size = {frame.width, frame.height};
  screen.frame_size_pending = 1;
  info.style.resizable = resizable;
  windows.SetStyle(0, info.style);
}

bool ResizableOption(const Engine& engine) { return engine.script->project.config.resizable != 0; }

void RequestDeviceResetForGpu(Engine& engine) {
  if (engine.render.mode.gpu_drawing.load() != 0) engine.render.mode.device_reset_request.store(1);
}

// The main window's maximise in windowed mode: the frame becomes sizable,
// and the sizes before it are kept for the restore.
void BeginScaledMode(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  WindowProcedureState& procedure = engine.shell->procedure;
  if (!ResizableOption(engine)) SetSizingFrame(engine, true);
  screen.scaled = 1;
  procedure.scaled_saved_client = screen.client;
  procedure.scaled_saved_output = screen.output;
  RequestDeviceResetForGpu(engine);
}

// The close box by the window's close mode.
Answer OnCloseCommand(Engine& engine, WindowRecord& record) {
  switch (record.close_mode) {
    case 0:
      // The script decides.
      engine.shell->window_requests.close = 1;
      return Answer::kHandled;
    case 1: {
      // Frames stand still while the question is up, with the cursor shown.
      engine.frame.close_box_open.store(true);
      // Applied now: no frame runs until the box is answered.
      RequestCursorShow(engine);
      ApplyCursorRequest(engine);
      const std::string question = BuiltinText("終了します。よろしいですか？");
      platform::MessageBoxRequest request;
      request.title = std::string_view(engine.script->project.config.title);
      request.text = question;
      request.buttons = platform::MessageBoxButtons::kYesNo;
      request.icon = platform::MessageBoxIcon::kInformation;
      const platform::DialogAnswer answer = engine.platform.dialogs->ShowMessageBox(request);
      engine.frame.close_box_open.store(false);
      if (answer != platform::DialogAnswer::kYes) return Answer::kHandled;
      engine.run.flags.quit.store(true);
      return Answer::kPassOn;
    }
    case 3:
      // Only this window closes; the run goes on.
      return Answer::kPassOn;
    default:
      engine.run.flags.quit.store(true);
      return Answer::kPassOn;
  }
}

Answer OnMaximizeCommand(Engine& engine, WindowRecord& record) {
  engine.shell->window_requests.maximise = static_cast<uint8_t>(record.index + 1);
  if (record.maximise_allowed == 0) return Answer::kHandled;
  // A sub-window, or the full-screen main window, is maximised as any window.
  if (record.index == 0 && engine.shell->screen.fullscreen == 0 && engine.shell->screen.scaled == 0) {
    BeginScaledMode(engine);
  }
  return Answer::kPassOn;
}

Answer OnRestoreCommand(Engine& engine, WindowRecord& record) {
  ScreenGeometry& screen = engine.shell->screen;
  if (record.index != 0 || screen.fullscreen != 0) return Answer::kPassOn;
  platform::Windows& windows = *engine.platform.windows;
  if (windows.Info(0).show_state == platform::ShowState::kMinimized) return Answer::kPassOn;
  if (!ResizableOption(engine)) SetSizingFrame(engine, false);
  // Only a scaled window has sizes to go back to: a restore of a window
  // that never left its size must not take the empty saved sizes.
  if (screen.scaled != 0) engine.shell->procedure.restore_pending = 1;
  return Answer::kPassOn;
}

Answer OnSysCommand(Engine& engine, WindowRecord& record, int64_t command) {
  // The reset item of the system menu is the engine's own: the script
  // sees it as a menu command and sizes the window itself.
  if (command == platform::kSystemMenuResetSizeItem) {
    RequestDeviceResetForGpu(engine);
    engine.shell->window_requests.menu_command = platform::kSystemMenuResetSizeItem;
    return Answer::kHandled;
  }
  const WindowProcedureState& procedure = engine.shell->procedure;
  switch (command & 0xFFF0) {
    case platform::kScMinimize:
      engine.shell->window_requests.minimise = static_cast<uint8_t>(record.index + 1);
      return record.minimise_allowed != 0 ? Answer::kPassOn : Answer::kHandled;
    case platform::kScScreensave:
      return procedure.screensaver_mode == 0 && procedure.screensaver_suppress != 0 ? Answer::kHandled
                                                                                    : Answer::kPassOn;
    case platform::kScClose: return OnCloseCommand(engine, record);
    case platform::kScMaximize: return OnMaximizeCommand(engine, record);
    case platform::kScRestore: return OnRestoreCommand(engine, record);
    default: return Answer::kPassOn;
  }
}

// The main window's end ends the run unless only this window was to close.
void OnDestroyWindow(Engine& engine, WindowRecord& record) {
  // The shape goes with the host window.
  if (record.index == 0) RemoveTrayIcon(engine);
  if (record.close_mode != 3) {
    DestroyMenuTable(engine, kMenuBarTable);
    // Frames stop at once (the game thread's too); the main loop ends with
    // the quit message.
    engine.run.flags.quit.store(true);
    engine.platform.messages->Post(WindowMessage{platform::MessageKind::kQuit, 0, 0, 0});
  }
}

}  // namespace

void OnSysCommandMessage(Engine& engine, const WindowMessage& message) {
  WindowRecord& record = engine.windows.windows[static_cast<size_t>(message.window)];
  const Answer answer = OnSysCommand(engine, record, message.wparam);
  if (answer == Answer::kPassOn) {
    PassOn(engine, message);
    return;
  }
  // A host that minimised or maximised before asking: the refusal undoes it.
  const int64_t command = message.wparam & 0xFFF0;
  if (message.lparam == platform::kSysCommandDone &&
      (command == platform::kScMinimize || command == platform::kScMaximize)) {
    engine.platform.windows->Show(message.window, platform::ShowCommand::kRestore);
  }
}

void OnCloseMessage(Engine& engine, const WindowMessage& message) {
  const auto index = static_cast<size_t>(message.window);
  WindowRecord& record = engine.windows.windows[index];
  if (engine.windows.created_state[index] == kWindowCreated) {
    // The record no longer names a window: commands see it as not made,
    // and a later WINDOW command makes a new one.
    engine.windows.created_state[index] = kWindowNotCreated;
    if (message.window == 0) DumpMainWindowFrame(engine);
    engine.platform.windows->Destroy(message.window);
  } else if (message.window != 0) {
    return;
  }
  // A close of the main window ends the run even before its window exists.
  OnDestroyWindow(engine, record);
}

}  // namespace qv
