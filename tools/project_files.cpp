/*
 * Serialises the project's tables, each Write function turning one structure into bytes through
 * its own ByteWriter. Fields carry no tags, so the order of the calls is the file format, and
 * moving one shifts everything after it. Counts and lengths held in 8 or 16 bits are checked where
 * an oversized input would be cut short, and such input throws std::invalid_argument. FindCommand
 * and FindKeyword turn names into the positions at which WriteCommandTable writes them.
 */
#include "tools/project_files.h"

#include <algorithm>
#include <stdexcept>

#include "base/hash.h"
#include "tools/byte_writer.h"

namespace qv::tools {

std::vector<uint8_t> WriteProjectConfig(const ProjectConfig& config) {
  ByteWriter w;
  w.Zeros(16);
  w.I32(config.width).I32(config.height).I32(config.window_visible);
  w.Bytes(config.image_extension_order).Bytes(config.sound_extension_order);
  w.I32(config.game_thread_mode).I32(config.debug_mode).I32(config.sound_mode);
  w.I32(config.resizable).I32(config.frame_style).I32(config.unused_60);
  w.I32(config.development_search_option).I32(config.release_search_option);
  w.Zeros(4);
  if (config.title.size() > 0xFFFF) throw std::invalid_argument("title over 65535 bytes");
  // The override lets the length field disagree with the text, which is still written in full. The
  // size limit above applies either way.
  w.U16(config.title_length_field.value_or(static_cast<uint16_t>(config.title.size())));
  w.Text(config.title);
  return w.Take();
}

std::vector<uint8_t> WriteMessageCatalog(const std::vector<CatalogMessage>& messages) {
  ByteWriter w;
  w.Zeros(8).U32(static_cast<uint32_t>(messages.size())).Zeros(4);
  for (const CatalogMessage& message : messages) w.U32(message.number).CString(message.text);
  return w.Take();
}

// Commands and keywords are written in the order given, and the Find functions return those
// positions, so reordering the table changes the numbers they give.
std::vector<uint8_t> WriteCommandTable(const CommandTable& table) {
  ByteWriter w;
  w.Zeros(8).U32(static_cast<uint32_t>(table.commands.size())).Zeros(4);
  for (const CommandSpec& command : table.commands) {
    if (command.keywords.size() > 255) throw std::invalid_argument("command with more than 255 keywords");
    w.CString(command.name).U8(static_cast<uint8_t>(command.keywords.size()));
    for (const KeywordSpec& keyword : command.keywords) {
      w.CString(keyword.name).U8(static_cast<uint8_t>(keyword.kind)).U8(keyword.check);
    }
  }
  // No count is written for these texts or the key map.
  for (const std::string& text : table.errno_texts) w.CString(text);
  w.Bytes(table.key_map);
  return w.Take();
}

// Returns -1 for a command out of range, so a failed FindCommand result can be passed straight in.
// Names must match exactly, case included, and the first match wins.
int FindKeyword(const CommandTable& table, int command, std::string_view keyword) {
  if (command < 0 || command >= static_cast<int>(table.commands.size())) return -1;
  const auto& keywords = table.commands[command].keywords;
  for (size_t id = 0; id < keywords.size(); ++id) {
    if (keywords[id].name == keyword) return static_cast<int>(id);
  }
  return -1;
}

int FindCommand(const CommandTable& table, std::string_view name) {
  for (size_t n = 0; n < table.commands.size(); ++n) {
    if (table.commands[n].name == name) return static_cast<int>(n);
  }
  return -1;
}

std::vector<uint8_t> WriteVariableCounts(const VariableCounts& counts) {
  ByteWriter w;
  w.Zeros(4).U32(counts.version).U32(counts.count).U32(counts.script_value);
  return w.Take();
}

std::vector<uint8_t> WriteScriptList(const std::vector<ScriptListEntry>& entries) {
  ByteWriter w;
  w.Zeros(8).U32(static_cast<uint32_t>(entries.size()));
  for (const ScriptListEntry& entry : entries) {
    // The name's length goes ahead of its text as a 32-bit field.
    w.U32(entry.index).U32(static_cast<uint32_t>(entry.name.size())).Text(entry.name);
    w.Zeros(16).U32(entry.value);
  }
  return w.Take();
}

// Writes each definition with a size that depends on its dimensions and type, so a reader has to
// walk them in order. A variable without dimensions gets a zero count and no sizes.
std::vector<uint8_t> WriteVariableDefinitions(const std::vector<VariableDefinition>& definitions) {
  if (definitions.size() > 0xFFFF) throw std::invalid_argument("more than 65535 variable definitions");
  ByteWriter w;
  w.Zeros(8).U16(static_cast<uint16_t>(definitions.size()));
  for (const VariableDefinition& d : definitions) {
    if (d.dims.size() > 8) throw std::invalid_argument("variable with more than 8 dimensions");
    w.U8(static_cast<uint8_t>(d.scope)).U8(d.group).U16(d.script_file).U16(d.number);
    w.U8(static_cast<uint8_t>(d.type)).U8(static_cast<uint8_t>(d.dims.size()));
    for (uint32_t dim : d.dims) w.U32(dim);
    // The type decides the form of the initial value: 8 bytes for an integer or a real, a 16-bit
    // length and the bytes for a string expression. Testing the variant first reports a mismatch
    // as std::invalid_argument instead of std::bad_variant_access.
    switch (d.type) {
      case VariableType::kInt:
        if (!std::holds_alternative<int64_t>(d.initial)) throw std::invalid_argument("integer variable needs an int64");
        w.I64(std::get<int64_t>(d.initial));
        break;
      case VariableType::kReal:
        if (!std::holds_alternative<double>(d.initial)) throw std::invalid_argument("real variable needs a double");
        w.F64(std::get<double>(d.initial));
        break;
      case VariableType::kString: {
        if (!std::holds_alternative<std::vector<uint8_t>>(d.initial)) {
          throw std::invalid_argument("string variable needs a compiled string expression");
        }
        const auto& expression = std::get<std::vector<uint8_t>>(d.initial);
        if (expression.size() > 0xFFFF) throw std::invalid_argument("initial value over 65535 bytes");
        w.U16(static_cast<uint16_t>(expression.size())).Bytes(expression);
        break;
      }
    }
  }
  return w.Take();
}

// Writes labels sorted by hash behind an index of 256 buckets, one for each value of the hash's
// top byte, so a lookup can start close to its label rather than at the beginning.
std::vector<uint8_t> WriteLabelTable(const std::vector<LabelEntry>& labels) {
  struct Hashed {
    uint32_t hash;
    // Points into the caller's vector, which stays unchanged during the call; sorting then moves
    // no names.
    const LabelEntry* label;
  };
  std::vector<Hashed> sorted;
  sorted.reserve(labels.size());
  for (const LabelEntry& label : labels) {
    if (label.name.size() > 255) throw std::invalid_argument("label name over 255 bytes");
    sorted.push_back({MurmurHash2(label.name), &label});
  }
  // Stable, so labels with equal hashes, duplicates included, keep their input order and the
  // output is repeatable.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Hashed& a, const Hashed& b) { return a.hash < b.hash; });

  ByteWriter w;
  w.Zeros(8).U32(static_cast<uint32_t>(sorted.size()));
  size_t position = 0;
  for (uint32_t bucket = 0; bucket < 256; ++bucket) {
    while (position < sorted.size() && (sorted[position].hash >> 24) < bucket) ++position;
    // The index of the first label whose top byte is at least `bucket`, counted in labels, not
    // bytes. With top bytes 0, 2 and 2, buckets 0 to 3 hold 0, 1, 1 and 3. Later buckets stay at
    // 3, the label count, and an empty bucket holds the same value as the one after it.
    w.I32(static_cast<int32_t>(position));
  }
  for (const Hashed& entry : sorted) {
    const LabelEntry& label = *entry.label;
    // The full hash is stored with the name, since the bucket covers only its top 8 bits.
    w.U8(static_cast<uint8_t>(label.name.size())).Text(label.name).U32(entry.hash);
    w.U32(label.instruction).U16(label.script_file).U8(label.if_depth).U8(label.loop_depth);
  }
  return w.Take();
}

}  // namespace qv::tools
