// libFuzzer target for text drawing: each input is a font slot (size,
// height, rotation, gradient, anti-aliasing, write mode, bold, colours,
// face), an edge and a pen position, then the text drawn with them into a
// small CG through the engine's FreeType fonts. Every value a script could
// give must end in a drawn or skipped glyph, never outside the canvas or
// the CG.
//
// Input: size, height, edge, x, y (32-bit little-endian), then rotation,
// gradient, anti-alias, write mode, bold and face bytes, colour 1 and 2
// (32-bit), then the text's CP932 bytes (at most 16).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "cg/cg_record.h"
#include "cg/text/cg_text_rows.h"
#include "cg/text/font_list.h"
#include "cg/text/font_slots.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "fuzz/fuzz_engine.h"
#include "script/script_state.h"

namespace {

constexpr size_t kStyleBytes = 5 * 4 + 6 + 2 * 4;
constexpr size_t kMaxTextBytes = 16;

struct FuzzEngine : qv::fuzz::HeadlessEngine {
  qv::ObjectNode* node = nullptr;

  FuzzEngine() {
    qv::Engine& e = *engine;
    qv::AttachScriptState(e);
    qv::AttachCgState(e);
    qv::EnumerateFonts(e);
    e.windows.windows[0].width = 64;
    e.windows.windows[0].height = 48;
    if (!qv::CreateRootObjects(e) || !qv::AttachLayerRootRecords(e)) std::abort();
    node = qv::CreateObjectAtPath(e, e.core.objects.cg, "W0/text", false, 1);
    qv::CgRecord* record = qv::AttachNewCgRecord(e, node);
    if (record == nullptr) std::abort();
    qv::CgSetPixels(*record, qv::CgAllocPixels(e, 64, 48, "fuzz"), 64, 48);
  }
};

int32_t Take32(const uint8_t*& data) {
  const auto value = static_cast<int32_t>(qv::LoadU32Le(data));
  data += 4;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine fuzz;
  if (size < kStyleBytes) return 0;
  qv::Engine& engine = *fuzz.engine;
  const uint8_t* end = data + size;
  qv::FontSlot& slot = qv::CurrentFontSlot(engine);
  slot.size = Take32(data);
  slot.height = Take32(data);
  const int32_t edge = Take32(data), x = Take32(data), y = Take32(data);
  slot.rotation = *data++;
  slot.gradient = *data++;
  slot.anti_alias = *data++;
  slot.write_mode = *data++;
  slot.bold = *data++;
  const uint8_t face = *data++;
  if (qv::FontCount(engine) > 0) slot.face = face % qv::FontCount(engine);
  slot.colour1 = Take32(data);
  slot.colour2 = Take32(data);
  const std::string text(reinterpret_cast<const char*>(data),
                         std::min(static_cast<size_t>(end - data), kMaxTextBytes));
  (void)qv::DrawTextLine(engine, fuzz.node, text, x, y, edge);
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  return 0;
}
