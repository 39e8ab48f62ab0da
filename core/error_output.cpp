/*
 * Flattens CP932 report and box texts into single UTF-8 lines and writes them to the standard
 * error under one prefix. WriteReportLine goes through WriteErrorLine, which sets `line_written`;
 * ReportStartupFailure reads that flag, so a failure that was already explained gets no second
 * line.
 */
#include "core/error_output.h"

#include <cstdio>

#include "base/text_encoding.h"
#include "core/engine.h"

namespace qv {

std::string OneLineUtf8(std::string_view cp932_text) {
  std::string flat;
  bool blank = false;
  for (const char c : cp932_text) {
    // Testing single bytes cannot split a character: the second byte of a CP932 character is never
    // below 0x40.
    if (c == '\r' || c == '\n' || c == '\t') {
      blank = true;
      continue;
    }
    // A break is held back until the next ordinary character, so "a\r\n\tb" gives "a b" and breaks
    // at either end leave nothing.
    if (blank && !flat.empty() && flat.back() != ' ') flat += ' ';
    blank = false;
    flat += c;
  }
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  const size_t first = flat.find_first_not_of(' ');
  return Cp932ToUtf8Lossy(first == std::string::npos ? std::string_view() : std::string_view(flat).substr(first));
}

void WriteErrorLine(Engine& engine, std::string_view utf8_line) {
  std::string line = "qvengine: ";
  line += utf8_line;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  engine.core.errors.line_written = true;
}

void WriteReportLine(Engine& engine, MessageNumber number, std::string_view cp932_text) {
  WriteErrorLine(engine, "error " + std::to_string(number) + ": " + OneLineUtf8(cp932_text));
}

std::string BoxLine(std::optional<std::string_view> cp932_caption, std::string_view cp932_text) {
  const std::string caption = cp932_caption ? OneLineUtf8(*cp932_caption) : std::string();
  const std::string text = OneLineUtf8(cp932_text);
  return caption.empty() ? text : caption + ": " + text;
}

int ReportStartupFailure(Engine& engine) {
  ErrorState& errors = engine.core.errors;
  if (!errors.line_written) {
    std::string line;
    {
      std::lock_guard lock(errors.box_line_mutex);
      line = errors.last_box_line.empty() ? std::string("start-up failed") : errors.last_box_line;
    }
    WriteErrorLine(engine, line);
  }
  return kExitStartupFailed;
}

}  // namespace qv
