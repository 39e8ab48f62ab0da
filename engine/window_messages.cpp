// The window procedure of every engine window: one handler per message
// kind, installed into the message pump's table. A handler answers as the
// engine and hands what it does not keep to PassOn, the host's default.
#include "engine/window_messages.h"

#include <algorithm>
#include <mutex>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_tree.h"
#include "platform/window_geometry.h"
#include "engine/window_procedure.h"
#include "media/movie/movie_playback.h"
#include "render/presentation.h"
#include "script/pause.h"
#include "script/script_state.h"
#include "shell/input_poll.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

using platform::MessageKind;
using platform::WindowMessage;

WindowRecord& RecordOf(Engine& engine, const WindowMessage& message) {
  return engine.windows.windows[static_cast<size_t>(message.window)];
}

// --- paint and activation ----------------------------------------------------

void OnPaint(Engine& engine, const WindowMessage& message) { RepaintWindow(engine, message.window); }

// The frame's input step turns the main window's active byte into the
// inactive pause.
void OnActivate(Engine& engine, const WindowMessage& message) {
  {
    // The sound thread follows the main window's activation under this lock.
    std::lock_guard lock(engine.process_lock);
    RecordOf(engine, message).active = message.wparam != 0 ? 1 : 0;
  }
  RepaintWindow(engine, message.window);
}

void OnActivateApp(Engine& engine, const WindowMessage& message) { RepaintWindow(engine, message.window); }

// Erasing is left to the host (black) only where the frame does not cover
// the client: in full screen and in the scaled window.
void OnEraseBackground(Engine& engine, const WindowMessage& message) {
  const ScreenGeometry& screen = engine.shell->screen;
  if (screen.fullscreen != 0 || screen.scaled != 0) PassOn(engine, message);
}

void OnMenuCommand(Engine& engine, const WindowMessage& message) {
  engine.shell->window_requests.menu_command = message.wparam & 0xFFFF;
}

// --- keyboard and mouse --------------------------------------------------------

void OnKeyDown(Engine& engine, const WindowMessage& message) {
  engine.shell->input.last_key_code = static_cast<int32_t>(message.wparam);
  NotePressSinceStep(engine, static_cast<int>(message.wparam));
}

// F10 and Alt alone would open the system menu and stop the game; the
// engine keeps them. The other system keys are the host's.
bool IsSwallowedSystemKey(int64_t key) { return key == platform::kVkF10 || key == platform::kVkMenu; }

void OnSysKeyDown(Engine& engine, const WindowMessage& message) {
  NotePressSinceStep(engine, static_cast<int>(message.wparam));
  if (!IsSwallowedSystemKey(message.wparam)) PassOn(engine, message);
}

void OnMouseMove(Engine& engine, const WindowMessage& /*message*/) { engine.shell->input.mouse_moved = 0x80; }

void PressButton(Engine& engine, int32_t button) {
  engine.shell->input.last_mouse_button = button;
  NotePressSinceStep(engine, button);
}

// The pixel of the drag layer under the window's cursor; a pixel that is
// not pure black (whatever its alpha) asks the input step to drag the
// window from the click.
void CheckWindowDrag(Engine& engine, const WindowRecord& record, const WindowMessage& message) {
  const WindowDragLayer& drag = engine.windows.drag_layer;
  const CgRecord* layer = drag.set != 0 ? CgRecordOf(drag.node) : nullptr;
  if (layer == nullptr || !HoldsPixelsOfItsSize(*layer)) return;
  const int64_t cursor_x = record.cursor_x;
  const int64_t cursor_y = record.cursor_y;
  if (cursor_x < 0 || cursor_x >= layer->width || cursor_y < 0 || cursor_y >= layer->height) return;
  // The layer's place in the window: its position plus those of its named
  // ancestors (the tree root has no name).
  int64_t left = 0;
  int64_t top = 0;
  for (const ObjectNode* node = drag.node; node != nullptr && !node->name.empty(); node = node->parent) {
    if (const CgRecord* placed = CgRecordOf(node)) {
      left += placed->x;
      top += placed->y;
    }
  }
  const int64_t x = cursor_x - left;
  const int64_t y = cursor_y - top;
  if (x < 0 || x >= layer->width || y < 0 || y >= layer->height) return;
  const uint8_t* pixel = layer->pixels + (static_cast<size_t>(y) * static_cast<size_t>(layer->width) +
                                          static_cast<size_t>(x)) * 4;
  const uint32_t colour = pixel[0] + pixel[1] * 256u + pixel[2] * 65536u;
  if (colour == 0) return;
  WindowDragRequest& request = engine.shell->procedure.drag;
  request.window = static_cast<uint8_t>(record.index + 1);
  request.x = static_cast<int32_t>(message.wparam);
  request.y = static_cast<int32_t>(message.lparam);
}

