// How the CG commands name their CGs: a name keyword, optionally followed
// by "." and a number keyword, resolved under the current CG folder and
// looked up in the layer tree.
#pragma once

#include <string>
#include <string_view>

#include "core/object_paths.h"

namespace qv {

struct Engine;
struct ObjectNode;

struct CgName {
  std::string path;  // absolute, below the layer tree's root
  ObjectPathKind kind = ObjectPathKind::kLeaf;
};

// The text of `name_keyword`, with "." and the number of `number_keyword`
// appended when that keyword is given (bg and 3 give bg.3).
std::string NumberedCgName(const Engine& engine, int name_keyword, int number_keyword);

// Resolves a name under the current CG folder; spaces are refused inside
// path segments. False after a reported error.
bool ResolveCgName(Engine& engine, std::string_view name, CgName& out);

// The node the path names: a group lookup for a group name, else a leaf
// lookup. Null when there is none.
ObjectNode* FindCgNode(Engine& engine, const CgName& name);

}  // namespace qv
