// libFuzzer target for JPEG frame sequences: the input is one sequence
// file, loaded from the memory file cache into a CG, which then shows its
// first, middle and last frames and one past the end with the decoder that
// every input shares (so a frame meets the decoder an earlier failure
// left). Every input must end in frames or a refusal, never outside the
// file image, a frame's images or the CG's pixels.
#include <cstddef>
#include <cstdint>

#include "cg/cg_record.h"
#include "cg/jpeg_sequence/jpeg_sequence.h"
#include "fuzz/image_fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::fuzz::ImageFuzzEngine fuzz(qv::kFileTypeOther);
  fuzz.Hold(data, size);
  qv::Engine& engine = fuzz.engine();
  qv::CgRecord record;
  if (qv::LoadSequenceFile(engine, record, "fuzz.png") == 0) {
    const int64_t count = record.sequence->frame_count;
    for (const int64_t frame : {int64_t{0}, count / 2, count - 1, count}) {
      qv::ShowSequenceFrame(engine, nullptr, record, frame);
    }
  }
  // Only the first report shows a dialog; later ones just set the flag.
  engine.run.flags.quit = false;
  return 0;
}
