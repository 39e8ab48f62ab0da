// The software compositor: the edge cases of composing a layer tree, the
// faults it mends (far-away layers, stale group rectangles, group children
// in the cover test), dirty-rectangle drawing against a full redraw, one
// worker against four, and a reference composer written from the blend
// formulas.
#include "render/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/messages.h"
#include "pixels/blend_kernels.h"
#include "pixels/blend_rows.h"
#include "pixels/render_state.h"
#include "tests/render/compositor_scene.h"
#include "tests/pixels/pixel_rows.h"

namespace qv {
namespace {

using test::CompositorScene;

constexpr PrimitiveSet kSets[] = {PrimitiveSet::kMmx, PrimitiveSet::kSse};
const char* SetName(PrimitiveSet set) { return set == PrimitiveSet::kSse ? "SSE" : "MMX"; }

// ---- Which kernels give the same bytes however a row is cut ---------------------

// A dirty rectangle cuts rows into spans that start and end elsewhere than
// a full redraw's. Most kernels work pixel by pixel, so the cut does not
// matter; a few round grouped pixels (two at a time, counted from the span
// start or from an 8-byte destination address) differently from single
// ones. Dirty drawing can equal a full redraw only with the others.
struct Weighting {
  bool source_alpha = false;
  bool masked = false;
  int softness = 0;  // masked only
};

bool KernelIgnoresSpanCuts(PrimitiveSet set, int mode, int opacity, const Weighting& w) {
  const bool full = opacity >= 256;
  if (w.masked) {
    // Normal mode at full opacity is the rule-mask primitive, whose SSE
    // form takes soft edges two pixels at a time.
    return !(mode == 0 && full && set == PrimitiveSet::kSse && w.softness < 256);
  }
  if (w.source_alpha) return mode != 0;  // the alpha primitives group pixels
  switch (mode) {
    case 0:
      return opacity != 128;  // halves in groups at 128
    case 1:
      return full;  // add at an opacity groups bytes
    case 5:
      return !full;  // screen at full opacity groups bytes
    default:
      return true;
  }
}

// Every cell that the predicate calls safe, blended as one span and as
// random pieces at random places of a 16-byte aligned row, gives the same
// bytes.
TEST(CompositorKernelCutsTest, ThePredicateHoldsForEveryKernel) {
  auto tables = std::make_unique<BlendTables>();
  BuildBlendTables(*tables);
  std::mt19937 random(21);
  constexpr int kPixels = 37;
  for (PrimitiveSet set : kSets) {
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
      for (int opacity : {256, 255, 200, 128, 1}) {
        for (const Weighting& w : {Weighting{false, false, 0}, Weighting{true, false, 0}, Weighting{false, true, 256},
                                   Weighting{false, true, 64}, Weighting{true, true, 90}}) {
          if (!KernelIgnoresSpanCuts(set, mode, opacity, w)) continue;
          RuleWeightTable weights;
          BuildRuleWeights(weights, static_cast<int16_t>(opacity), 130, static_cast<int16_t>(w.softness));
          const BlendInputs in{&PixelPrimitives(set), tables.get(), &weights};
          test::PixelRow source(kPixels * 4 + 64), mask(kPixels * 4 + 64), whole(kPixels * 4 + 64);
          for (int offset : {0, 1, 2, 3}) {
            test::FillRandom(source.at(0), kPixels * 4 + 16, random);
            test::FillRandom(mask.at(0), kPixels * 4 + 16, random);
            test::FillRandom(whole.at(0), kPixels * 4 + 16, random);
            test::PixelRow pieces = whole;
            const auto blend = [&](test::PixelRow& row, int first, int count) {
              uint8_t* d = row.at((offset + first) * 4);
              const uint8_t* s = source.at((offset + first) * 4);
              const uint8_t* m = mask.at((offset + first) * 4);
              const auto mode_byte = static_cast<uint8_t>(mode);
              if (w.masked) {
                (w.source_alpha ? MaskAndSourceAlphaKernel(mode_byte) : MaskKernel(mode_byte, opacity))(
                    in, d, s, m, 130, w.softness, count * 4);
              } else {
                (w.source_alpha ? SourceAlphaKernel(mode_byte, opacity) : OpaqueKernel(mode_byte, opacity))(
                    in, d, s, opacity, count * 4);
              }
            };
            blend(whole, 0, kPixels);
            for (int first = 0; first < kPixels;) {
              const int count = std::min(kPixels - first, std::uniform_int_distribution<int>(1, 5)(random));
              blend(pieces, first, count);
              first += count;
            }
            ASSERT_TRUE(whole == pieces) << SetName(set) << " mode " << mode << " opacity " << opacity << " alpha "
                                         << w.source_alpha << " mask " << w.masked << " softness " << w.softness;
          }
        }
      }
    }
  }
}

// Job 100 takes several layers' jobs row by row, in chunks of target rows
// and in bands split among workers; the bytes are those of the layers'
// jobs 101 to 104 run one after another, after the clear of its target.
TEST(CompositorKernelCutsTest, TheLayersJobEqualsItsJobsOneAfterAnother) {
  auto tables = std::make_unique<BlendTables>();
  BuildBlendTables(*tables);
  std::mt19937 random(5);
  // Wide enough that a chunk holds only a few rows.
  constexpr int32_t kTargetWidth = 2000, kTargetHeight = 70, kSourceWidth = 300, kSourceHeight = 60;
  std::vector<uint8_t> source(kSourceWidth * (kSourceHeight + 1) * 4 + 4), mask(source.size());
  test::FillRandom(source.data(), source.size(), random);
  test::FillRandom(mask.data(), mask.size(), random);
  std::vector<uint8_t> target(kTargetWidth * (kTargetHeight + 1) * 4 + 4);
  test::FillRandom(target.data(), target.size(), random);
  std::vector<uint8_t> expected = target;
  // The clear that goes with the job: a rectangle reaching past the layers'
  // rows at both ends, cleared before any layer blends.
  const ClearRowsParams clear{target.data(), kTargetWidth, 150, 1900, 2, kTargetHeight - 1};
  for (int64_t y = clear.top; y < clear.bottom; ++y) {
    std::fill_n(expected.begin() + (y * kTargetWidth + clear.left) * 4, (clear.right - clear.left) * 4, 0);
  }

  RuleWeightTable weights;
  BuildRuleWeights(weights, 220, 100, 50);
  const BlendInputs in{&PixelPrimitives(PrimitiveSet::kSse), tables.get(), &weights};
  const WorkerJobCode codes[] = {kWorkerJobBlendOpaque, kWorkerJobBlendMask, kWorkerJobBlendSourceAlpha,
                                 kWorkerJobBlendMaskAndSourceAlpha};
  std::vector<BlendLayerJob> layers;
  for (int i = 0; i < 12; ++i) {
    BlendLayerJob layer;
    layer.code = codes[i % 4];
    BlendRowsParams& p = layer.rows;
    p.target_width = kTargetWidth;
    p.source = source.data();
    p.source_width = kSourceWidth;
    p.mask = mask.data();
    p.mask_width = kSourceWidth;
    p.width = std::uniform_int_distribution<int>(1, 200)(random);
    layer.height = std::uniform_int_distribution<int>(1, 50)(random);
    p.source_x = std::uniform_int_distribution<int>(0, kSourceWidth - p.width)(random);
    p.source_y = std::uniform_int_distribution<int>(0, kSourceHeight - layer.height)(random);
    p.destination_x = std::uniform_int_distribution<int>(0, kTargetWidth - p.width)(random);
    p.destination_y = std::uniform_int_distribution<int>(0, kTargetHeight - layer.height)(random);
    p.mode = static_cast<uint8_t>(i % kBlendModeCount);
    p.opacity = i % 3 == 0 ? 256 : 150;
    p.rule_progress = 100;
    p.rule_softness = 50;
    p.inputs = &in;
    layers.push_back(layer);
    p.target = expected.data();
    BlendRowsJob(layer.code, p, 0, layer.height);
    layers.back().rows.target = target.data();
  }
  // Three uneven bands over the rows the layers cover, as workers would
  // take them.
  int64_t top = clear.top, end = clear.bottom;
  for (const BlendLayerJob& layer : layers) {
    top = std::min(top, layer.rows.destination_y);
    end = std::max(end, layer.rows.destination_y + layer.height);
  }
  const BlendLayersParams params{layers.data(), static_cast<int32_t>(layers.size()), top, clear};
  const auto rows = static_cast<int32_t>(end - top);
  BlendLayersJob(params, 0, rows / 3);
  BlendLayersJob(params, rows / 3, rows / 3 + 1);
  BlendLayersJob(params, rows / 3 + 1, rows);
  EXPECT_TRUE(target == expected);
}

// ---- A reference composer from the blend formulas ---------------------------------

int64_t Floor(int64_t a, int64_t b) { return static_cast<int64_t>(std::floor(static_cast<double>(a) / b)); }

// The rule weights: a hard edge at softness 256, else a ramp; scaled by
// the opacity.
std::array<int64_t, 256> ReferenceRuleWeights(int opacity, int progress, int softness) {
  std::array<int64_t, 256> weights{};
  for (int i = 0; i < 256; ++i) {
    int64_t w;
    if (softness == 256) {
      w = i >= 256 - progress ? 256 : 0;
    } else {
      w = std::min<int64_t>(Floor(int64_t{i} * softness, 2) + Floor(softness, 2) * progress + progress - 128 * softness,
                            255) +
          1;
    }
    weights[i] = Floor(w * opacity, 256);
  }
  return weights;
}

// A normal-mode layer as the reference draws it.
struct ReferenceLayer {
  int64_t x, y;
  int32_t width, height;
  const uint8_t* pixels;
  int opacity;
  bool source_alpha;
  const uint8_t* mask;  // same size as the layer, or null
  int progress, softness;
};

class ReferenceComposer {
 public:
  ReferenceComposer(int32_t width, int32_t height, PrimitiveSet set)
      : width_(width), height_(height), set_(set), frame_(static_cast<size_t>(width) * height * 4, 0) {}

