// The command table "qvbin\qvc.qbn": every command's name and, per keyword,
// its name, how its value is taken and which range check applies. The
// compiler fixes the names; the engine shows them in its messages only.
// The table also carries the run-time library's error texts and the key map
// of the script's key slots. Its handlers fill the command handler table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/command_slots.h"

namespace qv {

struct Engine;

// How argument fetching takes a keyword's value.
enum class ArgKind : uint8_t { kNumber = 0, kString = 1, kRaw = 2 };

struct KeywordInfo {
  std::string name;
  uint8_t kind = 0;   // ArgKind; other values: nothing is evaluated
  uint8_t check = 0;  // the range check, 0..28 (above 28: none)
};

struct CommandInfo {
  std::string name;
  std::vector<KeywordInfo> keywords;  // a keyword's id is its position
};

inline constexpr size_t kErrnoTextCount = 37;
inline constexpr size_t kKeyMapSize = 256;

struct CommandTable {
  std::vector<CommandInfo> commands;
  std::array<std::string, kErrnoTextCount> errno_texts;
  // Entry s is the key index of the script's key slot s.
  std::array<uint8_t, kKeyMapSize> key_map{};
};

// A command handler: works on the running task's instruction and returns
// one of the results below. The interpreter runs the task's next
// instruction only after kNextInstruction; any other value ends the turn.
using CommandHandler = int (*)(Engine& engine);

// Run the task's next instruction in this frame.
inline constexpr int kNextInstruction = 0;
// End the task's turn until the next frame: it waits, or it has ended.
inline constexpr int kEndTurn = -1;
// The command failed and has reported why; the turn ends. The interpreter
// tells only the next instruction from the rest, so this is the same value
// as kEndTurn: the name says why the turn ended.
inline constexpr int kFailed = -1;
// The run ended while the engine pause held the task; the turn ends.
inline constexpr int kRunEnded = 1;

using CommandHandlerTable = std::array<CommandHandler, kCommandSlotCount>;

// Installs the handlers of every command family. The families live in the
// subsystems above the script runtime too (CG, windows, sound), so the top
// layer sets this at start-up; InstallCommandTable calls it once the table
// file is read, before any script file is linked.
using CommandFamilyInstaller = void (*)(CommandHandlerTable& handlers);

// Reads the table from the file's bytes. False (nothing changed) when the
// bytes are not a whole table: every name must end inside the file and the
// error texts and the key map must be there.
bool ParseCommandTable(std::span<const uint8_t> file, CommandTable& table);

// Takes the loaded command table file "qvbin\qvc.qbn" into the engine and
// fills the command handler table: `NoOpHandler` in the empty slots 0, 9,
// 77, 80 and 82-84, `UnknownCommand` in the slots without a command, and
// the handler of every command the engine has (through the script state's
// install_command_families). A damaged file reports 104010 with the file
// name and gives -1.
[[nodiscard]] int InstallCommandTable(Engine& engine, std::span<const uint8_t> file);

// The keyword of a command, or nullptr when the table has none (damaged
// game data names keywords and commands beyond the table).
const KeywordInfo* FindKeyword(const CommandTable& table, int command, int keyword);
std::string_view CommandName(const CommandTable& table, int command);

// Commands that do nothing, and the handler of the command slots without a
// command: message 900050, which ends the run.
[[nodiscard]] int NoOpHandler(Engine& engine);
[[nodiscard]] int UnknownCommand(Engine& engine);

}  // namespace qv
