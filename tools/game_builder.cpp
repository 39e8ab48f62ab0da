/*
 * Turns a GameData into named engine files held in memory, then delivers them as loose files or as
 * one pack. BuildGameFiles numbers the scripts by position, and those numbers tie together the
 * script file names, the script list and the label table. WriteFilesToFolder takes a finished map,
 * while PackGameFiles builds its own from the game.
 */
#include "tools/game_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "tools/engine_messages.h"
#include "tools/pack_writer.h"

namespace qv::tools {

std::map<std::string, std::vector<uint8_t>> BuildGameFiles(const GameData& game) {
  if (game.scripts.size() > 0xFFFF) throw std::invalid_argument("more than 65535 scripts");
  // Extra files go in first, so a generated file with the same path replaces the extra one.
  std::map<std::string, std::vector<uint8_t>> files = game.extra_files;

  std::vector<VariableDefinition> definitions;
  if (game.system_variables) definitions = ReferenceSystemVariables();
  definitions.insert(definitions.end(), game.definitions.begin(), game.definitions.end());
  VariableCounts counts = game.variables;
  // Zero asks for a derived count, the highest definition number: numbers 3 and 1000 give 1000.
  // Any other count is kept as given.
  if (counts.count == 0) {
    for (const VariableDefinition& d : definitions) counts.count = std::max<uint32_t>(counts.count, d.number);
  }

  std::vector<ScriptListEntry> list;
  std::vector<LabelEntry> labels;
  std::set<std::string> label_names;
  for (size_t f = 0; f < game.scripts.size(); ++f) {
    const GameScript& script = game.scripts[f];
    uint16_t number = static_cast<uint16_t>(f);
    list.push_back({number, script.name, script.value});
    for (const ScriptLabel& label : script.script.labels) {
      // The set spans all scripts, so a name used in two different scripts is refused too.
      if (!label_names.insert(label.name).second) {
        throw std::invalid_argument("label \"" + label.name + "\" defined twice");
      }
      labels.push_back({label.name, label.instruction, number, label.if_depth, label.loop_depth});
    }
    files[ScriptFileName(number)] = EncodeScriptFile(script.script.image, game.key);
  }

  files["qvbin\\qvcfg.qbn"] = WriteProjectConfig(game.config);
  files["qvbin\\qve.qbn"] =
      WriteMessageCatalog(game.engine_messages ? WithEngineMessages(game.messages) : game.messages);
  files["qvbin\\qvc.qbn"] = WriteCommandTable(game.commands);
  files["qvbin\\qvt.qbn"] = WriteVariableCounts(counts);
  files["qvbin\\qvt_list.qbn"] = WriteScriptList(list);
  files["qvbin\\qvv.qbn"] = WriteVariableDefinitions(definitions);
  files["qvbin\\qvl.qbn"] = WriteLabelTable(labels);
  return files;
}

void WriteFilesToFolder(const std::map<std::string, std::vector<uint8_t>>& files, const std::string& folder) {
  namespace fs = std::filesystem;
  for (const auto& [engine_path, bytes] : files) {
    std::string relative = engine_path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Every file stays below the game folder.
    fs::path relative_path(relative);
    // A ".." part is refused even where the path would stay inside, as in a\..\b. The colon test
    // catches drive-relative paths such as C:x, which is_absolute does not report.
    bool escapes = relative.empty() || relative_path.is_absolute() || relative.find(':') != std::string::npos;
    for (const fs::path& part : relative_path) escapes |= part == "..";
    if (escapes) throw std::runtime_error("file path leaves the game folder: " + engine_path);
    fs::path path = fs::path(folder) / relative_path;
    std::error_code error;
    // The error is not examined here: if the folder is missing, opening the file fails and the
    // stream test below throws.
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
}

std::vector<uint8_t> PackGameFiles(const GameData& game) {
  std::vector<PackInput> inputs;
  // The map runs in name order, which fixes the order of the inputs. Data is moved out, but keys
  // are const and so copied.
  for (auto& [name, data] : BuildGameFiles(game)) {
    PackInput input;
    input.name = name;
    input.data = std::move(data);
    inputs.push_back(std::move(input));
  }
  return WritePack(inputs).bytes;
}

}  // namespace qv::tools