  void Draw(const ReferenceLayer& layer) {
    const int64_t x0 = std::max<int64_t>(layer.x, 0), x1 = std::min<int64_t>(layer.x + layer.width, width_) - 1;
    const int64_t y0 = std::max<int64_t>(layer.y, 0), y1 = std::min<int64_t>(layer.y + layer.height, height_) - 1;
    const auto weights = ReferenceRuleWeights(layer.opacity, layer.progress, layer.softness);
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) {
        uint8_t* d = &frame_[static_cast<size_t>((y * width_ + x) * 4)];
        const int64_t at = ((y - layer.y) * layer.width + (x - layer.x)) * 4;
        const uint8_t* s = layer.pixels + at;
        if (layer.mask != nullptr) {
          DrawMasked(layer, d, s, weights[layer.mask[at]]);
        } else {
          DrawAlphaOpacity(layer, d, s, Grouping(x, x0, x1, y));
        }
      }
    }
  }

  const std::vector<uint8_t>& frame() const { return frame_; }

 private:
  enum class Place { kGrouped, kSingle };

  // Whether a pixel of a row span x0..x1 is taken in a two-pixel group:
  // the MMX set pairs from the span start, the SSE set from the first
  // pixel at an 8-byte address (buffers start 16-byte aligned).
  Place Grouping(int64_t x, int64_t x0, int64_t x1, int64_t y) const {
    int64_t first = x0;
    if (set_ == PrimitiveSet::kSse && ((y * width_ + x0) & 1) != 0) first = x0 + 1;
    if (x < first) return Place::kSingle;
    const int64_t pairs_end = first + (x1 - first + 1) / 2 * 2;
    return x < pairs_end ? Place::kGrouped : Place::kSingle;
  }

  // Source alpha times opacity (op below 256): k = ⌊a·op/256⌋, w = k + 1.
  void DrawAlphaOpacity(const ReferenceLayer& layer, uint8_t* d, const uint8_t* s, Place place) const {
    const int k = s[3] * layer.opacity >> 8;
    const int w = k + 1;
    const bool grouped = place == Place::kGrouped;
    const bool split = set_ == PrimitiveSet::kSse ? grouped : !grouped;
    for (int c = 0; c < (grouped ? 4 : 3); ++c) {
      d[c] = static_cast<uint8_t>(split ? Floor(s[c] * w, 256) + Floor(d[c] * (256 - k), 256)
                                        : d[c] + Floor((s[c] - d[c]) * w, 256));
    }
  }

  void DrawMasked(const ReferenceLayer& layer, uint8_t* d, const uint8_t* s, int64_t w) const {
    if (w <= 1) return;
    for (int c = 0; c < 3; ++c) {
      if (layer.source_alpha) {
        d[c] = static_cast<uint8_t>(d[c] + Floor((s[c] - d[c]) * w * s[3], 65536));
      } else if (layer.opacity >= 256) {
        d[c] = static_cast<uint8_t>(d[c] - Floor((d[c] - s[c]) * w, 256));
      } else {
        d[c] = static_cast<uint8_t>(d[c] + Floor((s[c] - d[c]) * w, 256));
      }
    }
  }

  int32_t width_, height_;
  PrimitiveSet set_;
  std::vector<uint8_t> frame_;
};

