// Command 2's resize keywords run as compiled scripts on an engine started
// headless (its worker pool running): which CG receives the result, at
// what size, and what it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "cg/cg_record.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;
using IB = t::InstructionBuilder;

class CgResizeScriptTest : public test::InterpreterFixture {
 protected:
  // Starts a game whose "SYSTEM" task runs the CGEDIT instruction that
  // `keywords` completes on the source "src" (names are taken under W0),
  // once, and runs it. The source is 2 x 2, the corners or one colour;
  // `setup` runs just before the edit.
  void RunEdit(const std::function<void(IB&)>& keywords, std::optional<uint32_t> uniform = std::nullopt,
               const std::function<void()>& setup = {}) {
    B s;
    s.Label("SYSTEM_START");
    IB edit = s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("src"));
    keywords(edit);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    t::GameData game;
    game.scripts.push_back({"start.txt", 0, s.Build()});
    ASSERT_TRUE(LoadGame(game));
    ASSERT_TRUE(AttachLayerRootRecords(engine()));
    source_ = Make("W0/src", 2, 2);
    for (int32_t i = 0; i < 4; ++i) Put(*source_, i % 2, i / 2, uniform.value_or(kCorners[i]));
    if (setup) setup();
    Pass();
  }

  CgRecord* Make(const std::string& path, int32_t width, int32_t height) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, path, false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, nullptr), width, height);
    return record;
  }
  CgRecord* Record(const std::string& path) {
    return CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), path, FindMode::kLeaf));
  }
  static uint32_t At(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, record.pixels + (size_t(y) * record.width + x) * 4, 4);
    return value;
  }
  static void Put(CgRecord& record, int32_t x, int32_t y, uint32_t value) {
    std::memcpy(record.pixels + (size_t(y) * record.width + x) * 4, &value, 4);
  }

  static constexpr uint32_t kCorners[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  CgRecord* source_ = nullptr;
};

TEST_F(CgResizeScriptTest, NearestIntoANewDestinationDoublesEveryPixel) {
  RunEdit([](IB& e) {
    e.Arg("dest1", Expr::Str("big")).Arg("resize_nearest", Expr::Int(1));
    e.Arg("target_width", Expr::Int(4)).Arg("target_height", Expr::Int(4));
  });
  const CgRecord* big = Record("W0/big");
  ASSERT_NE(big, nullptr);
  ASSERT_EQ((std::array{big->width, big->height}), (std::array{4, 4}));
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*big, x, y), kCorners[(y / 2) * 2 + x / 2]) << x << "," << y;
  }
  // The source keeps its pixels and size.
  EXPECT_EQ(source_->width, 2);
  EXPECT_EQ(At(*source_, 1, 1), kCorners[3]);
}

TEST_F(CgResizeScriptTest, WithoutADestinationTheSourceTakesTheNewSize) {
  // Fine target size: 1.99 pixels are 1.
  RunEdit([](IB& e) {
    e.Arg("resize_bilinear", Expr::Int(1)).Arg("target_width100", Expr::Int(300)).Arg("target_height100", Expr::Int(199));
  });
  ASSERT_EQ((std::array{source_->width, source_->height, source_->allocated_width}), (std::array{3, 1, 3}));
  // The first and last target pixels fall on the rectangle's first and last.
  EXPECT_EQ(At(*source_, 0, 0), kCorners[0]);
  EXPECT_EQ(At(*source_, 2, 0), kCorners[1]);
}

TEST_F(CgResizeScriptTest, ARectangleOutsideTheSourceIsNotClamped) {
  // Two pixels left of the source: the first two target columns map
  // outside it, the others onto whole source pixels.
  RunEdit([](IB& e) {
    e.Arg("dest1", Expr::Str("d")).Arg("resize_bicubic", Expr::Int(1)).Arg("left", Expr::Int(-2));
    e.Arg("target_width", Expr::Int(4)).Arg("target_height", Expr::Int(2));
  });
  const CgRecord* d = Record("W0/d");
  ASSERT_NE(d, nullptr);
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(At(*d, 0, y), 0u);
    EXPECT_EQ(At(*d, 1, y), 0u);
    EXPECT_EQ(At(*d, 2, y), kCorners[2 * y]);
    EXPECT_EQ(At(*d, 3, y), kCorners[2 * y + 1]);
  }
}

TEST_F(CgResizeScriptTest, FilteredEnlargementByTwoHasNoBlackPixels) {
  RunEdit([](IB& e) {
    e.Arg("dest1", Expr::Str("d")).Arg("resize_filtered", Expr::Int(1));
    e.Arg("target_width", Expr::Int(3)).Arg("target_height", Expr::Int(3));
  });
  const CgRecord* d = Record("W0/d");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->width, 3);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(At(*d, i % 3, i / 3) >> 24, 255u) << i;
  // The middle lies between all four corners.
  const uint32_t middle = At(*d, 1, 1);
  EXPECT_GT(middle & 0xFF, 0x30u);
  EXPECT_LT(middle & 0xFF, 0x90u);
}

TEST_F(CgResizeScriptTest, SupersampledOfAUniformSourceReproducesIt) {
  RunEdit(
      [](IB& e) {
        e.Arg("dest1", Expr::Str("d")).Arg("resize_super", Expr::Int(1));
        e.Arg("target_width", Expr::Int(7)).Arg("target_height", Expr::Int(5));
      },
      0x80C0FFEE);
  const CgRecord* d = Record("W0/d");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ((std::array{d->width, d->height}), (std::array{7, 5}));
  for (int32_t i = 0; i < 35; ++i) EXPECT_EQ(At(*d, i % 7, i / 7), 0x80C0FFEEu) << i;
}

