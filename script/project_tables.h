// The compiled project tables as the engine keeps them for the run, and the
// loaders of the message catalogue and the variable counts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <optional>
#include <vector>

#include "core/message_catalog.h"
#include "script/label_table.h"
#include "script/project_config.h"
#include "script/script_list.h"
#include "script/variable_definitions.h"

namespace qv {

// The label the "SYSTEM" task starts at.
inline constexpr char kStartLabel[] = "SYSTEM_START";

struct Engine;

inline constexpr uint32_t kVariableTableVersion = 555;
// The variable table's record count is the file's count plus one; a larger
// count than this is a damaged file, not a table to allocate.
inline constexpr uint32_t kMaxVariableCount = 1u << 20;

struct ProjectTables {
  ProjectConfig config;
  ScriptList scripts;
  std::vector<VariableDefinition> definitions;
  LabelTable labels;
  // The value of "qvbin\qvt.qbn" that the script reads as a system variable.
  uint32_t variable_table_value = 0;
};

// The whole file, found by the project search and read by its source's
// reader; nullopt after the reports (none for a missing file when
// `report_missing` is false).
std::optional<std::vector<uint8_t>> ReadProjectFile(Engine& engine, std::string_view name, bool report_missing);

// Reports a project file whose bytes do not hold together (104010, the
// text of a file that cannot be read) and gives 1.
int ReportDamagedProjectFile(Engine& engine, std::string_view name);

// False when the catalogue's records do not fit the file or number more
// than the catalogue holds.
bool ParseMessageCatalog(std::span<const uint8_t> file, std::vector<MessageCatalogEntry>& entries);

struct VariableCounts {
  uint32_t version = 0;
  uint32_t count = 0;
  uint32_t value = 0;
};
bool ParseVariableCounts(std::span<const uint8_t> file, VariableCounts& counts);

// Each 0, or non-zero after a report.
int LoadMessageCatalog(Engine& engine);
int LoadCommandTable(Engine& engine);
int LoadVariableCounts(Engine& engine);

// Puts the "SYSTEM" task at the start label and loads its script file: 0;
// -1 when the task is missing; 1 when the script cannot be loaded.
using StartSystemTask = int (*)(Engine& engine, const LabelRecord& start);

// Loads every project table in order, stopping at the first failure, and
// starts the "SYSTEM" task at "SYSTEM_START". 0; 1 when a loader failed;
// -1 when the task is missing. Without `start_system_task` the tables are
// loaded and the label checked, and no task is touched.
int LoadProjectData(Engine& engine, StartSystemTask start_system_task);

}  // namespace qv
