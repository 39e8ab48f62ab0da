// The string and array command (102) and the text-file command (98). Both
// work on the arguments already fetched into the engine's `CommandArgs`
// and count characters the Shift-JIS way.
#pragma once

#include <string>
#include <string_view>

#include "script/command_table.h"

namespace qv {

struct Engine;

// The command handlers, and their places in the handler table.
[[nodiscard]] int CmdStringArray(Engine& engine);
[[nodiscard]] int CmdReadTextLines(Engine& engine);
void InstallStringCommands(CommandHandlerTable& handlers);

// Command 102: conversion, extraction or removal alone; otherwise width,
// case, resize, insert, delete and re-initialisation in that order.
// kNextInstruction, or kFailed after a failure.
[[nodiscard]] int RunStringArrayCommand(Engine& engine);

// Command 98: the lines of a text file into a string array, each with one
// carriage return at its end. kNextInstruction, or kFailed after a failure.
[[nodiscard]] int RunReadTextLinesCommand(Engine& engine);

// The characters [first, first + count) of a text, counted the Shift-JIS
// way (first from 1; 1 or less is the first character). Results for
// `ExtractCharacters`/`RemoveCharacters`: 0, 1 when the start lies past the
// end, 2 when the count runs past the end.
[[nodiscard]] int ExtractCharacters(std::string_view text, int64_t first, int64_t count, std::string& out);
[[nodiscard]] int RemoveCharacters(std::string_view text, int64_t first, int64_t count, std::string& out);

}  // namespace qv
