// The script list "qvbin\qvt_list.qbn": every script file's source name by
// its file number, and a value per record, reported by the script-list
// command and used in the prefix of script error reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/message_numbers.h"

namespace qv {

struct Engine;

struct ScriptList {
  std::vector<std::string> names;  // by file number
  std::vector<uint32_t> values;    // by record position
};

enum class ScriptListResult : uint8_t { kOk, kDamaged, kIndexOutOfRange };

ScriptListResult ParseScriptList(std::span<const uint8_t> file, ScriptList& list);

// 0, or non-zero after a report.
int LoadScriptList(Engine& engine);

}  // namespace qv
