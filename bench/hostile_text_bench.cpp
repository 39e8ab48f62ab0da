// Texts a hostile file or script can make long: a registry export value
// continued over many lines (qvreg import), and the text-input dialog
// painted with a 64 KB prompt and default text (the edit line keeps its
// first 4095 bytes), caret at its end. Both must cost time
// in proportion to the text once, not once per line or per glyph drawn
// out of sight.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/ui/dialog_layouts.h"
#include "platform/ui/form_painter.h"
#include "platform/ui/ui_font.h"
#include "shell/registry/registry_import.h"

namespace qv {
namespace {

// "[HKEY_CURRENT_USER\Software\Game]" and one binary value whose list goes
// on over `lines` lines of one byte each.
std::string ContinuedExport(int lines) {
  std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Game]\r\n\"Blob\"=hex:";
  for (int i = 0; i < lines; ++i) text += i + 1 < lines ? "01,\\\r\n  " : "01\r\n";
  return text;
}

void BM_RegistryContinuedLines(benchmark::State& state) {
  const std::string text = ContinuedExport(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<registry::ImportStep> steps;
    registry::ImportResult result;
    if (!registry::ParseRegistryExport(text, &steps, &result)) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(steps);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegistryContinuedLines)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_TextInputDialogPaint(benchmark::State& state) {
  std::unique_ptr<platform::UiFont> font = platform::UiFont::Open(12);
  if (!font) {
    state.SkipWithError("no dialog font");
    return;
  }
  const std::string text(static_cast<size_t>(state.range(0)), 'W');
  platform::TextInputRequest request;
  request.title = "input";
  request.prompt = text;
  request.initial_text = text;
  request.limit = text.size();
  platform::DialogForm form = platform::TextInputForm(request);
  std::vector<uint8_t> bgra(static_cast<size_t>(form.width) * static_cast<size_t>(form.height) * 4);
  platform::UiPixels pixels{bgra.data(), form.width, form.height, form.width * 4};
  for (auto _ : state) {
    platform::PaintForm(form, *font, pixels);
    benchmark::DoNotOptimize(platform::CaretOf(form, *font));
  }
}
BENCHMARK(BM_TextInputDialogPaint)->Arg(256)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
