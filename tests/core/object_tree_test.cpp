// The named object trees: path resolution, lookups, creation, priority
// order, the child index and its limit, unlinking.
#include "core/object_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/object_paths.h"
#include "core/object_roots.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// The conversion result is unwrapped with value(), so only text that CP932 can represent may be
// passed here.
std::string Cp932(std::string_view utf8) { return Utf8ToCp932(utf8).value(); }

// Counts transcript lines that contain the literal text "kind":"error", written without a space
// after the colon. A line counts once however often the text stands in it, and dialogs of other
// kinds are ignored, so a result of 0 does not mean an empty transcript.
int ErrorDialogCount(const test::EngineFixture& fixture) {
  int count = 0;
  for (const std::string& line : fixture.transcript()) {
    if (line.find("\"kind\":\"error\"") != std::string::npos) ++count;
  }
  return count;
}

// The names of a group's children in list order.
std::vector<std::string> ChildNames(const ObjectNode* parent) {
  std::vector<std::string> names;
  for (const ObjectNode* child = parent->first_child; child != nullptr; child = child->next_sibling) {
    names.push_back(child->name);
  }
  return names;
}

// The child list and the child index agree and keep their invariants.
void ExpectConsistent(const ObjectNode& parent) {
  // The walk goes forward through next_sibling and checks each back link against the node visited
  // just before, so both directions of the list are proved in one pass. The final node and the
  // count are then compared with what the parent has stored.
  int listed = 0;
  const ObjectNode* previous = nullptr;
  for (const ObjectNode* child = parent.first_child; child != nullptr; child = child->next_sibling) {
    EXPECT_EQ(child->previous_sibling, previous);
    EXPECT_EQ(child->parent, &parent);
    EXPECT_TRUE(child->linked);
    // Equal priorities are allowed next to each other. Their order among themselves is not visible
    // from the node fields, so the tests for it compare names or pointers instead.
    if (previous != nullptr) {
      EXPECT_LE(previous->priority, child->priority);
    }
    previous = child;
    ++listed;
  }
  EXPECT_EQ(parent.last_child, previous);
  EXPECT_EQ(parent.child_count, listed);
  // A parent may have no index at all; then the list checks above are the whole test.
  if (parent.index == nullptr) return;
  const ChildIndex& index = *parent.index;
  // A failed ASSERT leaves only this helper and not the calling test. It has to stop here because
  // the loops below read keys and nodes with the same position.
  ASSERT_EQ(index.keys.size(), index.nodes.size());
  EXPECT_TRUE(std::is_sorted(index.keys.begin(), index.keys.end()));
  // Runs along the buckets as a sum of their counts. Buckets must lie back to back without gaps:
  // with counts 2, 0 and 3 the starts are 0, 2 and 2, and the next one is 5.
  size_t start = 0;
  for (size_t bucket = 0; bucket < kChildIndexBuckets; ++bucket) {
    ASSERT_EQ(index.bucket_start[bucket], start) << "bucket " << bucket;
    for (size_t i = start; i < start + index.bucket_count[bucket]; ++i) {
      // The top eight bits of a key choose its bucket, so a key of 0x05001234 must lie in bucket
      // 5. The key is also kept in the node, and both copies have to match.
      EXPECT_EQ(index.keys[i] >> 24, bucket);
      EXPECT_EQ(index.keys[i], index.nodes[i]->key);
    }
    start += index.bucket_count[bucket];
  }
  // bucket_start has one entry more than there are buckets. It holds the total, so the end of the
  // last bucket can be read like that of the others.
  EXPECT_EQ(index.bucket_start[kChildIndexBuckets], index.keys.size());
}

// Gives each test a fresh engine and an empty tree. tree_ is declared after fixture_ and is
// therefore destroyed first, while the engine still exists.
class ObjectTreeTest : public ::testing::Test {
 protected:
  Engine& engine() { return fixture_.engine(); }
  // The path counts from the root of tree_ and does not pass through ResolveObjectPath, so no
  // current folder is put in front of it. The parent groups have to exist already.
  ObjectNode* Create(std::string_view path, bool group, int64_t priority = 0) {
    return CreateObjectAtPath(engine(), tree_, path, group, priority);
  }

