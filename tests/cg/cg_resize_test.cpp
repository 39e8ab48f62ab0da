// CgResize on a layer tree: where the result goes (the buffer policy), what
// the target shows afterwards, and the pooled methods: the supersampled
// bilinear against the positions worked out from its formulas, and every
// pooled method identical with one worker and with four.
#include "cg/resize/cg_resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "cg/cg_record.h"
#include "pixels/pixel_layout.h"
#include "tests/cg/layer_fixture.h"

namespace qv {
namespace {

using Rect4 = std::array<int64_t, 4>;

// Opaque, and different for each (x, y) of a small image: the green term gives y, and with y known
// the red term gives x. In the 6 x 4 source used here the largest terms are 94, 88 and 22, so none
// carries into the byte above. A much larger image would overflow a byte and needs the terms
// masked first.
uint32_t PatternPixel(int32_t x, int32_t y) {
  return 0xFF000000u | uint32_t(17 * x + 3 * y) << 16 | uint32_t(29 * y + 1) << 8 | uint32_t(x * y + 7);
}

void FillPattern(CgRecord& record) {
  for (int32_t y = 0; y < record.height; ++y) {
    for (int32_t x = 0; x < record.width; ++x) {
      const uint32_t pixel = PatternPixel(x, y);
      std::memcpy(record.pixels + (size_t(y) * record.width + x) * 4, &pixel, 4);
    }
  }
}

// Reads through `pixels`, the picture the record shows, which may be the toned copy and not
// `own_buffer`. The row length is the record's current width, so tests check the size before they
// compare pixels.
uint32_t PixelOf(const CgRecord& record, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, record.pixels + (size_t(y) * record.width + x) * 4, 4);
  return value;
}

// Whole source to tw x th, in hundredths.
ResizeRequest WholeSource(const CgRecord& source, int32_t tw, int32_t th, int64_t method) {
  // The rectangle names its last pixel, not the one after it: a source 6 wide gives right100 =
  // 500. The target size is a plain count, so 3 pixels are 300.
  return {.left100 = 0, .top100 = 0, .right100 = int64_t{source.width - 1} * 100,
          .bottom100 = int64_t{source.height - 1} * 100, .target_width100 = int64_t{tw} * 100,
          .target_height100 = int64_t{th} * 100, .method = method};
}

// --- the buffer policy -----------------------------------------------------

enum class Existing { kNone, kWithoutBuffer, kBuffer };

// `into_source` passes a null destination, and the source node is then the target. The
// destination's size counts only with kBuffer. `resize_option` is set on the source and on the
// target alike, so the case doesn't depend on whose option is read.
struct PolicyCase {
  const char* name;
  bool into_source;
  Existing destination;
  int32_t destination_width, destination_height;
  uint8_t resize_option;
  int32_t target_width, target_height;
  bool reuses_buffer;
};

class CgResizePolicyTest : public test::LayerFixture, public ::testing::WithParamInterface<PolicyCase> {};

// The source 6 x 4 by nearest: target pixel (x, y) is source pixel
// (x * 6 / tw, y * 4 / th). Whatever buffer it lands in, the target shows
// it at its new size, with the source's transparency and no toned copy of
// the old pixels; a destination leaves the source as it was.
TEST_P(CgResizePolicyTest, PlacesTheResult) {
  const PolicyCase& c = GetParam();
  ObjectNode* source_node = Layer("W0/src", 0, 0, 6, 4);
  CgRecord& source = *CgRecordOf(source_node);
  FillPattern(source);
  source.has_transparency = 1;
  source.resize_option = c.resize_option;
  // Kept to show at the end that a resize into another CG leaves the source's buffer in place.
  const uint8_t* source_buffer = source.own_buffer.get();

  ObjectNode* destination = nullptr;
  if (!c.into_source) {
    // A record without a buffer is the starting state of kWithoutBuffer. For kBuffer the node is
    // taken again from Layer, so that the lines below work on the one that holds pixels.
    destination = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/dst", false, 1);
    ASSERT_NE(AttachNewCgRecord(engine(), destination), nullptr);
    if (c.destination == Existing::kBuffer) {
      destination = Layer("W0/dst", 0, 0, c.destination_width, c.destination_height, 0xFF0000FF);
    }
  }
  // With `into_source` this is the same record as `source`, so what is done to the target below
  // also changes what the resize reads.
  CgRecord& target = *CgRecordOf(c.into_source ? source_node : destination);
  target.resize_option = c.resize_option;
  // A toned copy of the pixels, as the compositor leaves it (the source's
  // shows the same picture, since nearest reads it).
  if (target.own_buffer != nullptr) {
    target.filtered_copy = CgAllocPixels(engine(), target.width, target.height, nullptr);
    if (c.into_source) std::memcpy(target.filtered_copy.get(), target.own_buffer.get(), 6 * 4 * 4);
    target.filtered_copy_frame = engine().frame.frame_counter;
    // The record now shows the copy. The later checks that `pixels` is `own_buffer` again and that
    // the copy is gone would mean nothing if it had not been set up here.
    target.pixels = target.filtered_copy.get();
  }
  // Null for a destination without a buffer. The buffer made by the resize then differs from it,
  // which agrees with `reuses_buffer` being false in those cases.
  const uint8_t* old_buffer = target.own_buffer.get();

  ASSERT_EQ(CgResize(engine(), source_node, destination,
                     WholeSource(source, c.target_width, c.target_height, kResizeNearest)),
            0);

  EXPECT_EQ(target.own_buffer.get() == old_buffer, c.reuses_buffer);
  ASSERT_NE(target.own_buffer, nullptr);
  EXPECT_EQ(target.pixels, target.own_buffer.get());
  EXPECT_EQ(target.filtered_copy, nullptr);
  EXPECT_EQ(target.has_transparency, 1);
  // The allocated size follows the new size even when a larger buffer is kept: a 5 x 5 buffer
  // reused for 3 x 2 is recorded as 3 x 2, and its spare room is no longer known to the record.
  EXPECT_EQ((std::array{target.width, target.height, target.allocated_width, target.allocated_height}),
            (std::array{c.target_width, c.target_height, c.target_width, c.target_height}));
  for (int32_t y = 0; y < c.target_height; ++y) {
    for (int32_t x = 0; x < c.target_width; ++x) {
      // Reduced to 3 x 2, target (2, 1) is source (2 * 6 / 3, 1 * 4 / 2) = (4, 2). Enlarged to 12
      // x 8, target (11, 7) is source (5, 3), the last pixel. The integer division picks the
      // source pixel by rounding down.
      ASSERT_EQ(PixelOf(target, x, y), PatternPixel(x * 6 / c.target_width, y * 4 / c.target_height)) << x << "," << y;
    }
  }
  if (!c.into_source) {
    EXPECT_EQ(source.own_buffer.get(), source_buffer);
    EXPECT_EQ(source.width, 6);
    EXPECT_EQ(PixelOf(source, 5, 3), PatternPixel(5, 3));
  }
}

// Together the cases give the rule for reuse: the target must be another CG, and its buffer must
// either have exactly the new size or, with the option set, be larger in both directions. 5 x 5
// serves for 3 x 2, but 5 x 2 does not, since its height is only equal.
INSTANTIATE_TEST_SUITE_P(
    Targets, CgResizePolicyTest,
    ::testing::Values(
        // A CG resized into itself is never written while it is read.
        PolicyCase{"IntoItselfSameSize", true, Existing::kNone, 0, 0, 0, 6, 4, false},
        PolicyCase{"IntoItselfSmallerWithOption", true, Existing::kNone, 0, 0, 1, 3, 2, false},
        PolicyCase{"DestinationJustMade", false, Existing::kWithoutBuffer, 0, 0, 0, 3, 2, false},
        PolicyCase{"DestinationJustMadeOfItsOnePixel", false, Existing::kWithoutBuffer, 0, 0, 1, 1, 1, false},
        PolicyCase{"DestinationOfTheSameSize", false, Existing::kBuffer, 3, 2, 0, 3, 2, true},
        PolicyCase{"LargerDestinationWithOption", false, Existing::kBuffer, 5, 5, 1, 3, 2, true},
        PolicyCase{"LargerDestinationWithoutOption", false, Existing::kBuffer, 5, 5, 0, 3, 2, false},
        PolicyCase{"WiderOnlyDestinationWithOption", false, Existing::kBuffer, 5, 2, 1, 3, 2, false},
        PolicyCase{"SmallerDestinationWithOption", false, Existing::kBuffer, 2, 1, 1, 3, 2, false},
        PolicyCase{"EnlargedIntoANewBuffer", false, Existing::kBuffer, 3, 2, 1, 12, 8, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

class CgResizeTest : public test::LayerFixture {};

// Corners are inclusive. The shrinking CG covers 100 to 119 before and 100 to 104 after, so the
// old area decides. The growing one covers 300 to 301 before and 300 to 329 after, so the new area
// decides. NextFrame between the two keeps the first rectangle out of the second result.
TEST_F(CgResizeTest, InvalidatesTheOldAndTheNewArea) {
  ObjectNode* source = Layer("W0/src", 0, 0, 4, 4);
  ObjectNode* shrinking = Layer("W0/shrinking", 100, 100, 20, 20);
  CgRecordOf(shrinking)->resize_option = 1;
  ObjectNode* growing = Layer("W0/growing", 300, 200, 2, 2);
  NextFrame();
  ASSERT_EQ(CgResize(engine(), source, shrinking, WholeSource(*CgRecordOf(source), 5, 5, kResizeBicubic)), 0);
  EXPECT_EQ(test::Corners(CgRecordOf(W0())->dirty_rect), (Rect4{100, 100, 119, 119}));
  NextFrame();
  ASSERT_EQ(CgResize(engine(), source, growing, WholeSource(*CgRecordOf(source), 30, 10, kResizeFiltered)), 0);
  EXPECT_EQ(test::Corners(CgRecordOf(W0())->dirty_rect), (Rect4{300, 200, 329, 209}));
  EXPECT_EQ(engine().cg->layers_changed.load(), 1);
}

// Nothing is drawn: a new buffer is transparent black, a reused one keeps
// its picture.
TEST_F(CgResizeTest, UnknownMethodsDrawNothing) {
  ObjectNode* source = Layer("W0/src", 0, 0, 4, 4);
  ObjectNode* reused = Layer("W0/reused", 0, 0, 3, 3, 0xFF123456);
  ObjectNode* fresh = Layer("W0/fresh", 0, 0, 1, 1, 0xFF123456);
  // The first method meets `reused` at 3 x 3, the target size, and `fresh` at 1 x 1, which has to
  // get a new buffer. By the second method `fresh` is 3 x 3 as well, so its buffer is reused and
  // the zeros in it are what is kept.
  for (ObjectNode* destination : {reused, fresh}) {
    // Keyword 25 with the value 2, and a value far from any method.
    for (int64_t method : {22, -5}) {
      // An unknown method still counts as success and still gives the target its new size; only
      // the drawing is left out.
      ASSERT_EQ(CgResize(engine(), source, destination, WholeSource(*CgRecordOf(source), 3, 3, method)), 0);
      const CgRecord& target = *CgRecordOf(destination);
      ASSERT_EQ(target.width, 3);
      const uint32_t kept = destination == reused ? 0xFF123456u : 0u;
      for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(PixelOf(target, i % 3, i / 3), kept) << method << " " << i;
    }
  }
}

TEST_F(CgResizeTest, ASourceWithoutPixelsChangesNothing) {
  ObjectNode* empty = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/empty", false, 1);
  ASSERT_NE(AttachNewCgRecord(engine(), empty), nullptr);
  ObjectNode* destination = Layer("W0/dst", 0, 0, 2, 2, 0xFF00FF00);
  // The result is 0 although nothing was done: a source without pixels is not an error, unlike a
  // target that is too large, which gives -1 and asks the engine to quit.
  EXPECT_EQ(CgResize(engine(), empty, destination, {.target_width100 = 500, .target_height100 = 500,
                                                    .method = kResizeNearest}),
            0);
  EXPECT_EQ(CgRecordOf(destination)->width, 2);
  EXPECT_EQ(PixelOf(*CgRecordOf(destination), 1, 1), 0xFF00FF00u);
}

TEST_F(CgResizeTest, NearestShowsTheTonedPicture) {
  ObjectNode* source = Layer("W0/src", 0, 0, 2, 2, 0xFF808080);
  CgRecord& record = *CgRecordOf(source);
  // The two pictures differ in each byte, 0x40 in the copy against 0xFF808080 in the own buffer,
  // so a single result pixel tells which one a method read. The 16 bytes filled are the whole 2 x
  // 2 copy.
  record.filtered_copy = CgAllocPixels(engine(), 2, 2, nullptr);
  std::fill_n(record.filtered_copy.get(), 16, uint8_t{0x40});
  record.pixels = record.filtered_copy.get();
  ObjectNode* nearest = Layer("W0/nearest", 0, 0, 1, 1);
  ObjectNode* bicubic = Layer("W0/bicubic", 0, 0, 1, 1);
  ASSERT_EQ(CgResize(engine(), source, nearest, WholeSource(record, 4, 4, kResizeNearest)), 0);
  ASSERT_EQ(CgResize(engine(), source, bicubic, WholeSource(record, 4, 4, kResizeBicubic)), 0);
  EXPECT_EQ(PixelOf(*CgRecordOf(nearest), 3, 3), 0x40404040u);
  // The others read the CG's own pixels.
  EXPECT_EQ(PixelOf(*CgRecordOf(bicubic), 0, 0), 0xFF808080u);
}

TEST_F(CgResizeTest, RefusesATargetWiderThanAnyCg) {
  ObjectNode* source = Layer("W0/src", 0, 0, 2, 2);
  ObjectNode* destination = Layer("W0/dst", 0, 0, 2, 2);
  // Only the width is too large; the height of 2 is harmless. The refusal comes before the
  // destination is touched, so its width is still 2 afterwards.
  EXPECT_EQ(CgResize(engine(), source, destination, WholeSource(*CgRecordOf(source), 8193, 2, kResizeBicubic)), -1);
  EXPECT_EQ(TranscriptCount("ＣＧサイズが大きすぎます。X=8193, Y=2"), 1u);
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(CgRecordOf(destination)->width, 2);
}

// --- the pooled methods --------------------------------------------------------

// An engine of its own whose pool has `workers` workers.
struct PooledEngine {
  // Each instance owns a whole engine, so one test can hold two with different worker counts side
  // by side. The checks are EXPECT and not ASSERT because ASSERT returns from the function, which
  // a constructor doesn't permit.
  explicit PooledEngine(int workers) {
    engine().windows.windows[0].width = 640;
    engine().windows.windows[0].height = 480;
    EXPECT_TRUE(CreateRootObjects(engine()));
    EXPECT_TRUE(AttachLayerRootRecords(engine()));
    // Start's result is compared with the request, since with fewer workers than asked for the
    // comparison of one worker with four would prove little.
    EXPECT_EQ(engine().worker_pool.Start(workers), workers);
    // Job 21 for the bilinear resize.
    engine().render.cpu.sse = 1;
    engine().core.settings.allow_sse = true;
  }
  Engine& engine() { return fixture.engine(); }

  // A source of the pattern (random bytes when `seed` is not 0).
  ObjectNode* Source(int32_t width, int32_t height, uint32_t seed) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/src", false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, nullptr), width, height);
    // The generator's output is fixed by the standard, so the same size and seed give the same
    // image on two engines. Their results can then be compared byte for byte.
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_t(width) * height * 4; ++i) record->pixels[i] = uint8_t(random());
    return node;
  }

  std::vector<uint8_t> Resize(ObjectNode* source, const ResizeRequest& request) {
    ObjectNode* destination = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/dst", false, 1);
    // A record is attached only where the node has none. A destination that already has one brings
    // the size and buffer of the previous resize into this one, so results must not depend on what
    // it held.
    if (CgRecordOf(destination) == nullptr) AttachNewCgRecord(engine(), destination);
    EXPECT_EQ(CgResize(engine(), source, destination, request), 0);
    const CgRecord& target = *CgRecordOf(destination);
    // The bytes are copied out, so the returned vector stays valid when a later resize replaces or
    // overwrites the destination's buffer.
    return {target.pixels, target.pixels + size_t(target.width) * target.height * 4};
  }

  // Constructed before the constructor's body runs, which is why the body can already call
  // engine().
  test::EngineFixture fixture{AttachScriptState, AttachCgState};
};

// One axis of the supersampled resize: sample j (two a pixel, the second
// half a pixel on) at (extent * (256 i + 128 half)) / (size100 - 100), from
// the rectangle's whole start pixel.
struct ReferenceSample {
  // The whole source pixel, which may lie outside the image, and the way on to the next pixel in
  // 256ths.
  int64_t index;
  int fraction;
};

// For low100 = 150, high100 = 3400 and size100 = 5300, target pixel 1 has its second sample at
// 3250 * 384 / 5200 = 240, which is source pixel 1 + 0 with fraction 240. The rectangle's end is
// reached by the last target pixel, hence the 100 taken off the size.
ReferenceSample SampleAt(int64_t low100, int64_t high100, int64_t size100, int64_t i, int half) {
  // A target of one pixel (size100 = 100) would divide by zero. With 100 in its place, the range
  // 100 to 700 puts the second sample at 600 * 128 / 100 = 768, three pixels on from pixel 1, so
  // at pixel 4.
  const int64_t divisor = size100 - 100 == 0 ? 100 : size100 - 100;
  const int64_t position = (high100 - low100) * (256 * i + 128 * half) / divisor;
  // The start is cut to whole pixels toward zero, and its hundredths are lost: 150 starts at pixel
  // 1 and -450 at pixel -4, not -5.
  return {low100 / 100 + (position >> 8), int(position & 255)};
}

// The engine's bilinear sample: the floor of two roundings, and a
// sample on the last row or column takes that pixel alone.
int Bilinear(const std::vector<uint8_t>& image, int32_t width, int32_t height, ReferenceSample column,
             ReferenceSample row, int byte) {
  auto at = [&](int64_t x, int64_t y) { return int(image[(size_t(y) * width + size_t(x)) * 4 + byte]); };
  // On the last column or row there is no neighbour to read. The pixel stands in for it and the
  // fraction becomes 0, so that `at` stays inside the image.
  const int64_t x1 = column.index == width - 1 ? column.index : column.index + 1;
  const int64_t y1 = row.index == height - 1 ? row.index : row.index + 1;
  const int fx = column.index == width - 1 ? 0 : column.fraction;
  const int fy = row.index == height - 1 ? 0 : row.fraction;
  // Each step rounds down on its own, and the result depends on it. For 0, 1 above 1, 2 with both
  // fractions 128, `top` is 0, `bottom` is 1 and the result 0, while one division at the end would
  // give 1.
  const int top = (at(column.index, row.index) * (256 - fx) + at(x1, row.index) * fx) / 256;
  const int bottom = (at(column.index, y1) * (256 - fx) + at(x1, y1) * fx) / 256;
  return (top * (256 - fy) + bottom * fy) / 256;
}

// Computes the expected image pixel by pixel from the formulas, without the pool or the engine's
// kernels. `out` starts as zeros, so target pixels that map outside the source stay transparent
// black.
std::vector<uint8_t> SupersampledReference(const CgRecord& source, const ResizeRequest& r) {
  const int32_t width = int32_t(r.target_width100 / 100), height = int32_t(r.target_height100 / 100);
  const std::vector<uint8_t> image(source.pixels, source.pixels + size_t(source.width) * source.height * 4);
  std::vector<uint8_t> out(size_t(width) * height * 4, 0);
  // Rows and columns map inside from the first whose pixel is not before
  // the source up to the first that falls outside again.
  auto valid_range = [](int64_t low100, int64_t high100, int64_t size100, int32_t pixels, int32_t size) {
    // Only the first sample of a pixel decides. In "ReachingOutside" the columns start at pixel -4
    // and advance 1.0125 pixels each: column 4 is the first at pixel 0, and column 34 reaches
    // pixel 30 of a source 30 wide, so columns 4 to 33 are drawn. One run is enough because the
    // rectangles tested go from low to high.
    int32_t first = 0;
    while (first < pixels && SampleAt(low100, high100, size100, first, 0).index < 0) ++first;
    int32_t end = first;
    while (end < pixels && SampleAt(low100, high100, size100, end, 0).index < size) ++end;
    return std::pair{first, end};
  };
  const auto [first_row, end_row] = valid_range(r.top100, r.bottom100, r.target_height100, height, source.height);
  const auto [first_column, end_column] =
      valid_range(r.left100, r.right100, r.target_width100, width, source.width);
  for (int32_t y = first_row; y < end_row; ++y) {
    const ReferenceSample a = SampleAt(r.top100, r.bottom100, r.target_height100, y, 0);
    ReferenceSample b = SampleAt(r.top100, r.bottom100, r.target_height100, y, 1);
    // A second sub-row on or past the last row takes the first's place.
    if (b.index >= source.height - 1) b = a;
    for (int32_t x = first_column; x < end_column; ++x) {
      const ReferenceSample c0 = SampleAt(r.left100, r.right100, r.target_width100, x, 0);
      ReferenceSample c1 = SampleAt(r.left100, r.right100, r.target_width100, x, 1);
      // The half-column after the last column is held on it.
      if (c1.index >= source.width - 1) c1 = {source.width - 1, 0};
      for (int byte = 0; byte < 4; ++byte) {
        const int a0 = Bilinear(image, source.width, source.height, c0, a, byte);
        const int a1 = Bilinear(image, source.width, source.height, c1, a, byte);
        const int b0 = Bilinear(image, source.width, source.height, c0, b, byte);
        const int b1 = Bilinear(image, source.width, source.height, c1, b, byte);
        // These averages round halves up, unlike Bilinear, and go down before across. With a0 = 0,
        // b0 = 1, a1 = 2 and b1 = 1 they give 1 and 2, then 2; across first would give 1 and 1,
        // then 1. When `b` was replaced by `a`, (2a + 1) >> 1 is `a` again.
        const int down0 = (a0 + b0 + 1) >> 1, down1 = (a1 + b1 + 1) >> 1;
        out[(size_t(y) * width + x) * 4 + byte] = uint8_t((down0 + down1 + 1) >> 1);
      }
    }
  }
  return out;
}

struct PooledCase {
  const char* name;
  int32_t width, height;
  ResizeRequest request;
};

// The request fields are in declaration order: left, top, right, bottom, target width, target
// height, method. The method is a 0 that the test replaces. "FineTargetSize" gives 13 x 27 pixels,
// while its sample positions are still divided by 1250 and 2699, from the exact size.
const PooledCase kPooledCases[] = {
    {"Enlarged", 37, 23, {150, 75, 3400, 2050, 5300, 3100, 0}},
    {"Reduced", 61, 45, {0, 0, 6000, 4400, 1100, 700, 0}},
    {"FineTargetSize", 20, 20, {0, 0, 1900, 1900, 1350, 2799, 0}},
    {"ReachingOutside", 30, 20, {-450, -320, 3600, 2500, 4100, 2900, 0}},
    {"OnePixelTarget", 9, 9, {100, 100, 700, 700, 100, 100, 0}},
};

// The comparison is exact, with no tolerance, so the reference has to copy each rounding step of
// the method. Running on four workers also covers rows drawn by different workers.
TEST(CgResizePooledTest, SupersampledFollowsItsPositions) {
  PooledEngine pooled(4);
  for (const PooledCase& c : kPooledCases) {
    SCOPED_TRACE(c.name);
    ObjectNode* source = pooled.Source(c.width, c.height, 7);
    ResizeRequest request = c.request;
    request.method = kResizeSupersampled;
    EXPECT_EQ(pooled.Resize(source, request), SupersampledReference(*CgRecordOf(source), request));
  }
}

TEST(CgResizePooledTest, OneWorkerAndFourGiveTheSamePixels) {
  PooledEngine one(1), four(4);
  const PooledCase big[] = {{"Enlarged", 301, 157, {50, 120, 30000, 15600, 41900, 23300, 0}},
                            {"Reduced", 419, 233, {0, 0, 41800, 23200, 12300, 9700, 0}}};
  for (const PooledCase& c : big) {
    for (int64_t method : {kResizeNearest, kResizeBilinear, kResizeSupersampled}) {
      SCOPED_TRACE(::testing::Message() << c.name << " method " << method);
      ResizeRequest request = c.request;
      request.method = method;
      const std::vector<uint8_t> alone = one.Resize(one.Source(c.width, c.height, 11), request);
      const std::vector<uint8_t> shared = four.Resize(four.Source(c.width, c.height, 11), request);
      EXPECT_EQ(alone, shared);
      // Two images of nothing but zeros would be equal too, so the test also asks for at least one
      // byte that is not 0.
      EXPECT_NE(std::count(alone.begin(), alone.end(), 0), std::ptrdiff_t(alone.size()));
    }
  }
}

// Every method over random sizes, rectangles and reused or fresh targets
// on a pooled engine, under the sanitizers.
TEST(CgResizePooledTest, RandomResizesStayInsideTheirBuffers) {
  PooledEngine pooled(4);
  // The fixed seed makes a failing run repeatable. The pixels are not checked here: a run passes
  // when the resize returns 0, and reads or writes out of bounds are left to the sanitizers to
  // report.
  std::mt19937 random(1213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int64_t methods[] = {kResizeNearest, kResizeBilinear, kResizeBicubic, kResizeSupersampled, kResizeFiltered};
  for (int run = 0; run < 250; ++run) {
    ObjectNode* source = pooled.Source(pick(1, 30), pick(1, 30), uint32_t(run));
    const CgRecord& record = *CgRecordOf(source);
    // The edges reach up to eight pixels beyond the source. Left and right, and top and bottom,
    // are drawn independently, so rectangles that are empty, reversed or wholly outside occur as
    // well.
    ResizeRequest request{.left100 = pick(-800, record.width * 100 + 800),
                          .top100 = pick(-800, record.height * 100 + 800),
                          .right100 = pick(-800, record.width * 100 + 800),
                          .bottom100 = pick(-800, record.height * 100 + 800),
                          .target_width100 = pick(100, 4500),
                          .target_height100 = pick(100, 4500),
                          .method = methods[pick(0, 4)]};
    SCOPED_TRACE(::testing::Message() << "run " << run << " method " << request.method);
    ObjectNode* destination = CreateObjectAtPath(pooled.engine(), pooled.engine().core.objects.cg, "W0/dst", false, 1);
    if (CgRecordOf(destination) == nullptr) AttachNewCgRecord(pooled.engine(), destination);
    CgRecordOf(destination)->resize_option = uint8_t(pick(0, 1));
    // About one run in four resizes the source into itself. The others go to a destination that
    // may still have the size of an earlier run, with the option on or off, so both reused and new
    // buffers come up.
    ASSERT_EQ(CgResize(pooled.engine(), source, pick(0, 3) == 0 ? nullptr : destination, request), 0);
  }
}

}  // namespace
}  // namespace qv
