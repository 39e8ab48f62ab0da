// libFuzzer target for update packs: the input is a little-endian 32-bit
// length n, then n bytes of "data.qpf", then "update1.qpf". The index is
// built from both (the update pack hides the entries it replaces) and the
// entries of both directories are located and read.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "fuzz/pack_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::PackFuzzEngine fuzz;
  if (size < 4) return 0;
  const size_t base_size = std::min<size_t>(qv::LoadU32Le(data), size - 4);
  const std::span<const uint8_t> base(data + 4, base_size);
  const std::span<const uint8_t> update(data + 4 + base_size, size - 4 - base_size);
  fuzz.Reset();
  fuzz.WriteFile("data.qpf", base);
  fuzz.WriteFile("update1.qpf", update);
  if (qv::BuildPackIndex(fuzz.engine()) != 0) return 0;
  fuzz.ReadEntries(base, 16);
  fuzz.ReadEntries(update, 16);
  return 0;
}
