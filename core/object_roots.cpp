/*
 * Sets the starting folder of each object tree and creates the first nodes there, so that plain
 * script names have an existing group to resolve into.
 */
#include "core/object_roots.h"

#include "base/sjis.h"
#include "core/engine.h"

namespace qv {

bool CreateRootObjects(Engine& engine) {
  ObjectTrees& trees = engine.core.objects;
  SetObjectFolder(trees.cg_folder, "W0");
  SetObjectFolder(trees.task_folder, "");
  SetObjectFolder(trees.sound_folder, "S0");
  SetObjectFolder(trees.menu_folder, kFirstMenuGroup);

  constexpr bool kGroup = true;
  constexpr bool kLeaf = false;
  // The chain stops at the first failure; nodes made before it stay in their trees.
  return CreateObjectAtPath(engine, trees.cg, "W0", kGroup, 1) != nullptr &&
         CreateObjectAtPath(engine, trees.task, "", kGroup, 100) != nullptr &&
         CreateObjectAtPath(engine, trees.task, "SYSTEM", kLeaf, 100) != nullptr &&
         CreateObjectAtPath(engine, trees.sound, "S0", kGroup, 1) != nullptr &&
         CreateObjectAtPath(engine, trees.menu, kFirstMenuGroup, kGroup, 0) != nullptr;
}

// Only whole characters are counted: after 254 bytes a two-byte character would reach 256, so the
// cut falls at 254.
void SetObjectFolder(std::string& folder, std::string_view text) {
  size_t length = 0;
  while (length < text.size()) {
    const size_t next = length + SjisCharLength(text, length);
    if (next > kObjectFolderLimit) break;
    length = next;
  }
  folder.assign(text.substr(0, length));
}

}  // namespace qv
