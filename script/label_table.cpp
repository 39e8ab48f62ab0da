/*
 * Reads the label file and answers name lookups against it. Loading parses into a local table and
 * moves it into the project state only when every record fitted, so a failed load leaves the
 * earlier table untouched. A lookup takes the top byte of the name's hash to a starting position
 * and scans forward from there.
 */
#include "script/label_table.h"

#include "base/bytes.h"
#include "base/hash.h"
#include "core/engine.h"
#include "script/project_tables.h"
#include "script/script_state.h"

namespace qv {

namespace {

// Name length byte, hash, instruction, file, two depths: 13 bytes and the name.
constexpr size_t kRecordFixedBytes = 13;

}  // namespace

bool ParseLabelTable(std::span<const uint8_t> file, LabelTable& table) {
  ByteReader reader(file);
  reader.Seek(8);
  const uint32_t count = reader.U32();
  for (int32_t& bucket : table.bucket_index) bucket = reader.I32();
  // Bounding the count by the bytes left keeps a huge value from reaching the allocation: 130
  // bytes left allow at most 10 records.
  if (!reader.ok() || count > reader.remaining() / kRecordFixedBytes) return false;
  table.bucket_index[0] = 0;
  for (int32_t bucket : table.bucket_index) {
    // A start equal to count is valid: the lookup loop then runs zero times.
    if (bucket < 0 || static_cast<uint32_t>(bucket) > count) return false;
  }
  table.labels.assign(count, {});
  for (LabelRecord& label : table.labels) {
    const uint8_t name_length = reader.U8();
    const std::span<const uint8_t> name = reader.Bytes(name_length);
    label.name.assign(name.begin(), name.end());
    label.hash = reader.U32();
    label.instruction = reader.U32();
    label.script_file = reader.U16();
    label.if_depth = reader.U8();
    label.loop_depth = reader.U8();
    if (!reader.ok()) return false;
  }
  return true;
}

int LoadLabelTable(Engine& engine) {
  // A missing label table fails quietly; a damaged one is reported.
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kLabelTableFile, false);
  if (!file) return 1;
  LabelTable table;
  if (!ParseLabelTable(*file, table)) return ReportDamagedProjectFile(engine, kLabelTableFile);
  engine.script->project.labels = std::move(table);
  return 0;
}

int FindLabel(const LabelTable& table, std::string_view name) {
  // Names compare as C texts: up to their first nul.
  name = name.substr(0, name.find('\0'));
  const uint32_t hash = MurmurHash2(name);
  const int32_t first = table.bucket_index[hash >> 24];
  if (first < 0) return -1;
  // The walk does not stop at the next bucket, so a miss runs to the table's end; of equal names
  // the first one wins.
  for (size_t i = static_cast<size_t>(first); i < table.labels.size(); ++i) {
    const LabelRecord& label = table.labels[i];
    if (label.hash == hash && std::string_view(label.name).substr(0, label.name.find('\0')) == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace qv
