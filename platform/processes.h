// Starting other programs.
#pragma once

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
};

}  // namespace qv::platform
