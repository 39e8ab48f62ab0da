// The command line as the script sees it: the program name as given and up
// to eight arguments, CP932.
#pragma once

#include <array>
#include <span>
#include <string>

namespace qv {

struct CommandLine {
  static constexpr int kMaxArguments = 8;
  // [0] the program name as given, [1..8] the arguments; missing ones empty.
  std::array<std::string, kMaxArguments + 1> texts;
  int argument_count = 0;  // arguments after the program name, at most 8
};

// `arguments` are the host's (UTF-8) arguments, the program name first.
// Arguments past the eighth are dropped.
void CopyCommandLine(CommandLine& command_line, std::span<const char* const> arguments);

}  // namespace qv