TEST_F(CgResizeScriptTest, AnUndrawnMethodGivesTransparentBlackOfTheNewSize) {
  RunEdit([](IB& e) {
    e.Arg("resize_bilinear", Expr::Int(2)).Arg("target_width", Expr::Int(5)).Arg("target_height", Expr::Int(4));
  });
  ASSERT_EQ((std::array{source_->width, source_->height}), (std::array{5, 4}));
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(At(*source_, i % 5, i / 5), 0u) << i;
}

struct SubRowCase {
  const char* name;
  int64_t left100, right100, bottom100;
  uint32_t row3;  // the grey level of target row 3
};
class SupersampledLastRowTest : public CgResizeScriptTest, public ::testing::WithParamInterface<SubRowCase> {};

uint32_t Grey(uint32_t level) { return 0xFF000000u | level * 0x010101u; }

// A 12 x 8 source whose row y is grey 30 y, to 6 x 4 by the supersampled
// bilinear: target row 3 averages the sub-rows from source rows 6 and 7.
// The second sub-row, on the last row, is sampled there when it starts at
// the row's first byte (and held on that row when its fraction would reach
// past it); starting further on, it takes the first sub-row's place.
TEST_P(SupersampledLastRowTest, SamplesTheLastRowFromItsStart) {
  const SubRowCase& c = GetParam();
  RunEdit(
      [&](IB& e) {
        e.Arg("dest1", Expr::Str("d")).Arg("resize_super", Expr::Int(1));
        e.Arg("left100", Expr::Int(c.left100)).Arg("top100", Expr::Int(0));
        e.Arg("right100", Expr::Int(c.right100)).Arg("bottom100", Expr::Int(c.bottom100));
        e.Arg("target_width", Expr::Int(6)).Arg("target_height100", Expr::Int(450));
      },
      std::nullopt,
      [&] {
        CgSetPixels(*source_, CgAllocPixels(engine(), 12, 8, nullptr), 12, 8);
        for (int32_t i = 0; i < 96; ++i) Put(*source_, i % 12, i / 12, Grey(30 * static_cast<uint32_t>(i / 12)));
      });
  const CgRecord* d = Record("W0/d");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ((std::array{d->width, d->height}), (std::array{6, 4}));
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(*d, x, 3), Grey(c.row3)) << x;
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, SupersampledLastRowTest,
    ::testing::Values(
        // Sub-rows at rows 6 and 7, both at fraction 0: (180 + 210 + 1) >> 1.
        SubRowCase{"AtColumnZero", 0, 1000, 700, 195},
        // Row 6 at fraction 109 gives 192, row 7 at 128 is held there: 210.
        SubRowCase{"WithAFractionHeldOnTheLastRow", 0, 1000, 750, 201},
        // From column 1 the sub-row starts past the last row's start.
        SubRowCase{"FromColumnOne", 100, 1100, 700, 180}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct UndrawnCase {
  const char* name;
  int32_t width, height;  // of the destination, painted with Numbered
  uint8_t resize_option;
  int32_t target_width, target_height;
  // What pixel (x, y) of the result holds.
  std::function<uint32_t(int32_t x, int32_t y)> pixel;
};
class UndrawnMethodTest : public CgResizeScriptTest, public ::testing::WithParamInterface<UndrawnCase> {};

uint32_t Numbered(int32_t index) { return 0xFF000000u | static_cast<uint32_t>(index) * 0x010203u; }

// A method without a kernel draws nothing into the buffer the result goes
// to: a reused one keeps its bytes, read with the new row length when it
// shrank in place; a new one is transparent black.
TEST_P(UndrawnMethodTest, KeepsWhatTheBufferHeld) {
  const UndrawnCase& c = GetParam();
  CgRecord* d = nullptr;
  RunEdit(
      [&](IB& e) {
        e.Arg("dest1", Expr::Str("d")).Arg("resize_bilinear", Expr::Int(2));
        e.Arg("target_width", Expr::Int(c.target_width)).Arg("target_height", Expr::Int(c.target_height));
      },
      std::nullopt,
      [&] {
        d = Make("W0/d", c.width, c.height);
        for (int32_t i = 0; i < c.width * c.height; ++i) Put(*d, i % c.width, i / c.width, Numbered(i));
        d->resize_option = c.resize_option;
      });
  ASSERT_EQ((std::array{d->width, d->height}), (std::array{c.target_width, c.target_height}));
  for (int32_t y = 0; y < c.target_height; ++y) {
    for (int32_t x = 0; x < c.target_width; ++x) EXPECT_EQ(At(*d, x, y), c.pixel(x, y)) << x << "," << y;
  }
  // The source is untouched.
  EXPECT_EQ(At(*source_, 1, 1), kCorners[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, UndrawnMethodTest,
    ::testing::Values(
        UndrawnCase{"SameSize", 3, 2, 0, 3, 2, [](int32_t x, int32_t y) { return Numbered(y * 3 + x); }},
        UndrawnCase{"ShrunkInPlace", 4, 3, 1, 2, 2, [](int32_t x, int32_t y) { return Numbered(y * 2 + x); }},
        UndrawnCase{"NewBuffer", 4, 3, 0, 2, 2, [](int32_t, int32_t) { return 0u; }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qv