// Sets a layer's look as command 1 would and hands the reference the same.
ReferenceLayer Describe(ObjectNode* node, int opacity, bool source_alpha, const CgRecord* mask = nullptr,
                        int progress = 256, int softness = 0) {
  CgRecord& r = *CgRecordOf(node);
  r.opacity = static_cast<int16_t>(opacity);
  r.has_transparency = source_alpha ? 1 : 0;
  r.rule_progress = static_cast<int16_t>(progress);
  r.rule_softness = static_cast<int16_t>(softness);
  return {r.x,
          r.y,
          r.width,
          r.height,
          r.own_buffer.get(),
          opacity,
          source_alpha,
          mask != nullptr ? mask->own_buffer.get() : nullptr,
          progress,
          softness};
}

TEST(CompositorReferenceTest, NormalLayersWithAlphaOpacityAndMasksMatchTheFormulas) {
  for (PrimitiveSet set : kSets) {
    // An odd width moves the 8-byte alignment from row to row.
    CompositorScene scene(61, 43, set);
    ASSERT_TRUE(scene.ok());
    std::mt19937 random(99);
    std::vector<ReferenceLayer> layers;
    ObjectNode* a = scene.RandomLayer("W0/a", -7, 3, 40, 30, random, 1);
    ObjectNode* b = scene.RandomLayer("W0/b", 20, -5, 45, 40, random, 2);
    ObjectNode* rule = scene.RandomLayer("W0/rule", 0, 0, 30, 20, random, 3);
    ObjectNode* c = scene.RandomLayer("W0/c", 15, 10, 30, 20, random, 4);
    ObjectNode* d = scene.RandomLayer("W0/d", 33, 22, 30, 20, random, 5);
    ObjectNode* e = scene.RandomLayer("W0/e", -3, 25, 30, 20, random, 6);
    CgRecord& rule_record = *CgRecordOf(rule);
    rule_record.visible = 0;  // a rule is not drawn itself
    for (ObjectNode* masked : {c, d, e}) CgRecordOf(masked)->mask_path = "rule";

    layers.push_back(Describe(a, 200, true));
    layers.push_back(Describe(b, 97, true));
    layers.push_back(Describe(c, 256, false, &rule_record, 100, 256));  // hard edge, full opacity
    layers.push_back(Describe(d, 180, true, &rule_record, 140, 64));    // mask and source alpha
    layers.push_back(Describe(e, 150, false, &rule_record, 170, 40));   // soft edge below full opacity

    ASSERT_EQ(scene.RenderFrame(), 0);
    ReferenceComposer reference(61, 43, set);
    for (const ReferenceLayer& layer : layers) reference.Draw(layer);
    EXPECT_TRUE(scene.Frame() == reference.frame()) << SetName(set);
  }
}

// ---- Edge cases -----------------------------------------------------------------

std::array<int64_t, 4> Corners(const CgRect& r) { return {r.left, r.top, r.right, r.bottom}; }

class CompositorTest : public ::testing::Test {
 protected:
  CompositorTest() { EXPECT_TRUE(scene.ok()); }

  Engine& engine() { return scene.engine(); }
  CgRecord& Rec(ObjectNode* node) { return *CgRecordOf(node); }
  // Composes the main window now, in the current frame.
  int Compose() { return ComposeWindowFrame(engine(), 0); }
  // A frame in which only `area` of W0 is dirty.
  void DirtyOnly(const CgRect& area) {
    scene.Root().dirty_rect = area;
    scene.Root().rect_valid = 1;
    scene.Root().changed = 1;
  }
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : scene.fixture().transcript()) count += line.find(text) != std::string::npos;
    return count;
  }

  CompositorScene scene{64, 48};
};

