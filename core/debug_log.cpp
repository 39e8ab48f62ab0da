/*
 * Builds log entries and appends them to text files in the program folder. WriteLogEntry formats
 * the header, entry and warning, and passes each to AppendLogText, which opens the file anew for
 * every append. The returned byte count lets the caller lower the budget it passes as bytes_left
 * next time, as no running total is kept here.
 */
#include "core/debug_log.h"

#include <mutex>
#include <string>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {

namespace {

std::string LogPath(const Engine& engine, std::string_view file_name) {
  // The program folder ends with "\".
  return engine.core.paths.program_folder + std::string(file_name);
}

std::string DatedHeader(Engine& engine) {
  // Built once, on the first call, and reused: a rule of 78 characters above and below the time
  // line. The year is cut to two digits, so 2024 prints as 24.
  static const std::string format = [] {
    const std::string rule = "//" + std::string(76, '-');
    return rule + BuiltinText("\n//■%02d/%02d/%02d time=%02d:%02d:%02d\n") + rule;
  }();
  const platform::LocalTime now = engine.platform.clock->Now();
  return FormatF(kLogEntryLimit, format, now.year % 100, now.month, now.day, now.hour, now.minute, now.second);
}

}  // namespace

int64_t AppendLogText(Engine& engine, std::string_view engine_path, std::string_view text) {
  // The lock is recursive, so a thread that already holds it can log without blocking itself.
  std::lock_guard<std::recursive_mutex> lock(engine.process_lock);
  std::unique_ptr<platform::File> file = engine.platform.files->Open(engine_path, platform::OpenMode::kAppend);
  if (!file) return 0;
  std::string line(text);
  line += '\n';
  return static_cast<int64_t>(file->Write(line.data(), line.size()));
}

void DeleteDebugLog(Engine& engine) {
  std::lock_guard<std::recursive_mutex> lock(engine.process_lock);
  engine.platform.files->RemoveFile(LogPath(engine, kDebugLogName));
}

int64_t WriteLogEntry(Engine& engine, std::string_view file_name, bool delete_first, int64_t bytes_left,
                      std::string_view format, std::span<const FormatArg> args) {
  const std::string path = LogPath(engine, file_name);
  int64_t appended = 0;
  DebugLogState& log = engine.core.debug_log;
  // One flag serves the whole engine, not each file name: the first entry written gets the header,
  // and a later entry to another file gets none.
  if (log.first_write) {
    if (delete_first) {
      std::lock_guard<std::recursive_mutex> lock(engine.process_lock);
      engine.platform.files->RemoveFile(path);
    }
    appended += AppendLogText(engine, path, DatedHeader(engine));
    log.first_write = false;
  }
  appended += AppendLogText(engine, path, FormatText(format, args, kLogEntryLimit));

  // The entry itself is already written here, so a used-up budget adds the warning but loses no
  // text.
  if (bytes_left <= 0) {
    static const std::string warning_format = BuiltinText(
        "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n"
        "\t\t\t\t\t\t\t\t\t%s を削除していただくか、\n別の場所に待避させてください。");
    const std::string warning = FormatF(kLogEntryLimit, warning_format, file_name);
    appended += AppendLogText(engine, path, warning);
    ShowMessageText(engine, std::string_view(), warning);
  }
  return appended;
}

}  // namespace qv
