// WINDOW (105) and WINDOWHIDE (106).
#include "shell/window_commands.h"

#include <algorithm>
#include <string>

#include "base/text_encoding.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/script_state.h"
#include "shell/menus/menu_tables.h"
#include "shell/shell_state.h"
#include "shell/window_creation.h"
#include "shell/window_modes.h"
#include "shell/window_records.h"
#include "shell/window_shape.h"

namespace qv {
namespace {

using platform::ShowCommand;
using platform::ZOrder;

enum WindowKeyword : int {
  kTitle = 1,
  kAlpha = 2,
  kVisible = 3,
  kX = 4,
  kY = 5,
  kZOrder = 6,
  kWidth = 7,
  kHeight = 8,
  kAspectWidth = 9,
  kAspectHeight = 10,
  kForeground = 11,
  kMaximizeBox = 12,
  kFullscreen = 13,
  kShowState = 14,
  kToggleScaled = 15,
  kMaximizeAllowed = 16,
  kMinimizeAllowed = 17,
  kCloseMode = 18,
  kFlashCount = 19,
  kFlashTimeout = 20,
  kShownGroup = 21,
  kMenu = 22,
  kShape = 23,
  kDragLayer = 24,
  kResizable = 25,
};

// No real client is larger; anything beyond is a script's mistake.
constexpr int64_t kMaxWindowSide = 16384;

// The result that ends the task's turn without a message: the shape could
// not be made and the remaining keywords are not applied.
constexpr int kShapeNotMade = 1;

std::string_view KeywordName(const Engine& engine, int command, int keyword) {
  const KeywordInfo* info = FindKeyword(engine.script->commands, command, keyword);
  return info != nullptr ? std::string_view(info->name) : std::string_view();
}

int ReportBadValue(Engine& engine, int command, int keyword, int64_t value) {
  ShowScriptErrorF(engine, kBadKeywordValueMessage, StopRun::kYes, CommandName(engine.script->commands, command),
                   KeywordName(engine, command, keyword), value);
  return -1;
}

int ReportMissingLayer(Engine& engine, std::string_view text) {
  ShowScriptErrorF(engine, kCgMissingMessage, StopRun::kYes, CommandName(engine.script->commands, kCommandWindow),
                   text);
  return -1;
}

// The layer-tree node a keyword's text names, or null after a reported
// error (`error` set to -1).
ObjectNode* FindNamedLayer(Engine& engine, int keyword, FindMode mode, int& error) {
  error = -1;
  const std::string_view text = ArgText(engine, keyword);
  CgName name;
  if (!ResolveCgName(engine, text, name)) return nullptr;
  ObjectNode* node = FindObjectByPath(engine.core.objects.cg.root(), name.path, mode);
  if (CgRecordOf(node) == nullptr) {
    ReportMissingLayer(engine, text);
    return nullptr;
  }
  error = 0;
  return node;
}

// The whole canvas of a group is composed and presented again.
void MarkWholeCanvas(CgRecord& group) {
  group.changed = 1;
  group.whole_area = 1;
  group.rect_valid = 1;
  group.dirty_rect = WholeImageRect(group);
}

// The size of the monitor that holds the main window; the desktop until
// the monitor was looked up.
platform::ScreenPoint MonitorSize(const Engine& engine) {
  const ScreenSize monitor = engine.shell->screen.monitor_size;
  if (monitor.width > 0 && monitor.height > 0) return {monitor.width, monitor.height};
  return {engine.core.system.desktop_width, engine.core.system.desktop_height};
}

bool Windowed(const Engine& engine) { return engine.shell->screen.fullscreen == 0 && engine.shell->screen.scaled == 0; }

struct WindowRun {
  Engine& engine;
  int index = 0;
  WindowRecord& record;
  bool exists() const { return WindowExists(engine, index); }
  platform::Windows& windows() const { return *engine.platform.windows; }
};

// --- size ------------------------------------------------------------------

struct PendingSize {
  int32_t width = 0;
  int32_t height = 0;
  bool width_given = false;
  bool height_given = false;
};

// Keywords 7 and 8, ignored in full screen and in the scaled window. -1
// after a reported size no window can have.
[[nodiscard]] int TakePendingSize(WindowRun& run, PendingSize& pending) {
  if (!Windowed(run.engine)) return 0;
  for (const int keyword : {kWidth, kHeight}) {
    if (!HasArg(run.engine, keyword)) continue;
    const int64_t value = ArgValue(run.engine, keyword);
    if (value < 1 || value > kMaxWindowSide) return ReportBadValue(run.engine, kCommandWindow, keyword, value);
    (keyword == kWidth ? pending.width : pending.height) = static_cast<int32_t>(value);
    (keyword == kWidth ? pending.width_given : pending.height_given) = true;
  }
  return 0;
}

// Keywords 9 and 10: the client takes a width (or height) no larger than
// the monitor's and the other side in the record's aspect ratio; the
// logical size stays.
void ApplyAspectSize(WindowRun& run) {
  const WindowRecord& record = run.record;
  if (!Windowed(run.engine) || record.width <= 0 || record.height <= 0) return;
  const platform::ScreenPoint monitor = MonitorSize(run.engine);
  for (const int keyword : {kAspectWidth, kAspectHeight}) {
    if (!HasArg(run.engine, keyword)) continue;
    int64_t width = 0;
    int64_t height = 0;
    if (keyword == kAspectWidth) {
      width = std::min<int64_t>(ArgValue(run.engine, keyword), monitor.x);
      height = int64_t{record.height} * width / record.width;
    } else {
      height = std::min<int64_t>(ArgValue(run.engine, keyword), monitor.y);
      width = int64_t{record.width} * height / record.height;
    }
    // The host refuses an empty client; so does the engine.
    if (width < 1 || height < 1 || width > kMaxWindowSide || height > kMaxWindowSide) continue;
    run.windows().ResizeClient(run.index, static_cast<int>(width), static_cast<int>(height));
  }
}

// Keywords 7 and 8 on an existing window: a changed logical size becomes
// the client size; the outer top-left corner and the frame stay.
void ApplyPendingSize(WindowRun& run, const PendingSize& pending) {
  WindowRecord& record = run.record;
  const int32_t width = pending.width_given ? pending.width : record.width;
  const int32_t height = pending.height_given ? pending.height : record.height;
  if (width == record.width && height == record.height) return;
  record.width = width;
  record.height = height;
  run.windows().ResizeClient(run.index, width, height);
}

// A sub-window's first WINDOW command makes it, 128 x 128 unless keywords
// 7 and 8 say otherwise, and shows it.
[[nodiscard]] int CreateSubWindow(WindowRun& run, const PendingSize& pending) {
  Engine& engine = run.engine;
  WindowRecord& record = run.record;
  record.x = 0;
  record.y = 0;
  record.width = pending.width_given ? pending.width : kSubWindowDefaultSize;
  record.height = pending.height_given ? pending.height : kSubWindowDefaultSize;
  if (!HasArg(engine, kTitle)) {
    ShowScriptErrorF(engine, kWindowTitleRequiredMessage, StopRun::kYes,
                     CommandName(engine.script->commands, kCommandWindow));
    return -1;
  }
  const std::string title(ArgText(engine, kTitle));
  if (!CreateEngineWindow(engine, record, title)) return -1;
  if (run.index > 0) run.windows().Show(run.index, ShowCommand::kShow);
  InitWindowRecord(record, title);
  engine.windows.created_state[static_cast<size_t>(run.index)] = kWindowCreated;
  return 0;
}

// --- appearance ------------------------------------------------------------

void ApplyTitle(WindowRun& run) {
  if (!HasArg(run.engine, kTitle)) return;
  const std::string_view text = ArgText(run.engine, kTitle);
  SetWindowRecordTitle(run.record, text.empty() ? std::string_view(" ") : text);
  if (run.exists()) run.windows().SetTitle(run.index, run.record.title);
}

void ApplyVisibility(WindowRun& run) {
  if (!HasArg(run.engine, kVisible)) return;
  const auto visible = static_cast<uint8_t>(ArgValue(run.engine, kVisible));
  if (visible == run.record.visible) return;
  run.record.visible = visible;
  run.windows().Show(run.index, visible > 0 ? ShowCommand::kShow : ShowCommand::kHide);
}

void ApplyPosition(WindowRun& run) {
  for (const int keyword : {kX, kY}) {
    if (!HasArg(run.engine, keyword)) continue;
    (keyword == kX ? run.record.x : run.record.y) = static_cast<int32_t>(ArgValue(run.engine, keyword));
    if (run.exists()) run.windows().Move(run.index, run.record.x, run.record.y);
  }
}

// Keyword 6: 1 always on top; otherwise the window leaves the topmost band
// and 0 puts it on top, 2 at the bottom, 3 directly behind the main window.
[[nodiscard]] int ApplyZOrder(WindowRun& run) {
  if (!HasArg(run.engine, kZOrder)) return 0;
  const int64_t order = ArgValue(run.engine, kZOrder);
  if (run.index == 0 && order == 3) return ReportBadValue(run.engine, kCommandWindow, kZOrder, order);
  if (!run.exists()) return 0;
  platform::Windows& windows = run.windows();
  if (order == 1) {
    windows.SetZOrder(run.index, ZOrder::kTopmost);
    return 0;
  }
  windows.SetZOrder(run.index, ZOrder::kNotTopmost);
  if (order == 0) windows.SetZOrder(run.index, ZOrder::kTop);
  if (order == 2) windows.SetZOrder(run.index, ZOrder::kBottom);
  if (order == 3) windows.SetZOrder(run.index, ZOrder::kBehind, 0);
  return 0;
}

// Keywords 16, 17 and 18; the main window knows close modes 0..2 only.
[[nodiscard]] int ApplySwitches(WindowRun& run) {
  Engine& engine = run.engine;
  if (HasArg(engine, kMaximizeAllowed))
    run.record.maximise_allowed = static_cast<uint8_t>(ArgValue(engine, kMaximizeAllowed));
  if (HasArg(engine, kMinimizeAllowed))
    run.record.minimise_allowed = static_cast<uint8_t>(ArgValue(engine, kMinimizeAllowed));
  if (HasArg(engine, kCloseMode)) {
    const int64_t mode = ArgValue(engine, kCloseMode);
    if (run.index == 0 && (mode < 0 || mode > 2)) return ReportBadValue(engine, kCommandWindow, kCloseMode, mode);
    run.record.close_mode = static_cast<uint8_t>(mode);
  }
  return 0;
}

void ApplyFlash(WindowRun& run) {
  if (!HasArg(run.engine, kFlashCount)) return;
  const auto clamp_int = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, INT32_MAX)); };
  run.windows().Flash(run.index, clamp_int(ArgValue(run.engine, kFlashCount)),
                      clamp_int(ArgValue(run.engine, kFlashTimeout)));
}

