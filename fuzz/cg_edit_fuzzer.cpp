// libFuzzer target for CGEDIT (command 2): each input is one instruction
// with a random operation row, random source and destinations among small
// CGs (opaque, with transparency, a group, one sharing another's record,
// one without pixels, a missing one, a group path), random rectangle
// edges, target sizes and parameters. Every instruction must end in a
// result or a refusal, never outside a pixel buffer.
//
// Input: row, name choices, a byte of keyword flags, then 32-bit values
// (p1, p2, the four edges, the four fine edges, two target sizes) while the
// input lasts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "cg/cg_commands.h"
#include "cg/cg_edit_rows.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "fuzz/fuzz_engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "tests/script/test_instruction.h"
#include "tools/command_reference.h"
#include "tools/expr.h"
#include "tools/project_files.h"

namespace {

using qv::tools::Expr;

// The names an instruction can give, sources and destinations alike.
const char* const kNames[] = {"a", "b", "g/", "twin", "bare", "missing", "new", "g/child", "", "a"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

struct FuzzEngine : qv::fuzz::HeadlessEngine {
  FuzzEngine() {
    qv::Engine& e = *engine;
    qv::AttachScriptState(e);
    qv::AttachCgState(e);
    if (qv::InstallCommandTable(e, qv::tools::WriteCommandTable(qv::tools::ReferenceCommandTable())) != 0) {
      std::abort();
    }
    e.windows.windows[0].width = 64;
    e.windows.windows[0].height = 48;
    if (!qv::CreateRootObjects(e) || !qv::AttachLayerRootRecords(e)) std::abort();
  }

  qv::CgRecord* Leaf(const char* path, int32_t width, int32_t height, uint8_t alpha) {
    qv::ObjectNode* node = qv::CreateObjectAtPath(*engine, engine->core.objects.cg, path, false, 1);
    qv::CgRecord* record = qv::AttachNewCgRecord(*engine, node);
    if (record == nullptr) std::abort();
    if (width == 0) return record;  // no pixels at all
    qv::CgSetPixels(*record, qv::CgAllocPixels(*engine, width, height, "fuzz"), width, height);
    for (int32_t i = 0; i < width * height; ++i) {
      const uint8_t pixel[4] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i), alpha};
      std::memcpy(record->pixels + 4 * i, pixel, 4);
    }
    record->has_transparency = alpha != 255;
    return record;
  }

  // The layer tree back to its small CGs.
  void ResetLayers() {
    qv::Engine& e = *engine;
    qv::ObjectNode* w0 = qv::FindObjectByPath(e.core.objects.cg.root(), "W0", qv::FindMode::kGroup);
    while (w0->first_child != nullptr) {
      qv::ObjectNode* child = w0->first_child;
      while (child->group && child->first_child != nullptr) child = child->first_child;
      qv::CgNodeFree(e, *child);
    }
    Leaf("W0/a", 5, 4, 255);
    Leaf("W0/b", 3, 7, 90);
    if (qv::CgCreateBlank(e, "W0/g", 6, 5, 1) == nullptr) std::abort();
    Leaf("W0/g/child", 2, 2, 200);
    Leaf("W0/bare", 0, 0, 0);
    qv::ObjectNode* twin = qv::CreateObjectAtPath(e, e.core.objects.cg, "W0/twin", false, 1);
    qv::ShareCgRecord(twin, qv::CgRecordOf(qv::FindObjectByPath(e.core.objects.cg.root(), "W0/a",
                                                                qv::FindMode::kLeaf)));
  }
};

// The next 32-bit value of the input, or 0 once it has run out.
int32_t Take(const uint8_t*& data, size_t& size) {
  if (size < 4) {
    size = 0;
    return 0;
  }
  const int32_t value = static_cast<int32_t>(qv::LoadU32Le(data));
  data += 4;
  size -= 4;
  return value;
}

}  // namespace

// The layer tree keeps every node it ever made until the engine goes, so
// the engine is made anew now and then.
constexpr int kInputsPerEngine = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<FuzzEngine> made;
  static int inputs = 0;
  if (size < 4) return 0;
  if (made == nullptr || ++inputs % kInputsPerEngine == 0) {
    made.reset();
    made = std::make_unique<FuzzEngine>();
  }
  FuzzEngine& fuzz = *made;
  qv::Engine& engine = *fuzz.engine;
  fuzz.ResetLayers();
  const auto rows = qv::CgEditRows();
  const qv::EditRow& row = rows[data[0] % rows.size()];
  const uint8_t names = data[1], destinations = data[2], flags = data[3];
  data += 4;
  size -= 4;

  qv::test::TestInstruction instruction;
  instruction.Add({qv::kEditSource, Expr::Str(kNames[names % kNameCount])});
  for (int i = 0; i < (destinations & 3); ++i) {
    instruction.Add({static_cast<uint8_t>(qv::kEditDestination1 + i),
                     Expr::Str(kNames[(destinations >> (2 + 2 * i)) % kNameCount])});
  }
  if (row.operation != qv::EditOperation::kNoOperation) instruction.Add({row.keyword, Expr::Int(1)});
  instruction.Add({qv::kEditP1, Expr::Int(Take(data, size))});
  instruction.Add({qv::kEditP2, Expr::Int(Take(data, size))});
  for (int i = 0; i < 4; ++i) {
    const int32_t value = Take(data, size);
    if ((flags >> i) & 1) instruction.Add({static_cast<uint8_t>(qv::kEditLeft + i), Expr::Int(value)});
  }
  for (int i = 0; i < 4; ++i) {
    const int32_t value = Take(data, size);
    if ((flags >> 4) & 1) instruction.Add({static_cast<uint8_t>(qv::kEditLeft100 + i), Expr::Int(value)});
  }
  const int32_t width = Take(data, size), height = Take(data, size);
  if ((flags >> 5) & 1) {
    instruction.Add({qv::kEditTargetWidth, Expr::Int(width)});
    instruction.Add({qv::kEditTargetHeight, Expr::Int(height)});
  }
  if ((flags >> 6) & 1) instruction.Add({qv::kEditText, Expr::Str("text")});

  if (qv::FetchCommandArgs(engine, qv::kCommandCgEdit, instruction.view()) == 0) {
    (void)qv::CgEditWithArgs(engine);  // refusing the instruction is as good as running it
  }
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  return 0;
}
