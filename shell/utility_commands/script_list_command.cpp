// SCRIPTLIST (94): the number of entries of the script list, an entry's
// value or name (entries numbered from 1), or whether E-mote is enabled.
#include <cstdint>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/project_tables.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "shell/utility_commands/utility_commands.h"

namespace qv {
namespace {

enum ScriptListKeyword : int { kName = 0, kCount = 1, kValue = 2, kEmote = 3, kEntry = 4, kOutput = 5 };

}  // namespace

int CmdScriptList(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandScriptList) != 0) return kFailed;
  const ArgSlot* output = FindArg(engine, kOutput);
  // Without an output element there is nowhere to put a result, so the command ends as a success
  // and does nothing.
  if (output == nullptr) return kNextInstruction;
  const int32_t variable = output->variable.variable;
  const int64_t element = output->variable.element;
  const ScriptList& list = engine.script->project.scripts;
  const int64_t count = static_cast<int64_t>(list.values.size());
  const int64_t entry = ArgValue(engine, kEntry);
  // Entries count from 1 while the vectors count from 0: with three values, entries 1 to 3 pass
  // and entry 3 reads index 2; 0, negative numbers and 4 fail.
  const bool in_range = entry >= 1 && entry <= count;
  // The first keyword found in this order decides, so a command giving both count and name
  // receives the count.
  if (HasArg(engine, kCount)) {
    WriteNumberElement(engine, variable, element, count);
  } else if (HasArg(engine, kValue)) {
    WriteNumberElement(engine, variable, element, in_range ? list.values[static_cast<size_t>(entry - 1)] : 0);
  } else if (HasArg(engine, kName)) {
    // The names are checked against their own length, since an entry can have a value but no name;
    // it then gives "".
    const bool named = in_range && static_cast<size_t>(entry - 1) < list.names.size();
    WriteStringElement(engine, variable, element, named ? list.names[static_cast<size_t>(entry - 1)] : "");
  } else if (HasArg(engine, kEmote)) {
    WriteNumberElement(engine, variable, element, engine.cg->renderer.emote.enabled != 0 ? 1 : 0);
  }
  // With none of the four query keywords given, the element keeps its value.
  return kNextInstruction;
}

}  // namespace qv
