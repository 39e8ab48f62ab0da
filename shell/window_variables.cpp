/*
 * Connects script variable numbers to window state through a constant table: each row ties a range
 * of numbers to a reader and, except for the dropped file name, a writer. The request flags and
 * the menu command live in the shell state, the cursor positions in the window records. The list
 * of dropped files is touched only while process_lock is held.
 */
#include "shell/window_variables.h"

#include <algorithm>
#include <mutex>

#include "core/engine.h"
#include "core/messages.h"
#include "script/system_variable_numbers.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

namespace sv = system_variable;


// A request is the index + 1 of the window that made it (0 none); the
// script clears it by writing, and only the low byte is kept.
template <uint8_t WindowRequestFlags::*kRequest>
int64_t ReadRequest(Engine& engine, int32_t, int64_t) {
  return engine.shell->window_requests.*kRequest;
}
template <uint8_t WindowRequestFlags::*kRequest>
int WriteRequest(Engine& engine, int32_t, int64_t, uint8_t, int64_t value) {
  // The cast wraps: writing 256 stores 0 and so clears the request, while 257 reads back as 1.
  engine.shell->window_requests.*kRequest = static_cast<uint8_t>(value);
  return 0;
}

// The first two numbers of a range name window 0, the next ones windows 1
// to 3.
template <int32_t kFirst, int32_t WindowRecord::*kCoordinate>
int64_t ReadCursor(Engine& engine, int32_t number, int64_t) {
  // With kFirst = n, numbers n and n + 1 give -1 and 0, both window 0 after the clamp; n + 2 gives
  // 1 and n + 4 gives 3. kFirst must therefore equal the first number of the row that uses this
  // reader.
  const int32_t window = std::max(number - kFirst - 1, 0);
  return engine.windows.windows[static_cast<size_t>(window)].*kCoordinate;
}

std::string ReadDroppedFileName(Engine& engine, int32_t, int64_t element) {
  std::lock_guard lock(engine.process_lock);
  const auto& names = engine.shell->dropped_files.names;
  if (element < 0 || static_cast<uint64_t>(element) >= names.size()) {
    ShowScriptError(engine, kIndexOutOfRangeMessage, StopRun::kYes);
    return {};
  }
  // Returns a copy made while the lock is held, so the script's text does not depend on later
  // changes to the list.
  return names[static_cast<size_t>(element)];
}

int64_t ReadDroppedFileCount(Engine& engine, int32_t, int64_t) {
  std::lock_guard lock(engine.process_lock);
  return static_cast<int64_t>(engine.shell->dropped_files.names.size());
}

// The count can only shorten the list: names past it are dropped.
int WriteDroppedFileCount(Engine& engine, int32_t, int64_t, uint8_t, int64_t value) {
  std::lock_guard lock(engine.process_lock);
  auto& names = engine.shell->dropped_files.names;
  // With five names, writing 2 keeps the first two and 0 empties the list. A negative value or one
  // of 5 and more changes nothing, which keeps resize from adding empty names.
  if (value >= 0 && static_cast<uint64_t>(value) < names.size()) names.resize(static_cast<size_t>(value));
  return 0;
}

int64_t ReadMenuCommand(Engine& e, int32_t, int64_t) { return e.shell->window_requests.menu_command; }
int WriteMenuCommand(Engine& e, int32_t, int64_t, uint8_t, int64_t value) {
  // Stored at full width, unlike the request flags, which are cut to a byte.
  e.shell->window_requests.menu_command = value;
  return 0;
}

template <uint8_t WindowRequestFlags::*kRequest>
constexpr SystemVariableRow RequestVariable(int32_t number) {
  // The flag is a template argument, so each one gets its own plain reader and writer functions,
  // and the row covers exactly one number.
  return IntVariables(number, number, ReadRequest<kRequest>, WriteRequest<kRequest>);
}

constexpr SystemVariableRow kWindowRows[] = {
    RequestVariable<&WindowRequestFlags::maximise>(sv::kMaximiseRequest),
    RequestVariable<&WindowRequestFlags::minimise>(sv::kMinimiseRequest),
    RequestVariable<&WindowRequestFlags::close>(sv::kCloseRequest),
    RequestVariable<&WindowRequestFlags::caption_double_click>(sv::kCaptionDoubleClickRequest),
    IntVariables(sv::kMenuCommand, sv::kMenuCommand, ReadMenuCommand, WriteMenuCommand),
    IntVariables(sv::kFirstCursorX, sv::kLastCursorX, ReadCursor<sv::kFirstCursorX, &WindowRecord::cursor_x>),
    IntVariables(sv::kFirstCursorY, sv::kLastCursorY, ReadCursor<sv::kFirstCursorY, &WindowRecord::cursor_y>),
    StringVariables(sv::kDroppedFileName, sv::kDroppedFileName, ReadDroppedFileName),
    IntVariables(sv::kDroppedFileCount, sv::kDroppedFileCount, ReadDroppedFileCount, WriteDroppedFileCount),
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const SystemVariableRow> WindowVariableRows() { return kWindowRows; }

}  // namespace qv
