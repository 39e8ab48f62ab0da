/*
 * Loads script files by number on demand and keeps them in a table, so later requests return at
 * once. A load reads and decodes the file, links its handlers, then patches label indexes into the
 * decoded argument descriptors in memory. Only then does the script enter its slot, after which
 * its variables are set up. A file that fails to read or decode leaves the slot empty.
 */
#include "script/script_files.h"

#include <cstdio>
#include <cstring>

#include "core/engine.h"
#include "script/label_table.h"
#include "script/command_slots.h"
#include "script/pause.h"
#include "script/project_tables.h"
#include "script/script_state.h"
#include "script/variable_definitions.h"

namespace qv {
namespace {

constexpr uint8_t kCallLabelKeyword = 0;
constexpr size_t kLabelNameBytes = 1024;

// The label a constant name names, or -1 when the name holds a variable
// (looked up when the instruction runs) or no label has it.
int ConstantLabel(Engine& engine, const ScriptFile& script, const uint8_t* descriptor) {
  const ArgDescriptor arg = ReadArgDescriptor(std::span<const uint8_t, kArgDescriptorBytes>(descriptor, 12));
  // Comparing the length with the bytes left after the offset avoids a sum that could wrap for a
  // huge length.
  if (arg.offset > script.data.size() || arg.length > script.data.size() - arg.offset) return -1;
  const ExprBytes expression(script.data.data() + arg.offset, arg.length);
  char name[kLabelNameBytes] = {};
  // Cleared before each evaluation so that a variable met in an earlier name does not count
  // against this one; the check after the evaluation reads it.
  engine.script->evaluator.variables_disabled = false;
  const size_t length = EvalByType(3).to_string(engine, std::span<char>(name, sizeof name), expression);
  if (engine.script->evaluator.variables_disabled) return -1;
  return FindLabel(engine.script->project.labels, std::string_view(name, length));
}

void StoreU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Jumps and calls to constant label names need no lookup when they run.
void ResolveConstantLabels(Engine& engine, ScriptFile& script) {
  // The operator table is switched for this pass and switched back at the end, so an early return
  // from the loop would leave it in the wrong mode.
  InitExprOpTable(engine, false);
  for (uint32_t i = 0; i < script.instruction_count; ++i) {
    uint8_t* descriptors = script.arguments.data() + script.first_argument[i];
    const size_t count = script.argument_counts[i];
    if (script.commands[i] == kCommandJump && count > 0) {
      const int label = ConstantLabel(engine, script, descriptors);
      // Label 5 is stored as 0x10000005. This overwrites the expression's length, so the
      // descriptor can no longer be evaluated as a name. Label 0 stays distinguishable here thanks
      // to the added value.
      if (label >= 0) StoreU32(descriptors + 4, static_cast<uint32_t>(label) + kResolvedJumpLabel);
    } else if (script.commands[i] == kCommandCall) {
      for (size_t k = 0; k < count; ++k) {
        uint8_t* descriptor = descriptors + k * kArgDescriptorBytes;
        if (descriptor[0] != kCallLabelKeyword) continue;
        // Bytes 2 and 3 hold the resolved label; 0 means "look it up".
        descriptor[2] = descriptor[3] = 0;
        const int label = ConstantLabel(engine, script, descriptor);
        // Only 16 bits are available and 0 is taken, so label 0 and labels above 65535 keep the
        // lookup at run time. Label 0x1234 is stored as bytes 0x34, 0x12.
        if (label > 0 && label <= 0xFFFF) {
          descriptor[2] = static_cast<uint8_t>(label);
          descriptor[3] = static_cast<uint8_t>(label >> 8);
        }
      }
    }
  }
  InitExprOpTable(engine, true);
}

}  // namespace

std::string ScriptFilePath(int32_t file) {
  char name[32];
  std::snprintf(name, sizeof name, "qvbin\\qvt%05d.qbn", static_cast<int>(file));
  return name;
}

ScriptLoadResult LoadScriptFileWithResult(Engine& engine, int32_t file) {
  ScriptFileTable& table = engine.script->files;
  // Only the files of the script list exist.
  if (file < 0 || static_cast<size_t>(file) >= engine.script->project.scripts.names.size()) return ScriptLoadResult::kMissing;
  const auto slot = static_cast<size_t>(file);
  if (slot < table.files.size() && table.files[slot]) return ScriptLoadResult::kLoaded;

  const std::string name = ScriptFilePath(file);
  const std::optional<std::vector<uint8_t>> bytes = ReadProjectFile(engine, name, false);
  if (!bytes) return ScriptLoadResult::kMissing;
  auto script = std::make_unique<ScriptFile>();
  if (!DecodeScriptFile(*bytes, table.key, *script)) {
    ReportDamagedProjectFile(engine, name);
    return ScriptLoadResult::kDamaged;
  }
  LinkScriptFile(*script, engine.script->handlers, PauseGate);
  ResolveConstantLabels(engine, *script);
  // Growing the table moves only the owning pointers, so addresses of scripts already handed out
  // stay valid.
  if (table.files.size() <= slot) table.files.resize(slot + 1);
  // The slot is filled before the variables are defined, so a request for this file from there on
  // finds it loaded.
  table.files[slot] = std::move(script);
  // A failed definition has been reported and ends the run; the file
  // itself is loaded.
  (void)InitScriptVariables(engine, file);
  return ScriptLoadResult::kLoaded;
}

// Missing and damaged files both give 0; callers that must tell them apart use
// LoadScriptFileWithResult.
int LoadScriptFile(Engine& engine, int32_t file) {
  return LoadScriptFileWithResult(engine, file) == ScriptLoadResult::kLoaded ? 1 : 0;
}

// Never triggers a load. The table grows only as far as the highest file loaded, so a valid number
// can lie beyond its end and gives null too.
const ScriptFile* LoadedScriptFile(const Engine& engine, int32_t file) {
  const auto& files = engine.script->files.files;
  if (file < 0 || static_cast<size_t>(file) >= files.size()) return nullptr;
  return files[static_cast<size_t>(file)].get();
}

}  // namespace qv
