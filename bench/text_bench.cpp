// Drawing a 40-character message line at size 24 into a CG, anti-aliased
// and 1-bit: warm (every glyph cached, so only the colouring and the writes
// are left) and cold (the glyph cache emptied before every line), beside
// FreeType rendering the same glyphs on its own at the canvas's scale (4x
// for anti-aliasing, 1x without), in the same run. Targets: warm at most
// 0.1 ms a line; cold at most twice FreeType alone.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "bench/bench_report.h"
#include "cg/cg_record.h"
#include "cg/text/cg_text_rows.h"
#include "cg/text/font_list.h"
#include "cg/text/font_slots.h"
#include "cg/text/font_state.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/script_state.h"

namespace qv {
namespace {

// Times one 40-character line drawn by the engine, warm and cold, against FreeType rendering the
// same characters. The four line benchmarks go through DrawLine and share a single TextBench, so
// the font slot and the glyph cache carry over from one to the next; DrawLine therefore sets the
// smoothing flag and draws once untimed before it measures. BM_FreeTypeAlone finds its own face
// through fontconfig and uses nothing of the engine. Report looks the results up by benchmark name
// and checks warm lines against a fixed time and cold ones against a ratio.
constexpr int kRepetitions = 9;
constexpr double kWarmTargetMs = 0.1;
constexpr double kColdAllowance = 2.0;
constexpr int32_t kSize = 24;

// 28 double-byte and 12 one-byte characters.
constexpr const char* kLineUtf8 = "吾輩は猫である。名前はまだ無い。どこで生れたか見当がつかHello, world";

struct TextBench {
  // Declared ahead of the engine, which is built from it and has to be destroyed first.
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);
  // The engine draws the converted text; BM_FreeTypeAlone decodes the UTF-8 constant itself.
  std::string line = BuiltinText(kLineUtf8);
  ObjectNode* node = nullptr;

  TextBench() {
    engine->windows.windows[0].width = 1024;
    engine->windows.windows[0].height = 64;
    AttachScriptState(*engine);
    AttachCgState(*engine);
    EnumerateFonts(*engine);
    // The roots have to exist before the line's node can be created under the CG root.
    if (!CreateRootObjects(*engine) || !AttachLayerRootRecords(*engine)) std::abort();
    node = CreateObjectAtPath(*engine, engine->core.objects.cg, "W0/line", false, 1);
    CgRecord* record = AttachNewCgRecord(*engine, node);
    if (record == nullptr) std::abort();
    // Wide enough for the line: 28 cells of 24 pixels and 12 of 12 make 816 of the 1000 pixels.
    CgSetPixels(*record, CgAllocPixels(*engine, 1000, 32, "bench"), 1000, 32);
    FontSlot& slot = CurrentFontSlot(*engine);
    slot.size = slot.height = kSize;
    slot.colour2 = 0xA0C8FF;
  }

  // Draws the line; its end must lie past 40 characters of half-width.
  void Draw() {
    const int64_t end = DrawTextLine(*engine, node, line, 0, 4, 0);
    // The bound is 40 * 24 / 2 = 480, and 480 itself passes. A shorter result means that
    // characters are missing, and a time for that line would mislead.
    if (end < 40 * kSize / 2) std::abort();
  }
};

// Built on the first call and kept until the program ends, so the fonts are enumerated once for
// all line benchmarks.
TextBench& Bench() {
  static TextBench bench;
  return bench;
}

void DrawLine(benchmark::State& state, bool smooth, bool cold) {
  TextBench& bench = Bench();
  CurrentFontSlot(*bench.engine).anti_alias = smooth ? 1 : 0;
  // Fills the glyph cache for the chosen smoothing, so a warm loop starts with its glyphs in
  // place.
  bench.Draw();
  for (auto _ : state) {
    // Inside the timed loop, so a cold time includes emptying the cache.
    if (cold) ClearGlyphCache(bench.engine->cg->fonts.cache);
    bench.Draw();
  }
  state.SetItemsProcessed(state.iterations() * 40);
}

// The function names double as the result names that Report searches for; renaming one means
// changing its string there too.
void BM_LineWarmSmooth(benchmark::State& state) { DrawLine(state, true, false); }
void BM_LineWarmMono(benchmark::State& state) { DrawLine(state, false, false); }
void BM_LineColdSmooth(benchmark::State& state) { DrawLine(state, true, true); }
void BM_LineColdMono(benchmark::State& state) { DrawLine(state, false, true); }
BENCHMARK(BM_LineWarmSmooth)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LineWarmMono)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LineColdSmooth)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LineColdMono)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

