// A fresh engine whose layer tree has its first nodes ("W0" of 640 x 480
// for the main window), with helpers that make layers and groups the way
// the CG commands do.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "script/script_state.h"
#include "tests/core/engine_fixture.h"

namespace qv::test {

// A rectangle as four numbers, for comparisons.
inline std::array<int64_t, 4> Corners(const CgRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

class LayerFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kWindowWidth = 640;
  static constexpr int32_t kWindowHeight = 480;

  LayerFixture() {
    engine().windows.windows[0].width = kWindowWidth;
    engine().windows.windows[0].height = kWindowHeight;
    EXPECT_TRUE(CreateRootObjects(engine()));
    EXPECT_TRUE(AttachLayerRootRecords(engine()));
  }

  Engine& engine() { return fixture_.engine(); }
  ObjectNode* LayerRoot() { return engine().core.objects.cg.root(); }
  ObjectNode* Find(std::string_view path, FindMode mode = FindMode::kAnyKind) {
    return FindObjectByPath(LayerRoot(), path, mode);
  }
  ObjectNode* W0() { return Find("W0", FindMode::kGroup); }
  CgRecord& RecordAt(std::string_view path) { return *CgRecordOf(Find(path)); }

  // A leaf at `path` with a buffer of its size, every pixel `pixel`
  // (0xAARRGGBB), placed at x, y.
  ObjectNode* Layer(std::string_view path, int64_t x, int64_t y, int32_t width, int32_t height,
                    uint32_t pixel = 0xFF102030, int64_t priority = 0) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, path, false, priority);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    EXPECT_NE(record, nullptr) << path;
    if (record == nullptr) return nullptr;
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int64_t i = 0; i < int64_t{width} * height; ++i) std::memcpy(record->pixels + 4 * i, &pixel, 4);
    record->x = x;
    record->y = y;
    return node;
  }

  // A group canvas at `path`, placed at x, y.
  ObjectNode* Group(std::string_view path, int64_t x, int64_t y, int32_t width, int32_t height) {
    CgRecord* record = CgCreateBlank(engine(), path, width, height, 0);
    EXPECT_NE(record, nullptr) << path;
    if (record == nullptr) return nullptr;
    record->x = x;
    record->y = y;
    return Find(path, FindMode::kGroup);
  }

  // Starts the next frame: every group's rectangles empty.
  void NextFrame() { ResetDirtyRects(LayerRoot()->first_child); }

  // The text of the last report, and a fresh start for the next.
  std::string TakeReport() {
    std::string text = engine().core.errors.composed;
    engine().core.errors.composed.clear();
    engine().run.flags.quit = false;
    return text;
  }
  // How many lines of the headless transcript (boxes and dialogs) hold
  // `text` (UTF-8).
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  EngineFixture fixture_{AttachScriptState, AttachCgState};
};

}  // namespace qv::test
