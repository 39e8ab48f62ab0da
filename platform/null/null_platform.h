// The headless back end: no display or sound device, windows in memory,
// dialogs and boxes answered by their default button or from the scripted
// answers, every dialog, box and process request written to the transcript;
// only programs the engine waits for are started.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace qv::platform {

class NullDevices;

// The null desktop: the primary monitor's size (1920 x 1080 by default),
// 32 bits per pixel, 60 Hz; the pointer is where `devices` has it (none
// without them).
std::unique_ptr<Display> CreateNullDisplay(Rect primary_monitor = Rect{0, 0, 1920, 1080},
                                           std::shared_ptr<const NullDevices> devices = nullptr);
std::unique_ptr<Dialogs> CreateNullDialogs(std::shared_ptr<Transcript> transcript,
                                           std::shared_ptr<AnswerQueue> answers);
// Records {"kind":"process","command":...} for every request and starts
// only the programs the engine watches (StartWatched). The text editor it
// names is `text_editor` (none by default: headless runs open nothing).
std::unique_ptr<Processes> CreateNullProcesses(std::shared_ptr<Transcript> transcript,
                                               std::optional<std::string> text_editor = std::nullopt);

class NullWindows;

// The headless bundle (CreatePlatform makes it for Backend::kNull). The
// windows behind `windows` are NullWindows; `windows_out`, when given,
// receives them for tests that look inside (valid while the platform lives).
// nullptr with `error` set when the QV_EVENTS file cannot be read or has a
// bad line.
std::unique_ptr<Platform> CreateNullPlatform(const PlatformOptions& options, NullWindows** windows_out = nullptr,
                                             std::string* error = nullptr);

}  // namespace qv::platform
