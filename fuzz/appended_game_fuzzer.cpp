// libFuzzer target for a game appended to the program file: the input is
// the program file. Its ELF header and section table give the bare size,
// the "QVER" header after it the pack, whose index is built and whose
// entries are read from the program file. Every size and offset must end
// in a game, no game or a refusal.
#include <cstddef>
#include <cstdint>

#include "core/appended_data.h"
#include "fuzz/pack_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::PackFuzzEngine fuzz;
  fuzz.Reset();
  fuzz.WriteFile("game", {data, size});
  qv::Engine& engine = fuzz.engine();
  if (qv::DetectAppendedData(engine, "game") != 1 || qv::BuildPackIndex(engine) != 0) return 0;
  const uint64_t base = engine.core.files.packs.appended.base();
  if (base < size) fuzz.ReadEntries({data + base, size - static_cast<size_t>(base)}, 16);
  return 0;
}
