// Numbered messages. Errors are reported by number; the text comes from the
// project's message catalogue or, for a few numbers, from the engine itself.
// A report made while a script runs starts with the script's file and line.
// The first report of a run is shown in the error dialog; a stop value of 1
// ends the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/format.h"
#include "core/message_catalog.h"

namespace qv {

struct Engine;

// Whether a report ends the run: kYes sets the quit flag, kNo leaves it as
// it is.
enum class StopRun : uint8_t { kNo = 0, kYes = 1 };

// Where the running script is. The interpreter installs a query that reads
// its current task; outside script execution (start-up, frame work) it
// gives nullopt, and so does an engine without an interpreter.
struct ScriptPosition {
  std::string_view file_name;  // CP932, as the script list names it
  int32_t line = 0;
};
using ScriptPositionQuery = std::optional<ScriptPosition> (*)(const Engine& engine);

// The longest text a report shows. Generous: the notices of the outside
// libraries are one report, and a hostile field width stops here.
inline constexpr size_t kMessageTextLimit = 8191;

struct ErrorState {
  MessageCatalog catalog;
  ScriptPositionQuery script_position = nullptr;
  // The text of the last report, before formatting, with its prefix.
  std::string composed;
  // The script position of the last report, for the editor button; no file
  // and line 1 when the last report had none.
  std::optional<std::string> remembered_file;
  int32_t remembered_line = 1;
  bool dialog_shown = false;
  std::string dialog_title;  // CP932; empty means "TAVIRO Debug Info."
  // The project's debug switch: the dialog offers to open the script.
  bool debug_mode = false;
  // A report or a box ended the run through an error (the exit status
  // says so); a line was written to the standard error; the last message
  // box as such a line, for a start-up that stops after it. Boxes come
  // from the sound thread too.
  std::atomic<bool> run_failed = false;
  std::atomic<bool> line_written = false;
  std::mutex box_line_mutex;
  std::string last_box_line;
};

inline constexpr std::string_view kDefaultErrorDialogTitle = "TAVIRO Debug Info.";
inline constexpr std::string_view kLicenseDialogTitle = "License Information";

// The text of a number: a built-in text, else the first catalogue entry,
// else the internal-error text.
std::string_view LookupMessage(const Engine& engine, MessageNumber number);

// Composes the looked-up text into the error state and applies the stop
// value. ComposeScriptMessage puts the script position in front while a
// script runs and remembers it; ComposeMessage forgets any position.
const std::string& ComposeMessage(Engine& engine, MessageNumber number, StopRun stop);
const std::string& ComposeScriptMessage(Engine& engine, MessageNumber number, StopRun stop);

// Composes, formats with `args` and shows the error dialog.
void ReportMessage(Engine& engine, MessageNumber number, StopRun stop, bool with_script_position,
                   std::span<const FormatArg> args);

// A text reported without arguments holds no conversion; a percent sign in
// it is written doubled.
inline void ShowError(Engine& engine, MessageNumber number, StopRun stop) {
  ReportMessage(engine, number, stop, false, {});
}
inline void ShowScriptError(Engine& engine, MessageNumber number, StopRun stop) {
  ReportMessage(engine, number, stop, true, {});
}
template <typename... Args>
void ShowErrorF(Engine& engine, MessageNumber number, StopRun stop, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  ReportMessage(engine, number, stop, false, std::span<const FormatArg>(list, sizeof...(Args)));
}
template <typename... Args>
void ShowScriptErrorF(Engine& engine, MessageNumber number, StopRun stop, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  ReportMessage(engine, number, stop, true, std::span<const FormatArg>(list, sizeof...(Args)));
}

// Where the engine's internal traces (device failures, capability and
// system reports) go: nowhere. Kept so that the call sites stay readable.
template <typename... Args>
void TraceNoop(std::string_view /*title*/, std::string_view /*format*/, const Args&... /*args*/) {}

}  // namespace qv
