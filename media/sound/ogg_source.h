// Ogg Vorbis from a file image in memory, through libvorbisfile with the
// engine's own read, seek and tell callbacks over the image.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace qv {

struct OggDecoder;
void CloseOggDecoder(OggDecoder* decoder);
using OggDecoderPointer = std::unique_ptr<OggDecoder, void (*)(OggDecoder*)>;

struct OggFacts {
  int channels = 0;
  int32_t sample_rate = 0;
  int64_t length_ms = 0;
};

// How many logical streams an image's intact pages belong to (none when
// it holds no intact page or too much that only looks like pages), and
// the bytes that were checksummed to tell.
enum class OggStreams { kNone, kOne, kSeveral };
struct OggStreamScan {
  OggStreams streams = OggStreams::kNone;
  uint64_t checked_bytes = 0;
};
OggStreamScan ScanOggStreams(std::span<const uint8_t> image);

// Checks an image as a sound source: 0 with its facts, or -1030 (not Ogg
// Vorbis), -1040 (not seekable), -1045 (chained streams), -1050 (no
// stream information). On success the decoder it opened is handed to
// `keep` when given, at the start of the stream.
// `check_pages` false skips the check of its pages for a single stream
// (an image that passed it before).
int32_t InspectOggImage(std::span<const uint8_t> image, OggFacts* facts, OggDecoderPointer* keep = nullptr,
                        bool check_pages = true);

// A decoder over the image, which must outlive it; null when the image
// cannot be opened.
OggDecoderPointer OpenOggDecoder(std::span<const uint8_t> image);

// Up to `bytes` bytes of 16-bit signed little-endian PCM: the count, 0 at
// the end, or libvorbisfile's negative error.
long ReadOggPcm(OggDecoder& decoder, uint8_t* out, int bytes);
bool SeekOggPcm(OggDecoder& decoder, int64_t frame);
bool SeekOggTime(OggDecoder& decoder, double seconds);
int64_t TellOggPcm(OggDecoder& decoder);

// libvorbisfile's error codes the fill tells apart.
int OggHoleCode();
int OggBadLinkCode();

}  // namespace qv
