// Starting programs on the host: the `Processes` of the real back ends.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/processes.h"

namespace qv::platform {

// Splits a command line (CP932) as the original platform does. The program
// comes first: up to the first blank, or between double quotes, with no
// escapes. The arguments after it: blanks separate, double quotes group (a
// doubled quote inside quotes is a quote), 2n backslashes before a quote
// give n backslashes and the quote groups, 2n+1 give n backslashes and a
// literal quote; other backslashes are literal. Trail bytes of double-byte
// characters are never taken for a backslash.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The command line that SplitCommandLine splits back into `words`, the
// program first, for a record of what was started. The words are host texts
// (UTF-8: no byte of a character is a backslash); the program word gets no
// escapes, so it must hold no double quote.
std::string QuoteCommandLine(std::span<const std::string> words);

// Launch: the program path goes through `files`' path mapper, the arguments
// are converted to UTF-8. Launched programs run detached and are reaped when
// they end; watched ones are the engine's child processes
// (platform/posix/child_process.h). The text editor is $VISUAL, else
// $EDITOR. `files` must outlive the result.
std::unique_ptr<Processes> CreatePosixProcesses(const FileSystem& files);

}  // namespace qv::platform
