/*
 * The file's bytes pass through libogg in three stages: a sync state cuts them into pages, each
 * page goes to the stream with its serial number, and that stream joins page contents into
 * packets. A stream's first packet settles whether its packets are copied to the video output, to
 * the sound output or nowhere. Two flags shared by all streams let only the first Theora and the
 * first Vorbis stream claim an output.
 */
#include "companion/ogg_demux.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv::companion {
namespace {

// A stream stays kUnknown until its first packet arrives. kIgnored is final: later pages of that
// stream are dropped.
enum class StreamKind : uint8_t { kUnknown, kTheora, kVorbis, kIgnored };

StreamKind KindOfFirstPacket(const ogg_packet& packet) {
  const auto* bytes = packet.packet;
  // Both formats begin with a type byte and six letters. The length test comes first so that a
  // shorter packet is never read past its end.
  if (packet.bytes >= 7 && bytes[0] == 0x80 && std::memcmp(bytes + 1, "theora", 6) == 0) return StreamKind::kTheora;
  if (packet.bytes >= 7 && bytes[0] == 0x01 && std::memcmp(bytes + 1, "vorbis", 6) == 0) return StreamKind::kVorbis;
  return StreamKind::kIgnored;
}

// Owns libogg's buffers, so a copy would free them twice. The zeroed state lets the destructor run
// even when ogg_stream_init failed.
struct OpenStream {
  ogg_stream_state state{};
  StreamKind kind = StreamKind::kUnknown;
  OggStreamPackets* target = nullptr;
  OpenStream() = default;
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;
  ~OpenStream() { ogg_stream_clear(&state); }
};

void Append(OggStreamPackets& stream, const ogg_packet& packet) {
  const size_t length = static_cast<size_t>(packet.bytes);
  // Offsets are 32-bit: a stream of 4 GiB or more keeps what fits.
  if (stream.bytes.size() + length > UINT32_MAX) return;
  OggPacketSpan span;
  // Taken before the insert, while the size is still the packet's start: packets of 58 and 42
  // bytes get offsets 0 and 58. Offsets stay right when the vector reallocates, as pointers would
  // not.
  span.offset = static_cast<uint32_t>(stream.bytes.size());
  span.length = static_cast<uint32_t>(length);
  span.granule_position = packet.granulepos;
  // The packet's memory belongs to libogg and may be reused at the next page, hence the copy.
  stream.bytes.insert(stream.bytes.end(), packet.packet, packet.packet + length);
  stream.packets.push_back(span);
}

// Every whole packet the page completed goes to the stream's target; a
// stream's first packet decides whether it has one.
void TakePackets(OpenStream& stream, OggMovieStreams& out, bool& video_taken, bool& sound_taken) {
  ogg_packet packet;
  for (;;) {
    const int result = ogg_stream_packetout(&stream.state, &packet);
    // Zero means the next packet needs another page. A partial packet waits in the stream state.
    if (result == 0) return;
    if (result < 0) continue;  // a gap: the packets after it still count
    if (stream.kind == StreamKind::kUnknown) {
      stream.kind = KindOfFirstPacket(packet);
      if (stream.kind == StreamKind::kTheora && !video_taken) {
        video_taken = true;
        stream.target = &out.video;
      } else if (stream.kind == StreamKind::kVorbis && !sound_taken) {
        sound_taken = true;
        stream.target = &out.sound;
      } else {
        // Also reached by a second Theora or Vorbis stream, whose output is already claimed.
        stream.kind = StreamKind::kIgnored;
      }
      if (stream.target != nullptr) {
        stream.target->present = true;
        stream.target->serial = stream.state.serialno;
      }
    }
    if (stream.target != nullptr) Append(*stream.target, packet);
  }
}

}  // namespace

void DemultiplexOggMovie(std::span<const uint8_t> file, OggMovieStreams& out) {
  out = OggMovieStreams{};
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // OpenStream can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<OpenStream>> streams;
  bool video_taken = false, sound_taken = false;
  constexpr size_t kChunk = 64 * 1024;
  size_t fed = 0;
  ogg_page page;
  for (;;) {
    const int found = ogg_sync_pageout(&sync, &page);
    if (found < 0) continue;  // bytes skipped to the next capture pattern
    if (found == 0) {
      if (fed >= file.size()) break;
      // A file of 150,000 bytes is fed as 65,536, 65,536 and 18,928.
      const size_t count = std::min(kChunk, file.size() - fed);
      char* buffer = ogg_sync_buffer(&sync, static_cast<long>(count));
      // Running out of memory ends the reading early, and packets already collected stay in the
      // output.
      if (buffer == nullptr) break;
      std::memcpy(buffer, file.data() + fed, count);
      ogg_sync_wrote(&sync, static_cast<long>(count));
      fed += count;
      continue;
    }
    const int serial = ogg_page_serialno(&page);
    auto it = std::find_if(streams.begin(), streams.end(),
                           [serial](const auto& stream) { return stream->state.serialno == serial; });
    if (it == streams.end()) {
      // A stream opens on its first page; pages of a stream whose start was
      // lost, or beyond the limit, are read past.
      if (!ogg_page_bos(&page) || streams.size() >= static_cast<size_t>(kMaxOggStreams)) continue;
      auto stream = std::make_unique<OpenStream>();
      if (ogg_stream_init(&stream->state, serial) != 0) continue;
      streams.push_back(std::move(stream));
      it = streams.end() - 1;
    }
    OpenStream& stream = **it;
    if (stream.kind == StreamKind::kIgnored) continue;
    if (ogg_stream_pagein(&stream.state, &page) != 0) continue;
    TakePackets(stream, out, video_taken, sound_taken);
  }
  ogg_sync_clear(&sync);
}

}  // namespace qv::companion
