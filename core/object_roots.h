// The four object trees and their current folders: image layers (whose
// first group "W0" is the main window), script tasks (an unnamed group and
// the "SYSTEM" task), sounds ("S0") and menus ("M0").
#pragma once

#include <string>
#include <string_view>

#include "core/object_tree.h"

namespace qv {

struct Engine;

// The menu tree's first group, which is also its first current folder.
inline constexpr std::string_view kFirstMenuGroup = "M0";

// A current folder holds at most this many bytes.
inline constexpr size_t kObjectFolderLimit = 255;

struct ObjectTrees {
  ObjectTree cg;
  ObjectTree task;
  ObjectTree sound;
  ObjectTree menu;
  // The folders the scripts' plain names lie in, read and set through
  // system string variables.
  std::string cg_folder;
  std::string task_folder;
  std::string sound_folder;
  std::string menu_folder;
};

// Makes the first nodes of the four trees and sets the current folders.
// The nodes carry no payload yet: the layer, task, sound and menu owners
// attach theirs right after. False when a node could not be made (reported).
bool CreateRootObjects(Engine& engine);

// Sets a current folder; a text longer than the folder holds is cut at a
// character boundary.
void SetObjectFolder(std::string& folder, std::string_view text);

}  // namespace qv