  test::EngineFixture fixture_;
  ObjectTree tree_;
};

TEST_F(ObjectTreeTest, ResolvesNamesAgainstTheCurrentFolder) {
  struct Case {
    const char* name;
    const char* folder;
    const char* path;
    ObjectPathKind kind;
  };
  // Only "./" and "../" with their slash act as steps; a final "." or ".." stays as a name, hence
  // "W0/a/..". In "a/b/../../c/" the two steps remove b and then a, and the last slash makes it a
  // group: "W0/c". A "../" with nothing left to remove is dropped, and a leading ":" discards the
  // folder. An empty result is a leaf even when the name was "./".
  const Case cases[] = {
      {"bg", "W0", "W0/bg", ObjectPathKind::kLeaf},
      {"bg", "", "bg", ObjectPathKind::kLeaf},
      {"a/b", "W0", "W0/a/b", ObjectPathKind::kLeaf},
      {"/a/b", "W0", "W0/a/b", ObjectPathKind::kLeaf},
      {"menu/", "W0", "W0/menu", ObjectPathKind::kGroup},
      {":S0/x", "W0", "S0/x", ObjectPathKind::kLeaf},
      {":/S0/x", "W0", "S0/x", ObjectPathKind::kLeaf},
      {":", "W0", "", ObjectPathKind::kLeaf},
      {"../x", "W0", "x", ObjectPathKind::kLeaf},
      {"../../x", "W0", "x", ObjectPathKind::kLeaf},
      {"a/../b", "W0", "W0/b", ObjectPathKind::kLeaf},
      {"a/b/../../c/", "W0", "W0/c", ObjectPathKind::kGroup},
      {"./c", "W0", "W0/c", ObjectPathKind::kLeaf},
      {"a/./.", "W0", "W0/a/.", ObjectPathKind::kLeaf},
      {"a/..", "W0", "W0/a/..", ObjectPathKind::kLeaf},
      {"a/.x", "W0", "W0/a/.x", ObjectPathKind::kLeaf},
      {"CG.1", "W0", "W0/CG.1", ObjectPathKind::kLeaf},
      {"a//b", "W0", "W0/a//b", ObjectPathKind::kLeaf},
      {"a/", "", "a", ObjectPathKind::kGroup},
      {"./", "", "", ObjectPathKind::kLeaf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.folder);
    // The old content shows that the resolver replaces the output. Without it, the cases that
    // expect an empty path would also pass if nothing had been written.
    std::string out = "stale";
    EXPECT_EQ(ResolveObjectPath(engine(), out, c.name, c.folder, false), c.kind);
    EXPECT_EQ(out, c.path);
  }
  EXPECT_EQ(ErrorDialogCount(fixture_), 0);
}

// The last argument permits spaces. It matters only when the name itself contains a separator: "b
// c" passes with false, while "a/b c" needs true.
TEST_F(ObjectTreeTest, SpacesAreRefusedOnlyInPathsWhenNotAllowed) {
  std::string out;
  EXPECT_EQ(ResolveObjectPath(engine(), out, "b c", "W0", false), ObjectPathKind::kLeaf);
  EXPECT_EQ(out, "W0/b c");
  EXPECT_EQ(ResolveObjectPath(engine(), out, "a/b c", "W0", true), ObjectPathKind::kLeaf);
  EXPECT_EQ(out, "W0/a/b c");
  EXPECT_FALSE(engine().run.flags.quit);

  // The catalog entry gives the report a known text with a place for the path. The report shows
  // the full resolved path, W0/a/b c, although the caller's output is left empty.
  engine().core.errors.catalog.entries.push_back({100242, "space in [%s]"});
  EXPECT_EQ(ResolveObjectPath(engine(), out, "a/b c", "W0", false), ObjectPathKind::kError);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(engine().run.flags.quit);
  const std::vector<std::string> lines = fixture_.transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("space in [W0/a/b c]"), std::string::npos) << lines[0];
}

