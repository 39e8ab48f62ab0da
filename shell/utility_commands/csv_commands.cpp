// CSVREAD (7) stores the fields of a comma-separated file into a string
// array; CSVCOUNT (8) counts them. Both find the file as the engine finds
// any data file (cache, compiler files, packs, loose files).
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"
#include "shell/utility_commands/csv_reader.h"
#include "shell/utility_commands/utility_commands.h"

namespace qv {
namespace {

// The file named by keyword 0, lower-cased with "/" made "\", read whole.
// False after the messages of a file that is missing or cannot be read.
bool ReadNamedFile(Engine& engine, FileLocation& location) {
  std::string name(ArgText(engine, 0));
  LowerCaseSjis(name);
  ReplaceSjisChar(name, '/', '\\');
  return ReadWholeFile(engine, location, name, true, true) == 0;
}

std::string_view FileText(const FileLocation& location) {
  return {reinterpret_cast<const char*>(location.data.data()), location.data.size()};
}

}  // namespace

int CmdCsvRead(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandCsvRead) != 0) return kFailed;
  FileLocation location;
  if (!ReadNamedFile(engine, location)) return kFailed;
  const ArgSlot* array = FindArg(engine, 1);
  if (array == nullptr) return kNextInstruction;
  const int32_t variable = array->variable.variable;
  int64_t element = 0;
  // Elements 0, 1, 2, ...: the first one outside the array (or a variable
  // that is not a string array, after its report) ends the storing.
  ReadCsvFields(FileText(location), [&](std::string_view field) {
    return WriteStringElement(engine, variable, element++, field) == 0;
  });
  return kNextInstruction;
}

int CmdCsvCount(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandCsvCount) != 0) return kFailed;
  if (!HasArg(engine, 1)) return kNextInstruction;
  FileLocation location;
  if (!ReadNamedFile(engine, location)) return kFailed;
  if (const ArgSlot* output = FindArg(engine, 2)) {
    WriteNumberElement(engine, output->variable.variable, output->variable.element, CountCsvFields(FileText(location)));
  }
  return kNextInstruction;
}

}  // namespace qv