// FreeType alone: the same face and characters, a cell of `scale` x 24
// pixels, each glyph loaded and rendered monochrome.
void BM_FreeTypeAlone(benchmark::State& state) {
  const int32_t scale = static_cast<int32_t>(state.range(0));
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  // fontconfig expects both substitutions, the configuration's and then the defaults, before a
  // match is asked for.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  // Points into the matched pattern, so it is not freed here and is valid only while match exists.
  FcChar8* file = nullptr;
  FT_Face face = nullptr;
  if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
      FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  // Sized as the engine sizes it: the cell is the Windows ascent plus
  // descent.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Without an OS/2 table the em square stands in for the cell.
  const double cell_units = os2 != nullptr ? os2->usWinAscent + os2->usWinDescent : face->units_per_EM;
  // At 72 dpi a point is a pixel, and sizes are in 64ths. With 2048 units per em and a cell of
  // 2560, scale 4 gives 96 * 2048 / 2560 = 76.8 pixels, passed as 4915.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(scale * kSize * face->units_per_EM / cell_units * 64)),
                   72, 72);
  std::vector<uint32_t> codes;
  const std::string utf32 = kLineUtf8;
  for (size_t i = 0; i < utf32.size();) {
    const auto lead = static_cast<uint8_t>(utf32[i]);
    // The lead byte alone decides the length; nothing is validated, so the constant must be
    // well-formed UTF-8.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits, and each following byte adds six. For は, E3 81 AF, the
    // mask is 0x0F: 3, then 0xC1, then 0x306F.
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<uint8_t>(utf32[i + k]) & 0x3F);
    codes.push_back(code);
    i += length;
  }
  for (auto _ : state) {
    for (uint32_t code : codes) {
      // Embedded bitmaps are passed over so that the outline is always rendered. Repeated
      // characters such as は are loaded and rendered again, which makes 40 glyphs an iteration.
      FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  // The face goes before the library that owns it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
}
// The arguments give cells of 96 and 24 pixels and end up in the result names, as in
// BM_FreeTypeAlone/4.
BENCHMARK(BM_FreeTypeAlone)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("A 40-character line at size 24: medians, same run");
  for (const char* warm : {"BM_LineWarmSmooth", "BM_LineWarmMono"}) {
    bench::PrintCheck(warm, runs.Milliseconds(warm), "ms", kWarmTargetMs, false);
  }
  // Smooth lines are set against the 4x rendering; 1-bit lines against 1x and also against 4x.
  const std::pair<const char*, const char*> pairs[] = {{"BM_LineColdSmooth", "BM_FreeTypeAlone/4"},
                                                       {"BM_LineColdMono", "BM_FreeTypeAlone/1"},
                                                       {"BM_LineColdMono", "BM_FreeTypeAlone/4"}};
  for (const auto& [cold, alone] : pairs) {
    const std::optional<double> ours = runs.Milliseconds(cold), theirs = runs.Milliseconds(alone);
    char yardstick[96] = "";
    // Written only when both medians exist; otherwise the check gets an empty note.
    if (ours && theirs) std::snprintf(yardstick, sizeof yardstick, "%.3f ms against %.3f ms", *ours, *theirs);
    bench::PrintCheck(std::string(cold) + " / " + alone, bench::Ratio(ours, theirs), "x", kColdAllowance, false,
                      yardstick);
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report, true); }
