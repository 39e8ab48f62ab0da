/*
 * Reads the binary script list into two tables, names by file number and values by record
 * position, and moves them into the project tables only after a complete parse, so a failed load
 * leaves the loaded list as it was.
 */
#include "script/script_list.h"

#include <algorithm>

#include "base/bytes.h"
#include "core/engine.h"
#include "script/project_tables.h"
#include "script/script_state.h"

namespace qv {

namespace {

constexpr char kScriptListFile[] = "qvbin\\qvt_list.qbn";
// Index, name length, 16 unread bytes and the value.
constexpr size_t kRecordFixedBytes = 28;

}  // namespace

ScriptListResult ParseScriptList(std::span<const uint8_t> file, ScriptList& list) {
  ByteReader reader(file);
  reader.Seek(8);
  const uint32_t count = reader.U32();
  // Bounding the count by the bytes left keeps a damaged file from forcing a huge allocation: with
  // 100 bytes left, at most 3 records of 28 bytes pass.
  if (!reader.ok() || count > reader.remaining() / kRecordFixedBytes) return ScriptListResult::kDamaged;
  list.names.assign(count, {});
  list.values.assign(count, 0);
  for (uint32_t position = 0; position < count; ++position) {
    const uint32_t index = reader.U32();
    const uint32_t name_length = reader.U32();
    const std::span<const uint8_t> name = reader.Bytes(name_length);
    reader.Skip(16);
    const uint32_t value = reader.U32();
    if (!reader.ok()) return ScriptListResult::kDamaged;
    if (index >= count) return ScriptListResult::kIndexOutOfRange;
    // The name is kept as a C text: it ends at its first nul.
    list.names[index].assign(name.begin(), std::find(name.begin(), name.end(), uint8_t{0}));
    // The name goes by index and the value by position: a first record with index 2 fills names[2]
    // and values[0].
    list.values[position] = value;
  }
  return ScriptListResult::kOk;
}

int LoadScriptList(Engine& engine) {
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kScriptListFile, true);
  if (!file) return 1;
  ScriptList list;
  switch (ParseScriptList(*file, list)) {
    case ScriptListResult::kOk: break;
    case ScriptListResult::kDamaged:
      return ReportDamagedProjectFile(engine, kScriptListFile);
    case ScriptListResult::kIndexOutOfRange:
      ShowError(engine, kScriptListIndexMessage, StopRun::kYes);
      return 1;
  }
  engine.script->project.scripts = std::move(list);
  return 0;
}

}  // namespace qv
