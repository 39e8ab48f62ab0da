#include "shell/window_creation.h"

#include <memory>
#include <new>
#include <utility>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "platform/window_geometry.h"
#include "script/script_state.h"
#include "shell/window_records.h"

namespace qv {
namespace {

using platform::WindowFrame;
using platform::WindowStyle;

// The back buffer is not a layer: its display fields are all zero apart
// from those a drawn CG needs.
std::unique_ptr<CgRecord> NewBackRecord(int32_t width, int32_t height) {
  auto record = std::unique_ptr<CgRecord>(new (std::nothrow) CgRecord());
  if (record == nullptr) return nullptr;
  record->width = record->allocated_width = width;
  record->height = record->allocated_height = height;
  record->visible = 1;
  record->opacity = 256;
  record->rule_progress = 256;
  record->saturation = 0;
  record->tone = 0;
  record->saturation2 = 128;
  record->tone2 = 0x808080;
  record->scale_x = record->scale_y = 0;
  record->has_transparency = 0;
  return record;
}

}  // namespace

WindowStyle EngineWindowStyle(int32_t index, uint8_t frame_style, uint8_t resizable, bool screensaver) {
  WindowStyle style;
  if (index == 0 && frame_style == 0) {
    style.frame = WindowFrame::kPopup;
    style.maximize_box = false;
  } else {
    style.frame = WindowFrame::kCaption;
    style.maximize_box = true;
    style.resizable = index == 0 && resizable != 0;
  }
  if (frame_style == 1) {
    style.topmost = screensaver;
  } else {
    style.tool_window = index == 0;
  }
  return style;
}

int AllocWindowBackBuffer(Engine& engine, int32_t index, int32_t width, int32_t height) {
  WindowRecord& window = engine.windows.windows[static_cast<size_t>(index)];
  window.back_record.reset();
  std::unique_ptr<CgRecord> record = NewBackRecord(width, height);
  // The allocator shows the size box for a width over 8192 and reports
  // 104030 when memory runs out; either way the run ends with 100010.
  PixelBuffer pixels = record != nullptr ? CgAllocPixels(engine, width, height, nullptr) : nullptr;
  if (pixels == nullptr) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return 1;
  }
  record->own_buffer = std::move(pixels);
  record->pixels = record->own_buffer.get();
  window.back_record = std::move(record);
  return 0;
}

bool CreateEngineWindow(Engine& engine, WindowRecord& record, std::string_view title) {
  // Registering a window class has no counterpart on the seam; the byte
  // still says that the record's window was made once.
  record.class_registered = 1;
  const ProjectConfig& config = engine.script->project.config;
  platform::Windows& windows = *engine.platform.windows;
  platform::CreateWindowRequest request;
  request.client_width = record.width;
  request.client_height = record.height;
  request.style = EngineWindowStyle(record.index, config.frame_style, config.resizable,
                                    engine.core.files.packs.appended.screensaver);
  request.title = title;
  // A screensaver's desktop-sized main window centred in the work area
  // would leave a strip of the desktop uncovered: it starts at the
  // desktop's corner instead.
  const bool screensaver_main = record.index == 0 && engine.core.files.packs.appended.screensaver;
  if ((record.index > 0 && config.frame_style != 0) || screensaver_main) {
    request.position = platform::ScreenPoint{0, 0};
  } else {
    request.position = platform::CentreInWorkArea(windows.WorkArea(), record.width, record.height);
  }
  if (!windows.Create(record.index, request)) return false;
  // A popup main window leaves the topmost band; every other window goes
  // to the top of its own.
  const bool popup_main = record.index == 0 && config.frame_style == 0;
  windows.SetZOrder(record.index, popup_main ? platform::ZOrder::kNotTopmost : platform::ZOrder::kTop);
  if (AllocWindowBackBuffer(engine, record.index, record.width, record.height) != 0) {
    // The run ends; no half-made window stays behind on the desktop.
    windows.Destroy(record.index);
    return false;
  }
  return true;
}

int CreateMainWindow(Engine& engine) {
  WindowRecord& main_window = engine.windows.windows[0];
  const std::string title = main_window.title;
  InitWindowRecord(main_window, title);
  engine.windows.created_state[0] = kWindowCreated;
  if (!CreateEngineWindow(engine, main_window, main_window.title)) {
    ShowMessageText(engine, BuiltinText("エラー"), BuiltinText("ウィンドウが生成できませんでした。"));
    return -1;
  }
  return 0;
}

}  // namespace qv