// --- layers ----------------------------------------------------------------

// Keyword 21: the layer group the window shows from now on.
[[nodiscard]] int ApplyShownGroup(WindowRun& run) {
  Engine& engine = run.engine;
  if (!HasArg(engine, kShownGroup)) return 0;
  CgName name;
  if (!ResolveCgName(engine, ArgText(engine, kShownGroup), name)) return -1;
  if (CgRecord* old = CgRecordOf(run.record.shown_group)) old->window_shown = 0;
  ObjectNode* group = FindObjectByPath(engine.core.objects.cg.root(), name.path, FindMode::kGroup);
  CgRecord* canvas = CgRecordOf(group);
  if (canvas == nullptr) return ReportMissingLayer(engine, ArgText(engine, kShownGroup));
  run.record.shown_group = group;
  canvas->window_shown = 1;
  InvalidateLayer(engine, group);
  if (canvas->width == 0 || canvas->height == 0) {
    ShowFailureMessageText(engine, std::string_view(""),
                           BuiltinText("サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。"));
    run.record.shown_group = nullptr;
    engine.run.flags.quit = true;
    return -1;
  }
  MarkWholeCanvas(*canvas);
  return 0;
}

// Keyword 22 names the menu of the window's menu bar, which is built from
// it at once; an empty name takes the bar away.
[[nodiscard]] int ApplyMenuName(WindowRun& run) {
  Engine& engine = run.engine;
  if (!HasArg(engine, kMenu)) return 0;
  run.record.menu_name.clear();
  const std::string_view text = ArgText(engine, kMenu);
  if (!text.empty()) {
    std::string path;
    if (ResolveObjectPath(engine, path, text, engine.core.objects.menu_folder, false) == ObjectPathKind::kError) {
      return -1;
    }
    run.record.menu_name = std::move(path);
  }
  return BuildMenuBar(engine, run.record.menu_name, run.index) != 0 ? -1 : 0;
}

