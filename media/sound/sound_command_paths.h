// How the sound commands name their sounds: an object path resolved under
// the sound tree's current folder ("S0" at start) and looked up in the
// sound tree; a path ending in "/" names a group.
#pragma once

#include <string>
#include <string_view>

#include "core/object_paths.h"

namespace qv {

struct Engine;
struct ObjectNode;

struct SoundName {
  std::string path;  // absolute, below the sound tree's root
  ObjectPathKind kind = ObjectPathKind::kLeaf;
};

// False after a reported error (a space in a segment).
bool ResolveSoundName(Engine& engine, std::string_view text, SoundName& out);
// The group or sound the name gives; null when there is none.
ObjectNode* FindSoundNode(Engine& engine, const SoundName& name);

}  // namespace qv