void OnLeftButtonDown(Engine& engine, const WindowMessage& message) {
  PressButton(engine, 1);
  CheckWindowDrag(engine, RecordOf(engine, message), message);
}
void OnRightButtonDown(Engine& engine, const WindowMessage& /*message*/) { PressButton(engine, 2); }
void OnMiddleButtonDown(Engine& engine, const WindowMessage& /*message*/) { PressButton(engine, 4); }

void OnMouseWheel(Engine& engine, const WindowMessage& message) {
  engine.shell->input.wheel_delta = static_cast<int16_t>(message.wparam);
}

// --- caption -------------------------------------------------------------------------

// With the option on, the game stands still while the window is dragged
// by its caption.
void OnCaptionDragStart(Engine& engine, const WindowMessage& message) {
  if (engine.shell->procedure.caption_drag_pause != 0 && message.wparam == platform::kHitCaption) {
    BeginInactivePause(engine);
  }
  PassOn(engine, message);
}

void OnCaptionDragEnd(Engine& engine, const WindowMessage& /*message*/) {
  if (engine.shell->procedure.caption_drag_pause != 0 && engine.script->pause.inactive_pause.load()) {
    EndInactivePause(engine);
  }
}

// With the option on the script sees the double-click and the host does
// not maximise; in scaled mode nothing happens at all.
void OnCaptionDoubleClick(Engine& engine, const WindowMessage& message) {
  if (!engine.core.settings.caption_double_click_to_script) {
    PassOn(engine, message);
    return;
  }
  if (engine.shell->screen.scaled == 0) {
    engine.shell->window_requests.caption_double_click = static_cast<uint8_t>(message.window + 1);
  }
}

// --- movies ------------------------------------------------------------------------

// The players' end notifications: the DirectShow player's graph event
// (handed on to the host as well) and the MCI device's notify code.
void OnMovieGraphEventMessage(Engine& engine, const WindowMessage& message) {
  OnMovieGraphEvent(engine);
  PassOn(engine, message);
}

void OnMciNotifyMessage(Engine& engine, const WindowMessage& message) { OnMciNotify(engine, message.wparam); }

// --- drops and the tray ---------------------------------------------------------

// The dropped names replace the list, in the engine's form of a path
// (folders with a trailing "\"), at most kMaxDroppedFiles of them; a name
// with no form in the engine's encoding cannot be named by a script and is
// left out. Names keep their whole length.
void OnDropFiles(Engine& engine, const WindowMessage& message) {
  std::vector<std::string> names;
  if (message.files) {
    const size_t count = std::min(message.files->size(), kMaxDroppedFiles);
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      std::optional<std::string> name = platform::FileSystem::ToEnginePath((*message.files)[i]);
      if (!name) continue;
      if (engine.platform.files->IsDirectory(*name) && (name->empty() || name->back() != '\\')) name->push_back('\\');
      names.push_back(std::move(*name));
    }
  }
  std::lock_guard lock(engine.process_lock);
  engine.shell->dropped_files.names = std::move(names);
}

using platform::kTrayIconId;
constexpr uint8_t kTrayPopup = 2;

void OnTrayNotify(Engine& engine, const WindowMessage& message) {
  if (message.window != 0 || message.wparam != kTrayIconId) {
    PassOn(engine, message);
    return;
  }
  platform::Windows& windows = *engine.platform.windows;
  switch (message.lparam) {
    case platform::kMouseLeftDown:
      windows.Activate(0);
      RepaintWindow(engine, 0);
      break;
    case platform::kMouseLeftDoubleClick:
    case platform::kMouseRightUp: {
      windows.Activate(0);
      if (CgRecord* group = CgRecordOf(engine.windows.windows[0].shown_group)) {
        group->changed = 1;
        group->whole_area = 1;
        group->rect_valid = 1;
        group->dirty_rect = WholeImageRect(*group);
      }
      // The popup opens at the pointer, which is over the tray, mostly
      // outside the window: its desktop point as a point of the main
      // window's client, where popups are placed.
      const platform::ScreenPoint cursor = engine.platform.display->CursorOnDesktop().value_or(platform::ScreenPoint{});
      const platform::ScreenPoint origin = platform::ClientOriginOf(windows.Info(0));
      engine.shell->procedure.popup = PopupRequest{kTrayPopup, cursor.x - origin.x, cursor.y - origin.y};
      break;
    }
    default: break;
  }
}

}  // namespace

