// Dirty rectangles, group canvases, the layer tree's first records, the
// frame's reset and the exchange of two CGs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "cg/cg_record.h"
#include "tests/cg/layer_fixture.h"

namespace qv {
namespace {

using test::Corners;
using Rect4 = std::array<int64_t, 4>;

// Checks how changed areas of CGs are gathered per group canvas and carried up to the window root
// W0. Rectangles hold inclusive corners in the coordinates of the canvas they belong to, so each
// step up clips to the group's size and then adds the group's position. Most tests build a small
// tree under W0, call NextFrame to drop what start-up and the building left in the records, make
// one call and read the records. Without that reset the first rectangle would widen old
// coordinates instead of replacing them. The last tests cover CgSwap, which exchanges the names
// and places of two nodes and invalidates the areas involved.
class DirtyRectsTest : public test::LayerFixture {
 protected:
  CgRecord& W0Record() { return *CgRecordOf(W0()); }
};

// The layer spans columns 10..109 and rows -5..94 of the group. Clipped to the 50 x 50 canvas that
// is 10..49 and 0..49, and moved by the group's position (20, 30) it becomes 30..69 and 30..79 in
// W0.
TEST_F(DirtyRectsTest, TheRectangleTravelsUpClippedByEveryGroup) {
  ObjectNode* group = Group("W0/g", 20, 30, 50, 50);
  ObjectNode* layer = Layer("W0/g/cg", 10, -5, 100, 100);
  NextFrame();
  ASSERT_EQ(InvalidateLayer(engine(), layer), 0);
  const CgRecord& g = *CgRecordOf(group);
  EXPECT_EQ(Corners(g.dirty_rect), (Rect4{10, 0, 49, 49}));
  EXPECT_EQ(Corners(W0Record().dirty_rect), (Rect4{30, 30, 69, 79}));
  // The cast gives both list elements the same pointer type, which the deduced initializer list
  // requires because W0Record() returns a non-const reference.
  for (const CgRecord* record : {&g, static_cast<const CgRecord*>(&W0Record())}) {
    EXPECT_EQ(record->changed, 1);
    EXPECT_EQ(record->rect_valid, 1);
    EXPECT_EQ(record->rect_count, 1);
  }
  // The layer's own rectangle and the tree root are not touched.
  EXPECT_EQ(CgRecordOf(layer)->changed, 0);
  EXPECT_EQ(CgRecordOf(LayerRoot())->changed, 0);
}

TEST_F(DirtyRectsTest, TheFirstRectangleOfAFrameReplacesAndLaterOnesWiden) {
  // A reference to the live record, so the later checks read what each merge left there.
  CgRecord& w0 = W0Record();
  EXPECT_EQ(Corners(w0.dirty_rect), (Rect4{0, 0, 639, 479}));  // from start-up
  NextFrame();
  CgRect first{1, 2, 3, 4};
  ASSERT_EQ(MergeDirtyRect(W0(), first), 0);
  EXPECT_EQ(Corners(w0.dirty_rect), (Rect4{1, 2, 3, 4}));
  CgRect disjoint{100, 200, 110, 210};
  ASSERT_EQ(MergeDirtyRect(W0(), disjoint), 0);
  // Only one bounding box is kept: two rectangles that do not touch become the box around both,
  // including the untouched area between them, and rect_count stays 1.
  EXPECT_EQ(Corners(w0.dirty_rect), (Rect4{1, 2, 110, 210}));
  EXPECT_EQ(w0.rect_count, 1);
  // A rectangle is clipped in place to the canvas.
  CgRect wide{-50, -60, 1000, 2000};
  ASSERT_EQ(MergeDirtyRect(W0(), wide), 0);
  EXPECT_EQ(Corners(wide), (Rect4{0, 0, 639, 479}));
}

TEST_F(DirtyRectsTest, ARectangleOutsideACanvasLeavesItAndItsAncestorsAlone) {
  ObjectNode* group = Group("W0/g", 20, 30, 50, 50);
  ObjectNode* layer = Layer("W0/g/right", 60, 0, 10, 10);
  NextFrame();
  const Rect4 group_before = Corners(CgRecordOf(group)->dirty_rect);
  // Columns 60..69 lie to the right of a canvas that ends at column 49. InvalidateLayer still
  // returns 0, while MergeDirtyRect itself reports a rectangle outside the canvas with -1, as the
  // table below shows.
  EXPECT_EQ(InvalidateLayer(engine(), layer), 0);
  EXPECT_EQ(CgRecordOf(group)->changed, 0);
  EXPECT_EQ(Corners(CgRecordOf(group)->dirty_rect), group_before);
  EXPECT_EQ(W0Record().changed, 0);
  EXPECT_EQ(W0Record().rect_valid, 0);

  // The first four miss the 640 x 480 canvas by a single pixel: column 640 or row 480 is one past
  // the end, and a right or bottom corner of -1 ends just before column or row 0. The last is
  // already the sentinel and must be refused again.
  const struct {
    const char* label;
    CgRect rect;
  } outside[] = {{"right", {640, 0, 700, 10}}, {"below", {0, 480, 5, 500}}, {"left", {-9, 0, -1, 5}},
                 {"above", {0, -9, 5, -1}},    {"sentinel", {kRectOutside, kRectOutside, kRectOutside, kRectOutside}}};
  for (const auto& c : outside) {
    // MergeDirtyRect writes its result into the rectangle it is given, so each case works on a
    // copy of the constant table entry.
    CgRect rect = c.rect;
    EXPECT_EQ(MergeDirtyRect(W0(), rect), -1) << c.label;
    EXPECT_EQ(Corners(rect), (Rect4{kRectOutside, kRectOutside, kRectOutside, kRectOutside})) << c.label;
    EXPECT_EQ(W0Record().changed, 0) << c.label;
  }
}


// The sentinel of a clipped-away rectangle must not come back into a
// canvas higher up, whatever the position of the groups on the way.
TEST_F(DirtyRectsTest, AClippedAwayRectangleStaysAwayBehindAFarOffGroup) {
  ASSERT_NE(Group("W0/outer", 1000000000, 1000000000, 50, 50), nullptr);
  ASSERT_NE(Group("W0/outer/inner", 0, 0, 50, 50), nullptr);
  // Starting at column 60 of a 50-wide canvas, the layer is clipped away at the innermost group,
  // with two more canvases still above it.
  ObjectNode* layer = Layer("W0/outer/inner/right", 60, 0, 10, 10);
  NextFrame();
  EXPECT_EQ(InvalidateLayer(engine(), layer), 0);
  EXPECT_EQ(RecordAt("W0/outer").changed, 0);
  EXPECT_EQ(W0Record().changed, 0);
}
TEST_F(DirtyRectsTest, AWindowRootMergesNothingIntoItselfButClipsItsOwnRectangle) {
  NextFrame();
  EXPECT_EQ(InvalidateLayer(engine(), W0()), 0);
  // NextFrame has cleared the flag set at start-up, so 0 here means that invalidating the window
  // root left its own record alone.
  EXPECT_EQ(W0Record().changed, 0);
  // The rectangle is set by hand to reach past all four edges. InvalidateLayerDirtyRect has to
  // clip it to the canvas and flag the window as changed, without passing anything on to the tree
  // root.
  W0Record().dirty_rect = {-5, -5, 700, 500};
  EXPECT_EQ(InvalidateLayerDirtyRect(engine(), W0()), 0);
  EXPECT_EQ(W0Record().changed, 1);
  EXPECT_EQ(Corners(W0Record().dirty_rect), (Rect4{0, 0, 639, 479}));
  EXPECT_EQ(CgRecordOf(LayerRoot())->changed, 0);
}

TEST_F(DirtyRectsTest, AGroupCarriesItsChildrenAndItsRectangleUpward) {
  ObjectNode* group = Group("W0/g", 100, 50, 40, 40);
  Layer("W0/g/a", 5, 6, 2, 2);
  Group("W0/g/inner", 30, 30, 5, 5);
  Layer("W0/g/inner/b", 1, 1, 2, 2);
  NextFrame();
  EXPECT_EQ(InvalidateLayerDirtyRect(engine(), group), 0);
  // Layer a covers columns 5..6 and rows 6..7. Had the inner group's child been carried along, its
  // 1..2 would have arrived as 31..32 and widened this box to (5, 6, 32, 32).
  EXPECT_EQ(Corners(CgRecordOf(group)->dirty_rect), (Rect4{5, 6, 6, 7}));
  EXPECT_EQ(Corners(W0Record().dirty_rect), (Rect4{105, 56, 106, 57}));
  // The inner group collected its child into its own canvas only.
  EXPECT_EQ(Corners(RecordAt("W0/g/inner").dirty_rect), (Rect4{1, 1, 2, 2}));
}

TEST_F(DirtyRectsTest, OnlyDrawnLeavesAreCollected) {
  const struct {
    const char* label;
    void (*change)(CgRecord&);
    bool collected;
  } cases[] = {
      {"visible", [](CgRecord&) {}, true},
      {"invisible", [](CgRecord& r) { r.visible = 0; }, false},
      {"opacity 0", [](CgRecord& r) { r.opacity = 0; }, false},
      {"masked, rule progress 0",
       [](CgRecord& r) {
         // No object is created at this path: a mask path that is set is enough to make rule
         // progress 0 hide the leaf, and without one the progress is ignored.
         r.mask_path = "W0/rule";
         r.rule_progress = 0;
       },
       false},
      {"masked, rule progress 1",
       [](CgRecord& r) {
         r.mask_path = "W0/rule";
         r.rule_progress = 1;
       },
       true},
      {"unmasked, rule progress 0", [](CgRecord& r) { r.rule_progress = 0; }, true},
      {"textured", [](CgRecord& r) { r.kind = CgKind::kTextured; }, false},
      {"E-mote", [](CgRecord& r) { r.kind = CgKind::kEmote; }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a group of its own, so a leaf from an earlier case cannot be collected into a
    // later result.
    const std::string path = "W0/g" + std::to_string(n++);
    ObjectNode* group = Group(path, 0, 0, 10, 10);
    c.change(*CgRecordOf(Layer(path + "/leaf", 2, 3, 4, 4)));
    // The reset comes after the leaf is built and altered, so the group's changed flag can only
    // come from InvalidateChildren.
    NextFrame();
    EXPECT_EQ(InvalidateChildren(group), 0);
    EXPECT_EQ(CgRecordOf(group)->changed, c.collected ? 1 : 0) << c.label;
    if (c.collected) {
      EXPECT_EQ(Corners(CgRecordOf(group)->dirty_rect), (Rect4{2, 3, 5, 6})) << c.label;
    }
  }
}

TEST_F(DirtyRectsTest, NullNodesAndNodesWithoutRecordsAreRefused) {
  // A node created this way has no CG record until AttachNewCgRecord is called for it, which is
  // the second kind of refusal tested here.
  ObjectNode* bare = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/bare", false, 0);
  CgRect rect{0, 0, 1, 1};
  EXPECT_EQ(InvalidateLayer(engine(), nullptr), -1);
  EXPECT_EQ(InvalidateLayer(engine(), bare), -1);
  EXPECT_EQ(InvalidateLayerDirtyRect(engine(), nullptr), -1);
  EXPECT_EQ(InvalidateLayerDirtyRect(engine(), bare), -1);
  EXPECT_EQ(InvalidateChildren(nullptr), -1);
  EXPECT_EQ(MergeDirtyRect(nullptr, rect), -1);
  // Unlike the calls above, a swap with a null node returns 0 and does nothing further that is
  // checked; the reset of a null node merely has to return.
  EXPECT_EQ(CgSwap(engine(), nullptr, bare, 2), 0);
  ResetDirtyRects(nullptr);
}

// The right edge INT64_MAX + 10 - 1 wraps round to INT64_MIN + 8, while the rows end far above the
// canvas. Signed overflow is undefined in C++, so the sums must be made to wrap, and the result
// must still miss W0.
TEST_F(DirtyRectsTest, HugePositionsWrapInsteadOfOverflowing) {
  Layer("W0/far", INT64_MAX, INT64_MIN, 10, 10);
  NextFrame();
  EXPECT_EQ(InvalidateLayer(engine(), Find("W0/far")), 0);
  EXPECT_EQ(W0Record().changed, 0);
}

// A canvas of 0 x 0 has no column or row to clip to. The rectangle is taken with its negative and
// oversized corners instead of being refused as outside.
TEST_F(DirtyRectsTest, ACanvasWithoutAreaTakesRectanglesUnclipped) {
  ObjectNode* empty = Group("W0/empty", 0, 0, 0, 0);
  ASSERT_NE(empty, nullptr);
  CgRect rect{-3, -4, 5000, 6000};
  EXPECT_EQ(MergeDirtyRect(empty, rect), 0);
  EXPECT_EQ(Corners(CgRecordOf(empty)->dirty_rect), (Rect4{-3, -4, 5000, 6000}));
}

TEST_F(DirtyRectsTest, ABlankCanvasIsClearedAndWhollyInvalidated) {
  NextFrame();
  CgRecord* record = CgCreateBlank(engine(), "W0/canvas", 3, 2, 7);
  ASSERT_NE(record, nullptr);
  ObjectNode* node = Find("W0/canvas", FindMode::kGroup);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->priority, 7);
  EXPECT_EQ(record->width, 3);
  EXPECT_EQ(record->height, 2);
  EXPECT_EQ(record->allocated_width, 3);
  EXPECT_EQ(record->allocated_height, 2);
  // The 3 x 2 image takes 24 bytes, but 40 are read: three rows of 12 and one more pixel. The
  // buffer must therefore be allocated and zeroed for a row and a pixel beyond the image.
  for (int i = 0; i < 3 * 4 * 3 + 4; ++i) EXPECT_EQ(record->pixels[i], 0) << i;
  EXPECT_EQ(record->whole_area, 1);
  EXPECT_EQ(record->rect_valid, 1);
  EXPECT_EQ(record->changed, 1);
  EXPECT_EQ(Corners(record->dirty_rect), (Rect4{0, 0, 2, 1}));
  // The new canvas sits at (0, 0), so its whole area reaches W0 with the same corners.
  EXPECT_EQ(Corners(W0Record().dirty_rect), (Rect4{0, 0, 2, 1}));

  // A width of 8193 is over the limit: the call returns null, writes the message once and leaves a
  // report. A missing parent group also gives null and a report.
  EXPECT_EQ(CgCreateBlank(engine(), "W0/wide", 8193, 1, 0), nullptr);
  EXPECT_EQ(TranscriptCount("ＣＧサイズが大きすぎます。X=8193, Y=1"), 1u);
  EXPECT_NE(TakeReport(), "");
  EXPECT_EQ(CgCreateBlank(engine(), "W0/missing/canvas", 1, 1, 0), nullptr);
  EXPECT_NE(TakeReport(), "");
}

TEST_F(DirtyRectsTest, TheLayerRootsGetTheirRecordsAtStartUp) {
  const CgRecord& root = *CgRecordOf(LayerRoot());
  EXPECT_EQ(root.width, kWindowWidth);
  EXPECT_EQ(root.height, kWindowHeight);
  EXPECT_EQ(root.allocated_width, kWindowWidth);
  EXPECT_EQ(root.x, 0);
  EXPECT_EQ(root.visible, 0);
  EXPECT_EQ(root.opacity, 0);
  // The tree root has the window's size but no image of its own; the first canvas with pixels is
  // W0.
  EXPECT_EQ(root.pixels, nullptr);

  const CgRecord& w0 = W0Record();
  EXPECT_EQ(w0.width, kWindowWidth);
  EXPECT_EQ(w0.height, kWindowHeight);
  ASSERT_NE(w0.pixels, nullptr);
  EXPECT_EQ(w0.whole_area, 1);
  EXPECT_EQ(w0.changed, 1);
  EXPECT_EQ(Corners(w0.dirty_rect), (Rect4{0, 0, 639, 479}));
  EXPECT_EQ(engine().windows.windows[0].shown_group, W0());
}

// Uses the bare engine fixture, in which the window has no size yet. The root objects must exist
// before records can be attached to them.
TEST(LayerRootsTest, AMainWindowWithoutSizeGetsAnEmptyCanvas) {
  test::EngineFixture fixture{AttachScriptState, AttachCgState};
  Engine& engine = fixture.engine();
  ASSERT_TRUE(CreateRootObjects(engine));
  ASSERT_TRUE(AttachLayerRootRecords(engine));
  ObjectNode* w0 = FindObjectByPath(engine.core.objects.cg.root(), "W0", FindMode::kGroup);
  const CgRecord& record = *CgRecordOf(w0);
  EXPECT_EQ(record.width, 0);
  EXPECT_EQ(record.height, 0);
  EXPECT_NE(record.pixels, nullptr);
  // The inclusive right and bottom corners are size - 1, so a size of 0 gives -1 and the rectangle
  // is empty.
  EXPECT_EQ(Corners(record.dirty_rect), (Rect4{0, 0, -1, -1}));
  // Layers inside it invalidate without clipping.
  ObjectNode* leaf = CreateObjectAtPath(engine, engine.core.objects.cg, "W0/x", false, 0);
  AttachNewCgRecord(engine, leaf);
  EXPECT_EQ(InvalidateLayer(engine, leaf), 0);
  // Clipping to a canvas without pixels would have refused the leaf's rectangle; instead the box
  // grows from a corner of -1 to pixel (0, 0).
  EXPECT_EQ(Corners(record.dirty_rect), (Rect4{0, 0, 0, 0}));
}

TEST_F(DirtyRectsTest, ResettingEmptiesEveryGroupAndLeavesLeavesAlone) {
  Group("W0/g", 0, 0, 10, 10);
  Group("W0/g/inner", 0, 0, 5, 5);
  ObjectNode* leaf = Layer("W0/g/inner/leaf", 0, 0, 2, 2);
  // Set by hand so that the checks at the end can tell a leaf that the reset skipped from one it
  // cleared.
  CgRecordOf(leaf)->changed = 1;
  CgRecordOf(leaf)->rect_valid = 1;
  // A second window root beside W0, with a rectangle merged into it, shows that the reset is not
  // limited to the first window or its subtree.
  ObjectNode* w1 = CreateObjectAtPath(engine(), engine().core.objects.cg, "W1", true, 2);
  AttachNewCgRecord(engine(), w1);
  CgRect rect{0, 0, 0, 0};
  MergeDirtyRect(w1, rect);
  for (const char* path : {"W0", "W0/g", "W0/g/inner", "W1"}) RecordAt(path).present_rect = {1, 2, 3, 4};

  NextFrame();
  for (const char* path : {"W0", "W0/g", "W0/g/inner", "W1"}) {
    const CgRecord& record = RecordAt(path);
    EXPECT_EQ(record.rect_count, 0) << path;
    EXPECT_EQ(record.changed, 0) << path;
    EXPECT_EQ(record.rect_valid, 0) << path;
    EXPECT_EQ(Corners(record.present_rect), Corners(kEmptyPresentRect)) << path;
  }
  // The coordinates stay for the next frame's first rectangle to replace.
  EXPECT_EQ(Corners(W0Record().dirty_rect), (Rect4{0, 0, 639, 479}));
  EXPECT_EQ(CgRecordOf(leaf)->changed, 1);
  EXPECT_EQ(CgRecordOf(leaf)->rect_valid, 1);
}

TEST_F(DirtyRectsTest, SwappingTwoCgsExchangesTheirPlacesButNotTheirImages) {
  ObjectNode* a = Layer("W0/a", 1, 2, 4, 4, 0xFFAAAAAA, 10);
  ObjectNode* bb = Layer("W0/bb", 100, 200, 8, 8, 0xFFBBBBBB, 20);
  CgRecord& ra = *CgRecordOf(a);
  CgRecord& rb = *CgRecordOf(bb);
  ra.visible = 0;
  ra.opacity = 77;
  ra.rule_progress = 5;
  ra.rule_softness = 6;
  ra.blend_mode = 3;
  const uint8_t* a_pixels = ra.pixels;
  NextFrame();
  // Cleared just before the swap, so the check at the end shows whether CgSwap itself raised it.
  engine().cg->layers_changed = 0;

  ASSERT_EQ(CgSwap(engine(), a, bb, 2), 0);
  // Each node is found under the other's former name, by every lookup.
  for (FindMode mode : {FindMode::kLeaf, FindMode::kAnyKind}) {
    EXPECT_EQ(Find("W0/a", mode), bb);
    EXPECT_EQ(Find("W0/bb", mode), a);
  }
  EXPECT_EQ(bb->name, "a");
  // The key is derived from the name and the node's kind, so it has to change together with the
  // name.
  EXPECT_EQ(bb->key, ObjectKey("a", false));
  EXPECT_EQ(bb->priority, 10);
  EXPECT_EQ(a->priority, 20);
  // Siblings stand in order of priority, so bb, now holding 10, moves ahead of a with 20.
  EXPECT_EQ(W0()->first_child, bb);
  EXPECT_EQ(bb->next_sibling, a);
  EXPECT_EQ(rb.x, 1);
  EXPECT_EQ(rb.y, 2);
  EXPECT_EQ(rb.visible, 0);
  EXPECT_EQ(rb.opacity, 77);
  EXPECT_EQ(rb.rule_progress, 5);
  EXPECT_EQ(rb.rule_softness, 6);
  EXPECT_EQ(rb.blend_mode, 3);
  EXPECT_EQ(ra.x, 100);
  EXPECT_EQ(ra.opacity, 256);
  EXPECT_EQ(ra.visible, 1);
  // The images stay with their nodes.
  EXPECT_EQ(rb.width, 8);
  EXPECT_EQ(ra.pixels, a_pixels);
  // The areas before and after the exchange (the same bounding box here);
  // no change flag.
  EXPECT_EQ(Corners(W0Record().dirty_rect), (Rect4{1, 2, 107, 207}));
  EXPECT_EQ(engine().cg->layers_changed.load(), 0);
}

// Mode 0 exchanges the names but leaves the positions, and mode 1 exchanges the positions as well.
// Neither moves the opacity: b keeps 256 although a was set to 9, which under mode 2 would have
// gone over to b.
TEST_F(DirtyRectsTest, SwapModesExchangeOnlyWhatTheySay) {
  for (int mode : {0, 1}) {
    const std::string p = "W0/m" + std::to_string(mode);
    ObjectNode* a = Layer(p + "a", 1, 2, 1, 1);
    ObjectNode* b = Layer(p + "b", 3, 4, 1, 1);
    CgRecordOf(a)->opacity = 9;
    ASSERT_EQ(CgSwap(engine(), a, b, mode), 0);
    EXPECT_EQ(Find(p + "a", FindMode::kLeaf), b) << mode;
    EXPECT_EQ(CgRecordOf(b)->x, mode == 1 ? 1 : 3) << mode;
    EXPECT_EQ(CgRecordOf(b)->opacity, 256) << mode;
  }
  // A group and a leaf keep their kinds under the exchanged names.
  ObjectNode* group = Group("W0/group", 0, 0, 1, 1);
  ObjectNode* leaf = Layer("W0/leaf", 0, 0, 1, 1);
  // Lookup goes by name and kind together, so after the swap the group is found as W0/leaf only
  // when a group is asked for.
  ASSERT_EQ(CgSwap(engine(), group, leaf, 2), 0);
  EXPECT_EQ(Find("W0/leaf", FindMode::kGroup), group);
  EXPECT_EQ(Find("W0/group", FindMode::kLeaf), leaf);
  // A CG swapped with itself stays as it was.
  ASSERT_EQ(CgSwap(engine(), leaf, leaf, 2), 0);
  EXPECT_EQ(Find("W0/group", FindMode::kLeaf), leaf);
}

}  // namespace
}  // namespace qv
