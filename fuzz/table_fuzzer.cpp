// libFuzzer target for one project-table parser, chosen at build time by
// QV_FUZZ_TABLE (an index into kParsers). Damaged and hostile files must be
// refused without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "script/command_table.h"
#include "script/compiler_bridge.h"
#include "script/project_tables.h"
#include "script/script_file.h"

namespace {

using Input = std::span<const uint8_t>;

void ParseConfig(Input input) {
  qv::ProjectConfig config;
  qv::ParseProjectConfig(input, config);
}
void ParseCatalogue(Input input) {
  std::vector<qv::MessageCatalogEntry> entries;
  qv::ParseMessageCatalog(input, entries);
}
void ParseCounts(Input input) {
  qv::VariableCounts counts;
  qv::ParseVariableCounts(input, counts);
}
void ParseScriptList(Input input) {
  qv::ScriptList list;
  qv::ParseScriptList(input, list);
}
void ParseDefinitions(Input input) {
  std::vector<qv::VariableDefinition> definitions;
  qv::ParseVariableDefinitions(input, definitions);
}
void ParseLabels(Input input) {
  qv::LabelTable table;
  if (!qv::ParseLabelTable(input, table)) return;
  // Look up every label by its own name and one name from the input.
  for (const qv::LabelRecord& label : table.labels) qv::FindLabel(table, label.name);
  // The remainder keeps the name between 0 and 31 bytes and never longer than the input itself: a
  // 40-byte input gives its first 8 bytes, a 32-byte one an empty name.
  qv::FindLabel(table, std::string_view(reinterpret_cast<const char*>(input.data()), input.size() % 32));
}
void ParseCompilerFiles(Input input) {
  if (input.size() < 4) return;
  // The first four bytes are a little-endian count that is not compared with the bytes that
  // follow, so the parser also meets negative and oversized counts; FF FF FF FF gives -1.
  const int32_t count = static_cast<int32_t>(input[0] | (input[1] << 8) | (input[2] << 16) | (input[3] << 24));
  std::vector<qv::CompilerFile> files;
  qv::ParseCompilerFileBlock(input.subspan(4), count, files);
}

void ParseCommands(Input input) {
  qv::CommandTable table;
  if (!qv::ParseCommandTable(input, table)) return;
  // Goes one index past the last command, so an empty table is still asked for command 0 and a
  // table of three for command 3.
  for (size_t c = 0; c < table.commands.size() + 1; ++c) qv::FindKeyword(table, static_cast<int>(c), 0);
}
void DecodeScript(Input input) {
  qv::ScriptFile script;
  if (!qv::DecodeScriptFile(input, qv::kDefaultScriptFileKey, script)) return;
  qv::CommandHandlerTable handlers{};
  qv::LinkScriptFile(script, handlers, qv::NoOpHandler);
  // Arguments are resolved only after decoding and linking have run on the same script.
  for (uint32_t i = 0; i < script.instruction_count; ++i) qv::ArgumentsOf(script, i);
}

// The order is the numbering QV_FUZZ_TABLE uses, from 0 for ParseConfig to 8 for DecodeScript;
// inserting an entry in the middle changes what existing builds test.
constexpr void (*kParsers[])(Input) = {
    ParseConfig,        ParseCatalogue, ParseCounts,  ParseScriptList, ParseDefinitions,
    ParseLabels,        ParseCompilerFiles, ParseCommands, DecodeScript,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kParsers[QV_FUZZ_TABLE](Input(data, size));
  return 0;
}