TEST_F(ObjectTreeTest, DoubleByteCharactersAreNeverSeparators) {
  // ソ ends in 0x5C and 表 in 0x5C as well; a lead byte followed by "/"
  // (not valid Shift-JIS) walks as one character everywhere, so the
  // resolver and the lookups agree that it is no separator.
  const std::string so = Cp932("ソ表");
  // The hex escape ends before the slash, which is no hex digit, so the string is the two bytes
  // 0x81 and 0x2F.
  const std::string lead_slash = "\x81/";
  std::string out;
  EXPECT_EQ(ResolveObjectPath(engine(), out, so, "W0", false), ObjectPathKind::kLeaf);
  EXPECT_EQ(out, "W0/" + so);
  EXPECT_EQ(ResolveObjectPath(engine(), out, lead_slash, "W0", false), ObjectPathKind::kLeaf);
  EXPECT_EQ(out, "W0/" + lead_slash);
  EXPECT_EQ(ResolveObjectPath(engine(), out, "x/" + lead_slash, "", false), ObjectPathKind::kLeaf);
  EXPECT_EQ(out, "x/" + lead_slash);

  // The same bytes now go through creation and lookup. If either one split at the slash, it would
  // look for a group named by the lone lead byte, and the node would not be found under its full
  // name.
  ASSERT_NE(Create("W0", true), nullptr);
  ObjectNode* node = Create("W0/" + lead_slash, false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->name, lead_slash);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0/" + lead_slash, FindMode::kLeaf), node);
  ObjectNode* group = Create(lead_slash, true);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(FindObjectByPath(tree_.root(), lead_slash, FindMode::kGroup), group);
}

TEST_F(ObjectTreeTest, OverlongNamesAndDeepPathsWork) {
  const std::string long_name(100000, 'n');
  std::string out;
  EXPECT_EQ(ResolveObjectPath(engine(), out, long_name, "W0", false), ObjectPathKind::kLeaf);
  // The three extra bytes are the "W0/" put in front; nothing is cut from the name.
  EXPECT_EQ(out.size(), long_name.size() + 3);
  ObjectNode* leaf = Create(long_name, false);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(FindObjectByPath(tree_.root(), long_name, FindMode::kLeaf), leaf);

  // 3000 nested groups, made one under the other, then a long relative
  // path with as many "../" as segments.
  std::string path;
  // Groups are made from the outside in, since creation does not supply missing parents. The path
  // grows from "g" to "g/g" and so on, up to 5999 bytes.
  for (int depth = 0; depth < 3000; ++depth) {
    if (depth > 0) path += '/';
    path += 'g';
    ASSERT_NE(Create(path, true), nullptr) << depth;
  }
  EXPECT_NE(FindObjectByPath(tree_.root(), path, FindMode::kGroup), nullptr);
  std::string climb;
  for (int depth = 0; depth < 3000; ++depth) climb += "g/";
  // Each "../" takes away one of the "g/" segments before it, so 3000 of each cancel out and only
  // "top" is left from about 15000 bytes of input.
  for (int depth = 0; depth < 3000; ++depth) climb += "../";
  climb += "top";
  EXPECT_EQ(ResolveObjectPath(engine(), out, climb, "", false), ObjectPathKind::kLeaf);
  EXPECT_EQ(out, "top");
  EXPECT_EQ(ErrorDialogCount(fixture_), 0);
}

