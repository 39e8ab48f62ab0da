/*
 * Turns the bytes of a compiled script file into parallel per-instruction arrays that can be run
 * by index. DecodeScriptFile checks the header sizes before it decodes an area, then builds the
 * arrays and hands them over only if everything fits. LinkScriptFile afterwards needs the decoded
 * command numbers to fill the handler tables. ArgumentsOf relies on the offsets checked during
 * decoding and does no checking of its own.
 */
#include "script/script_file.h"

#include <charconv>
#include <cstring>

#include "base/bytes.h"

namespace qv {
namespace {

uint32_t LoadU32(std::span<const uint8_t> bytes, size_t at) { return LoadU32Le(bytes.data() + at); }

// One area of the file with the key taken off; the key restarts at the
// area's first byte.
std::vector<uint8_t> DecodeArea(std::span<const uint8_t> area, const ScriptFileKey& key) {
  std::vector<uint8_t> decoded(area.begin(), area.end());
  for (size_t i = 0; i < decoded.size(); ++i) decoded[i] ^= key[i & 3];
  return decoded;
}

}  // namespace

bool ParseScriptFileKey(std::string_view text, ScriptFileKey& key) {
  if (text.size() != 8) return false;
  ScriptFileKey parsed{};
  for (size_t i = 0; i < 4; ++i) {
    const char* first = text.data() + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, parsed[i], 16);
    // Both digits must be consumed: "1g" parses as 1 but stops after one character, so it is
    // refused. `key` stays untouched on failure because the bytes are collected in `parsed`.
    if (error != std::errc() || end != first + 2) return false;
  }
  key = parsed;
  return true;
}

bool DecodeScriptFile(std::span<const uint8_t> file, const ScriptFileKey& key, ScriptFile& script) {
  // The header is read without the key; only the areas behind it are XORed.
  if (file.size() < kScriptHeaderBytes) return false;
  const uint64_t count = LoadU32(file, 8);
  const uint64_t sizes[4] = {LoadU32(file, 12), LoadU32(file, 16), LoadU32(file, 20), LoadU32(file, 24)};
  const uint64_t& instruction_size = sizes[0];
  const uint64_t& argument_size = sizes[1];
  const uint64_t& line_size = sizes[3];
  // Sizes are 32-bit numbers each, so their sum cannot wrap in 64 bits.
  if (instruction_size != count * kInstructionBytes || line_size < count * 4) return false;
  // Bytes after the last area are tolerated; only a file that is too short fails.
  if (kScriptHeaderBytes + sizes[0] + sizes[1] + sizes[2] + sizes[3] > file.size()) return false;

  size_t position = kScriptHeaderBytes;
  // Each call advances `position`, so the calls must follow the order of the areas in the file.
  auto next_area = [&](uint64_t size) {
    std::span<const uint8_t> area = file.subspan(position, static_cast<size_t>(size));
    position += static_cast<size_t>(size);
    return DecodeArea(area, key);
  };
  const std::vector<uint8_t> instructions = next_area(sizes[0]);
  ScriptFile decoded;
  decoded.arguments = next_area(sizes[1]);
  decoded.data = next_area(sizes[2]);
  const std::vector<uint8_t> lines = next_area(sizes[3]);

  const size_t n = static_cast<size_t>(count);
  decoded.instruction_count = static_cast<uint32_t>(n);
  decoded.commands.resize(n);
  decoded.argument_counts.resize(n);
  decoded.info_words.resize(n);
  decoded.first_argument.resize(n);
  decoded.lines.resize(n);
  uint64_t argument_offset = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* instruction = instructions.data() + i * kInstructionBytes;
    decoded.commands[i] = instruction[0];
    decoded.argument_counts[i] = instruction[1];
    decoded.info_words[i] = static_cast<uint16_t>(instruction[2] | instruction[3] << 8);
    // Descriptors lie back to back, so offsets are a running sum: argument counts 2, 0, 3 give
    // offsets 0, 24, 24 and need 60 bytes.
    decoded.first_argument[i] = static_cast<uint32_t>(argument_offset);
    argument_offset += uint64_t{instruction[1]} * kArgDescriptorBytes;
    if (argument_offset > argument_size) return false;  // descriptors past their area
    decoded.lines[i] = LoadU32(lines, i * 4);
  }
  script = std::move(decoded);
  return true;
}

// The result holds views into `script`, so it is valid only while the script's `arguments` and
// `data` vectors stay alive and unresized.
InstructionArgs ArgumentsOf(const ScriptFile& script, uint32_t index) {
  const std::span<const uint8_t> arguments(script.arguments);
  return InstructionArgs{
      arguments.subspan(script.first_argument[index], size_t{script.argument_counts[index]} * kArgDescriptorBytes),
      std::span<const uint8_t>(script.data)};
}

void LinkScriptFile(ScriptFile& script, const CommandHandlerTable& handlers, CommandHandler pause_gate) {
  const size_t n = script.instruction_count;
  // Both tables get one slot per instruction, so the same instruction index works in either.
  script.handlers[0].assign(n, pause_gate);
  script.handlers[1].resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t command = script.commands[i];
    // A null entry inside the table is treated like a number beyond it, so no slot of the second
    // table is left null.
    const CommandHandler handler = command < handlers.size() ? handlers[command] : nullptr;
    script.handlers[1][i] = handler != nullptr ? handler : UnknownCommand;
  }
}

}  // namespace qv
