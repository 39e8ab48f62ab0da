// Failures on the standard error. Whoever starts the engine from a terminal
// or a script sees each error dialog and each box that ends the run as one
// line of UTF-8 text, and the exit status tells how the run ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/message_catalog.h"

namespace qv {

struct Engine;

// The exit statuses of the engine program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartupFailed = 1;
inline constexpr int kExitRunFailed = 2;

// `text` (CP932) as one line: line breaks and tabs become single spaces,
// the ends are trimmed, and the bytes become UTF-8.
std::string OneLineUtf8(std::string_view cp932_text);

// Writes "qvengine: <line>" and a line break to the standard error in one
// write, and remembers that the run has said why it failed.
void WriteErrorLine(Engine& engine, std::string_view utf8_line);

// The line of a numbered report: "error <number>: <text>".
void WriteReportLine(Engine& engine, MessageNumber number, std::string_view cp932_text);

// The line of a message box: "<caption>: <text>", or the text alone when
// the box has no caption.
std::string BoxLine(std::optional<std::string_view> cp932_caption, std::string_view cp932_text);

// Start-up failed: when nothing was written yet, the last box of the run
// says why (or a plain note does). Returns the exit status.
int ReportStartupFailure(Engine& engine);

}  // namespace qv
