#include "core/messages.h"

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/error_dialog.h"
#include "core/error_output.h"

namespace qv {

namespace {

void ApplyStop(Engine& engine, StopRun stop) {
  if (stop == StopRun::kYes) engine.run.flags.quit.store(true);
}

// "[対象ファイル]\n<file>\n\n[場所]\n<line> 行目\n\n[内容]\n\n". The file name
// goes in as text: the composed message is formatted afterwards, so a percent
// sign in a script's name is doubled to stay a plain character.
std::string ScriptPositionPrefix(std::string_view file_name, int32_t line) {
  std::string escaped_name;
  for (char c : file_name) {
    escaped_name += c;
    if (c == '%') escaped_name += '%';
  }
  static const std::string format =
      BuiltinText("[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n");
  return FormatF(kMessageTextLimit, format, escaped_name, line);
}

}  // namespace

std::string_view LookupMessage(const Engine& engine, MessageNumber number) {
  if (std::optional<std::string_view> builtin = BuiltinMessageText(number)) return *builtin;
  if (std::optional<std::string_view> text = FindCatalogText(engine.core.errors.catalog, number)) {
    return *text;
  }
  return InternalErrorText();
}

const std::string& ComposeMessage(Engine& engine, MessageNumber number, StopRun stop) {
  ErrorState& errors = engine.core.errors;
  errors.remembered_file.reset();
  errors.remembered_line = 1;
  errors.composed.assign(LookupMessage(engine, number));
  // The internal-error text alone would leave the user nothing to quote.
  if (!BuiltinMessageText(number) && !FindCatalogText(errors.catalog, number)) {
    static const std::string format = BuiltinText("\n\n(エラー番号 %d)");
    errors.composed += FormatF(64, format, number);
  }
  ApplyStop(engine, stop);
  return errors.composed;
}

const std::string& ComposeScriptMessage(Engine& engine, MessageNumber number, StopRun stop) {
  ComposeMessage(engine, number, stop);
  ErrorState& errors = engine.core.errors;
  if (errors.script_position == nullptr) return errors.composed;
  std::optional<ScriptPosition> position = errors.script_position(engine);
  if (!position) return errors.composed;
  errors.composed.insert(0, ScriptPositionPrefix(position->file_name, position->line));
  errors.remembered_file.emplace(position->file_name);
  errors.remembered_line = position->line;
  return errors.composed;
}

void ReportMessage(Engine& engine, MessageNumber number, StopRun stop, bool with_script_position,
                   std::span<const FormatArg> args) {
  const std::string& composed = with_script_position ? ComposeScriptMessage(engine, number, stop)
                                                     : ComposeMessage(engine, number, stop);
  const std::string text = FormatText(composed, args, kMessageTextLimit);
  ErrorState& errors = engine.core.errors;
  // The terminal hears of the report the dialog shows and of every report
  // that ends the run. The library notices are no failure: start-up names
  // what it missed itself.
  if ((!errors.dialog_shown || stop == StopRun::kYes) && number != kLibraryNoticesMessage) {
    WriteReportLine(engine, number, text);
  }
  if (stop == StopRun::kYes) errors.run_failed = true;
  ShowErrorDialog(engine, text);
}

}  // namespace qv
