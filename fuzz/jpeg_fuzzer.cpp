// libFuzzer target for the JPEG decoder (libjpeg through its memory source
// and error exit): the input is one JPEG file.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ImageFuzzEngine fuzz(qv::kFileTypeJpg);
  fuzz.Decode(data, size);
  return 0;
}
