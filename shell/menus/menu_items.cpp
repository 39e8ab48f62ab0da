#include "shell/menus/menu_items.h"

#include <new>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"

namespace qv {

MenuItem* AttachMenuItem(Engine& engine, ObjectNode* node, std::string_view caption) {
  if (node == nullptr) return nullptr;
  auto* item = new (std::nothrow) MenuItem;
  if (item == nullptr) {
    ShowScriptError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }
  SetMenuCaption(*item, caption);
  AttachPayload(*node, PayloadKind::kMenuItem, item, [](void* data) { delete static_cast<MenuItem*>(data); });
  return item;
}

MenuItem* MenuItemOf(const ObjectNode* node) { return static_cast<MenuItem*>(PayloadOf(node, PayloadKind::kMenuItem)); }

void SetMenuCaption(MenuItem& item, std::string_view caption) {
  item.caption.assign(caption.substr(0, SjisCutLength(caption, kMenuCaptionLimit)));
}

// The tree keeps its nodes until it ends: a freed node is unlinked and
// loses its item, and nothing can reach it again.
void MenuNodeFree(ObjectNode* node) {
  if (node == nullptr || node->parent == nullptr) return;
  UnlinkChildNode(node);
  ReleasePayload(*node);
}

void MenuFreeChildren(ObjectNode* node) {
  if (node == nullptr) return;
  ObjectNode* child = node->first_child;
  while (child != nullptr) {
    // An unlinked node keeps its sibling link, but read it first anyway.
    ObjectNode* next = child->next_sibling;
    if (child->group) MenuFreeChildren(child);
    MenuNodeFree(child);
    child = next;
  }
}

void MenuDeleteTree(ObjectNode* node) {
  MenuFreeChildren(node);
  MenuNodeFree(node);
}

}  // namespace qv
