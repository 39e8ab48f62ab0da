// libFuzzer target for the BMP decoder: the input is one BMP file.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ImageFuzzEngine fuzz(qv::kFileTypeBmp);
  fuzz.Decode(data, size);
  return 0;
}
