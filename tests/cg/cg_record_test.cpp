// CG records: defaults, the pixel-buffer allocation rule and its refusals,
// the empty image, and records that have no pixel buffer yet.
#include "cg/cg_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/pixel_memory_budget.h"
#include "base/text_encoding.h"
#include "tests/cg/layer_fixture.h"

namespace qv {
namespace {

using CgRecordTest = test::LayerFixture;

TEST_F(CgRecordTest, ANewRecordHasTheDefaultsAndNoPixelBuffer) {
  ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/new", false, 0);
  CgRecord* record = AttachNewCgRecord(engine(), node);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(CgRecordOf(node), record);
  EXPECT_EQ(record->visible, 1);
  EXPECT_EQ(record->opacity, 256);
  EXPECT_EQ(record->width, 1);
  EXPECT_EQ(record->height, 1);
  EXPECT_EQ(record->allocated_width, 1);
  EXPECT_EQ(record->allocated_height, 1);
  EXPECT_EQ(record->scale_x, 10000);
  EXPECT_EQ(record->scale_y, 10000);
  EXPECT_EQ(record->tone, 0x808080);
  EXPECT_EQ(record->tone2, 0x808080);
  EXPECT_EQ(record->saturation, 128);
  EXPECT_EQ(record->saturation2, 128);
  EXPECT_EQ(record->rule_progress, 256);
  EXPECT_EQ(record->reference_count, 1);
  EXPECT_EQ(record->has_transparency, 0);
  EXPECT_EQ(record->filtered_copy_frame, 0u);
  EXPECT_EQ(record->kind, CgKind::kSoftware);
  EXPECT_TRUE(record->mask_path.empty());
  EXPECT_EQ(record->pixels, nullptr);
  EXPECT_EQ(record->own_buffer, nullptr);
  EXPECT_EQ(AttachNewCgRecord(engine(), nullptr), nullptr);
}

TEST_F(CgRecordTest, BuffersHoldASpareRowAndFourSpareBytes) {
  EXPECT_EQ(PixelBufferBytes(1000, 1), 8004u);
  EXPECT_EQ(PixelBufferBytes(1, 1), 12u);
  EXPECT_EQ(PixelBufferBytes(0, 0), 4u);
  PixelBuffer buffer = CgAllocPixels(engine(), 1000, 1, "name");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % 16, 0u);
  // The whole size is there and zeroed (the sanitizer checks the bounds).
  for (size_t i = 0; i < 8004; ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(CgRecordTest, AWidthOver8192IsRefusedWhateverTheHeight) {
  for (int64_t height : {int64_t{0}, int64_t{1}, int64_t{5}, int64_t{1} << 40}) {
    EXPECT_EQ(CgAllocPixels(engine(), 8193, height, "name"), nullptr) << height;
    EXPECT_EQ(TranscriptCount("ＣＧサイズが大きすぎます。X=8193, Y=" + std::to_string(height)), 1u) << height;
    EXPECT_TRUE(engine().run.flags.quit.load());
    EXPECT_EQ(TakeReport(), BuiltinText("メモリ不足です。")) << height;
  }
  EXPECT_NE(CgAllocPixels(engine(), 8192, 1, "name"), nullptr);
}

TEST_F(CgRecordTest, AHostileHeightIsAMemoryShortageWithoutAnAllocation) {
  // The size is refused before the heap is asked: the sanitizer would
  // report an allocation of this size.
  EXPECT_EQ(PixelBufferBytes(1, int64_t{1} << 40), 0u);
  EXPECT_EQ(PixelBufferBytes(8192, INT64_MAX), 0u);
  EXPECT_EQ(PixelBufferBytes(-1, 1), 0u);
  EXPECT_EQ(CgAllocPixels(engine(), 1, int64_t{1} << 40, "name"), nullptr);
  EXPECT_EQ(TakeReport(), BuiltinText("メモリ不足です。"));
  // Without a name (a group canvas) the shortage is 104030.
  EXPECT_EQ(CgAllocPixels(engine(), 8192, INT32_MAX, nullptr), nullptr);
  EXPECT_EQ(TakeReport(), BuiltinText("メモリ不足のため[%s]ファイルを\n読み込めませんでした。"));
  // A height alone never shows the size box.
  EXPECT_EQ(TranscriptCount("ＣＧサイズ"), 0u);
}

// Every buffer is charged to the process's pixel-memory budget while it
// lives, whichever owner it moves to, and given back once.
TEST_F(CgRecordTest, BuffersAreChargedToTheBudgetUntilFreed) {
  const uint64_t before = PixelMemoryInUse();
  PixelBuffer first = CgAllocPixels(engine(), 100, 10, "name");
  const uint64_t first_bytes = (PixelBufferBytes(100, 10) + 15) / 16 * 16;
  EXPECT_EQ(PixelMemoryInUse(), before + first_bytes);
  {
    CgRecord record;
    CgSetPixels(record, std::move(first), 100, 10);
    EXPECT_EQ(PixelMemoryInUse(), before + first_bytes);
    CgSetPixels(record, CgAllocPixels(engine(), 3, 3, "name"), 3, 3);
    EXPECT_EQ(PixelMemoryInUse(), before + (PixelBufferBytes(3, 3) + 15) / 16 * 16);
  }
  EXPECT_EQ(PixelMemoryInUse(), before);
  // A refused size charges nothing.
  EXPECT_EQ(CgAllocPixels(engine(), 1, int64_t{1} << 40, "name"), nullptr);
  EXPECT_EQ(PixelMemoryInUse(), before);
  TakeReport();
  // A charge past the budget is refused whole.
  EXPECT_FALSE(ChargePixelMemory(PixelMemoryBudget() - PixelMemoryInUse() + 1));
  EXPECT_EQ(PixelMemoryInUse(), before);
}

TEST_F(CgRecordTest, TheEmptyImageIsOneTransparentPixel) {
  CgRecord& record = *CgRecordOf(Layer("W0/e", 0, 0, 4, 3, 0xFFFFFFFF));
  record.has_transparency = 1;
  ASSERT_EQ(CgMakeEmpty(engine(), record), 0);
  EXPECT_EQ(record.width, 1);
  EXPECT_EQ(record.height, 1);
  EXPECT_EQ(record.allocated_width, 1);
  EXPECT_EQ(record.allocated_height, 1);
  EXPECT_EQ(record.has_transparency, 0);
  ASSERT_NE(record.pixels, nullptr);
  uint32_t pixel = 0;
  std::memcpy(&pixel, record.pixels, 4);
  EXPECT_EQ(pixel, 0x00808080u);
}

// Whether a record's pixels can be taken at its size: every pixel reader
// and writer asks this, so a size its buffer was not made for is never
// read or written.
TEST_F(CgRecordTest, OnlyARecordWithinItsBufferHoldsPixelsOfItsSize) {
  struct Case {
    const char* name;
    int32_t width, height;
    bool holds;
  };
  const Case cases[] = {
      {"its own size", 4, 3, true},
      {"smaller", 2, 1, true},
      {"wider", 5, 3, false},
      {"taller", 4, 4, false},
      {"same area, other shape", 6, 2, false},
      {"no width", 0, 3, false},
      {"negative height", 4, -1, false},
  };
  for (const Case& c : cases) {
    const std::string path = "W0/case" + std::to_string(&c - cases);
    CgRecord& record = *CgRecordOf(Layer(path, 0, 0, 4, 3, 0x00000000));
    record.width = c.width;
    record.height = c.height;
    EXPECT_EQ(HoldsPixelsOfItsSize(record), c.holds) << c.name;
    // Transparent pixels are normalised only where the record holds them.
    NormalizeTransparent(record);
    uint32_t first = 0;
    std::memcpy(&first, record.own_buffer.get(), 4);
    EXPECT_EQ(first, c.holds ? 0x00808080u : 0u) << c.name;
  }
  CgRecord bare;
  EXPECT_FALSE(HoldsPixelsOfItsSize(bare));
}

// A record made by CreateCgRecord has no pixels until an image is loaded:
// every record operation takes it as it is.
TEST_F(CgRecordTest, ARecordWithoutPixelsIsSafeForEveryOperation) {
  ObjectNode* bare = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/bare", false, 0);
  CgRecord& record = *AttachNewCgRecord(engine(), bare);
  record.width = 300;
  record.height = 200;
  record.x = 10;
  ObjectNode* other = Layer("W0/other", 0, 0, 2, 2);
  NextFrame();

  NormalizeTransparent(record);
  CgDropFilteredCopy(record);
  EXPECT_EQ(record.pixels, nullptr);
  EXPECT_EQ(InvalidateLayer(engine(), bare), 0);
  EXPECT_EQ(test::Corners(CgRecordOf(W0())->dirty_rect), (std::array<int64_t, 4>{10, 0, 309, 199}));
  EXPECT_EQ(InvalidateLayerDirtyRect(engine(), bare), 0);
  EXPECT_EQ(InvalidateChildren(W0()), 0);
  EXPECT_EQ(CgSwap(engine(), bare, other, 2), 0);
  EXPECT_EQ(Find("W0/other", FindMode::kLeaf), bare);
  NextFrame();
  // A bare group: its children are collected, nothing is drawn.
  ObjectNode* group = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/g", true, 0);
  AttachNewCgRecord(engine(), group);
  Layer("W0/g/child", 0, 0, 1, 1);
  EXPECT_EQ(InvalidateLayerDirtyRect(engine(), group), 0);
  EXPECT_EQ(CgRecordOf(group)->changed, 1);
  NextFrame();
  EXPECT_EQ(CgRecordOf(group)->changed, 0);
  EXPECT_EQ(TakeReport(), "");
}

}  // namespace
}  // namespace qv
