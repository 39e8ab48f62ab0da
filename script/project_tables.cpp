/*
 * Loads the project's data files in a fixed order and then hands the start label to the callback
 * that starts the system task. The message catalogue and the variable counts are parsed into local
 * data before the engine is changed. A failure is passed up as non-zero and ends the sequence. The
 * file-reading and damage-reporting helpers also serve the label table and configuration loaders.
 */
#include "script/project_tables.h"

#include <algorithm>
#include <new>

#include "base/bytes.h"
#include "core/engine.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace qv {

namespace {

constexpr char kMessageCatalogFile[] = "qvbin\\qve.qbn";
constexpr char kCommandTableFile[] = "qvbin\\qvc.qbn";
constexpr char kVariableCountsFile[] = "qvbin\\qvt.qbn";

// The nul-terminated text at the reader's position; false when no nul
// follows inside the file.
bool ReadCString(ByteReader& reader, std::string& text) {
  const std::span<const uint8_t> rest = reader.bytes().subspan(reader.position());
  const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
  if (nul == rest.end()) return false;
  text.assign(rest.begin(), nul);
  // The nul is skipped as well: abc moves the reader by 4 bytes.
  return reader.Skip(text.size() + 1);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadProjectFile(Engine& engine, std::string_view name, bool report_missing) {
  FileLocation location;
  if (ReadWholeFile(engine, location, name, report_missing, true) != 0) return std::nullopt;
  return std::move(location.data);
}

int ReportDamagedProjectFile(Engine& engine, std::string_view name) {
  ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, name);
  return 1;
}

bool ParseMessageCatalog(std::span<const uint8_t> file, std::vector<MessageCatalogEntry>& entries) {
  ByteReader reader(file);
  reader.Seek(8);
  const uint32_t count = reader.U32();
  // The count is read at byte 8 and the records start at byte 16; the bytes between them are not
  // read.
  reader.Seek(16);
  // Each record takes at least five bytes: its number and a nul.
  if (!reader.ok() || count > kMessageCatalogCapacity || count > reader.remaining() / 5) return false;
  entries.assign(count, {});
  for (MessageCatalogEntry& entry : entries) {
    entry.number = reader.I32();
    if (!reader.ok() || !ReadCString(reader, entry.text)) return false;
  }
  return true;
}

bool ParseVariableCounts(std::span<const uint8_t> file, VariableCounts& counts) {
  ByteReader reader(file);
  reader.Seek(4);
  counts.version = reader.U32();
  counts.count = reader.U32();
  counts.value = reader.U32();
  return reader.ok();
}

int LoadMessageCatalog(Engine& engine) {
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kMessageCatalogFile, true);
  if (!file) return 1;
  std::vector<MessageCatalogEntry> entries;
  if (!ParseMessageCatalog(*file, entries)) return ReportDamagedProjectFile(engine, kMessageCatalogFile);
  MessageCatalog& catalog = engine.core.errors.catalog;
  // Cleared only after a successful parse, so a damaged file leaves the earlier texts available
  // for reports.
  catalog.entries.clear();
  for (const MessageCatalogEntry& entry : entries) AddCatalogText(catalog, entry.number, entry.text);
  return 0;
}

int LoadCommandTable(Engine& engine) {
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kCommandTableFile, true);
  if (!file) return 1;
  return InstallCommandTable(engine, *file) == 0 ? 0 : 1;
}

int LoadVariableCounts(Engine& engine) {
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kVariableCountsFile, true);
  if (!file) return 1;
  VariableCounts counts;
  if (!ParseVariableCounts(*file, counts)) return ReportDamagedProjectFile(engine, kVariableCountsFile);
  // The version comes first: a mismatch ends the load before the count sizes the table.
  if (counts.version != kVariableTableVersion) {
    ShowError(engine, kVariableTableVersionMessage, StopRun::kYes);
    return 1;
  }
  if (counts.count >= kMaxVariableCount) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return 1;
  }
  try {
    // One entry more than the count: 100 variables give a table of 101. Allocation failure is
    // caught here so that it ends in a report and not in an exception passing through the loaders.
    ResetVariableTable(engine, static_cast<size_t>(counts.count) + 1);
  } catch (const std::bad_alloc&) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return 1;
  }
  engine.script->project.variable_table_value = counts.value;
  return 0;
}

// The first failing step ends the load with 1, and steps already done are not undone. The variable
// table is sized before the definitions are loaded and the variables initialised, and the label
// table must be in place before the start label can be looked up.
int LoadProjectData(Engine& engine, StartSystemTask start_system_task) {
  // The catalogue first, so that the later reports show its texts.
  if (LoadMessageCatalog(engine) != 0) return 1;
  if (LoadCommandTable(engine) != 0) return 1;
  if (LoadVariableCounts(engine) != 0) return 1;
  if (LoadScriptList(engine) != 0) return 1;
  if (LoadVariableDefinitions(engine) != 0) return 1;
  if (InitScriptVariables(engine, -1) != 0) return 1;
  if (LoadLabelTable(engine) != 0) return 1;

  const int start = FindLabel(engine.script->project.labels, kStartLabel);
  if (start < 0) {
    // Without its start label the game cannot run: the label table is as
    // good as unreadable.
    return ReportDamagedProjectFile(engine, kLabelTableFile);
  }
  // A null callback loads the data without starting anything; otherwise the callback's own result
  // is returned.
  if (start_system_task == nullptr) return 0;
  return start_system_task(engine, engine.script->project.labels.labels[static_cast<size_t>(start)]);
}

}  // namespace qv
