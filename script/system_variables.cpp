#include "script/system_variables.h"

#include <algorithm>
#include <mutex>

#include "core/engine.h"
#include "core/messages.h"
#include "core/object_roots.h"
#include "platform/system_info.h"
#include "script/declare_commands.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/pause.h"
#include "script/flow_commands.h"
#include "script/variables.h"

namespace qv {
namespace {

constexpr MessageNumber kNotWritable = 101150;
constexpr MessageNumber kIndexOutOfRange = 107010;
constexpr MessageNumber kWrongTargetType = 108230;

// The key slots of the script: 147-275 counters, 281-409 press counts and
// 415-542 key indices address keys through the command table's key map.
constexpr int32_t kFirstKeyCounter = 147, kLastKeyCounter = 275;
constexpr int32_t kFirstPressCount = 281, kLastPressCount = 409;
constexpr int32_t kFirstKeyIndex = 415, kLastKeyIndex = 542;

bool ValidKey(int64_t key) { return key >= 0 && key < kKeyCount; }

int64_t KeyOfSlot(const Engine& engine, int64_t slot) {
  return engine.script.commands.key_map[static_cast<size_t>(slot) & 0xFF];
}

// A joystick variable's element: a pad number, or a combined button number
// (pad * 32 + button). Negative elements name no key.
int64_t PadDirectionKey(int64_t pad, int64_t direction) {
  return pad < 0 || pad >= kJoystickCount ? -1 : JoystickDirectionKey(pad, direction);
}
int64_t PadButtonKey(int64_t combined) {
  if (combined < 0 || combined >= int64_t{kJoystickCount} * kJoystickButtonCount) return -1;
  return JoystickButtonKey(combined / kJoystickButtonCount, combined % kJoystickButtonCount);
}

bool IsCounterVariable(int32_t number) { return number >= 144 && number <= 280 && number != 145 && number != 146; }
bool IsPressCountVariable(int32_t number) { return number >= kFirstPressCount && number <= 414; }

// The key a counter or press-count variable names; -1 for none.
int64_t CounterKey(const Engine& engine, int32_t number, int64_t element) {
  if (number == 144) return element >= 1 ? element : -1;
  if (number >= kFirstKeyCounter && number <= kLastKeyCounter) return KeyOfSlot(engine, number - kFirstKeyCounter);
  if (number >= 276 && number <= 279) return PadDirectionKey(element, number - 276);
  if (number == 280) return PadButtonKey(element);
  return -1;
}
int64_t PressCountKey(const Engine& engine, int32_t number, int64_t element) {
  if (number >= kFirstPressCount && number <= kLastPressCount) return KeyOfSlot(engine, number - kFirstPressCount);
  if (number >= 410 && number <= 413) return PadDirectionKey(element, number - 410);
  if (number == 414) return PadButtonKey(element);
  return -1;
}

int64_t DateField(const platform::LocalTime& time, int64_t field) {
  switch (field) {
    case 0: return time.year;
    case 1: return time.month;
    case 2: return time.day;
    case 3: return time.day_of_week;
    case 4: return time.hour;
    case 5: return time.minute;
    case 6: return time.second;
    case 7: return time.millisecond;
    default: return 0;
  }
}

// Milliseconds on script timer t (0 to 3): since its base while it runs,
// up to its stop time while it is stopped.
int64_t ScriptTimer(Engine& engine, size_t t) {
  std::lock_guard lock(engine.process_lock);
  const PauseState& pause = engine.script.pause;
  const uint32_t now = pause.timer_running[t] ? engine.platform.clock->Milliseconds() : pause.timer_stop[t];
  return static_cast<uint32_t>(now - pause.timer_base[t]);
}

// A message-text buffer as a text.
std::string BufferText(const std::array<char, kMessageTextBytes>& buffer, size_t length) {
  return std::string(buffer.data(), std::min(length, buffer.size()));
}

int32_t CursorOf(const Engine& engine, int window, bool y) {
  const WindowRecord& record = engine.shell.windows.windows[static_cast<size_t>(window)];
  return y ? record.cursor_y : record.cursor_x;
}

// The element a reference names: its variable (high 32 bits) and element
// (low 32 bits).
struct Referenced {
  int32_t variable;
  int64_t element;
};
Referenced Dereference(int64_t reference) {
  return {static_cast<int32_t>(static_cast<uint64_t>(reference) >> 32),
          static_cast<int64_t>(static_cast<uint32_t>(reference))};
}

void NoteReference(Engine& engine, const Referenced& target) {
  engine.script.evaluator.last_ref.variable = target.variable;
  engine.script.evaluator.last_ref.element = target.element;
}

}  // namespace

void SetKeyCounter(Engine& engine, int64_t key, int64_t value) {
  if (!ValidKey(key)) return;
  InputState& input = engine.shell.input;
  const size_t k = static_cast<size_t>(key);
  // A script may shorten or lengthen a hold or a release, never give the
  // counter the sign that contradicts the key's state.
  if (input.state[k] == KeyState::kIdle) {
    input.counter[k] = value < 0 ? value : 0;
  } else {
    input.counter[k] = value > 0 ? value : 0;
  }
}

int64_t GetSystemInt(Engine& engine, int32_t number, int64_t element) {
  const CoreState& core = engine.core;
  const InputState& input = engine.shell.input;
  switch (number) {
    case 0:
      if (element >= 0 && element < 8) return DateField(engine.platform.clock->Now(), element);
      if (element >= 8 && element < 16) return DateField(engine.script.start_time, element - 8);
      return 0;
    case 1:
      if (element == 0) return engine.platform.clock->Milliseconds();
      return element >= 1 && element <= 4 ? ScriptTimer(engine, static_cast<size_t>(element - 1)) : 0;
    case 111: return ScriptTimer(engine, 0);
    case 109: return static_cast<int64_t>(engine.frame.frame_counter);
    case 110: return static_cast<int64_t>(engine.frame.task_pass_id);
    case 2: return core.system.os_code;
    case 3: return core.system.directx_version;
    case 4: return engine.script.project.config.sound_mode == 1 ? 1 : 0;
    case 5: return platform::ReadMemoryStatus().total_bytes;
    case 6: return platform::ReadMemoryStatus().load_percent;
    case 7: return platform::ReadMemoryStatus().available_bytes;
    case 9: return core.system.folder_read_only ? 1 : 0;
    case 11: return engine.script.project.config.debug_mode != 0 ? 1 : 0;
    case 13: return core.command_line.argument_count;
    case 15: return static_cast<int64_t>(engine.shell.dropped_files.names.size());
    case 48:
    case 53:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67: return ReadTaskCallInt(engine, number, element);
    case 49: return 999;
    case 50: {
      const Referenced target = Dereference(element);
      if (target.variable < kFirstUserVariable) return 0;
      NoteReference(engine, target);
      return ReadIntElement(engine, target.variable, target.element);
    }
    case 70: {
      const Referenced target = Dereference(element);
      const VariableRecord* record = FindVariable(engine, target.variable);
      if (target.variable < kFirstUserVariable || record == nullptr) return 0;
      return static_cast<int64_t>(record->type);
    }
    case 108: return 555;
    case 112: return static_cast<int64_t>(core.save_folder_mode);
    case 113: return 0;  // no GPU drawing on this platform
    case 114: return core.system.desktop_bits_per_pixel;
    case 115: return core.system.desktop_width;
    case 116: return core.system.desktop_height;
    case 117: return engine.shell.window_requests.maximise;
    case 118: return engine.shell.window_requests.minimise;
    case 119: return engine.shell.window_requests.close;
    case 120: return engine.shell.window_requests.caption_double_click;
    case 121: return core.settings.script_setting;
    case 124: return engine.script.project.variable_table_value;
    case 126: {
      const ObjectNode* root = const_cast<ObjectTree&>(core.objects.task).root();
      return root != nullptr ? root->child_count : 0;
    }
    case 132: return engine.shell.window_requests.menu_command;
    case 133:
    case 134: return CursorOf(engine, 0, false);
    case 135:
    case 136:
    case 137: return CursorOf(engine, number - 134, false);
    case 138:
    case 139: return CursorOf(engine, 0, true);
    case 140:
    case 141:
    case 142: return CursorOf(engine, number - 139, true);
    case 145: return input.last_key_code;
    case 146: return input.last_mouse_button;
    case 547: return std::max<int64_t>(PadButtonKey(element), 0);
    default: break;
  }
  if (const int64_t key = CounterKey(engine, number, element); key >= 0) {
    return ValidKey(key) ? input.counter[static_cast<size_t>(key)] : 0;
  }
  if (const int64_t key = PressCountKey(engine, number, element); key >= 0) {
    return ValidKey(key) ? input.press_count[static_cast<size_t>(key)] : 0;
  }
  if (number >= kFirstKeyIndex && number <= kLastKeyIndex) return KeyOfSlot(engine, number - kFirstKeyIndex);
  if (number >= 543 && number <= 546) return std::max<int64_t>(PadDirectionKey(element, number - 543), 0);
  return 0;
}

double GetSystemReal(Engine& engine, int32_t number, int64_t element) {
  switch (number) {
    case 10: return 3.141592653589793;
    case 54:
    case 61:
    case 68: return ReadTaskCallReal(engine, number, element);
    case 51: {
      const Referenced target = Dereference(element);
      if (target.variable < kFirstUserVariable) return 0.0;
      NoteReference(engine, target);
      return ReadRealElement(engine, target.variable, target.element);
    }
    default: return 0.0;
  }
}

std::string GetSystemString(Engine& engine, int32_t number, int64_t element) {
  const CoreState& core = engine.core;
  switch (number) {
    case 12:
      if (element < 0 || element > CommandLine::kMaxArguments) return {};
      return core.command_line.texts[static_cast<size_t>(element)];
    case 14: {
      std::lock_guard lock(engine.process_lock);
      const auto& names = engine.shell.dropped_files.names;
      if (element < 0 || static_cast<uint64_t>(element) >= names.size()) {
        ShowScriptError(engine, kIndexOutOfRange, StopRun::kYes);
        return {};
      }
      return names[static_cast<size_t>(element)];
    }
    case 52: {
      const Referenced target = Dereference(element);
      if (target.variable < kFirstUserVariable) return {};
      NoteReference(engine, target);
      const std::string* text = ReadStringElement(engine, target.variable, target.element);
      return text != nullptr ? *text : std::string();
    }
    case 55:
    case 62:
    case 69: return ReadTaskCallString(engine, number, element);
    case 103: return core.paths.program_folder;
    case 104: return core.paths.project_folder;
    case 105: return core.paths.save_folder;
    case 106: return core.paths.app_data_folder;
    case 107: return core.paths.documents_folder;
    case 122: return BufferText(engine.script.declare.message.text, engine.script.declare.message.length);
    case 123: return BufferText(engine.script.declare.message.classes, engine.script.declare.message.class_length);
    case 125: {
      const ObjectNode* node = engine.script.interpreter.current_node;
      return node != nullptr ? node->name : std::string();
    }
    case 127: return std::string(1, static_cast<char>(element & 0xFF));
    case 128: return core.objects.cg_folder;
    case 129: return core.objects.sound_folder;
    case 130: return core.objects.task_folder;
    case 131: return core.objects.menu_folder;
    default: return {};
  }
}

int AssignSystemInt(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t value) {
  InputState& input = engine.shell.input;
  switch (number) {
    case 15: {
      // The count can only shorten the list: names past it are dropped.
      std::lock_guard lock(engine.process_lock);
      auto& names = engine.shell.dropped_files.names;
      if (value >= 0 && static_cast<uint64_t>(value) < names.size()) names.resize(static_cast<size_t>(value));
      return 0;
    }
    case 50: {
      const Referenced target = Dereference(element);
      const VariableRecord* record = FindVariable(engine, target.variable);
      if (target.variable < kFirstUserVariable || record == nullptr || record->type != VariableType::kInt) {
        ShowScriptError(engine, kWrongTargetType, StopRun::kYes);
        return -1;
      }
      ApplyIntAssignOp(engine, target.variable, target.element, op, value);
      return 0;
    }
    case 53: AssignTaskCallArgument(engine, number, element, op, value, 0.0); return 0;
    case 117: engine.shell.window_requests.maximise = static_cast<uint8_t>(value); return 0;
    case 118: engine.shell.window_requests.minimise = static_cast<uint8_t>(value); return 0;
    case 119: engine.shell.window_requests.close = static_cast<uint8_t>(value); return 0;
    case 120: engine.shell.window_requests.caption_double_click = static_cast<uint8_t>(value); return 0;
    case 132: engine.shell.window_requests.menu_command = value; return 0;
    case 145: input.last_key_code = static_cast<int32_t>(value); return 0;
    case 146: input.last_mouse_button = static_cast<int32_t>(value); return 0;
    default: break;
  }
  // Keys beyond the input state are written nowhere.
  if (IsCounterVariable(number)) {
    SetKeyCounter(engine, CounterKey(engine, number, element), value);
    return 0;
  }
  if (IsPressCountVariable(number)) {
    const int64_t key = PressCountKey(engine, number, element);
    if (ValidKey(key)) input.press_count[static_cast<size_t>(key)] = value;
    return 0;
  }
  ShowScriptError(engine, kNotWritable, StopRun::kYes);
  return -1;
}

int AssignSystemReal(Engine& engine, int32_t number, int64_t element, uint8_t op, double value) {
  if (number == 54) {
    AssignTaskCallArgument(engine, number, element, op, 0, value);
    return 0;
  }
  if (number != 51) return 0;  // the other real system variables ignore assignments
  const Referenced target = Dereference(element);
  const VariableRecord* record = FindVariable(engine, target.variable);
  if (target.variable < kFirstUserVariable || record == nullptr || record->type != VariableType::kReal) {
    ShowScriptError(engine, kWrongTargetType, StopRun::kYes);
    return -1;
  }
  return WriteRealElement(engine, target.variable, target.element, value) == 0 ? 0 : -1;
}

int AssignSystemString(Engine& engine, int32_t number, int64_t element, std::string_view text) {
  switch (number) {
    case 52: {
      const Referenced target = Dereference(element);
      const VariableRecord* record = FindVariable(engine, target.variable);
      if (target.variable < kFirstUserVariable || record == nullptr || record->type != VariableType::kString) {
        ShowScriptError(engine, kWrongTargetType, StopRun::kYes);
        return -1;
      }
      return WriteStringElement(engine, target.variable, target.element, text) == 0 ? 0 : -1;
    }
    case 122:
    case 123: {
      // The message text or its character classes, replaced whole (cut to
      // the buffer, the last byte kept for the end mark).
      MessageText& message = engine.script.declare.message;
      auto& buffer = number == 122 ? message.text : message.classes;
      size_t& length = number == 122 ? message.length : message.class_length;
      length = std::min(text.size(), buffer.size() - 1);
      std::copy_n(text.data(), length, buffer.data());
      buffer[length] = '\0';
      return 0;
    }
    case 128: SetObjectFolder(engine.core.objects.cg_folder, text); return 0;
    case 131: SetObjectFolder(engine.core.objects.menu_folder, text); return 0;
    default:
      ShowScriptError(engine, kNotWritable, StopRun::kYes);
      return -1;
  }
}

}  // namespace qv
