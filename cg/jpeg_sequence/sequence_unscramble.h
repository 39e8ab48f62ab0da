// The byte scramble of a frame-sequence file's images: byte j of an image,
// counted from its own first byte, is XORed with 16 + (j mod 16). The
// operation is its own inverse.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Writes the `size` bytes at `in` unscrambled to `out`, byte j of the image
// being in[j]. The two ranges may be the same but must not overlap
// otherwise. Eight bytes at a time; UnscrambleSequenceImageScalar is its
// reference.
void UnscrambleSequenceImage(const uint8_t* in, uint8_t* out, size_t size);
void UnscrambleSequenceImageScalar(const uint8_t* in, uint8_t* out, size_t size);

}  // namespace qv