// A window index that names no window, or a window that shows no group,
// composes nothing and is no failure.
TEST_F(CompositorTest, AWindowWithoutAGroupComposesNothing) {
  scene.Layer("W0/a", 0, 0, 10, 10, 0xFF0000FF);
  DirtyOnly({0, 0, 63, 47});
  const std::vector<uint8_t> before = scene.Frame();
  for (const int window : {-1, 1, kWindowCount}) EXPECT_EQ(ComposeWindowFrame(engine(), window), 0) << window;
  EXPECT_TRUE(scene.Frame() == before);
}

TEST_F(CompositorTest, ARootWithoutAValidDirtyRectIsNotComposed) {
  scene.Layer("W0/a", 0, 0, 10, 10, 0xFF0000FF);
  ASSERT_EQ(scene.RenderFrame(), 0);
  scene.BeginFrame();
  Rec(scene.Find("W0/a")).own_buffer[0] = 7;  // changed without invalidation
  scene.Root().changed = 1;
  scene.Root().present_rect = {1, 2, 3, 4};
  ASSERT_EQ(Compose(), 0);
  EXPECT_EQ(scene.PixelAt(0, 0), 0xFF0000FFu);
  const CgRect& present = scene.Root().present_rect;
  EXPECT_EQ(Corners(present), (std::array<int64_t, 4>{1, 2, 3, 4}));
}

TEST_F(CompositorTest, ThePresentRectUnitesTheDirtyRectAndTakesTheWholeCanvasOnce) {
  // The root's first frame is a whole-area change.
  scene.BeginFrame();
  ASSERT_EQ(RenderWindow(engine(), 0), 0);
  const CgRect& present = scene.Root().present_rect;
  EXPECT_EQ(Corners(present), (std::array<int64_t, 4>{0, 0, 63, 47}));
  EXPECT_EQ(scene.Root().whole_area, 0);
  EXPECT_EQ(engine().windows.windows[0].drawn, 1);
  scene.EndFrame();
  scene.BeginFrame();
  scene.Layer("W0/a", 5, 6, 3, 2);
  scene.Layer("W0/b", 20, 30, 2, 2);
  ASSERT_EQ(RenderWindow(engine(), 0), 0);
  EXPECT_EQ(Corners(present), (std::array<int64_t, 4>{5, 6, 21, 31}));
}

TEST_F(CompositorTest, AnInvisibleWindowOrRootOrAnUnchangedRootIsNotRendered) {
  scene.Layer("W0/a", 0, 0, 4, 4, 0xFF00FF00);
  engine().windows.windows[0].visible = 0;
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(0, 0), 0u);
  EXPECT_EQ(engine().windows.windows[0].drawn, 0);
  engine().windows.windows[0].visible = 1;
  scene.Root().visible = 0;
  scene.Layer("W0/b", 0, 0, 4, 4, 0xFF00FF00);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(0, 0), 0u);
  scene.Root().visible = 1;
  // Nothing merged in this frame: the root is unchanged.
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(0, 0), 0u);
  EXPECT_EQ(engine().windows.windows[0].drawn, 1);
  // Windows that show no group are skipped.
  EXPECT_EQ(RenderWindow(engine(), 1), 0);
}

TEST_F(CompositorTest, InWindowModeTheLayersOfAnInvisibleGroupAreDrawn) {
  ObjectNode* group = scene.Group("W0/g", 10, 10, 20, 20);
  scene.Layer("W0/g/a", 2, 3, 4, 4, 0xFF00FF00);
  Rec(group).visible = 0;
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(12, 13), 0xFF00FF00u);
}

TEST_F(CompositorTest, InCanvasModeAnInvisibleGroupsCanvasIsNotBlendedIntoItsParent) {
  ObjectNode* outer = scene.Group("W0/outer", 0, 0, 30, 30);
  ObjectNode* inner = scene.Group("W0/outer/inner", 5, 5, 10, 10);
  scene.Layer("W0/outer/inner/a", 0, 0, 10, 10, 0xFF0000FF);
  scene.BeginFrame();
  ASSERT_EQ(ComposeWholeCanvas(engine(), outer), 0);
  uint32_t pixel;
  std::memcpy(&pixel, Rec(outer).own_buffer.get() + (6 * 30 + 6) * 4, 4);
  EXPECT_EQ(pixel, 0xFF0000FFu);
  // The inner canvas was composed too, and a composed group is blended
  // without source alpha in canvas mode.
  std::memcpy(&pixel, Rec(inner).own_buffer.get(), 4);
  EXPECT_EQ(pixel, 0xFF0000FFu);
  EXPECT_EQ(Rec(inner).has_transparency, 0);
  scene.EndFrame();

  scene.BeginFrame();
  Rec(inner).visible = 0;
  Rec(outer).rect_valid = 1;
  Rec(outer).dirty_rect = {0, 0, 29, 29};
  ASSERT_EQ(ComposeWholeCanvas(engine(), outer), 0);
  std::memcpy(&pixel, Rec(outer).own_buffer.get() + (6 * 30 + 6) * 4, 4);
  EXPECT_EQ(pixel, 0u);
}

