// What the desktop associates with a file: the program that opens it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// A regular file that the user may run.
bool IsHostProgram(const std::string& host_path);

// The program of a desktop entry's Exec value: its first word (double
// quotes group, a backslash escapes the next character), found in PATH when
// it is a bare name. nullopt when the value names no program that exists.
std::optional<std::string> ProgramOfExecLine(std::string_view exec_value);

// The Exec value of the [Desktop Entry] group of a desktop entry's text;
// nullopt when it has none.
std::optional<std::string> ExecValueOfDesktopEntry(std::string_view text);

// The program that opens `host_file`: the file itself when it is a
// program; else the default application xdg-mime names for the file's type,
// through its desktop entry in the XDG data folders. nullopt when the file
// does not exist, xdg-mime is missing or names nothing.
std::optional<std::string> DesktopProgramFor(const std::string& host_file);

}  // namespace qv::platform
