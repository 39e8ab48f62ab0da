// Opening or running a file as the desktop would (FILE's open and run
// keywords). A URL and a document or folder go to the desktop's opener; a
// program starts directly with its parameters as separate arguments, never
// through a shell.
#pragma once

#include <string_view>

namespace qv {

struct Engine;

enum class ShellWait : bool { kNo = false, kUntilProgramEnds = true };

// A URL has a scheme of two or more characters before its ":" (one
// letter is a drive).
bool IsUrl(std::string_view path);

// `path` is an engine path (CP932, "\" separators) or a URL; `parameters`
// are split into arguments as the original platform splits a command line.
// With kUntilProgramEnds a started program is waited for: the script, and
// the frame step with it, stand still until it ends (a stop signal ends
// the wait and the program). Documents and URLs are never waited for.
// False when nothing could be opened or started.
bool OpenWithShell(Engine& engine, std::string_view path, std::string_view parameters, ShellWait wait);

}  // namespace qv