// Keyword 23 shapes the main window, whichever window the command names.
[[nodiscard]] int ApplyShape(WindowRun& run) {
  if (!HasArg(run.engine, kShape)) return 0;
  int error = 0;
  ObjectNode* layer = FindNamedLayer(run.engine, kShape, FindMode::kLeaf, error);
  if (layer == nullptr) return error;
  return SetWindowShapeFromLayer(run.engine, 0, *CgRecordOf(layer)) == 0 ? 0 : kShapeNotMade;
}

[[nodiscard]] int ApplyDragLayer(WindowRun& run) {
  if (!HasArg(run.engine, kDragLayer)) return 0;
  int error = 0;
  ObjectNode* layer = FindNamedLayer(run.engine, kDragLayer, FindMode::kLeaf, error);
  if (layer == nullptr) return error;
  run.engine.windows.drag_layer = WindowDragLayer{1, layer};
  return 0;
}

// --- modes -----------------------------------------------------------------

void ApplyMaximizeBox(WindowRun& run) {
  if (!HasArg(run.engine, kMaximizeBox) || run.engine.shell->screen.fullscreen != 0) return;
  platform::WindowInfo info = run.windows().Info(run.index);
  if (!info.exists) return;
  info.style.maximize_box = ArgValue(run.engine, kMaximizeBox) == 1;
  run.windows().SetStyle(run.index, info.style);
}