TEST_F(CompositorTest, AnOpaqueCoveringLayerHidesTheLayersBelowIt) {
  // The lower layer's tone makes a filtered copy exactly when it is drawn.
  ObjectNode* below = scene.Layer("W0/below", 0, 0, 64, 48, 0xFF808080, 1);
  Rec(below).tone = 0x404040;
  ObjectNode* cover = scene.Layer("W0/cover", 10, 10, 20, 20, 0xFF00FF00, 2);
  ASSERT_EQ(scene.RenderFrame(), 0);
  ASSERT_NE(Rec(below).filtered_copy, nullptr);

  struct Variant {
    const char* name;
    int opacity;
    uint8_t has_transparency;
    bool hides;
  };
  const Variant variants[] = {
      {"opaque", 256, 0, true}, {"opacity 255", 255, 0, false}, {"source alpha", 256, 1, false}};
  for (const Variant& v : variants) {
    Rec(below).filtered_copy.reset();
    Rec(below).pixels = Rec(below).own_buffer.get();
    Rec(cover).opacity = static_cast<int16_t>(v.opacity);
    Rec(cover).has_transparency = v.has_transparency;
    scene.BeginFrame();
    DirtyOnly({12, 12, 20, 20});
    ASSERT_EQ(Compose(), 0);
    EXPECT_EQ(Rec(below).filtered_copy == nullptr, v.hides) << v.name;
    scene.EndFrame();
  }
}

TEST_F(CompositorTest, ATexturedLayerCanCoverButIsNeverDrawn) {
  scene.Layer("W0/below", 0, 0, 64, 48, 0xFF808080, 1);
  ObjectNode* textured = scene.Layer("W0/textured", 0, 0, 64, 48, 0xFF00FF00, 2);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(5, 5), 0xFF00FF00u);
  for (CgKind kind : {CgKind::kTextured, CgKind::kEmote}) {
    // The GPU draws it: the processor neither clears nor draws the area.
    Rec(textured).kind = kind;
    scene.BeginFrame();
    DirtyOnly({0, 0, 9, 9});
    ASSERT_EQ(Compose(), 0);
    EXPECT_EQ(scene.PixelAt(5, 5), 0xFF00FF00u);
    scene.EndFrame();
  }
  // Not covering: the area is cleared and the layer below drawn, but not
  // the textured one.
  Rec(textured).x = 1;
  scene.BeginFrame();
  DirtyOnly({0, 0, 9, 9});
  ASSERT_EQ(Compose(), 0);
  EXPECT_EQ(scene.PixelAt(5, 5), 0xFF808080u);
  EXPECT_EQ(scene.PixelAt(20, 20), 0xFF00FF00u);  // outside the dirty area
}

TEST_F(CompositorTest, AMaskPathThatNamesNoLayerDrawsWithoutAMask) {
  ObjectNode* layer = scene.Layer("W0/a", 0, 0, 8, 8, 0xFF123456);
  Rec(layer).mask_path = "missing";
  Rec(layer).rule_progress = 10;
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(3, 3), 0xFF123456u);
}

TEST_F(CompositorTest, AMaskOfAnotherSizeEndsTheRunWith100310) {
  AddCatalogText(engine().core.errors.catalog, kMaskSizeMismatchMessage, "mask %s %d %d %s %d %d");
  ObjectNode* layer = scene.Layer("W0/a", 0, 0, 8, 6, 0xFF123456);
  scene.Layer("W0/rule", 0, 0, 5, 4, 0xFF000000);
  Rec(layer).mask_path = "rule";
  Rec(layer).rule_progress = 10;
  scene.BeginFrame();
  EXPECT_EQ(RenderWindow(engine(), 0), -1);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_EQ(TranscriptCount("mask a 8 6 rule 5 4"), 1u);
}

TEST_F(CompositorTest, RuleProgressAtFullIgnoresTheMaskAndAtZeroHidesTheLayer) {
  ObjectNode* layer = scene.Layer("W0/a", 0, 0, 8, 6, 0x80123456);
  ObjectNode* rule = scene.Layer("W0/rule", 0, 0, 5, 4, 0xFF000000);  // another size: never read
  Rec(rule).visible = 0;
  Rec(layer).mask_path = "rule";
  Rec(layer).rule_progress = 256;
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(1, 1), 0x80123456u);  // job 101: a copy
  Rec(layer).has_transparency = 1;
  InvalidateLayer(engine(), layer);
  ASSERT_EQ(scene.RenderFrame(), 0);  // job 103 over a cleared area
  std::array<uint8_t, 4> bytes;
  std::memcpy(bytes.data(), scene.Root().own_buffer.get() + (1 * 64 + 1) * 4, 4);
  // B = 0 + ⌊0x56·129/256⌋ in a group (SSE: split halves, alpha blended too).
  EXPECT_EQ(bytes[0], 0x56 * 129 / 256);
  Rec(layer).rule_progress = 0;
  InvalidateLayer(engine(), layer);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(1, 1), 0u);
}

