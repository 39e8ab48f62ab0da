/*
 * Reads definition records from a binary project file into the script state and turns them into
 * typed, filled variables. LoadVariableDefinitions has to run first, since InitScriptVariables and
 * ReinitVariableGroups both walk the list it stores and differ in which definitions they pick.
 * Each picked definition looks up its variable by number, so the variable table must already have
 * its records, and then goes to the typing functions of the variable store.
 */
#include "script/variable_definitions.h"

#include <array>

#include "base/bytes.h"
#include "core/engine.h"
#include "script/evaluator.h"
#include "script/project_tables.h"
#include "script/script_state.h"

namespace qv {

namespace {

constexpr char kVariableDefinitionsFile[] = "qvbin\\qvv.qbn";
// Scope, group, file, number, type and dimension count.
constexpr size_t kRecordFixedBytes = 8;
// The evaluator's room for a string initial value.
constexpr size_t kInitialTextBufferBytes = 4096;

bool Applies(const VariableDefinition& definition, int32_t key) {
  const auto scope = static_cast<VariableScope>(definition.scope);
  // The file number is 16 bits wide, so no local definition can match the key -1; 65535 remains a
  // file number of its own.
  if (key == -1) return scope == VariableScope::kGlobal || scope == VariableScope::kGlobalLate;
  return scope == VariableScope::kLocal && definition.script_file == key;
}

int ApplyDefinition(Engine& engine, const VariableDefinition& definition, VariableRecord& record) {
  // The shape goes in before the typing call, which computes the element count from it and
  // allocates that many elements.
  record.group = definition.group;
  record.dimension_count = static_cast<int8_t>(definition.dimension_count);
  record.dims = definition.dims;
  switch (definition.type) {
    case VariableType::kInt: return SetIntVarType(engine, record, definition.int_value);
    case VariableType::kReal: return SetRealVarType(engine, record, definition.real_value);
    case VariableType::kString: {
      std::array<char, kInitialTextBufferBytes> text{};
      const size_t length = EvalExprString(engine, text, definition.string_expression);
      return SetStringVarType(engine, record, std::string_view(text.data(), length));
    }
    case VariableType::kNone: break;
  }
  // Parsed definitions have a type from 1 to 3 and do not get here.
  return -1;
}

// Applies a definition to the variable it names: 0, or -1 after a report
// (900070 for a number beyond the table).
int ApplyToVariable(Engine& engine, const VariableDefinition& definition) {
  VariableRecord* record = FindVariable(engine, definition.number);
  if (record == nullptr) {
    ShowError(engine, kDefinitionBeyondTableMessage, StopRun::kYes);
    return -1;
  }
  return ApplyDefinition(engine, definition, *record);
}

}  // namespace

bool ParseVariableDefinitions(std::span<const uint8_t> file, std::vector<VariableDefinition>& definitions) {
  ByteReader reader(file);
  reader.Seek(8);
  const uint16_t count = reader.U16();
  // A record takes at least 8 bytes, so 80 bytes left hold at most 10; a larger count is refused
  // before the vector is sized by it.
  if (!reader.ok() || count > reader.remaining() / kRecordFixedBytes) return false;
  definitions.assign(count, {});
  for (VariableDefinition& definition : definitions) {
    definition.scope = reader.U8();
    definition.group = reader.U8();
    definition.script_file = reader.U16();
    definition.number = reader.U16();
    const uint8_t type = reader.U8();
    definition.dimension_count = reader.U8();
    if (!reader.ok() || type < 1 || type > 3 || definition.dimension_count > kMaxDimensions) return false;
    definition.type = static_cast<VariableType>(type);
    for (uint8_t i = 0; i < definition.dimension_count; ++i) definition.dims[i] = reader.U32();
    switch (definition.type) {
      case VariableType::kInt: definition.int_value = reader.I64(); break;
      case VariableType::kReal: definition.real_value = reader.F64(); break;
      default: {
        const std::span<const uint8_t> expression = reader.Bytes(reader.U16());
        definition.string_expression.assign(expression.begin(), expression.end());
        break;
      }
    }
    if (!reader.ok()) return false;
  }
  return true;
}

int LoadVariableDefinitions(Engine& engine) {
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kVariableDefinitionsFile, true);
  if (!file) return 1;
  std::vector<VariableDefinition> definitions;
  if (!ParseVariableDefinitions(*file, definitions)) return ReportDamagedProjectFile(engine, kVariableDefinitionsFile);
  // Stored only once the whole file has parsed, so a damaged file leaves the earlier definitions
  // in place.
  engine.script->project.definitions = std::move(definitions);
  return 0;
}

int InitScriptVariables(Engine& engine, int32_t key) {
  for (const VariableDefinition& definition : engine.script->project.definitions) {
    if (!Applies(definition, key)) continue;
    // The first failure ends the walk; variables typed before it keep their new values.
    if (ApplyToVariable(engine, definition) != 0) return -1;
  }
  return 0;
}

int ReinitVariableGroups(Engine& engine, int32_t file_selector, uint8_t int_groups, uint8_t real_groups,
                         uint8_t string_groups) {
  for (const VariableDefinition& definition : engine.script->project.definitions) {
    // Only the plain globals are ever re-initialised; globals that start-up
    // sets late and file-local variables are not.
    if (file_selector != -1 || static_cast<VariableScope>(definition.scope) != VariableScope::kGlobal) continue;
    const uint8_t groups = definition.type == VariableType::kInt    ? int_groups
                           : definition.type == VariableType::kReal ? real_groups
                                                                    : string_groups;
    const bool grouped = definition.group >= 1 && definition.group <= 4;
    // Group 3 tests bit 2: a mask of 5 lets groups 1 and 3 through and holds back 2 and 4. A group
    // number of 0 or above 4 skips this test.
    if (grouped && (groups & (1u << (definition.group - 1))) == 0) continue;
    // Applying retypes the variable, so one that was resized gets its defined dimensions back
    // along with its initial value.
    if (ApplyToVariable(engine, definition) != 0) return -1;
  }
  return 0;
}

}  // namespace qv
