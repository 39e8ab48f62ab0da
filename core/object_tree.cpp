/*
 * Keeps named nodes in trees where each parent holds its children twice: in a sibling list ordered
 * by priority, and in an index sorted by key for fast leaf lookup. CreateObjectAtPath walks the
 * groups of a path, then enters the new node in the index and after that in the list. Changing a
 * priority touches the list alone, since the key stays the same, while UnlinkChildNode takes a
 * node out of both. The tree owns the nodes; the links between them are plain pointers.
 */
#include "core/object_tree.h"

#include <algorithm>
#include <new>

#include "base/hash.h"
#include "core/messages.h"
#include "core/object_paths.h"

namespace qv {

namespace {

// The top byte of the key picks the bucket: 0x12345678 goes to bucket 0x12, which is 18.
size_t BucketOf(uint32_t key) { return key >> 24; }

// Walks the groups of `path` from `root`: every segment that ends with "/"
// names a child group. Returns the holder of the last segment and where that
// segment starts; null when a group is missing (`missing` then names it).
ObjectNode* WalkGroups(ObjectNode* root, std::string_view path, size_t& name_start, std::string_view& missing) {
  // For "W0/a/b" the walk passes "W0" and "a", returns "a" and sets `name_start` to 5. A path
  // without a slash returns the root and 0. On failure `name_start` is left as it was.
  ObjectNode* node = root;
  size_t pos = 0;
  for (size_t separator; (separator = FindPathSeparator(path, pos)) != std::string_view::npos;
       pos = separator + 1) {
    const std::string_view group_name = path.substr(pos, separator - pos);
    node = FindChildGroup(node, group_name);
    if (node == nullptr) {
      missing = group_name;
      return nullptr;
    }
  }
  name_start = pos;
  return node;
}

ObjectNode* WalkGroupsReporting(Engine& engine, std::string_view path, ObjectNode* root, size_t& name_start) {
  std::string_view missing;
  ObjectNode* parent = WalkGroups(root, path, name_start, missing);
  if (parent == nullptr) ShowScriptErrorF(engine, kPathGroupMissingMessage, StopRun::kYes, missing);
  return parent;
}

}  // namespace

// The mask keeps the top bit out of the hash, so a leaf key lies below 0x80000000 and its bucket
// is at most 127.
uint32_t ObjectKey(std::string_view name, bool group) {
  return (MurmurHash2(name) & 0x7fffffffu) | (group ? kGroupKeyBit : 0u);
}

ObjectTree::ObjectTree() {
  nodes_.push_back(std::make_unique<ObjectNode>());
}

ObjectTree::~ObjectTree() {
  // The nodes themselves are destroyed only after this loop, so every release callback runs while
  // all nodes of the tree still exist.
  for (const std::unique_ptr<ObjectNode>& node : nodes_) ReleasePayload(*node);
}

ObjectNode* ObjectTree::NewNode() {
  ObjectNode* node = new (std::nothrow) ObjectNode();
  if (node == nullptr) return nullptr;
  // Owned before the container may grow: if push_back throws, the node is freed. Each node has its
  // own allocation, so pointers to it survive that growth.
  std::unique_ptr<ObjectNode> owned(node);
  try {
    nodes_.push_back(std::move(owned));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return node;
}

void AttachPayload(ObjectNode& node, PayloadKind kind, void* data, PayloadRelease release) {
  // The old payload goes first, so data that is already attached with a release function must not
  // be passed in again.
  ReleasePayload(node);
  node.payload = ObjectPayload{kind, data, release};
}

void ReleasePayload(ObjectNode& node) {
  ObjectPayload payload = node.payload;
  // Emptied before the callback runs, so a callback that comes back to this node finds no payload
  // and cannot release it twice.
  node.payload = ObjectPayload{};
  if (payload.release != nullptr && payload.data != nullptr) payload.release(payload.data);
}

// Asking for the wrong kind gives null, so a caller never casts another owner's data.
void* PayloadOf(const ObjectNode* node, PayloadKind kind) {
  if (node == nullptr || node->payload.kind != kind) return nullptr;
  return node->payload.data;
}

ObjectNode* FindChildGroup(ObjectNode* node, std::string_view name) {
  const uint32_t key = ObjectKey(name, true);
  for (ObjectNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    // The key comparison is a quick filter; the name decides, because different names can share a
    // hash.
    if (child->key == key && child->name == name) return child;
  }
  return nullptr;
}

// Fails quietly with null, unlike WalkObjectPath. Leaf mode searches one bucket of the index; the
// other modes walk the sibling list, so among equal names they return the first in priority order,
// whereas leaf mode returns the newest.
ObjectNode* FindObjectByPath(ObjectNode* root, std::string_view path, FindMode mode) {
  if (root == nullptr) return nullptr;
  size_t name_start = 0;
  std::string_view missing;
  ObjectNode* parent = WalkGroups(root, path, name_start, missing);
  if (parent == nullptr) return nullptr;
  const std::string_view name = path.substr(name_start);
  const uint32_t hash = ObjectKey(name, false);

  if (mode == FindMode::kLeaf) {
    const ChildIndex* index = parent->index.get();
    if (index == nullptr || index->keys.empty()) return nullptr;
    const size_t bucket = BucketOf(hash);
    const size_t end = index->bucket_start[bucket] + index->bucket_count[bucket];
    for (size_t i = index->bucket_start[bucket]; i < end; ++i) {
      if (index->keys[i] == hash && index->nodes[i]->name == name) return index->nodes[i];
    }
    return nullptr;
  }
  for (ObjectNode* child = parent->first_child; child != nullptr; child = child->next_sibling) {
    // Group mode wants the group bit set. The remaining mode strips it from the child's key, so a
    // leaf and a group of that name both match.
    const bool key_matches =
        mode == FindMode::kGroup ? child->key == (hash | kGroupKeyBit) : (child->key & ~kGroupKeyBit) == hash;
    if (key_matches && child->name == name) return child;
  }
  return nullptr;
}

// Returns the group that holds the last segment, not the object itself: "W0/a" gives "W0" whether
// or not "a" exists.
ObjectNode* WalkObjectPath(Engine& engine, std::string_view path, ObjectNode* root) {
  size_t name_start = 0;
  return WalkGroupsReporting(engine, path, root, name_start);
}

// The parent must already have an index. `keys` and `nodes` run in parallel, grouped by bucket and
// sorted by key within each, so both inserts use the same position.
bool InsertChildIndex(ObjectNode& parent, ObjectNode& node) {
  ChildIndex& index = *parent.index;
  if (index.keys.size() >= kChildIndexCapacity) return false;
  const size_t bucket = BucketOf(node.key);
  const auto bucket_begin = index.keys.begin() + index.bucket_start[bucket];
  const auto bucket_end = bucket_begin + index.bucket_count[bucket];
  // Before the first key that is not smaller: equal keys keep the newest first.
  const size_t position = static_cast<size_t>(std::lower_bound(bucket_begin, bucket_end, node.key) - index.keys.begin());
  index.keys.insert(index.keys.begin() + static_cast<ptrdiff_t>(position), node.key);
  index.nodes.insert(index.nodes.begin() + static_cast<ptrdiff_t>(position), &node);
  // Every later bucket moves up by one: with starts 0, 2, 2 an insert into bucket 0 gives 0, 3, 3.
  // The loop includes the entry past the last bucket.
  for (size_t j = bucket + 1; j <= kChildIndexBuckets; ++j) ++index.bucket_start[j];
  ++index.bucket_count[bucket];
  return true;
}

void RemoveFromChildIndex(ObjectNode& parent, ObjectNode& node) {
  ChildIndex* index = parent.index.get();
  if (index == nullptr) return;
  const size_t bucket = BucketOf(node.key);
  const size_t end = index->bucket_start[bucket] + index->bucket_count[bucket];
  for (size_t i = index->bucket_start[bucket]; i < end; ++i) {
    // The address is compared as well, because siblings with the same name and group flag share a
    // key. The node's key must be unchanged since its insertion, or the wrong bucket is searched.
    if (index->keys[i] != node.key || index->nodes[i] != &node) continue;
    index->keys.erase(index->keys.begin() + static_cast<ptrdiff_t>(i));
    index->nodes.erase(index->nodes.begin() + static_cast<ptrdiff_t>(i));
    for (size_t j = bucket + 1; j <= kChildIndexBuckets; ++j) --index->bucket_start[j];
    --index->bucket_count[bucket];
    return;
  }
}

// The list rises by priority, and a new child goes behind those of equal priority: 5 added to 1,
// 5, 9 lands between 5 and 9. The child must not be linked already, or its old neighbours would
// keep pointing at it.
void NodeInsertByPriority(ObjectNode& parent, ObjectNode& child, int64_t priority) {
  child.parent = &parent;
  child.priority = priority;
  ObjectNode* after = parent.first_child;
  while (after != nullptr && after->priority <= priority) after = after->next_sibling;
  child.next_sibling = after;
  child.previous_sibling = after != nullptr ? after->previous_sibling : parent.last_child;
  if (child.previous_sibling != nullptr) {
    child.previous_sibling->next_sibling = &child;
  } else {
    parent.first_child = &child;
  }
  if (after != nullptr) {
    after->previous_sibling = &child;
  } else {
    parent.last_child = &child;
  }
  child.linked = true;
  ++parent.child_count;
}

// The child keeps its parent and its own sibling pointers. SetNodePriority relies on the parent
// staying when it inserts the node again.
void NodeUnlink(ObjectNode& parent, ObjectNode& child) {
  if (!child.linked) return;
  if (child.previous_sibling != nullptr) {
    child.previous_sibling->next_sibling = child.next_sibling;
  } else {
    parent.first_child = child.next_sibling;
  }
  if (child.next_sibling != nullptr) {
    child.next_sibling->previous_sibling = child.previous_sibling;
  } else {
    parent.last_child = child.previous_sibling;
  }
  child.linked = false;
  --parent.child_count;
}

bool SetNodePriority(ObjectNode* node, int64_t priority) {
  if (node == nullptr || node->parent == nullptr) return false;
  // An unlinked node only takes the number; it does not return to the list.
  if (!node->linked) {
    node->priority = priority;
    return true;
  }
  // Even an unchanged priority moves the node behind its equals.
  NodeUnlink(*node->parent, *node);
  NodeInsertByPriority(*node->parent, *node, priority);
  return true;
}

bool SwapPriority(ObjectNode* a, ObjectNode* b) {
  if (a == nullptr || b == nullptr) return false;
  // Saved first, because the next step overwrites it: with 1 and 5, `b` would otherwise read back
  // its own 5. A node without a parent keeps its number.
  const int64_t a_priority = a->priority;
  if (a->parent != nullptr) SetNodePriority(a, b->priority);
  if (b->parent != nullptr) SetNodePriority(b, a_priority);
  return true;
}

// Takes the node out of lookup and order but frees neither it nor its payload.
void UnlinkChildNode(ObjectNode* node) {
  if (node == nullptr || node->parent == nullptr || !node->linked) return;
  RemoveFromChildIndex(*node->parent, *node);
  NodeUnlink(*node->parent, *node);
}

// Counts from 1; zero and negative numbers also give the first child, and a number past the end
// gives null.
ObjectNode* NodeChildAt(const ObjectNode* node, int64_t n) {
  if (node == nullptr) return nullptr;
  ObjectNode* child = node->first_child;
  for (int64_t i = 1; i < n && child != nullptr; ++i) child = child->next_sibling;
  return child;
}

// Existing names are not checked, so a second object of the same name is created beside the first.
ObjectNode* CreateObjectAtPath(Engine& engine, ObjectTree& tree, std::string_view path, bool group,
                               int64_t priority) {
  if (path.data() == nullptr) {
    ShowError(engine, kNullPathMessage, StopRun::kYes);
    return nullptr;
  }
  size_t name_start = 0;
  ObjectNode* parent = WalkGroupsReporting(engine, path, tree.root(), name_start);
  if (parent == nullptr) return nullptr;

  if (parent->index == nullptr) {
    parent->index.reset(new (std::nothrow) ChildIndex());
    if (parent->index == nullptr) {
      ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
      return nullptr;
    }
  }
  // The index has room for 4096 children; a child it cannot hold could never
  // be found again, so it is not made.
  if (parent->index->keys.size() >= kChildIndexCapacity) {
    ShowScriptError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }

  const std::string_view name = path.substr(name_start);
  ObjectNode* node = tree.NewNode();
  try {
    if (node == nullptr) throw std::bad_alloc();
    node->name.assign(name);
    node->key = ObjectKey(name, group);
    node->group = group;
    node->priority = priority;
    // Room first, so that the index never holds a key without its node.
    ChildIndex& index = *parent->index;
    if (index.keys.size() == index.keys.capacity()) {
      // Room is at least 16 and then doubles, 16 to 32 to 64, up to the capacity. The check above
      // keeps the size below that limit.
      const size_t room = std::min(kChildIndexCapacity, std::max<size_t>(16, index.keys.size() * 2));
      index.keys.reserve(room);
      index.nodes.reserve(room);
    }
    InsertChildIndex(*parent, *node);
  } catch (const std::bad_alloc&) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }
  // Linked last, after the steps that can throw, so a failed creation never shows up in the
  // sibling list.
  NodeInsertByPriority(*parent, *node, priority);
  return node;
}

}  // namespace qv
