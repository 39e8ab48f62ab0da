/*
 * Turns an event script into a list of events, or into a message about the first line that does
 * not fit. ReadScriptedEvents loads the file and hands its text to ParseScriptedEvents, which
 * trims each line, splits it into words and takes off the frame number. ParseEvent then judges the
 * remaining words and gives back an event without its frame, or a reason that the caller wraps
 * with file name and line number. One bad line discards the events already read, so callers get
 * the whole script or nothing.
 */
#include "platform/null/null_events.h"

#include <fstream>
#include <limits>
#include <sstream>

namespace qv::platform {

namespace {

// Both ends are included.
struct Limits {
  int64_t low;
  int64_t high;
};

// Decimal (optionally negative) or 0x hexadecimal, within `limits`.
std::optional<int64_t> ParseNumber(std::string_view token, Limits limits) {
  if (token.empty()) return std::nullopt;
  bool negative = false;
  int base = 10;
  // A bare "0x" is too short for this branch and fails below at the 'x'. A minus sign leads to the
  // decimal branch only, so "-0x10" is refused as well.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    base = 16;
    token.remove_prefix(2);
  } else if (token[0] == '-') {
    negative = true;
    token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
  }
  int64_t value = 0;
  for (const char c : token) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Tested before multiplying, because signed overflow is undefined. In decimal,
    // 922337203685477580 may still take the digit 7, which gives the int64_t maximum, but not 8.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  // The value lies between 0 and the int64_t maximum here, so negating it cannot overflow.
  if (negative) value = -value;
  if (value < limits.low || value > limits.high) return std::nullopt;
  return value;
}

// Splits at spaces; "\ " is a space inside a token (drop paths).
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool in_token = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == ' ') {
      current.push_back(' ');
      in_token = true;
      ++i;
    } else if (c == ' ' || c == '\t') {
      if (in_token) tokens.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next token
      // starts.
      current.clear();
      in_token = false;
    } else {
      current.push_back(c);
      in_token = true;
    }
  }
  if (in_token) tokens.push_back(std::move(current));
  return tokens;
}

constexpr Limits kVirtualKey{0, 255};
constexpr Limits kJoystick{0, 15};
constexpr Limits kClientSide{1, 16384};
// Points in client coordinates: far outside any window, yet small enough
// that a window origin (within the desktop's bounds) added to one stays an
// int.
constexpr Limits kClientPoint{-kMaxScriptedPointOffset, kMaxScriptedPointOffset};

std::optional<int64_t> MouseButton(std::string_view name) {
  // The position in this list is the button number stored in the event, so the order must match
  // the one documented for ScriptedEvent: "x1" gives 3.
  static constexpr std::string_view kNames[] = {"left", "right", "middle", "x1", "x2"};
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (name == kNames[i]) return static_cast<int64_t>(i);
  }
  return std::nullopt;
}

