// libFuzzer target for the engine's PNG and WebP loading (QV_FUZZ_IMAGE_TYPE):
// the input is one file, loaded through LoadImageByType, so the glue
// between the companion library and the CG record (sizes, rows, alpha,
// the pixel buffer) meets every header the library accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ImageFuzzEngine fuzz(QV_FUZZ_IMAGE_TYPE);
  fuzz.Decode(data, size);
  return 0;
}
