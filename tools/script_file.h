// Compiled script files "qvbin\qvt%05d.qbn": a 32-byte header and four areas
// (instructions, argument descriptors, data, source lines), each XORed with
// the 4-byte script file key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::tools {

using ScriptKey = std::array<uint8_t, 4>;
// The key every game of this engine uses unless QV_SCRIPT_KEY says otherwise.
inline constexpr ScriptKey kDefaultScriptKey = {0x71, 0x76, 0x6B, 0x79};

// AssignOp of an argument descriptor (byte 3).
enum class AssignOp : uint8_t { kSet = 0, kAdd, kSubtract, kMultiply, kDivide, kModulo, kAnd, kOr, kXor };

// One 12-byte argument descriptor and the expression bytes it points to.
struct ScriptArg {
  uint8_t keyword = 0;
  uint8_t unused = 0;  // byte 1, not read by the engine
  uint8_t eval_type = 1;
  uint8_t assign_op = 0;
  std::vector<uint8_t> expression;
  // Jump targets live in the length field with no expression behind them;
  // damaged files may also place the offset anywhere.
  std::optional<uint32_t> length_field;
  std::optional<uint32_t> offset_field;
};

struct ScriptInstruction {
  uint8_t command = 0;
  uint16_t info = 0;
  uint32_t line = 0;
  std::vector<ScriptArg> args;
  // Damaged files: an argument count that does not match the descriptors.
  std::optional<uint8_t> arg_count_field;
};

// Header fields to write wrong on purpose (loader robustness tests).
struct ScriptHeaderOverrides {
  std::optional<uint32_t> instruction_count;
  std::optional<uint32_t> instruction_area_size;
  std::optional<uint32_t> argument_area_size;
  std::optional<uint32_t> data_area_size;
  std::optional<uint32_t> line_area_size;
};

struct ScriptFileImage {
  std::vector<ScriptInstruction> instructions;
};

inline constexpr size_t kScriptHeaderSize = 32;
inline constexpr size_t kArgDescriptorSize = 12;

// The whole file, areas XORed with the key. Throws std::invalid_argument for
// an instruction with more than 255 arguments.
std::vector<uint8_t> EncodeScriptFile(const ScriptFileImage& image, const ScriptKey& key = kDefaultScriptKey,
                                      const ScriptHeaderOverrides& overrides = {});

// "qvbin\qvt%05d.qbn" for a script file number.
std::string ScriptFileName(uint16_t file_number);

// The info word of a call (43) or return (79): integer count in bits 3-7,
// real count split as (bits 0-2) x 4 + bits 14-15, string count in bits 9-13.
// Each count is 0 to 16; throws std::invalid_argument otherwise.
uint16_t EncodeCallInfoWord(int int_count, int real_count, int string_count);

}  // namespace qv::tools
