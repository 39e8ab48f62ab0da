// Compiled script files "qvbin\qvt%05d.qbn": a 32-byte header and four
// areas (instructions of 4 bytes, argument descriptors of 12 bytes,
// compiled expressions, source line numbers), each stored XORed with the
// 4-byte script file key. A file is decoded and checked once, the first time
// a task enters it, and its instructions are linked to their command
// handlers then.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "script/command_args.h"
#include "script/command_table.h"

namespace qv {

using ScriptFileKey = std::array<uint8_t, 4>;
// The key of every game unless QV_SCRIPT_KEY names another.
inline constexpr ScriptFileKey kDefaultScriptFileKey = {0x71, 0x76, 0x6B, 0x79};

inline constexpr size_t kScriptHeaderBytes = 32;
inline constexpr size_t kInstructionBytes = 4;

struct ScriptFile {
  uint32_t instruction_count = 0;
  // The decoded areas, kept for the run: argument descriptors and the
  // expressions they point into.
  std::vector<uint8_t> arguments;
  std::vector<uint8_t> data;
  // Per instruction.
  std::vector<uint8_t> commands;
  std::vector<uint8_t> argument_counts;
  std::vector<uint16_t> info_words;
  std::vector<uint32_t> first_argument;  // byte offset in `arguments`
  std::vector<uint32_t> lines;
  // The two handler tables: [0] the pause gate in every slot, [1] each
  // instruction's command handler.
  std::array<std::vector<CommandHandler>, 2> handlers;
};

// Parses the key of QV_SCRIPT_KEY: 8 hexadecimal digits, the bytes in file
// order. False for any other text.
bool ParseScriptFileKey(std::string_view text, ScriptFileKey& key);

// Decodes and checks a whole file: the header's sizes must match the
// instruction count and fit the file, and the descriptors of all
// instructions must lie in the argument area. False (nothing kept) for a
// damaged file.
bool DecodeScriptFile(std::span<const uint8_t> file, const ScriptFileKey& key, ScriptFile& script);

// The arguments of instruction `index` (which must exist).
InstructionArgs ArgumentsOf(const ScriptFile& script, uint32_t index);

// Links every instruction to `pause_gate` and to the handler of its command
// number; numbers beyond the handler table get `UnknownCommand`.
void LinkScriptFile(ScriptFile& script, const CommandHandlerTable& handlers, CommandHandler pause_gate);

}  // namespace qv