// One event from its words (after the frame number); the reason when it is
// not one.
std::optional<ScriptedEvent> ParseEvent(const std::vector<std::string>& words, std::string_view rest_after_text,
                                        std::string* reason) {
  ScriptedEvent event;
  const size_t count = words.size();
  // A word past the end reads as empty, which matches no keyword and is not a number. The checks
  // below can therefore ask for any position without testing the count first.
  const auto word = [&](size_t i) -> std::string_view { return i < count ? std::string_view(words[i]) : ""; };
  // Stores the number in its slot only when it parses and lies within the limits; otherwise the
  // slot keeps its 0.
  const auto number = [&](size_t i, Limits limits, size_t slot) {
    const std::optional<int64_t> value = ParseNumber(word(i), limits);
    if (value) event.numbers[slot] = *value;
    return value.has_value();
  };
  // The last step for events with a fixed number of words, counted from the event name. "key down
  // 65 66" has 4 words where 3 are expected, so the message names "66".
  const auto done = [&](ScriptedEventKind kind, size_t expected) -> std::optional<ScriptedEvent> {
    if (count != expected) {
      *reason = count < expected ? "missing argument" : "unexpected argument \"" + words[expected] + "\"";
      return std::nullopt;
    }
    event.kind = kind;
    return event;
  };
  const auto bad = [&](std::string_view what) -> std::optional<ScriptedEvent> {
    *reason = "bad " + std::string(what);
    return std::nullopt;
  };
  const std::string_view name = word(0);
  if (name == "key") {
    const bool down = word(1) == "down";
    if (!down && word(1) != "up") return bad("key event (down or up)");
    if (!number(2, kVirtualKey, 0)) return bad("virtual-key code (0-255)");
    return done(down ? ScriptedEventKind::kKeyDown : ScriptedEventKind::kKeyUp, 3);
  }
  if (name == "mouse") {
    if (word(1) == "move") {
      if (!number(2, kClientPoint, 0) || !number(3, kClientPoint, 1)) return bad("point (-16777216 to 16777216)");
      return done(ScriptedEventKind::kMouseMove, 4);
    }
    // A button event carries no position of its own; a script places the pointer with a "mouse
    // move" line before it.
    const bool down = word(1) == "down";
    if (!down && word(1) != "up") return bad("mouse event (move, down or up)");
    const std::optional<int64_t> button = MouseButton(word(2));
    if (!button) return bad("button (left, right, middle, x1, x2)");
    event.numbers[0] = *button;
    return done(down ? ScriptedEventKind::kMouseDown : ScriptedEventKind::kMouseUp, 3);
  }
  if (name == "wheel") {
    if (!number(1, Limits{-32768, 32767}, 0)) return bad("wheel delta");
    return done(ScriptedEventKind::kWheel, 2);
  }
  // The slots are the same for all joystick events: the joystick in 0, the axis, button or pov
  // value in 1, and the axis value in 2. Down and up, or plug and unplug, are told apart by the
  // kind alone.
  if (name == "joy") {
    if (!number(1, kJoystick, 0)) return bad("joystick (0-15)");
    const std::string_view what = word(2);
    if (what == "axis") {
      if (!number(3, Limits{0, 5}, 1)) return bad("axis (0-5)");
      if (!number(4, Limits{0, 65535}, 2)) return bad("axis value (0-65535)");
      return done(ScriptedEventKind::kJoyAxis, 5);
    }
    if (what == "button") {
      if (!number(3, Limits{0, 31}, 1)) return bad("joystick button (0-31)");
      const bool down = word(4) == "down";
      if (!down && word(4) != "up") return bad("button event (down or up)");
      return done(down ? ScriptedEventKind::kJoyButtonDown : ScriptedEventKind::kJoyButtonUp, 5);
    }
    if (what == "pov") {
      const std::optional<int64_t> value = ParseNumber(word(3), Limits{0, 65535});
      // The limits can express only one range, so the gap is closed here: 35999 and 65535 pass,
      // 36000 does not.
      if (!value || (*value > 35999 && *value != 65535)) return bad("pov (0-35999 or 65535)");
      event.numbers[1] = *value;
      return done(ScriptedEventKind::kJoyPov, 4);
    }
    if (what == "plug") return done(ScriptedEventKind::kJoyPlug, 3);
    if (what == "unplug") return done(ScriptedEventKind::kJoyUnplug, 3);
    return bad("joystick event (axis, button, pov, plug, unplug)");
  }
  if (name == "focus") {
    if (word(1) == "out") return done(ScriptedEventKind::kFocusOut, 2);
    if (word(1) == "in") return done(ScriptedEventKind::kFocusIn, 2);
    return bad("focus event (in or out)");
  }
  if (name == "close") return done(ScriptedEventKind::kClose, 1);
  if (name == "minimize") return done(ScriptedEventKind::kMinimize, 1);
  if (name == "maximize") return done(ScriptedEventKind::kMaximize, 1);
  if (name == "restore") return done(ScriptedEventKind::kRestore, 1);
  if (name == "size") {
    if (!number(1, kClientSide, 0) || !number(2, kClientSide, 1)) return bad("client size (1-16384)");
    return done(ScriptedEventKind::kSize, 3);
  }
  if (name == "drop") {
    if (!number(1, kClientPoint, 0) || !number(2, kClientPoint, 1)) return bad("point (-16777216 to 16777216)");
    if (count < 4) return bad("drop (no file named)");
    event.paths.assign(words.begin() + 3, words.end());
    event.kind = ScriptedEventKind::kDrop;
    return event;
  }
  if (name == "menu") {
    if (!number(1, Limits{0, 65535}, 0)) return bad("menu item (0-65535)");
    return done(ScriptedEventKind::kMenu, 2);
  }
  if (name == "text") {
    // Typed text can have any number of words, so their count is not checked. The text comes from
    // the line itself because splitting into words would lose runs of spaces.
    if (rest_after_text.empty()) return bad("text (nothing to type)");
    event.kind = ScriptedEventKind::kText;
    event.text = std::string(rest_after_text);
    return event;
  }
  *reason = "unknown event \"" + std::string(name) + "\"";
  return std::nullopt;
}