// A leaf and a group may carry the same name under one parent, and the find mode decides which of
// them is returned. Names are compared with their case, so "bg" and "BG" are two leaves and "Bg"
// matches neither of them, even with kAnyKind.
TEST_F(ObjectTreeTest, FindsLeavesAndGroupsByTheirOwnModes) {
  ObjectNode* w0 = Create("W0", true, 1);
  ObjectNode* leaf = Create("W0/bg", false);
  ObjectNode* group = Create("W0/bg", true);
  ObjectNode* upper = Create("W0/BG", false);
  ASSERT_TRUE(w0 && leaf && group && upper);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0/bg", FindMode::kLeaf), leaf);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0/bg", FindMode::kGroup), group);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0/BG", FindMode::kLeaf), upper);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0/Bg", FindMode::kAnyKind), nullptr);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0", FindMode::kGroup), w0);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0", FindMode::kLeaf), nullptr);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W1/bg", FindMode::kLeaf), nullptr);
  // The walk gets as far as the group W0/bg, which has no child x. A lookup that fails part of the
  // way down returns null just like one that fails at the first name.
  EXPECT_EQ(FindObjectByPath(tree_.root(), "W0/bg/x", FindMode::kLeaf), nullptr);
  EXPECT_EQ(ErrorDialogCount(fixture_), 0);  // lookups report nothing
  // The top bit of a key separates the kinds: groups have a top byte from 128 upward and leaves
  // one below 128. A leaf and a group of the same name therefore fall into different index
  // buckets.
  EXPECT_EQ(w0->key >> 24 >= 128, true);
  EXPECT_EQ(leaf->key >> 24 < 128, true);
}

TEST_F(ObjectTreeTest, CreatingUnderAMissingGroupReportsItsName) {
  // With x in place, the walk succeeds for one level and stops at y. The report names that segment
  // alone and not the whole path, and x is left without children.
  ASSERT_NE(Create("x", true), nullptr);
  engine().core.errors.catalog.entries.push_back({100230, "no group [%s]"});
  EXPECT_EQ(Create("x/y/z", false), nullptr);
  const std::vector<std::string> lines = fixture_.transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no group [y]"), std::string::npos) << lines[0];
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(FindObjectByPath(tree_.root(), "x", FindMode::kGroup)->child_count, 0);
}

TEST_F(ObjectTreeTest, NoPathAtAllIsAnInternalError) {
  // A default string_view has a null data pointer as well as length zero. The call must report the
  // error and return null before anything is linked to the root.
  EXPECT_EQ(Create(std::string_view(), false), nullptr);
  ASSERT_EQ(ErrorDialogCount(fixture_), 1);
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(tree_.root()->child_count, 0);
}

TEST_F(ObjectTreeTest, ChildrenStandInPriorityOrderEqualOnesInCreationOrder) {
  ObjectNode* root = tree_.root();
  Create("c", false, 5);
  ObjectNode* a = Create("a", false, 1);
  Create("d", false, 5);
  ObjectNode* b = Create("b", false, -3);
  // The two extreme values would overflow a comparison made by subtracting priorities. They have
  // to end up at the far ends of the list like any other value.
  Create("e", false, INT64_MAX);
  Create("f", false, INT64_MIN);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"f", "b", "a", "c", "d", "e"}));

  // A new priority equal to a sibling's puts the node after it.
  ASSERT_TRUE(SetNodePriority(a, 5));
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"f", "b", "c", "d", "a", "e"}));
  // Swapping exchanges the stored values and also moves both nodes. Node a goes to -3 behind f,
  // and b goes to 5, where it stands after c and d because it arrives later.
  ASSERT_TRUE(SwapPriority(a, b));
  EXPECT_EQ(a->priority, -3);
  EXPECT_EQ(b->priority, 5);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"f", "a", "c", "d", "b", "e"}));
  ExpectConsistent(*root);

  // A null node and the root, which has no siblings to be ordered among, are refused with false
  // and leave the list as it was.
  EXPECT_FALSE(SetNodePriority(nullptr, 1));
  EXPECT_FALSE(SetNodePriority(root, 1));
  EXPECT_FALSE(SwapPriority(a, nullptr));

  // Positions count from 1, and anything below that is taken as the first child. With six
  // children, 3 gives c, 6 gives e and 7 is already past the end.
  EXPECT_EQ(NodeChildAt(root, -7)->name, "f");
  EXPECT_EQ(NodeChildAt(root, 0)->name, "f");
  EXPECT_EQ(NodeChildAt(root, 3)->name, "c");
  EXPECT_EQ(NodeChildAt(root, 6)->name, "e");
  EXPECT_EQ(NodeChildAt(root, 7), nullptr);
}

