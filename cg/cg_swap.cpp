// The exchange of two CGs' places in the layer tree (command 2): priority,
// name and position change hands; the images stay with their nodes.
#include <algorithm>
#include <utility>

#include "cg/cg_record.h"
#include "core/object_tree.h"

namespace qv {
namespace {

bool InChildIndex(const ObjectNode& parent, const ObjectNode& node) {
  const ChildIndex* index = parent.index.get();
  return index != nullptr && std::find(index->nodes.begin(), index->nodes.end(), &node) != index->nodes.end();
}

// Exchanges the two names. Each node keeps its own kind, so each key is
// made again from the new name and the node's group flag; the parents'
// indexes take the nodes out under the old keys and back under the new.
void SwapNames(ObjectNode& a, ObjectNode& b) {
  ObjectNode* a_parent = a.parent;
  ObjectNode* b_parent = b.parent;
  const bool a_indexed = a_parent != nullptr && InChildIndex(*a_parent, a);
  const bool b_indexed = b_parent != nullptr && InChildIndex(*b_parent, b);
  if (a_indexed) RemoveFromChildIndex(*a_parent, a);
  if (b_indexed) RemoveFromChildIndex(*b_parent, b);
  std::swap(a.name, b.name);
  a.key = ObjectKey(a.name, a.group);
  b.key = ObjectKey(b.name, b.group);
  // Each removal made room, so the index takes the node back.
  if (a_indexed) InsertChildIndex(*a_parent, a);
  if (b_indexed) InsertChildIndex(*b_parent, b);
}

}  // namespace

int CgSwap(Engine& engine, ObjectNode* a, ObjectNode* b, int mode) {
  if (a == nullptr || b == nullptr) return 0;
  // The areas before the exchange; those after it follow at the end.
  InvalidateLayer(engine, a);
  InvalidateLayer(engine, b);
  if (a == b) return 0;
  SwapPriority(a, b);
  SwapNames(*a, *b);

  CgRecord* ra = CgRecordOf(a);
  CgRecord* rb = CgRecordOf(b);
  if (ra == nullptr || rb == nullptr || ra == rb) return 0;
  if (mode == 1 || mode == 2) {
    std::swap(ra->x, rb->x);
    std::swap(ra->y, rb->y);
  }
  if (mode == 2) {
    std::swap(ra->visible, rb->visible);
    std::swap(ra->opacity, rb->opacity);
    std::swap(ra->rule_progress, rb->rule_progress);
    std::swap(ra->rule_softness, rb->rule_softness);
    std::swap(ra->blend_mode, rb->blend_mode);
  }
  // Each CG now stands where the other stood: its new place is drawn too.
  InvalidateLayer(engine, a);
  InvalidateLayer(engine, b);
  return 0;
}

}  // namespace qv
