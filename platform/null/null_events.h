// QV_EVENTS: what the user does to a headless run, read from a file of one
// event a line ("N EVENT ARGUMENTS", N the frame step whose input step first
// sees it). The file is read and checked whole at start-up; a line that is
// not an event stops start-up with a message naming the file and the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class ScriptedEventKind : uint8_t {
  kKeyDown, kKeyUp, kMouseMove, kMouseDown, kMouseUp, kWheel,
  kJoyAxis, kJoyButtonDown, kJoyButtonUp, kJoyPov, kJoyPlug, kJoyUnplug,
  kFocusOut, kFocusIn, kClose, kMinimize, kMaximize, kRestore, kSize, kDrop, kMenu, kText,
};

// The largest distance of a scripted mouse or drop point from the client
// origin, either way.
inline constexpr int64_t kMaxScriptedPointOffset = 16777216;

struct ScriptedEvent {
  uint64_t frame = 0;
  ScriptedEventKind kind = ScriptedEventKind::kClose;
  // The numbers in the order written: key; x, y; button (0 left, 1 right,
  // 2 middle, 3 x1, 4 x2); wheel delta; joystick, axis or button, value;
  // width, height; drop x, y; menu id.
  std::array<int64_t, 3> numbers{};
  std::vector<std::string> paths;  // drop: host paths
  std::string text;                // text: UTF-8
};

// Parses the text of an events file named `file_name` (for messages).
// nullopt with `error` set ("FILE line N: ...") at the first bad line.
std::optional<std::vector<ScriptedEvent>> ParseScriptedEvents(std::string_view text, std::string_view file_name,
                                                              std::string* error);

// Reads and parses the file; a file that cannot be read is an error too.
std::optional<std::vector<ScriptedEvent>> ReadScriptedEvents(const std::string& path, std::string* error);

}  // namespace qv::platform