TEST_F(ObjectTreeTest, UnlinkingTwiceIsHarmlessAndTheNameCanBeMadeAgain) {
  ObjectNode* root = tree_.root();
  ObjectNode* a = Create("task", false, 1);
  ObjectNode* b = Create("other", false, 2);
  ObjectNode* c = Create("last", false, 3);
  // The second call must notice that the node is no longer linked. Repeating the removal with the
  // links the node still holds would lower the child count again and could overwrite its
  // neighbours' links.
  UnlinkChildNode(b);
  UnlinkChildNode(b);
  // The unlinked node keeps its own links, so a walk standing on it goes on.
  EXPECT_EQ(b->next_sibling, c);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"task", "last"}));
  ExpectConsistent(*root);
  EXPECT_EQ(FindObjectByPath(root, "other", FindMode::kLeaf), nullptr);
  EXPECT_EQ(FindObjectByPath(root, "other", FindMode::kAnyKind), nullptr);

  // A priority change leaves an unlinked node out of the list.
  EXPECT_TRUE(SetNodePriority(b, 0));
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"task", "last"}));

  // Unlinking frees the name for a new node. With priority 2 it takes the place between task (1)
  // and last (3), and lookups return the new node and not the old one.
  ObjectNode* again = Create("other", false, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(FindObjectByPath(root, "other", FindMode::kLeaf), again);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"task", "other", "last"}));

  UnlinkChildNode(a);
  UnlinkChildNode(c);
  UnlinkChildNode(again);
  UnlinkChildNode(again);
  // The root has no parent to be removed from, and null names no node. Both calls must return
  // without touching the tree.
  UnlinkChildNode(root);
  UnlinkChildNode(nullptr);
  EXPECT_EQ(root->first_child, nullptr);
  EXPECT_EQ(root->last_child, nullptr);
  ExpectConsistent(*root);
}

TEST_F(ObjectTreeTest, AGroupIndexesAtMost4096Children) {
  ASSERT_NE(Create("W0", true), nullptr);
  // Fills the group exactly to its capacity, from n0 to n4095, which must work without a report.
  // Leaves and groups share this one limit, so both creations after the loop are refused.
  for (size_t i = 0; i < kChildIndexCapacity; ++i) {
    ASSERT_NE(Create("W0/n" + std::to_string(i), false), nullptr) << i;
  }
  EXPECT_EQ(ErrorDialogCount(fixture_), 0);
  EXPECT_EQ(Create("W0/one too many", false), nullptr);
  EXPECT_EQ(Create("W0/group too many", true), nullptr);
  EXPECT_TRUE(engine().run.flags.quit);
  const std::vector<std::string> lines = fixture_.transcript();
  ASSERT_EQ(lines.size(), 1u);  // the second report is not shown
  EXPECT_NE(lines[0].find("メモリ不足です。"), std::string::npos) << lines[0];

  ObjectNode* w0 = FindObjectByPath(tree_.root(), "W0", FindMode::kGroup);
  EXPECT_EQ(w0->child_count, static_cast<int32_t>(kChildIndexCapacity));
  // A refused creation must not leave a half-added node behind, neither in the list nor in the
  // index.
  ExpectConsistent(*w0);
  // Unlinking one makes room again.
  UnlinkChildNode(FindObjectByPath(tree_.root(), "W0/n17", FindMode::kLeaf));
  EXPECT_NE(Create("W0/one more", false), nullptr);
  for (size_t i = 0; i < kChildIndexCapacity; i += 97) {
    const std::string name = "W0/n" + std::to_string(i);
    ObjectNode* found = FindObjectByPath(tree_.root(), name, FindMode::kLeaf);
    if (i == 17) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ("W0/" + found->name, name);
    }
  }
}

