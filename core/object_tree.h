// Named object trees. Every object a script names (image layers, sounds,
// menu items, script tasks) is a node of a tree: a name, a 31-bit key made
// from it, a group (folder) flag, a priority that orders it among its
// siblings, a doubly linked list of children and, for fast leaf lookups, a
// sorted child index of at most 4096 keys in 256 buckets.
//
// Paths name nodes from the root: "W0/bg" is the leaf "bg" in the group
// "W0". Segments are separated by "/" (never a trail byte of a double-byte
// character). Names compare byte for byte; case matters.
//
// A node is never freed while its tree lives: an unlinked node stays
// allocated, with its payload, until the tree is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct Engine;

// What a node carries. Each owner attaches its own record with a free
// function; the tree only stores it and calls the free function when the
// tree ends (or the owner releases it earlier). A record shared by several
// nodes (a reference-counted CG record) counts one reference per node and
// drops it in its free function.
enum class PayloadKind : uint8_t { kNone, kCgRecord, kSoundObject, kMenuItem, kTaskContext };
using PayloadRelease = void (*)(void* data);

struct ObjectPayload {
  PayloadKind kind = PayloadKind::kNone;
  void* data = nullptr;
  PayloadRelease release = nullptr;
};

// Key bit 31: the node is a group. Bits 0-30: MurmurHash2 of the name. The
// top byte is the index bucket, so leaves fall in buckets 0-127 and groups
// in 128-255.
inline constexpr uint32_t kGroupKeyBit = 0x80000000u;
uint32_t ObjectKey(std::string_view name, bool group);

inline constexpr size_t kChildIndexCapacity = 4096;
inline constexpr size_t kChildIndexBuckets = 256;

struct ObjectNode;

// The sorted keys of a group's indexed children with their nodes. Keys run
// ascending; equal keys keep the newest first. bucket_start[b] is the number
// of keys whose top byte is below b.
struct ChildIndex {
  std::vector<uint32_t> keys;
  std::vector<ObjectNode*> nodes;
  std::array<uint16_t, kChildIndexBuckets + 1> bucket_start{};
  std::array<uint16_t, kChildIndexBuckets + 1> bucket_count{};
};

struct ObjectNode {
  // The child list runs from the lowest priority to the highest.
  ObjectNode* first_child = nullptr;
  ObjectNode* last_child = nullptr;
  ObjectNode* previous_sibling = nullptr;
  ObjectNode* next_sibling = nullptr;
  ObjectNode* parent = nullptr;  // null for a tree root
  std::string name;              // CP932; empty for a tree root
  uint32_t key = 0;
  std::unique_ptr<ChildIndex> index;  // made with the first child
  int32_t child_count = 0;
  int64_t priority = 0;
  bool group = false;
  // Whether the node stands in its parent's child list. An unlinked node
  // keeps its own links (a walk over siblings may go on from it), so this
  // is what tells that it is out.
  bool linked = false;
  ObjectPayload payload;
};

// One tree: its root and every node ever made in it.
class ObjectTree {
 public:
  ObjectTree();
  ~ObjectTree();
  ObjectTree(const ObjectTree&) = delete;
  ObjectTree& operator=(const ObjectTree&) = delete;

  ObjectNode* root() { return nodes_.front().get(); }
  // A new zeroed node owned by the tree; null when memory runs out.
  ObjectNode* NewNode();

 private:
  std::vector<std::unique_ptr<ObjectNode>> nodes_;
};

// Payloads. AttachPayload releases a payload the node had before.
void AttachPayload(ObjectNode& node, PayloadKind kind, void* data, PayloadRelease release);
void ReleasePayload(ObjectNode& node);
// The node's payload when it is of `kind`; null otherwise or for a null node.
void* PayloadOf(const ObjectNode* node, PayloadKind kind);

// Lookup modes of FindObjectByPath.
enum class FindMode : uint8_t {
  kLeaf = 0,      // through the parent's child index
  kGroup = 1,     // by a scan of the parent's child list
  kAnyKind = 2,   // leaf or group, by a scan of the child list
};

ObjectNode* FindObjectByPath(ObjectNode* root, std::string_view path, FindMode mode);
// The child group of that name; null when there is none.
ObjectNode* FindChildGroup(ObjectNode* node, std::string_view name);
// The group that holds the path's last segment; the root for a path without
// "/". A missing group is reported (100230) and gives null.
ObjectNode* WalkObjectPath(Engine& engine, std::string_view path, ObjectNode* root);

// Creates a node at `path` below `tree`'s root. No path at all (a view
// without data), a missing group on the way, a full child index or a failed
// allocation is reported and gives null.
ObjectNode* CreateObjectAtPath(Engine& engine, ObjectTree& tree, std::string_view path, bool group,
                               int64_t priority);

// The child index. InsertChildIndex returns false when the index is full.
bool InsertChildIndex(ObjectNode& parent, ObjectNode& node);
void RemoveFromChildIndex(ObjectNode& parent, ObjectNode& node);

// The child list: a child that is in no list goes in after every sibling of
// lower or equal priority; NodeUnlink takes a linked child out.
void NodeInsertByPriority(ObjectNode& parent, ObjectNode& child, int64_t priority);
void NodeUnlink(ObjectNode& parent, ObjectNode& child);

// Moves a linked node to its place for the new priority; an unlinked node
// only takes the new priority. False for a null node or a root.
bool SetNodePriority(ObjectNode* node, int64_t priority);
// Exchanges two nodes' priorities; false when either is null.
bool SwapPriority(ObjectNode* a, ObjectNode* b);
// Takes the node out of its parent's index and child list. A node already
// out, or a root, is left alone.
void UnlinkChildNode(ObjectNode* node);
// The n-th child in list order (1-based; n of 1 or less gives the first),
// or null when there are fewer.
ObjectNode* NodeChildAt(const ObjectNode* node, int64_t n);

}  // namespace qv
