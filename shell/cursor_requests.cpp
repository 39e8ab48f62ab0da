/*
 * Carries out the script command that controls the mouse pointer, and keeps the show and hide
 * requests that go with it. CmdMouse fetches its arguments once, then treats each given keyword in
 * a fixed order: visibility mode, auto-hide settings, position, system shape, layer shape.
 * Visibility is not sent to the host straight away: the request functions record it in the shell's
 * CursorState, and ApplyCursorRequest passes it on later. Position and shape go to the host at
 * once.
 */
#include "shell/cursor_requests.h"

#include <algorithm>

#include "base/text_encoding.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "shell/input_poll.h"
#include "shell/menus/menu_commands.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

// kHotX and kHotY are read only when kLayer is given.
enum MouseKeyword : int {
  kMode = 0,
  kHideDelay = 1,
  kShowOnMove = 2,
  kShowOnButton = 3,
  kShowOnWheel = 4,
  kCursorX = 5,
  kCursorY = 6,
  kSystemCursor = 7,
  kHotX = 8,
  kHotY = 9,
  kLayer = 10,
};

CursorState& CursorOf(Engine& engine) { return engine.shell->cursor; }

void DisarmAutoHide(Engine& engine) { engine.windows.windows[0].auto_hide_armed = 0; }

// Script numbers 1..13 name system shapes; any other number the arrow.
platform::SystemCursor SystemCursorOf(int64_t number) {
  // The range is tested on the full 64-bit number before the cast, so a large number cannot wrap
  // round into a valid shape.
  if (number < 1 || number > static_cast<int64_t>(platform::SystemCursor::kHelp)) return platform::SystemCursor::kArrow;
  return static_cast<platform::SystemCursor>(number);
}

// Keyword 0: 0 hides for good, 1 lets auto-hide work, 2 shows for good.
void ApplyCursorMode(Engine& engine, int64_t mode) {
  CursorState& cursor = CursorOf(engine);
  const WindowRecord& main_window = engine.windows.windows[0];
  switch (mode) {
    case 0:
      RequestCursorHide(engine);
      // RequestCursorHide leaves the timer alone, so it is disarmed here.
      DisarmAutoHide(engine);
      cursor.auto_hide.mode = 0;
      return;
    case 1:
      // A pointer hidden while the timer is still armed stays hidden; only one hidden with the
      // timer off is brought back.
      if (cursor.visible == 0 && main_window.auto_hide_armed == 0) RequestCursorShow(engine);
      cursor.auto_hide.mode = 1;
      return;
    case 2:
      RequestCursorShow(engine);
      // RequestCursorShow returns early for a pointer already visible, without touching the timer,
      // so the timer is disarmed here as well.
      DisarmAutoHide(engine);
      cursor.auto_hide.mode = 0;
      return;
    default: return;
  }
}

// Keywords 5 and 6 put the pointer at a point of the main window's game
// image: the value lands at the image offset unscaled, and a coordinate
// not given stays where the pointer is.
void MoveCursor(Engine& engine) {
  const bool has_x = HasArg(engine, kCursorX), has_y = HasArg(engine, kCursorY);
  if (!has_x && !has_y) return;
  WindowRecord& main_window = engine.windows.windows[0];
  // Must come before the stored position is overwritten: when the host cannot tell where the
  // pointer is, the old cursor_x and cursor_y stand in for it.
  platform::ScreenPoint client = PointerInClient(engine, 0).value_or(
      GamePointInMainClient(engine, main_window.cursor_x, main_window.cursor_y));
  if (has_x) main_window.cursor_x = static_cast<int32_t>(ArgValue(engine, kCursorX));
  if (has_y) main_window.cursor_y = static_cast<int32_t>(ArgValue(engine, kCursorY));
  // Both coordinates are converted, but only the given ones are used. With an image offset of (10,
  // 20), the pointer at client (50, 60) and only x = 100 given, placed.x is 110 and the pointer
  // goes to (110, 60).
  const platform::ScreenPoint placed = GamePointInMainClient(engine, main_window.cursor_x, main_window.cursor_y);
  if (has_x) client.x = placed.x;
  if (has_y) client.y = placed.y;
  engine.platform.cursor->MoveCursor(0, client);
}

}  // namespace