// Random creations, unlinks, priority changes and lookups in one group,
// checked against plain references: the linked nodes in creation order, and
// the child list kept as a vector.
TEST_F(ObjectTreeTest, IndexAgreesWithAReferenceContainer) {
  ObjectNode* root = tree_.root();
  // The seed is fixed and the standard defines the output of mt19937, so a failure at a given step
  // can be repeated.
  std::mt19937 random(20261212);
  // A small name pool makes repeats (the newest wins) and shared buckets
  // common.
  std::vector<std::string> pool;
  // 7919 has no common factor with 1000, so the 600 names all differ but come in mixed order:
  // obj0, obj919, obj838 and so on. Repeats arise later, when creation draws from the pool.
  for (int i = 0; i < 600; ++i) pool.push_back("obj" + std::to_string(i * 7919 % 1000));
  std::vector<ObjectNode*> created;  // linked nodes, oldest first
  std::vector<ObjectNode*> order;    // the child list as it should be
  // Inserts before the first node of higher priority, which puts a new node behind those equal to
  // it. That is the order the tree has to keep.
  const auto place = [&order](ObjectNode* node, int64_t priority) {
    auto after = std::find_if(order.begin(), order.end(),
                              [priority](const ObjectNode* other) { return other->priority > priority; });
    order.insert(after, node);
  };
  // The node must be present in the vector, because erasing at end() is undefined.
  const auto forget = [](std::vector<ObjectNode*>& nodes, ObjectNode* node) {
    nodes.erase(std::find(nodes.begin(), nodes.end(), node));
  };

  for (int step = 0; step < 6000; ++step) {
    // Out of ten values five create, two unlink, one changes a priority and two look up. When the
    // list is full a creation turns into an unlink, and when it is empty everything but a creation
    // becomes a lookup.
    const int action = static_cast<int>(random() % 10);
    if (action < 5 && created.size() < kChildIndexCapacity) {
      const std::string& name = pool[random() % pool.size()];
      const int64_t priority = static_cast<int64_t>(random() % 9) - 4;
      ObjectNode* node = Create(name, random() % 4 == 0, priority);
      ASSERT_NE(node, nullptr);
      place(node, priority);
      created.push_back(node);
    } else if (action < 7 && !created.empty()) {
      ObjectNode* victim = created[random() % created.size()];
      UnlinkChildNode(victim);
      forget(created, victim);
      forget(order, victim);
    } else if (action < 8 && !created.empty()) {
      ObjectNode* node = created[random() % created.size()];
      const int64_t priority = static_cast<int64_t>(random() % 9) - 4;
      // The node is taken out and placed again even if the drawn priority is its old one, so it
      // moves behind its equals. The tree must do the same. The created list stays as it is, since
      // a priority change does not alter the age of a node.
      forget(order, node);
      place(node, priority);
      SetNodePriority(node, priority);
    } else {
      const std::string& name = pool[random() % pool.size()];
      // The loop keeps the last match, which is the newest leaf of that name. With kAnyKind the
      // answer is instead the first node in list order, leaf or group, so the two modes can return
      // different nodes for one name.
      ObjectNode* newest_leaf = nullptr;
      for (ObjectNode* node : created) {
        if (node->name == name && !node->group) newest_leaf = node;
      }
      auto first_listed = std::find_if(order.begin(), order.end(),
                                       [&name](const ObjectNode* node) { return node->name == name; });
      ASSERT_EQ(FindObjectByPath(root, name, FindMode::kLeaf), newest_leaf) << name << " at step " << step;
      ASSERT_EQ(FindObjectByPath(root, name, FindMode::kAnyKind), first_listed == order.end() ? nullptr : *first_listed);
    }
  }
  ExpectConsistent(*root);
  std::vector<ObjectNode*> listed;
  for (ObjectNode* child = root->first_child; child != nullptr; child = child->next_sibling) listed.push_back(child);
  EXPECT_EQ(listed, order);
  size_t leaves_and_groups = created.size();
  EXPECT_EQ(root->index->keys.size(), leaves_and_groups);
}