void ApplyFullscreen(WindowRun& run) {
  if (run.index != 0 || !HasArg(run.engine, kFullscreen)) return;
  if (SetFullscreen(run.engine, static_cast<uint8_t>(ArgValue(run.engine, kFullscreen))) == 0) return;
  if (CgRecord* canvas = CgRecordOf(run.record.shown_group)) MarkWholeCanvas(*canvas);
}

// Keyword 14: 1 minimises, 2 minimises and hides, 0 restores the window
// out of the scaled mode and paints it again.
void ApplyShowState(WindowRun& run) {
  if (!HasArg(run.engine, kShowState)) return;
  Engine& engine = run.engine;
  platform::Windows& windows = run.windows();
  switch (ArgValue(engine, kShowState)) {
    case 1:
      windows.Show(run.index, ShowCommand::kMinimize);
      break;
    case 2:
      windows.Show(run.index, ShowCommand::kMinimize);
      windows.Show(run.index, ShowCommand::kHide);
      break;
    case 0:
      windows.Show(run.index, ShowCommand::kRestore);
      engine.shell->screen.scaled = 0;
      engine.render.mode.device_reset_request.store(1);
      engine.platform.messages->Post(platform::WindowMessage{platform::MessageKind::kPaint, run.index, 0, 0});
      break;
    default:
      break;
  }
}

