/*
 * Prepares window records and answers whether a window exists. ConstructWindowRecord comes first,
 * since InitWindowRecord reads the index it sets and the size the record holds by then. Whether a
 * window exists is kept apart from the records, in created_state, so filling a record does not by
 * itself make WindowExists true.
 */
#include "shell/window_records.h"

#include "base/sjis.h"
#include "core/engine.h"
#include "shell/shell_state.h"

namespace qv {

int CreateWindowRecords(Engine& engine) {
  WindowRecords& records = engine.windows;
  for (int32_t i = 0; i < kWindowCount; ++i) {
    ConstructWindowRecord(engine, records.windows[static_cast<size_t>(i)], i);
    records.created_state[static_cast<size_t>(i)] = kWindowNotCreated;
  }
  return 0;
}

void ConstructWindowRecord(Engine& engine, WindowRecord& record, int32_t index) {
  // The assignment wipes the whole record, so the index has to be set after it.
  record = WindowRecord{};
  record.index = index;
  record.alpha = 0;
  record.visible = 0;
  record.maximise_allowed = index == 0 ? 1 : 0;
  engine.shell->input.mouse_moved = 0;
  engine.shell->input.wheel_delta = 0;
}

int InitWindowRecord(WindowRecord& record, std::string_view title) {
  SetWindowRecordTitle(record, title);
  // The main window keeps the visibility of the project configuration.
  if (record.index > 0) record.visible = 1;
  record.alpha = 256;
  record.close_mode = 1;
  record.minimise_allowed = 1;
  record.maximise_allowed = record.index == 0 ? 1 : 0;
  record.reshow_on_move = record.reshow_on_button = record.reshow_on_wheel = 1;
  // Copies the record's width and height, so a size set later needs another InitWindowBitmapInfo
  // call.
  InitWindowBitmapInfo(record);
  return 0;
}

void InitWindowBitmapInfo(WindowRecord& record) {
  record.bitmap_header = WindowBitmapHeader{};
  record.bitmap_header.width = record.width;
  record.bitmap_header.height = record.height;
}

void SetWindowRecordTitle(WindowRecord& record, std::string_view title) {
  record.title.assign(title.substr(0, SjisCutLength(title, kWindowTitleLimit)));
}

bool WindowExists(const Engine& engine, int64_t index) {
  // The range test runs on the full 64-bit value and comes first, so a script's -1 or 4 never
  // indexes the array.
  return index >= 0 && index < kWindowCount &&
         engine.windows.created_state[static_cast<size_t>(index)] == kWindowCreated;
}

}  // namespace qv
