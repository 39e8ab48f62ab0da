// The debug log: entries a script appends to a text file in the program
// folder. The first entry of a run starts with a dated header (and may
// delete the old file first); once the caller's budget of bytes is used up,
// every entry also warns that the log has grown past 10 MB.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/format.h"

namespace qv {

struct Engine;

inline constexpr std::string_view kDebugLogName = "debuglog.txt";
// The bytes a run may append before each entry warns.
inline constexpr int64_t kDebugLogWarningBytes = 10485760;
// The longest entry; longer ones are cut.
inline constexpr size_t kLogEntryLimit = 2047;

struct DebugLogState {
  bool first_write = true;
};

// Appends one entry to `file_name` in the program folder. `bytes_left` of 0
// or less adds the size warning to the file and shows it. Returns the bytes
// this call appended (header and warning included).
int64_t WriteLogEntry(Engine& engine, std::string_view file_name, bool delete_first, int64_t bytes_left,
                      std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
int64_t WriteLogEntryF(Engine& engine, std::string_view file_name, bool delete_first, int64_t bytes_left,
                       std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return WriteLogEntry(engine, file_name, delete_first, bytes_left, format,
                       std::span<const FormatArg>(list, sizeof...(Args)));
}

// Appends `text` and a line end to the file at `engine_path` under the
// process-wide lock; returns the bytes written (0 when the file cannot be
// opened: the log is best effort).
int64_t AppendLogText(Engine& engine, std::string_view engine_path, std::string_view text);

// Deletes "debuglog.txt" in the program folder.
void DeleteDebugLog(Engine& engine);

}  // namespace qv
