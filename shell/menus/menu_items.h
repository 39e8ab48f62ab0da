// Menu items: the record each node of the menu tree carries, and the
// removal of menu nodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct Engine;
struct ObjectNode;

// A caption holds at most this many bytes, a longer one is cut before the
// character that would not fit whole.
inline constexpr size_t kMenuCaptionLimit = 260;

struct MenuItem {
  std::string caption;  // CP932; empty: a separator
  uint8_t visible = 1;  // 0 leaves the item (and its sub-menu) out
  uint16_t enabled = 256;  // 0 disabled and grayed
  uint8_t checked = 0;     // 1 check mark
  int64_t command_id = 0;  // the low 32 bits are the id a choice reports
};

// A new item with `caption` (cut to kMenuCaptionLimit) as the node's
// payload; null for a null node, or after reporting a failed allocation.
MenuItem* AttachMenuItem(Engine& engine, ObjectNode* node, std::string_view caption);
MenuItem* MenuItemOf(const ObjectNode* node);
void SetMenuCaption(MenuItem& item, std::string_view caption);

// Takes a node out of the menu tree and frees its item; a group's whole
// subtree goes with MenuDeleteTree.
void MenuNodeFree(ObjectNode* node);
void MenuFreeChildren(ObjectNode* node);
void MenuDeleteTree(ObjectNode* node);

}  // namespace qv
