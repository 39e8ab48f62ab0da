// A whole game's compiled data: every project table plus the script files,
// written into a game folder ("qvbin\..." below it) or returned as files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/command_reference.h"
#include "tools/project_files.h"
#include "tools/script_builder.h"
#include "tools/script_file.h"
#include "tools/system_variables.h"

namespace qv::tools {

struct GameScript {
  std::string name;  // the source name of the script list
  uint32_t value = 0;
  BuiltScript script;
};

struct GameData {
  ProjectConfig config;
  std::vector<CatalogMessage> messages;
  // Add the engine's texts (tools/engine_messages.h) for the numbers that
  // `messages` does not give, as the script compiler does.
  bool engine_messages = false;
  CommandTable commands = ReferenceCommandTable();
  VariableCounts variables;  // count 0: the highest defined variable number
  std::vector<VariableDefinition> definitions;
  // Declare the engine's system variables ahead of `definitions`.
  bool system_variables = true;
  std::vector<GameScript> scripts;  // script file number = position
  ScriptKey key = kDefaultScriptKey;
  // Further files by engine path (images, sounds, text files).
  std::map<std::string, std::vector<uint8_t>> extra_files;
};

// Files by engine path ("qvbin\qvcfg.qbn", ...). Labels of all scripts go
// into one table, each with its script's file number. Throws
// std::invalid_argument for a label defined in two scripts or more than
// 65535 scripts.
std::map<std::string, std::vector<uint8_t>> BuildGameFiles(const GameData& game);

// Writes the files below a host folder; engine paths become host paths with
// "/" separators. Throws std::runtime_error when a file cannot be written or
// its path would leave the folder (absolute, a drive, "..").
void WriteFilesToFolder(const std::map<std::string, std::vector<uint8_t>>& files, const std::string& folder);

// The game's files packed as a released game's "data.qpf" (every entry
// compressed, with repair data).
std::vector<uint8_t> PackGameFiles(const GameData& game);

}  // namespace qv::tools
