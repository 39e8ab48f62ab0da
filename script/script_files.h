// The table of loaded script files, one slot per entry of the script list.
// A file is loaded the first time a task enters it and kept for the run:
// decoded with the script file key, checked, linked to the command handlers,
// its constant label names resolved, and its local variables defined.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "script/script_file.h"

namespace qv {

struct Engine;

struct ScriptFileTable {
  ScriptFileKey key = kDefaultScriptFileKey;
  // By file number; null until loaded.
  std::vector<std::unique_ptr<ScriptFile>> files;
};

// A resolved constant label of a jump: the label index plus this value in
// the first descriptor's length field.
inline constexpr uint32_t kResolvedJumpLabel = 0x10000000u;

enum class ScriptLoadResult : uint8_t {
  kLoaded,   // now or before
  kMissing,  // not found or not read; nothing reported, a later call tries again
  kDamaged,  // reported (104010 with the file name)
};

// The engine path of a file number: "qvbin\qvt%05d.qbn".
std::string ScriptFilePath(int32_t file);

// 1 when the file is loaded (now or before), 0 when it is not there or
// could not be used.
int LoadScriptFile(Engine& engine, int32_t file);
ScriptLoadResult LoadScriptFileWithResult(Engine& engine, int32_t file);

// The loaded file, or null.
const ScriptFile* LoadedScriptFile(const Engine& engine, int32_t file);

}  // namespace qv