// Payloads are released once, when the tree ends or when replaced.
TEST(ObjectPayloadTest, IsReleasedOnceByItsOwnersFunction) {
  // Being static, the counter can be used by the lambda without a capture. It keeps its value
  // between runs in one process, so it is set back to zero before use.
  static int released = 0;
  released = 0;
  const PayloadRelease release = [](void* data) {
    ++released;
    delete static_cast<int*>(data);
  };
  {
    test::EngineFixture fixture;
    ObjectTree tree;
    ObjectNode* node = CreateObjectAtPath(fixture.engine(), tree, "layer", false, 0);
    ASSERT_NE(node, nullptr);
    AttachPayload(*node, PayloadKind::kCgRecord, new int(1), release);
    EXPECT_EQ(*static_cast<int*>(PayloadOf(node, PayloadKind::kCgRecord)), 1);
    // The kind is checked as well as the node: asking for a kind other than the attached one gives
    // null, so the pointer is never cast to the wrong type.
    EXPECT_EQ(PayloadOf(node, PayloadKind::kSoundObject), nullptr);
    EXPECT_EQ(PayloadOf(nullptr, PayloadKind::kCgRecord), nullptr);
    // Attaching a second payload releases the first one at once, which makes the count 1. The
    // second is released when the tree is destroyed at the end of the block, which makes it 2.
    AttachPayload(*node, PayloadKind::kCgRecord, new int(2), release);
    EXPECT_EQ(released, 1);
    UnlinkChildNode(node);  // unlinked nodes keep their payload
    EXPECT_EQ(released, 1);
  }
  EXPECT_EQ(released, 2);
}

TEST(RootObjectsTest, MakesTheFourTreesAndTheirFolders) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  ASSERT_TRUE(CreateRootObjects(engine));
  ObjectTrees& trees = engine.core.objects;
  EXPECT_EQ(trees.cg_folder, "W0");
  EXPECT_EQ(trees.task_folder, "");
  EXPECT_EQ(trees.sound_folder, "S0");
  EXPECT_EQ(trees.menu_folder, "M0");
  ObjectNode* w0 = FindObjectByPath(trees.cg.root(), "W0", FindMode::kGroup);
  ASSERT_NE(w0, nullptr);
  EXPECT_EQ(w0->priority, 1);
  // The first child of the task root is a group with an empty name. It stands before SYSTEM in the
  // list.
  EXPECT_EQ(ChildNames(trees.task.root()), (std::vector<std::string>{"", "SYSTEM"}));
  EXPECT_TRUE(trees.task.root()->first_child->group);
  EXPECT_NE(FindObjectByPath(trees.task.root(), "SYSTEM", FindMode::kLeaf), nullptr);
  EXPECT_EQ(FindObjectByPath(trees.sound.root(), "S0", FindMode::kGroup)->priority, 1);
  EXPECT_EQ(FindObjectByPath(trees.menu.root(), "M0", FindMode::kGroup)->priority, 0);

  // A plain name in the task folder (empty) lies at the root.
  std::string out;
  ResolveObjectPath(engine, out, "SYSTEM", trees.task_folder, false);
  EXPECT_EQ(out, "SYSTEM");
  EXPECT_TRUE(fixture.transcript().empty());
}

TEST(RootObjectsTest, FoldersAreCutAtACharacterBoundary) {
  std::string folder;
  // Each of the two characters takes two bytes, so the text has 258. The first would end at byte
  // 256, beyond the limit, and is dropped whole instead of leaving its lead byte alone at the end.
  SetObjectFolder(folder, std::string(254, 'a') + Cp932("表表"));
  EXPECT_EQ(folder, std::string(254, 'a'));
  SetObjectFolder(folder, std::string(300, 'b'));
  EXPECT_EQ(folder.size(), kObjectFolderLimit);
}

}  // namespace
}  // namespace qv