TEST_F(CompositorTest, ALayerStartingLeftOfTheDirtyRectIsDrawnFromItsTenthColumn) {
  ObjectNode* layer = scene.Layer("W0/a", -10, 0, 20, 1, 0);
  for (int x = 0; x < 20; ++x) {
    const uint32_t pixel = 0xFF000000u | static_cast<uint32_t>(x);
    std::memcpy(Rec(layer).own_buffer.get() + x * 4, &pixel, 4);
  }
  ASSERT_EQ(scene.RenderFrame(), 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(scene.PixelAt(x, 0), 0xFF000000u | static_cast<uint32_t>(x + 10)) << x;
  EXPECT_EQ(scene.PixelAt(10, 0), 0u);
}

TEST_F(CompositorTest, ANeutralLayerIsDrawnFromItsOwnBufferAgain) {
  ObjectNode* layer = scene.Layer("W0/a", 0, 0, 4, 4, 0xFF808080);
  Rec(layer).tone = 0xFF8080;
  ASSERT_EQ(scene.RenderFrame(), 0);
  ASSERT_NE(Rec(layer).filtered_copy, nullptr);
  EXPECT_EQ(Rec(layer).pixels, Rec(layer).filtered_copy.get());
  EXPECT_EQ(scene.PixelAt(0, 0), 0xFFFE8080u);  // R: 128 + ⌊127·127/128⌋ = 254
  Rec(layer).tone = 0x808080;
  InvalidateLayer(engine(), layer);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(Rec(layer).pixels, Rec(layer).own_buffer.get());
  EXPECT_EQ(scene.PixelAt(0, 0), 0xFF808080u);
}

TEST_F(CompositorTest, ASharedRecordReachedTwiceInAFrameIsFilteredOnce) {
  ObjectNode* first = scene.Layer("W0/a", 0, 0, 4, 4, 0xFF404040, 1);
  ObjectNode* second = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/b", false, 2);
  CgRecord& shared = *ShareCgRecord(second, CgRecordOf(first));
  shared.saturation = 0;
  shared.tone = 0x408080;
  shared.has_transparency = 1;
  scene.BeginFrame();
  ASSERT_EQ(RenderWindow(engine(), 0), 0);
  const uint8_t* copy = shared.filtered_copy.get();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(shared.filtered_copy_frame, engine().frame.frame_counter);
  // Composed again in the same frame: the copy is kept, not recomputed,
  // even though the pixels underneath changed.
  const std::vector<uint8_t> before = scene.Frame();
  std::memset(shared.own_buffer.get(), 0xFF, 16 * 4);
  scene.Root().dirty_rect = {0, 0, 63, 47};
  ASSERT_EQ(Compose(), 0);
  EXPECT_EQ(shared.filtered_copy.get(), copy);
  EXPECT_EQ(scene.Frame(), before);
  scene.EndFrame();
  // The next frame filters anew.
  InvalidateLayer(engine(), first);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_NE(scene.Frame(), before);
}

TEST_F(CompositorTest, AFilteredCopyWiderThan8192EndsTheRunWithTheSizeBox) {
  ObjectNode* layer = scene.Layer("W0/a", 0, 0, 1, 1, 0xFF808080);
  CgRecord& record = Rec(layer);
  // A record wider than the CG operations allow (the plain allocator
  // has no width limit): its filtered copy is refused.
  CgSetPixels(record, AllocatePixelBuffer(8193, 1), 8193, 1);
  record.tone = 0x101010;
  scene.BeginFrame();
  EXPECT_EQ(RenderWindow(engine(), 0), -1);
  EXPECT_EQ(TranscriptCount("X=8193, Y=1"), 1u);
  EXPECT_EQ(engine().core.errors.composed, BuiltinText("メモリ不足です。"));
  EXPECT_EQ(record.filtered_copy, nullptr);
}

TEST_F(CompositorTest, AFilteredCopyThatCannotBeAllocatedEndsTheRunWith104030) {
  ObjectNode* layer = scene.Layer("W0/a", 0, 0, 1, 1, 0xFF808080);
  CgRecord& record = Rec(layer);
  // A size whose buffer passes the 1 GiB cap of every pixel buffer: the
  // record only claims it (nothing reads its pixels before the filter).
  record.width = record.allocated_width = 8192;
  record.height = record.allocated_height = 40000;
  record.saturation = 0;
  scene.BeginFrame();
  EXPECT_EQ(RenderWindow(engine(), 0), -1);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_EQ(engine().core.errors.composed, BuiltinText("メモリ不足のため[%s]ファイルを\n読み込めませんでした。"));
  record.width = record.height = record.allocated_width = record.allocated_height = 1;
}

// ---- The mended faults ----------------------------------------------------------

TEST_F(CompositorTest, ALayerFarOutsideTheFrameDrawsNothing) {
  // Directly under the root and inside a group without a canvas, where no
  // overlap test runs before the clip: a 32-bit position of 5 would draw.
  ObjectNode* far = scene.Layer("W0/far", (int64_t{1} << 32) + 5, 0, 20, 10, 0xFFFFFFFF);
  CgRecordOf(far)->has_transparency = 0;
  ObjectNode* group = scene.Group("W0/g", 0, 0, 0, 0);
  ObjectNode* far_in_group =
      scene.Layer("W0/g/far", (int64_t{1} << 32) + 5, (int64_t{1} << 32) + 2, 20, 10, 0xFFFFFFFF);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(far_in_group, nullptr);
  scene.Root().dirty_rect = {0, 0, 63, 47};
  scene.Root().rect_valid = 1;
  scene.Root().changed = 1;
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.Frame(), std::vector<uint8_t>(64 * 48 * 4, 0));
  // And at the far end of the range, where the edges would overflow.
  CgRecordOf(far)->x = INT64_MAX;
  CgRecordOf(group)->x = INT64_MAX - 3;
  scene.Root().rect_valid = 1;
  scene.Root().changed = 1;
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.Frame(), std::vector<uint8_t>(64 * 48 * 4, 0));
}

TEST_F(CompositorTest, AGroupChildIsNeverTheCoveringStartChildInWindowMode) {
  scene.Layer("W0/below", 0, 0, 64, 48, 0xFF0000FF, 1);
  // A fresh group canvas is opaque by its flags, but in window mode only
  // its small child is drawn.
  scene.Group("W0/g", 0, 0, 64, 48, 2);
  scene.Layer("W0/g/a", 0, 0, 4, 4, 0xFF00FF00);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(1, 1), 0xFF00FF00u);
  EXPECT_EQ(scene.PixelAt(30, 30), 0xFF0000FFu);
}

