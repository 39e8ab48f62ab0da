// Starting other programs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::platform {

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts a program from a command line in the engine's form (CP932, the
  // program first, arguments split as the original platform splits them:
  // blanks separate, double quotes group, backslashes before a quote escape
  // it). The program's path is an engine path, resolved through the file
  // system's path mapper. Returns true when the program was started; the
  // engine does not wait for it.
  virtual bool Launch(std::string_view command_line) = 0;

  // Starts a host program with exactly these arguments (UTF-8 host texts,
  // never passed through a shell); `argv[0]` is a host path, or a bare name
  // looked up in the host's program search path. True when it started.
  virtual bool LaunchProgram(std::span<const std::string> argv) = 0;

  // The program the user opens a text file with (the host path of the
  // file is given), or nullopt when none is known.
  virtual std::optional<std::string> TextEditorFor(std::string_view host_file) = 0;
};

}  // namespace qv::platform