void RequestCursorShow(Engine& engine) {
  CursorState& cursor = CursorOf(engine);
  // The visible flag changes when the request is made, not when the host carries it out, so a
  // repeated call stops here and the host's counter moves once.
  if (cursor.visible != 0) return;
  DisarmAutoHide(engine);
  cursor.request = CursorRequestKind::kShow;
  cursor.visible = 1;
}

void RequestCursorHide(Engine& engine) {
  CursorState& cursor = CursorOf(engine);
  if (cursor.visible == 0) return;
  cursor.request = CursorRequestKind::kHide;
  cursor.visible = 0;
}

void ApplyCursorRequest(Engine& engine) {
  // Without a host cursor the request stays pending.
  if (engine.shell == nullptr || engine.platform.cursor == nullptr) return;
  CursorState& cursor = CursorOf(engine);
  if (cursor.request == CursorRequestKind::kShow) engine.platform.cursor->ShowCursor(true);
  if (cursor.request == CursorRequestKind::kHide) engine.platform.cursor->ShowCursor(false);
  cursor.request = CursorRequestKind::kNone;
}

bool CursorFromLayer(Engine& engine, const ObjectNode* layer, int32_t width, int32_t height, int32_t hot_x,
                     int32_t hot_y) {
  const CgRecord* record = CgRecordOf(layer);
  // A layer without usable pixels fails silently; only the two later failures show a message.
  if (record == nullptr || !HoldsPixelsOfItsSize(*record)) return false;
  if (record->width != width || record->height != height) {
    ShowMessageF(engine, std::nullopt, BuiltinText("CURSOR ERR.\r\nレイヤサイズが %dx%d ではありません。"), width,
                 height);
    return false;
  }
  // Rows are packed at four bytes a pixel, so a width of 32 gives a pitch of 128. For that width
  // the clamp below turns a hot_x of 40 into 31 and one of -3 into 0.
  const platform::BgraImage picture{record->pixels, width, height, static_cast<ptrdiff_t>(width) * 4};
  // A hot spot off the picture is taken to its nearest edge: the host
  // refuses one outside.
  if (!engine.platform.cursor->SetPictureCursor(picture, std::clamp(hot_x, 0, width - 1),
                                                std::clamp(hot_y, 0, height - 1))) {
    ShowMessageText(engine, std::nullopt, BuiltinText("CURSOR CreateIconIndirect エラー"));
    return false;
  }
  return true;
}

int CmdMouse(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMouse) != 0) return kFailed;
  WindowRecord& main_window = engine.windows.windows[0];
  if (HasArg(engine, kMode)) ApplyCursorMode(engine, ArgValue(engine, kMode));
  if (HasArg(engine, kHideDelay)) CursorOf(engine).auto_hide.delay_ms = static_cast<uint32_t>(ArgValue(engine, kHideDelay));
  if (HasArg(engine, kShowOnMove)) main_window.reshow_on_move = static_cast<uint8_t>(ArgValue(engine, kShowOnMove));
  if (HasArg(engine, kShowOnButton)) main_window.reshow_on_button = static_cast<uint8_t>(ArgValue(engine, kShowOnButton));
  if (HasArg(engine, kShowOnWheel)) main_window.reshow_on_wheel = static_cast<uint8_t>(ArgValue(engine, kShowOnWheel));
  MoveCursor(engine);
  if (HasArg(engine, kSystemCursor)) engine.platform.cursor->SetSystemCursor(SystemCursorOf(ArgValue(engine, kSystemCursor)));
  if (!HasArg(engine, kLayer)) return kNextInstruction;
  CgName name;
  // A name that cannot be resolved fails the command, though the keywords handled above have
  // already taken effect. A resolved name with no layer behind it is passed over and the script
  // goes on.
  if (!ResolveCgName(engine, ArgText(engine, kLayer), name)) return kFailed;
  const ObjectNode* node = FindObjectByPath(engine.core.objects.cg.root(), name.path, FindMode::kAnyKind);
  const CgRecord* layer = CgRecordOf(node);
  if (layer == nullptr) return kNextInstruction;
  // The layer's own size is passed, so the size check cannot fail here, and the result is ignored:
  // the script goes on even if the host refuses the picture. The layer comes after the system
  // shape and so replaces it when both are given.
  CursorFromLayer(engine, node, layer->width, layer->height, static_cast<int16_t>(ArgValue(engine, kHotX)),
                  static_cast<int16_t>(ArgValue(engine, kHotY)));
  return kNextInstruction;
}

}  // namespace qv