// A carriage return is stripped at the end only, which lets files with CRLF line ends parse like
// those with LF.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::vector<ScriptedEvent>> ParseScriptedEvents(std::string_view text, std::string_view file_name,
                                                              std::string* error) {
  std::vector<ScriptedEvent> events;
  size_t line_number = 0;
  // Starts at the lowest frame a line may name. Several events may share a frame; they keep the
  // order of their lines.
  uint64_t last_frame = 1;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // Without a final newline the rest of the text is the last line, and removing all of it ends
    // the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so messages give the line's true place
    // in the file.
    ++line_number;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](const std::string& reason) {
      if (error != nullptr) {
        *error = "QV_EVENTS: " + std::string(file_name) + " line " + std::to_string(line_number) + ": " + reason +
                 ": " + std::string(line);
      }
      return std::nullopt;
    };
    std::vector<std::string> words = Tokens(line);
    // The trimmed line is not empty, so there is at least one token and words[0] exists.
    const std::optional<int64_t> frame = ParseNumber(words[0], Limits{1, std::numeric_limits<int64_t>::max()});
    if (!frame) return fail("bad frame number");
    if (static_cast<uint64_t>(*frame) < last_frame) return fail("frame number before the line above");
    // From here the event name is words[0], the numbering ParseEvent relies on.
    words.erase(words.begin());
    // The typed text is everything after the word "text", spaces included.
    std::string_view typed;
    // The first " text " follows the frame number, so the word may occur again in the typed text.
    // "12 text  a  b" gives "a  b": spaces around the text go, those inside stay. For a bare "12
    // text" nothing is found and ParseEvent refuses the line.
    if (const size_t at = line.find(" text "); !words.empty() && words[0] == "text" && at != std::string_view::npos) {
      typed = Trim(line.substr(at + 6));
    }
    std::string reason;
    std::optional<ScriptedEvent> event = ParseEvent(words, typed, &reason);
    if (!event) return fail(reason);
    event->frame = static_cast<uint64_t>(*frame);
    last_frame = event->frame;
    events.push_back(std::move(*event));
  }
  return events;
}

std::optional<std::vector<ScriptedEvent>> ReadScriptedEvents(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  // Inserting an empty file sets the fail bit on contents, not on file. The test below looks at
  // file only, so an empty script gives an empty list rather than an error.
  if (file) contents << file.rdbuf();
  if (!file || file.bad()) {
    if (error != nullptr) *error = "QV_EVENTS: " + path + " cannot be read";
    return std::nullopt;
  }
  // The temporary string lives until the parser returns. That is long enough, because the events
  // hold their own copies of paths and text.
  return ParseScriptedEvents(contents.str(), path, error);
}

}  // namespace qv::platform
