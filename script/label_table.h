// The label table "qvbin\qvl.qbn": every label of every script, sorted by
// the MurmurHash2 of its name, with a bucket index by the hash's top byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct Engine;

inline constexpr char kLabelTableFile[] = "qvbin\\qvl.qbn";

struct LabelRecord {
  std::string name;
  uint32_t hash = 0;
  uint32_t instruction = 0;
  uint16_t script_file = 0;
  uint8_t if_depth = 0;
  uint8_t loop_depth = 0;
};

struct LabelTable {
  // Position of the first label of each top byte of the hash; every entry
  // lies within 0..count, so a lookup never starts outside the table.
  std::array<int32_t, 256> bucket_index{};
  std::vector<LabelRecord> labels;
};

// False when a count, an index entry or a record does not fit the file.
bool ParseLabelTable(std::span<const uint8_t> file, LabelTable& table);

// 0, or non-zero: without a message when the file is missing, after 104010
// when it is damaged.
int LoadLabelTable(Engine& engine);

// The position of the label, or -1.
int FindLabel(const LabelTable& table, std::string_view name);

}  // namespace qv
