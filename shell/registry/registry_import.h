// Reading a registry export (the text `ImportRegistryValues` takes) into the
// steps that change the store, and the key-name rules both share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/registry/registry_store.h"

namespace qv::registry {

// A sub-key path as written and folded for comparison ("" is the root).
struct KeyPath {
  std::string path;
  std::string folded;
};

// The path checked and folded: names separated by single "\" (one trailing
// "\" allowed), each 1 to 255 bytes, at most 1024 bytes in all, no lead
// byte cut from its trail byte at the end. Stops at a NUL as the original's
// C interface does. nullopt when the path breaks these rules.
std::optional<KeyPath> NormalizeKeyPath(std::string_view sub_key);

// A value name folded for comparison (ASCII letters without case).
std::string FoldValueName(std::string_view name);

struct ImportStep {
  enum class Kind { kMakeKey, kDeleteTree, kSetValue, kDeleteValue };
  Kind kind = Kind::kMakeKey;
  RegistryRoot root = RegistryRoot::kCurrentUser;
  KeyPath key;
  std::string name;
  RegistryValue value;
  size_t line = 0;  // 1-based, for the report of a failure
};

// false with `result->bad_line` and `result->error` set at the first line
// that is not part of an export; `result->values` counts the value steps.
bool ParseRegistryExport(std::string_view text, std::vector<ImportStep>* steps, ImportResult* result);

}  // namespace qv::registry
