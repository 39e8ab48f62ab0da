// The compiled project tables in "qvbin": configuration, message catalogue,
// command table, variable counts, script list, variable definitions and
// labels. Each writer returns the whole file; all files are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::tools {

// "qvbin\qvcfg.qbn". Byte options are stored in 32-bit slots; the engine
// keeps their low byte.
struct ProjectConfig {
  int32_t width = 640;   // 0 with height 0: the desktop size
  int32_t height = 480;
  int32_t window_visible = 1;
  std::array<uint8_t, 8> image_extension_order = {1, 2, 3, 4, 5, 6, 0, 0};  // png bmp jpg gif psb webp
  std::array<uint8_t, 4> sound_extension_order = {1, 2, 0, 0};              // ogg wav
  int32_t game_thread_mode = 0;
  int32_t debug_mode = 0;
  int32_t sound_mode = 1;
  int32_t resizable = 0;
  int32_t frame_style = 0;
  int32_t unused_60 = 0;
  int32_t development_search_option = 0;
  int32_t release_search_option = 0;
  std::string title;  // CP932
  // Damaged files: a title length field that disagrees with the title.
  std::optional<uint16_t> title_length_field;
};
std::vector<uint8_t> WriteProjectConfig(const ProjectConfig& config);

// "qvbin\qve.qbn".
struct CatalogMessage {
  uint32_t number = 0;
  std::string text;  // CP932, written nul-terminated
};
std::vector<uint8_t> WriteMessageCatalog(const std::vector<CatalogMessage>& messages);

// "qvbin\qvc.qbn".
enum class ArgKind : uint8_t { kNumber = 0, kString = 1, kRaw = 2, kNone = 3 };
struct KeywordSpec {
  std::string name;
  ArgKind kind = ArgKind::kNumber;
  uint8_t check = 0;  // ArgCheckKind, 0 to 28
};
struct CommandSpec {
  std::string name;
  std::vector<KeywordSpec> keywords;
};
inline constexpr int kErrnoTextCount = 37;
struct CommandTable {
  std::vector<CommandSpec> commands;  // numbered from 0 in order
  std::array<std::string, kErrnoTextCount> errno_texts;
  std::array<uint8_t, 256> key_map{};
};
// Throws std::invalid_argument for a command with more than 255 keywords.
std::vector<uint8_t> WriteCommandTable(const CommandTable& table);
// The keyword id of a command's keyword, or -1.
int FindKeyword(const CommandTable& table, int command, std::string_view keyword);
// The command number of a command name, or -1.
int FindCommand(const CommandTable& table, std::string_view name);

// "qvbin\qvt.qbn": version, variable count n (the engine makes n + 1
// records) and a value that scripts read.
inline constexpr uint32_t kVariableTableVersion = 555;
struct VariableCounts {
  uint32_t version = kVariableTableVersion;
  uint32_t count = 0;
  uint32_t script_value = 0;
};
std::vector<uint8_t> WriteVariableCounts(const VariableCounts& counts);

// "qvbin\qvt_list.qbn".
struct ScriptListEntry {
  uint32_t index = 0;  // the script file number, below the entry count
  std::string name;    // the script's source name
  uint32_t value = 0;
};
std::vector<uint8_t> WriteScriptList(const std::vector<ScriptListEntry>& entries);

// "qvbin\qvv.qbn".
enum class VariableScope : uint8_t { kGlobal = 1, kLocal = 2, kGlobalLate = 3 };
enum class VariableType : uint8_t { kInt = 1, kReal = 2, kString = 3 };
struct VariableDefinition {
  VariableScope scope = VariableScope::kGlobal;
  uint8_t group = 1;
  uint16_t script_file = 0;  // for local variables
  uint16_t number = 0;
  VariableType type = VariableType::kInt;
  std::vector<uint32_t> dims;  // 0 to 8
  // int64 for integers, double for reals, the compiled string expression
  // (see Expr::Str) for strings.
  std::variant<int64_t, double, std::vector<uint8_t>> initial = int64_t{0};
};
// Throws std::invalid_argument for more than 8 dimensions, an initial value
// of the wrong type or more than 65535 definitions.
std::vector<uint8_t> WriteVariableDefinitions(const std::vector<VariableDefinition>& definitions);

// "qvbin\qvl.qbn".
struct LabelEntry {
  std::string name;
  uint32_t instruction = 0;
  uint16_t script_file = 0;
  uint8_t if_depth = 0;
  uint8_t loop_depth = 0;
};
// Sorts the labels by hash (stable for equal hashes) and builds the
// 256-bucket index: bucket b holds the position of the first label whose
// hash's top byte is b or above, the label count when there is none, so a
// lookup scan from there never misses a label. Throws std::invalid_argument
// for a name longer than 255 bytes.
std::vector<uint8_t> WriteLabelTable(const std::vector<LabelEntry>& labels);

}  // namespace qv::tools
