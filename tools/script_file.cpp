/*
 * Builds a compiled script file in memory. One pass over the instructions fills four area buffers
 * in step, then a plain header with their sizes goes out, followed by the areas XORed with the
 * key. Override fields change only the numbers written, not the bytes stored. Separate helpers
 * form the file name and pack argument counts into an info word.
 */
#include "tools/script_file.h"

#include <cstdio>
#include <stdexcept>

#include "tools/byte_writer.h"

namespace qv::tools {
namespace {

// The key restarts for each area, so an area's first byte meets key[0] wherever it lands in the
// file.
void XorArea(std::vector<uint8_t>& area, const ScriptKey& key) {
  for (size_t i = 0; i < area.size(); ++i) area[i] ^= key[i & 3];
}

}  // namespace

std::vector<uint8_t> EncodeScriptFile(const ScriptFileImage& image, const ScriptKey& key,
                                      const ScriptHeaderOverrides& overrides) {
  ByteWriter instructions, descriptors, data, lines;
  for (const ScriptInstruction& instruction : image.instructions) {
    // Tests the real list even when arg_count_field is set; without it the cast below would turn
    // 256 into 0.
    if (instruction.args.size() > 255) throw std::invalid_argument("instruction with more than 255 arguments");
    uint8_t arg_count = instruction.arg_count_field.value_or(static_cast<uint8_t>(instruction.args.size()));
    instructions.U8(instruction.command).U8(arg_count).U16(instruction.info);
    lines.U32(instruction.line);
    for (const ScriptArg& arg : instruction.args) {
      // Taken before the append: expressions of 3 and 5 bytes get offsets 0 and 3.
      uint32_t offset = static_cast<uint32_t>(data.size());
      data.Bytes(arg.expression);
      descriptors.U8(arg.keyword).U8(arg.unused).U8(arg.eval_type).U8(arg.assign_op);
      descriptors.U32(arg.length_field.value_or(static_cast<uint32_t>(arg.expression.size())));
      descriptors.U32(arg.offset_field.value_or(offset));
    }
  }

  // This order must match the size fields in the header.
  std::vector<uint8_t> areas[] = {instructions.Take(), descriptors.Take(), data.Take(), lines.Take()};
  auto size_of = [&](const std::optional<uint32_t>& override_value, const std::vector<uint8_t>& area) {
    return override_value.value_or(static_cast<uint32_t>(area.size()));
  };

  ByteWriter file;
  file.Zeros(8);  // not checked by the engine
  file.U32(overrides.instruction_count.value_or(static_cast<uint32_t>(image.instructions.size())));
  file.U32(size_of(overrides.instruction_area_size, areas[0]));
  file.U32(size_of(overrides.argument_area_size, areas[1]));
  file.U32(size_of(overrides.data_area_size, areas[2]));
  file.U32(size_of(overrides.line_area_size, areas[3]));
  file.U32(0);  // not read
  for (auto& area : areas) {
    XorArea(area, key);
    file.Bytes(area);
  }
  return file.Take();
}

std::string ScriptFileName(uint16_t file_number) {
  char name[32];
  std::snprintf(name, sizeof name, "qvbin\\qvt%05u.qbn", static_cast<unsigned>(file_number));
  return name;
}

uint16_t EncodeCallInfoWord(int int_count, int real_count, int string_count) {
  for (int count : {int_count, real_count, string_count}) {
    if (count < 0 || count > 16) throw std::invalid_argument("call argument count outside 0..16");
  }
  // Only three bits are free below the integer count, so the real count's low two bits go on top:
  // counts 2, 5 and 1 give 16 | 1 | 16384 | 512 = 0x4211.
  unsigned word = (static_cast<unsigned>(int_count) << 3) | (static_cast<unsigned>(real_count) / 4) |
                  ((static_cast<unsigned>(real_count) % 4) << 14) | (static_cast<unsigned>(string_count) << 9);
  return static_cast<uint16_t>(word);
}

}  // namespace qv::tools