TEST_F(CompositorTest, ANestedGroupWithAStaleDirtyRectLeavesNoHoles) {
  scene.Layer("W0/bg", 0, 0, 64, 48, 0xFF202020, 1);
  scene.Group("W0/g", 8, 4, 40, 30, 2);
  scene.Group("W0/g/h", 4, 4, 30, 20, 1);
  scene.Layer("W0/g/h/a", 0, 0, 30, 20, 0xFF0000FF);
  ObjectNode* small = scene.Layer("W0/g/h/small", 2, 2, 2, 2, 0xFFFF0000, 2);
  ObjectNode* mover = scene.Layer("W0/mover", 0, 0, 6, 6, 0xFF00FF00, 3);
  ASSERT_EQ(scene.RenderFrame(), 0);
  const uint32_t inside = scene.PixelAt(8 + 4 + 20, 4 + 4 + 10);
  EXPECT_EQ(inside, 0xFF0000FFu);

  // A small change inside the nested group: its DirtyRect becomes 2x2.
  CgRecordOf(small)->opacity = 200;
  InvalidateLayer(engine(), small);
  ASSERT_EQ(scene.RenderFrame(), 0);
  // Next frame only a layer of the root moves across the group; the nested
  // group's DirtyRect is still last frame's 2x2.
  InvalidateLayer(engine(), mover);
  CgRecordOf(mover)->x = 30;
  CgRecordOf(mover)->y = 16;
  InvalidateLayer(engine(), mover);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(29, 15), 0xFF0000FFu);  // beside the mover: no hole
  EXPECT_EQ(scene.PixelAt(31, 17), 0xFF00FF00u);

  // The same while the nested group's rectangle is valid but smaller than
  // the area the root clears over it.
  CgRecordOf(small)->opacity = 100;
  InvalidateLayer(engine(), small);
  InvalidateLayer(engine(), mover);
  CgRecordOf(mover)->x = 20;
  InvalidateLayer(engine(), mover);
  ASSERT_EQ(scene.RenderFrame(), 0);
  EXPECT_EQ(scene.PixelAt(30, 17), 0xFF0000FFu);
  EXPECT_EQ(scene.PixelAt(21, 17), 0xFF00FF00u);
}

TEST_F(CompositorTest, InCanvasModeAChildGroupsCanvasIsKeptUpToDate) {
  // The inner group hangs half out of the outer canvas. A change in its
  // hidden half, or under a layer that covers the outer dirty area, must
  // still reach the inner canvas, which shows once the group moves or the
  // cover goes.
  ObjectNode* outer = scene.Group("W0/outer", 0, 0, 30, 30);
  ObjectNode* inner = scene.Group("W0/outer/inner", 20, 20, 20, 20);
  ObjectNode* hidden = scene.Layer("W0/outer/inner/hidden", 15, 15, 5, 5, 0xFF0000FF);
  ObjectNode* cover = scene.Layer("W0/outer/cover", 0, 0, 30, 30, 0xFF00FF00, 1);
  Rec(cover).has_transparency = 1;
  scene.BeginFrame();
  ASSERT_EQ(ComposeWholeCanvas(engine(), outer), 0);
  scene.EndFrame();
  const auto inner_pixel = [&] {
    uint32_t pixel;
    std::memcpy(&pixel, Rec(inner).own_buffer.get() + (16 * 20 + 16) * 4, 4);
    return pixel;
  };
  ASSERT_EQ(inner_pixel(), 0xFF0000FFu);

  // Only the inner canvas takes the change: it lies outside the outer one.
  scene.BeginFrame();
  std::memset(Rec(hidden).own_buffer.get(), 0x40, 5 * 5 * 4);
  InvalidateLayer(engine(), hidden);
  InvalidateLayer(engine(), cover);
  ASSERT_EQ(ComposeWholeCanvas(engine(), outer), 0);
  EXPECT_EQ(inner_pixel(), 0x40404040u);
  scene.EndFrame();

  // The same while an opaque layer covers the outer canvas's dirty area.
  scene.BeginFrame();
  Rec(cover).has_transparency = 0;
  std::memset(Rec(hidden).own_buffer.get(), 0x50, 5 * 5 * 4);
  InvalidateLayer(engine(), hidden);
  InvalidateLayer(engine(), cover);
  ASSERT_EQ(ComposeWholeCanvas(engine(), outer), 0);
  EXPECT_EQ(inner_pixel(), 0x50505050u);
}

// ---- Dirty drawing against a full redraw ---------------------------------------------

// A scene of leaves, a group and a nested group, changed at random the way
// the CG commands change layers, each change invalidating what it touched.
class RandomScene {
 public:
  RandomScene(CompositorScene& scene, int mode, uint32_t seed) : scene_(scene), mode_(mode), random_(seed) {
    auto& s = scene_;
    s.Layer("W0/bg", 0, 0, kWidth, kHeight, 0xFF304050, 1);
    Add(s.RandomLayer("W0/a", 3, 2, 30, 20, random_, 2));
    Add(s.RandomLayer("W0/rule", 0, 0, 17, 13, random_, 3));
    CgRecordOf(s.Find("W0/rule"))->visible = 0;
    groups_.push_back(s.Group("W0/g", 11, 7, 40, 30, 4));
    Add(s.RandomLayer("W0/g/c", -4, 3, 25, 18, random_, 1));
    groups_.push_back(s.Group("W0/g/h", 6, 5, 27, 19, 2));
    Add(s.RandomLayer("W0/g/h/d", 1, 1, 17, 13, random_, 1));
    Add(s.RandomLayer("W0/g/h/e", 9, 6, 20, 15, random_, 2));
    Add(s.RandomLayer("W0/g/f", 20, 10, 17, 13, random_, 3));
    Add(s.RandomLayer("W0/top", 40, 30, 33, 21, random_, 5));
    for (ObjectNode* leaf : leaves_) {
      CgRecordOf(leaf)->blend_mode = static_cast<uint8_t>(mode_);
      ChooseWeighting(leaf);
    }
  }