void PassOn(Engine& engine, const WindowMessage& message) {
  platform::Windows& windows = *engine.platform.windows;
  switch (message.kind) {
    case MessageKind::kSysCommand: {
      // A host that acted before asking has nothing left to do.
      if (message.lparam == platform::kSysCommandDone) return;
      switch (message.wparam & 0xFFF0) {
        case platform::kScMinimize: windows.Show(message.window, platform::ShowCommand::kMinimize); return;
        case platform::kScMaximize: windows.Show(message.window, platform::ShowCommand::kMaximize); return;
        case platform::kScRestore: windows.Show(message.window, platform::ShowCommand::kRestore); return;
        case platform::kScClose:
          engine.platform.messages->Post(
              WindowMessage{MessageKind::kClose, message.window, 0, platform::kCloseFromUser});
          return;
        default: return;
      }
    }
    case MessageKind::kSizing: {
      // The dragged frame takes the rectangle, within the drag limits.
      const WindowProcedureState& procedure = engine.shell->procedure;
      platform::Rect rect = message.rect;
      if (message.window == 0) {
        const platform::FrameSize& low = procedure.min_track;
        const platform::FrameSize& high = procedure.max_track;
        if (high.width > 0) rect.width = std::min(rect.width, high.width);
        if (high.height > 0) rect.height = std::min(rect.height, high.height);
        rect.width = std::max(rect.width, low.width);
        rect.height = std::max(rect.height, low.height);
      }
      const platform::FrameSize frame = GetFrameSize(engine, message.window);
      windows.Move(message.window, rect.x, rect.y);
      windows.ResizeClient(message.window, rect.width - frame.width, rect.height - frame.height);
      return;
    }
    case MessageKind::kCaptionButtonDown:
      // The host drags the window by its caption (a click on the drag
      // layer asks for this too).
      if (message.wparam == platform::kHitCaption) windows.BeginCaptionDrag(message.window);
      return;
    case MessageKind::kEraseBackground: {
      const platform::WindowInfo info = windows.Info(message.window);
      windows.FillBlack(message.window, platform::Rect{0, 0, info.client_width, info.client_height});
      return;
    }
    default: return;
  }
}

void InstallWindowMessageHandlers(WindowMessageTable& table) {
  table.fill(nullptr);
  const auto set = [&table](MessageKind kind, WindowMessageHandler handler) {
    table[static_cast<size_t>(kind)] = handler;
  };
  set(MessageKind::kEraseBackground, OnEraseBackground);
  set(MessageKind::kPaint, OnPaint);
  set(MessageKind::kMove, OnMoveMessage);
  set(MessageKind::kSizing, OnSizingMessage);
  set(MessageKind::kGetMinMaxInfo, OnGetMinMaxInfoMessage);
  set(MessageKind::kSize, OnSizeMessage);
  set(MessageKind::kWindowPosChanged, OnWindowPosChangedMessage);
  set(MessageKind::kCommand, OnMenuCommand);
  set(MessageKind::kSysCommand, OnSysCommandMessage);
  set(MessageKind::kActivate, OnActivate);
  set(MessageKind::kActivateApp, OnActivateApp);
  set(MessageKind::kDropFiles, OnDropFiles);
  set(MessageKind::kTrayNotify, OnTrayNotify);
  set(MessageKind::kKeyDown, OnKeyDown);
  set(MessageKind::kSysKeyDown, OnSysKeyDown);
  set(MessageKind::kMouseMove, OnMouseMove);
  set(MessageKind::kLeftButtonDown, OnLeftButtonDown);
  set(MessageKind::kRightButtonDown, OnRightButtonDown);
  set(MessageKind::kMiddleButtonDown, OnMiddleButtonDown);
  set(MessageKind::kMouseWheel, OnMouseWheel);
  set(MessageKind::kCaptionButtonDown, OnCaptionDragStart);
  set(MessageKind::kCaptionButtonUp, OnCaptionDragEnd);
  set(MessageKind::kLeftButtonUp, OnCaptionDragEnd);
  set(MessageKind::kExitSizeMove, OnCaptionDragEnd);
  set(MessageKind::kCaptionDoubleClick, OnCaptionDoubleClick);
  set(MessageKind::kClose, OnCloseMessage);
  set(MessageKind::kMovieGraphEvent, OnMovieGraphEventMessage);
  set(MessageKind::kMciNotify, OnMciNotifyMessage);
  // The display change, the destroy notice and the show-state notice need
  // nothing: the engine destroys its windows itself and reads the show
  // state when it needs it. The quit message never gets here: the drain
  // takes it.
}

}  // namespace qv
