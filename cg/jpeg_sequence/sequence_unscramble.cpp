#include "cg/jpeg_sequence/sequence_unscramble.h"

namespace qv {

void UnscrambleSequenceImage(const uint8_t* in, uint8_t* out, size_t size) {
  for (size_t j = 0; j < size; ++j) out[j] = static_cast<uint8_t>(in[j] ^ (0x10u + (j & 0x0Fu)));
}

}  // namespace qv
