// libFuzzer target for the pack reader: the input is written as the one
// pack beside the program, the index is built from it and (with
// QV_FUZZ_PACK_READ) every entry its directory names is located and read.
// Every directory, offset and size must end in an entry or a refusal.
#include <cstddef>
#include <cstdint>

#include "fuzz/pack_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::PackFuzzEngine fuzz;
  fuzz.Reset();
  fuzz.WriteFile("data.qpf", {data, size});
  if (qv::BuildPackIndex(fuzz.engine()) == 0 && QV_FUZZ_PACK_READ) fuzz.ReadEntries({data, size}, 64);
  return 0;
}
