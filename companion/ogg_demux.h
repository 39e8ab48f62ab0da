// Ogg demultiplexing of a whole movie file held in memory: the packets of
// its first Theora stream and of its first Vorbis stream, each copied out
// with its page facts. Pages of other streams are read past; damaged
// stretches are skipped the way an Ogg reader resynchronises.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::companion {

struct OggPacketSpan {
  uint32_t offset = 0;  // into the stream's bytes
  uint32_t length = 0;
  int64_t granule_position = -1;  // of the page the packet ended, on its last packet
};

struct OggStreamPackets {
  bool present = false;
  int32_t serial = 0;
  std::vector<uint8_t> bytes;
  std::vector<OggPacketSpan> packets;

  std::span<const uint8_t> Packet(size_t index) const {
    return std::span<const uint8_t>(bytes).subspan(packets[index].offset, packets[index].length);
  }
};

struct OggMovieStreams {
  OggStreamPackets video;  // Theora
  OggStreamPackets sound;  // Vorbis
};

// At most this many logical streams begin in one file; the rest are read
// past unopened.
inline constexpr int kMaxOggStreams = 16;

// Fills `out` from the file's bytes. The streams are absent when the file
// holds none of their kind.
void DemultiplexOggMovie(std::span<const uint8_t> file, OggMovieStreams& out);

}  // namespace qv::companion