  static constexpr int32_t kWidth = 75, kHeight = 50;

  // One to three random changes, each invalidated.
  void Change() {
    const int count = Pick(1, 3);
    for (int i = 0; i < count; ++i) {
      ObjectNode* node = Pick(0, 5) == 0 ? groups_[Pick(0, 1)] : leaves_[Pick(0, static_cast<int>(leaves_.size()) - 1)];
      CgRecord& r = *CgRecordOf(node);
      Invalidate(node);
      switch (Pick(0, node->group ? 1 : 5)) {
        case 0:
        case 1:
          r.x += Pick(-12, 12);
          r.y += Pick(-9, 9);
          break;
        case 2:
          ChooseWeighting(node);
          break;
        case 3:
          r.visible ^= 1;
          break;
        case 4: {
          // New pixels in a part of the image.
          const int x0 = Pick(0, r.width - 1), y0 = Pick(0, r.height - 1);
          for (int y = y0; y < std::min(r.height, y0 + 5); ++y) {
            for (int x = x0; x < std::min(r.width, x0 + 7); ++x) {
              for (int c = 0; c < 4; ++c) r.own_buffer[(y * r.width + x) * 4 + c] = static_cast<uint8_t>(Pick(0, 255));
            }
          }
          break;
        }
        case 5:
          r.tone = Pick(0, 2) == 0 ? 0x808080 : Pick(0, 0xFFFFFF);
          r.saturation = Pick(0, 2) == 0 ? 128 : Pick(0, 256);
          break;
      }
      Invalidate(node);
    }
  }

  // Every group's whole canvas and the root marked dirty.
  void MarkAllDirty() {
    for (ObjectNode* group : groups_) MarkWhole(*CgRecordOf(group));
    MarkWhole(scene_.Root());
  }

 private:
  static void MarkWhole(CgRecord& r) {
    r.dirty_rect = {0, 0, int64_t{r.width} - 1, int64_t{r.height} - 1};
    r.rect_valid = 1;
    r.changed = 1;
  }

  void Add(ObjectNode* leaf) {
    if (leaf != nullptr && leaf->name != "rule") leaves_.push_back(leaf);
  }

  // A moved group invalidates its whole area, as a leaf does.
  void Invalidate(ObjectNode* node) { InvalidateLayer(scene_.engine(), node); }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Opacity, source alpha and mask, among those whose kernel does not
  // depend on where the dirty rectangle cuts the rows.
  void ChooseWeighting(ObjectNode* leaf) {
    static constexpr int kOpacities[] = {256, 256, 255, 200, 128, 64, 1};
    CgRecord& r = *CgRecordOf(leaf);
    const PrimitiveSet set = scene_.engine().render.primitive_set;
    for (;;) {
      const int opacity = kOpacities[Pick(0, 6)];
      Weighting w;
      w.source_alpha = Pick(0, 1) == 1;
      // Only layers of the rule's size can use it.
      w.masked = r.width == 17 && r.height == 13 && Pick(0, 1) == 1;
      w.softness = Pick(0, 1) == 0 ? 256 : Pick(0, 255);
      if (!KernelIgnoresSpanCuts(set, mode_, opacity, w)) continue;
      r.opacity = static_cast<int16_t>(opacity);
      r.has_transparency = w.source_alpha ? 1 : 0;
      r.mask_path = w.masked ? "rule" : "";
      r.rule_progress = static_cast<int16_t>(w.masked ? Pick(1, 256) : 256);
      r.rule_softness = static_cast<int16_t>(w.softness);
      return;
    }
  }

  CompositorScene& scene_;
  int mode_;
  std::mt19937 random_;
  std::vector<ObjectNode*> leaves_;
  std::vector<ObjectNode*> groups_;
};

TEST(CompositorDirtyDrawingTest, EqualsAFullRedrawForEveryModeOverRandomChanges) {
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    CompositorScene scene(RandomScene::kWidth, RandomScene::kHeight);
    ASSERT_TRUE(scene.ok());
    RandomScene random_scene(scene, mode, 1000 + static_cast<uint32_t>(mode));
    ASSERT_EQ(scene.RenderFrame(), 0);
    for (int step = 0; step < 40; ++step) {
      random_scene.Change();
      scene.BeginFrame();
      ASSERT_EQ(RenderWindow(scene.engine(), 0), 0);
      const std::vector<uint8_t> dirty = scene.Frame();
      random_scene.MarkAllDirty();
      ASSERT_EQ(RenderWindow(scene.engine(), 0), 0);
      ASSERT_TRUE(dirty == scene.Frame()) << "mode " << mode << " step " << step;
      scene.EndFrame();
    }
  }
}

TEST(CompositorWorkersTest, OneWorkerAndFourWorkersGiveTheSameFrames) {
  for (int mode : {0, 3, 10, 15}) {
    CompositorScene one(RandomScene::kWidth, RandomScene::kHeight, PrimitiveSet::kSse, 1);
    CompositorScene four(RandomScene::kWidth, RandomScene::kHeight, PrimitiveSet::kSse, 4);
    ASSERT_EQ(four.engine().worker_pool.worker_count(), 4);
    RandomScene scene_one(one, mode, 77);
    RandomScene scene_four(four, mode, 77);
    for (int step = 0; step < 20; ++step) {
      ASSERT_EQ(one.RenderFrame(), 0);
      ASSERT_EQ(four.RenderFrame(), 0);
      ASSERT_TRUE(one.Frame() == four.Frame()) << "mode " << mode << " step " << step;
      scene_one.Change();
      scene_four.Change();
    }
  }
}

}  // namespace
}  // namespace qv
