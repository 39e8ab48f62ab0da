// libFuzzer target for save loading: the input, expanded into a save image,
// is memory slot 0, from which LOAD reads records 1 to 3 and 1024 into
// variables of every type (one element and whole arrays); then a pending
// record is merged into the image as into an old save file. Every record
// must end in a loaded value or a refusal, never outside the image or a
// variable.
//
// Input: the 16 header bytes, the offsets of records 1, 2, 3 and 1024, then
// the bytes from 4112 on; so a short input reaches the records.
//
// Built with QV_FUZZ_SAVE_CG=1, the target restores CGs instead: each record
// is loaded into the CG "bg" through the CG layer's record codec, as LOAD
// with a CG named does.
#ifndef QV_FUZZ_SAVE_CG
#define QV_FUZZ_SAVE_CG 0
#endif
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/bytes.h"
#if QV_FUZZ_SAVE_CG
#include "cg/cg_record.h"
#include "cg/cg_save_codec.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#endif
#include "fuzz/fuzz_variables.h"
#include "companion/library_loader.h"
#include "core/engine.h"
#include "fuzz/fuzz_engine.h"
#include "platform/platform.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/save_commands.h"
#include "script/save_data.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "tools/command_reference.h"
#include "tests/script/test_instruction.h"
#include "tools/expr.h"
#include "tools/project_files.h"

namespace {

using qv::tools::Expr;

#if !QV_FUZZ_SAVE_CG
// A LOAD instruction from slot 0: record `number` into `target`.
qv::test::TestInstruction LoadInstruction(int number, const Expr& target) {
  return qv::test::TestInstruction({{1, Expr::Int(0)}, {2, Expr::Int(number)}, {3, target}});
}
#else
// A LOAD instruction from slot 0: record `number` into the CG "bg"
// (keyword 4).
qv::test::TestInstruction LoadCgInstruction(int number) {
  return qv::test::TestInstruction({{1, Expr::Int(0)}, {2, Expr::Int(number)}, {4, Expr::Str("bg")}});
}
#endif

struct FuzzEngine : qv::fuzz::HeadlessEngine {
  std::vector<qv::test::TestInstruction> loads;

  FuzzEngine() {
    qv::Engine& e = *engine;
    qv::AttachScriptState(e);
    if (qv::InstallCommandTable(e, qv::tools::WriteCommandTable(qv::tools::ReferenceCommandTable())) != 0) {
      std::abort();
    }
    qv::BindCompanionLibraries(e, qv::companion::BuiltinLibraryLoader());
    qv::ResetVariableTable(e, 1100);
    auto declare = [&](int number, qv::VariableType type, std::initializer_list<uint32_t> dims) {
      qv::fuzz::DeclareVariable(e, number, type, dims, 1);
    };
    declare(1000, qv::VariableType::kInt, {4});
    declare(1001, qv::VariableType::kReal, {2, 2});
    declare(1002, qv::VariableType::kString, {3});
#if QV_FUZZ_SAVE_CG
    qv::AttachCgState(e);
    qv::InstallCgSaveCodec(e.script->saves.codecs);
    if (!qv::CreateRootObjects(e)) std::abort();
    for (int number : {1, 2, 3}) loads.push_back(LoadCgInstruction(number));
#else
    for (int number : {1, 2, 3, qv::kPackedSlotsRecord}) {
      loads.push_back(LoadInstruction(number, Expr::Whole(1000)));
      loads.push_back(
          LoadInstruction(number, Expr::Element(1001, {Expr::Int(1), Expr::Int(1)}, qv::tools::VarPrefix::kRef)));
      loads.push_back(LoadInstruction(number, Expr::Whole(1002)));
    }
#endif
  }
};

// The save image of an input (see above).
std::vector<uint8_t> ExpandImage(const uint8_t* data, size_t size) {
  constexpr size_t kCompactHead = 32;
  std::vector<uint8_t> image(qv::kSaveRecordsStart, 0);
  std::copy(data, data + std::min<size_t>(size, 16), image.begin());
  const int numbers[] = {1, 2, 3, qv::kPackedSlotsRecord};
  for (size_t i = 0; i < 4 && 16 + 4 * i + 4 <= size; ++i) {
    std::copy(data + 16 + 4 * i, data + 20 + 4 * i, image.begin() + 12 + 4 * numbers[i]);
  }
  if (size > kCompactHead) image.insert(image.end(), data + kCompactHead, data + size);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine fuzz;
  qv::Engine& engine = *fuzz.engine;
  const std::vector<uint8_t> image = ExpandImage(data, size);
  for (const qv::test::TestInstruction& load : fuzz.loads) {
#if QV_FUZZ_SAVE_CG
    // A restore replaces the CG: each load finds one there.
    qv::ObjectTree& cgs = engine.core.objects.cg;
    if (qv::FindObjectByPath(cgs.root(), "W0/bg", qv::FindMode::kLeaf) == nullptr) {
      qv::AttachNewCgRecord(engine, qv::CreateObjectAtPath(engine, cgs, "W0/bg", false, 0));
    }
#endif
    engine.script->saves.slots[0].data = image;
    if (qv::FetchCommandArgs(engine, qv::kCommandLoadData, load.view()) == 0) {
      (void)qv::LoadDataWithArgs(engine);  // refusing the input is as good as loading it
    }
    engine.run.flags.quit = false;
    engine.core.errors.dialog_shown = false;
  }
  // A save merged into the input as into an old save file.
  qv::FreeSaveBuffers(engine, -1);
  (void)qv::BuildVariableRecord(engine, 1000, 2, false, engine.script->saves.pending[2]);
  qv::MergeSaveImage(engine, std::span<const uint8_t>(image));
  for (qv::MemorySaveSlot& slot : engine.script->saves.slots) slot = {};
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  return 0;
}
