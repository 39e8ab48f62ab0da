// A fresh engine with a main window root ("W0") for compositor tests, with
// helpers that make layers and groups and invalidate them the way the CG
// commands do, and render the main window as the frame step does.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "render/compositor.h"
#include "pixels/render_state.h"
#include "script/script_state.h"
#include "tests/core/engine_fixture.h"

namespace qv::test {

inline CpuFeatureFlags CpuForSet(PrimitiveSet set) {
  CpuFeatureFlags cpu = DetectCpuFeatures();
  cpu.sse = cpu.sse2 = set == PrimitiveSet::kSse ? 1 : 0;
  return cpu;
}

class CompositorScene {
 public:
  // workers 0: no pool (the rows run on the calling thread).
  explicit CompositorScene(int32_t width = 64, int32_t height = 48, PrimitiveSet set = PrimitiveSet::kSse,
                           int workers = 0) {
    WindowRecord& window = engine().windows.windows[0];
    window.width = width;
    window.height = height;
    window.visible = 1;
    ok_ = CreateRootObjects(engine()) && AttachLayerRootRecords(engine());
    InitBlendTables(engine().render);
    InitPixelPrimitives(engine().render, CpuForSet(set), true, true);
    if (workers > 0) engine().worker_pool.Start(workers);
  }

  bool ok() const { return ok_; }
  Engine& engine() { return fixture_.engine(); }
  EngineFixture& fixture() { return fixture_; }
  ObjectNode* Find(std::string_view path, FindMode mode = FindMode::kAnyKind) {
    return FindObjectByPath(engine().core.objects.cg.root(), path, mode);
  }
  ObjectNode* W0() { return Find("W0", FindMode::kGroup); }
  CgRecord& Root() { return *CgRecordOf(W0()); }

  // A leaf with a buffer of its size, every pixel `pixel` (0xAARRGGBB),
  // placed at x, y and invalidated.
  ObjectNode* Layer(std::string_view path, int64_t x, int64_t y, int32_t width, int32_t height,
                    uint32_t pixel = 0xFF102030, int64_t priority = 0) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, path, false, priority);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    if (record == nullptr) return nullptr;
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int64_t i = 0; i < int64_t{width} * height; ++i) std::memcpy(record->pixels + 4 * i, &pixel, 4);
    record->x = x;
    record->y = y;
    InvalidateLayer(engine(), node);
    return node;
  }

  // The same with random pixels.
  ObjectNode* RandomLayer(std::string_view path, int64_t x, int64_t y, int32_t width, int32_t height,
                          std::mt19937& random, int64_t priority = 0) {
    ObjectNode* node = Layer(path, x, y, width, height, 0, priority);
    if (node != nullptr) FillRandomPixels(*CgRecordOf(node), random);
    return node;
  }

  static void FillRandomPixels(CgRecord& record, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 5);
    for (int64_t i = 0; i < int64_t{record.width} * record.height * 4; ++i) {
      const int kind = pick(random);
      record.own_buffer[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(byte(random));
    }
  }

  // A group canvas, placed at x, y and invalidated.
  ObjectNode* Group(std::string_view path, int64_t x, int64_t y, int32_t width, int32_t height, int64_t priority = 0) {
    CgRecord* record = CgCreateBlank(engine(), path, width, height, priority);
    if (record == nullptr) return nullptr;
    record->x = x;
    record->y = y;
    ObjectNode* node = Find(path, FindMode::kGroup);
    InvalidateLayer(engine(), node);
    return node;
  }

  // A frame: the counter, the main window's rendering, the rectangles
  // reset. The rendering's result.
  int RenderFrame() {
    BeginFrame();
    const int result = RenderWindow(engine(), 0);
    EndFrame();
    return result;
  }
  void BeginFrame() { ++engine().frame.frame_counter; }
  void EndFrame() { ResetDirtyRects(engine().core.objects.cg.root()->first_child); }

  // The main window's pixels.
  std::vector<uint8_t> Frame() {
    const CgRecord& root = Root();
    const uint8_t* p = root.own_buffer.get();
    return std::vector<uint8_t>(p, p + int64_t{root.width} * root.height * 4);
  }
  uint32_t PixelAt(int64_t x, int64_t y) {
    uint32_t value;
    std::memcpy(&value, Root().own_buffer.get() + (y * Root().width + x) * 4, 4);
    return value;
  }

 private:
  EngineFixture fixture_{AttachScriptState, AttachCgState};
  bool ok_ = false;
};

}  // namespace qv::test