// Keyword 25 changes the project's resizable option and the window's
// sizing frame; the frame measured before the change keeps the client in
// place when the next size change arrives.
void ApplyResizable(WindowRun& run) {
  if (!HasArg(run.engine, kResizable)) return;
  Engine& engine = run.engine;
  const auto resizable = static_cast<uint8_t>(ArgValue(engine, kResizable));
  if (resizable == engine.script->project.config.resizable) return;
  engine.script->project.config.resizable = resizable;
  if (engine.shell->screen.fullscreen != 0) return;
  platform::WindowInfo info = run.windows().Info(run.index);
  if (!info.exists) return;
  const platform::FrameSize frame = platform::FrameSizeOf(info);
  engine.shell->screen.frame_size = {frame.width, frame.height};
  engine.shell->screen.frame_size_pending = 1;
  info.style.resizable = resizable != 0;
  run.windows().SetStyle(run.index, info.style);
}

[[nodiscard]] int ApplyKeywords(WindowRun& run) {
  Engine& engine = run.engine;
  ApplyTitle(run);
  if (HasArg(engine, kAlpha)) run.record.alpha = static_cast<int32_t>(ArgValue(engine, kAlpha));
  ApplyVisibility(run);
  ApplyPosition(run);
  if (ApplyZOrder(run) != 0 || ApplySwitches(run) != 0) return kFailed;
  ApplyFlash(run);
  if (ApplyShownGroup(run) != 0 || ApplyMenuName(run) != 0) return kFailed;
  if (const int shape = ApplyShape(run); shape != 0) return shape;
  if (ApplyDragLayer(run) != 0) return kFailed;
  ApplyMaximizeBox(run);
  if (HasArg(engine, kForeground) && ArgValue(engine, kForeground) == 1) run.windows().Activate(run.index);
  ApplyFullscreen(run);
  ApplyShowState(run);
  if (HasArg(engine, kToggleScaled)) ToggleScaledMode(engine, run.index);
  ApplyResizable(run);
  return kNextInstruction;
}

// An index outside the four windows is reported like any bad value
// (101310); false then.
[[nodiscard]] bool CheckWindowIndex(Engine& engine, int command, int64_t index) {
  if (index >= 0 && index < kWindowCount) return true;
  ReportBadValue(engine, command, kWindowIndexKeyword, index);
  return false;
}

}  // namespace

int CmdWindow(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandWindow) != 0) return kFailed;
  const int64_t index = ArgValue(engine, kWindowIndexKeyword);
  if (!CheckWindowIndex(engine, kCommandWindow, index)) return kFailed;
  WindowRun run{engine, static_cast<int>(index), engine.windows.windows[static_cast<size_t>(index)]};

  PendingSize pending;
  if (TakePendingSize(run, pending) != 0) return kFailed;
  ApplyAspectSize(run);
  if (run.exists()) {
    if (pending.width_given || pending.height_given) ApplyPendingSize(run, pending);
  } else if (CreateSubWindow(run, pending) != 0) {
    return kFailed;
  }
  return ApplyKeywords(run);
}

int CmdWindowHide(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandWindowHide) != 0) return kFailed;
  if (!HasArg(engine, kWindowIndexKeyword)) return kNextInstruction;
  const int64_t index = ArgValue(engine, kWindowIndexKeyword);
  if (!CheckWindowIndex(engine, kCommandWindowHide, index)) return kFailed;
  if (index == 0) {
    ShowScriptErrorF(engine, kMainWindowHideMessage, StopRun::kYes,
                     CommandName(engine.script->commands, kCommandWindowHide),
                     KeywordName(engine, kCommandWindowHide, kWindowIndexKeyword), index);
    return kFailed;
  }
  // The record stays visible: the window is hidden, not closed.
  engine.platform.windows->Show(static_cast<int>(index), ShowCommand::kHide);
  return kNextInstruction;
}

void InstallWindowCommands(CommandHandlerTable& handlers) {
  handlers[kCommandWindow] = CmdWindow;
  handlers[kCommandWindowHide] = CmdWindowHide;
  handlers[kCommandWindowInfo] = CmdWindowInfo;
}

}  // namespace qv
