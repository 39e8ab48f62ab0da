/*
 * Decodes the Theora picture and Vorbis sound of an Ogg file held whole in memory, through two
 * independent handle kinds. A load clears the handle, reads and demultiplexes the file, parses the
 * headers and opens the decoder; the later calls walk the kept packets by index, so seeking
 * touches no file. Picture decoding feeds packets from a key frame or from where the decoder
 * stands, then converts the last picture row by row. Sound decoding drains finished samples before
 * feeding another packet. The libraries' objects are released by hand in the clear functions,
 * which leave an empty handle that can be loaded again.
 */
#include "companion/theora_companion.h"

#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "companion/ogg_demux.h"
#include "companion/ycbcr_rows.h"

namespace qv::companion {

// A movie file larger than this is not read.
constexpr int64_t kMaxMovieFileBytes = int64_t{1} << 31;

// The libtheora members need ClearMovie before destruction, as no destructor here frees them.
// `decoded` and `written` are separate because frames passed on the way to a target are decoded
// but not written, and because TheoraMInit resets only `written`.
struct TheoraMovie {
  OggStreamPackets stream;
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  size_t first_frame_packet = 0;
  // Per frame: the latest key frame at or before it, -1 for none.
  std::vector<int32_t> key_at_or_before;
  int32_t total_frames = 0;
  int32_t decoded = -1;  // the last frame fed to the decoder
  int32_t written = -1;  // the last frame written into the rows
  int32_t top_down = 1;
  void* context = nullptr;
  OgvRowFn row = nullptr;
  bool loaded = false;
};

// The libvorbis state points into this struct (`dsp` to `info`, `block` to `dsp`), so a handle
// must stay at its address. `headers_ready` tells that `info` can start a synthesis, `dsp_ready`
// that `dsp` and `block` are live and must be cleared.
struct TheoraSound {
  OggStreamPackets stream;
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool headers_ready = false;
  bool dsp_ready = false;
  // Packets 0 to 2 are the Vorbis identification, comment and setup headers; audio starts at
  // packet 3.
  size_t next_packet = 3;
  int64_t position = 0;
  int64_t total = 0;
};

namespace {

// The whole file through the callbacks; false when its size is not
// believable or it cannot be read whole.
bool ReadThrough(void* file, OgvReadFn read, OgvSizeFn size, std::vector<uint8_t>& bytes) {
  if (read == nullptr || size == nullptr) return false;
  const int64_t total = size(file);
  // The size is checked before the resize, so a nonsensical answer from the callback cannot ask
  // for a huge buffer.
  if (total <= 0 || total > kMaxMovieFileBytes) return false;
  bytes.resize(static_cast<size_t>(total));
  int64_t done = 0;
  while (done < total) {
    const int64_t got = read(file, bytes.data() + done, done, total - done);
    // A short read is fine and the loop asks for the rest. Zero or less would loop forever, and
    // more than was asked for would carry `done` past the buffer.
    if (got <= 0 || got > total - done) return false;
    done += got;
  }
  return true;
}

// True means only that the file was read; callers must still look at `present` for their stream.
// The file's bytes are released on return, so `streams` may not point into them.
bool DemuxFile(void* file, OgvReadFn read, OgvSizeFn size, OggMovieStreams& streams) {
  std::vector<uint8_t> bytes;
  if (!ReadThrough(file, read, size, bytes)) return false;
  DemultiplexOggMovie(bytes, streams);
  return true;
}

// The result borrows the stream's bytes, so it is valid only while the stream is unchanged. The
// const_cast is there because ogg_packet has a non-const pointer. Both libraries expect the first
// header to carry the beginning-of-stream flag, hence `b_o_s` on index 0.
ogg_packet PacketOf(const OggStreamPackets& stream, size_t index) {
  const std::span<const uint8_t> bytes = stream.Packet(index);
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.b_o_s = index == 0 ? 1 : 0;
  packet.e_o_s = index + 1 == stream.packets.size() ? 1 : 0;
  packet.granulepos = stream.packets[index].granule_position;
  packet.packetno = static_cast<ogg_int64_t>(index);
  return packet;
}

// Releases everything, then rebuilds the struct in place so that the caller's pointer stays valid.
// `top_down` is carried over because it is a caller's setting that may be made before a load. The
// info and comment are initialised again, so clearing twice is harmless.
void ClearMovie(TheoraMovie& movie) {
  if (movie.decoder != nullptr) th_decode_free(movie.decoder);
  if (movie.setup != nullptr) th_setup_free(movie.setup);
  th_comment_clear(&movie.comment);
  th_info_clear(&movie.info);
  const int32_t top_down = movie.top_down;
  movie.~TheoraMovie();
  new (&movie) TheoraMovie();
  movie.top_down = top_down;
  th_info_init(&movie.info);
  th_comment_init(&movie.comment);
}

// The header packets, up to the first frame's packet; false when they are
// damaged or incomplete.
bool ReadVideoHeaders(TheoraMovie& movie) {
  size_t index = 0;
  for (; index < movie.stream.packets.size(); ++index) {
    ogg_packet packet = PacketOf(movie.stream, index);
    const int result = th_decode_headerin(&movie.info, &movie.comment, &movie.setup, &packet);
    if (result < 0) return false;
    // Zero means the headers are complete and this packet is picture data. It is left unconsumed,
    // and its index becomes frame 0. If the packets run out first, the index equals the packet
    // count and the movie has no frames.
    if (result == 0) break;  // the first frame
  }
  movie.first_frame_packet = index;
  return movie.setup != nullptr;
}

int32_t CheckPicture(const th_info& info) {
  const uint64_t frame_width = info.frame_width, frame_height = info.frame_height;
  if (frame_width == 0 || frame_height == 0) return kTheoraBadHeader;
  if (frame_width > kTheoraMaxFrameSide || frame_height > kTheoraMaxFrameSide) return kTheoraTooLarge;
  if (info.pic_width == 0 || info.pic_height == 0) return kTheoraBadHeader;
  // The sums are made in 64 bits so that a large offset cannot wrap round and pass. A 640-wide
  // picture at offset 8 in a 640-wide frame gives 648 and is refused; otherwise WritePicture would
  // read outside the planes.
  if (uint64_t{info.pic_x} + info.pic_width > frame_width || uint64_t{info.pic_y} + info.pic_height > frame_height) {
    return kTheoraBadHeader;
  }
  if (info.pixel_fmt != TH_PF_420 && info.pixel_fmt != TH_PF_422 && info.pixel_fmt != TH_PF_444) {
    return kTheoraBadHeader;
  }
  return kTheoraOk;
}

// Builds the table that lets TheoraMDecodeFrame find its starting point without a search. With key
// frames at 0 and 64, entries 0 to 63 hold 0 and entries from 64 hold 64. Each packet after the
// headers counts as one frame.
void IndexKeyFrames(TheoraMovie& movie) {
  const size_t count = movie.stream.packets.size() - movie.first_frame_packet;
  movie.total_frames = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
  movie.key_at_or_before.resize(static_cast<size_t>(movie.total_frames));
  int32_t key = -1;
  for (int32_t frame = 0; frame < movie.total_frames; ++frame) {
    ogg_packet packet = PacketOf(movie.stream, movie.first_frame_packet + static_cast<size_t>(frame));
    if (th_packet_iskeyframe(&packet) == 1) key = frame;
    movie.key_at_or_before[static_cast<size_t>(frame)] = key;
  }
}

// The decoded picture into the caller's rows.
void WritePicture(TheoraMovie& movie) {
  th_ycbcr_buffer planes;
  if (th_decode_ycbcr_out(movie.decoder, planes) != 0) return;
  const th_info& info = movie.info;
  // 4:4:4 halves nothing, 4:2:2 halves the columns and 4:2:0 halves both columns and rows.
  const int32_t chroma_shift_x = info.pixel_fmt == TH_PF_444 ? 0 : 1;
  const int32_t chroma_shift_y = info.pixel_fmt == TH_PF_420 ? 1 : 0;
  const int32_t width = static_cast<int32_t>(info.pic_width);
  const int32_t height = static_cast<int32_t>(info.pic_height);
  for (int32_t r = 0; r < height; ++r) {
    // Only the output row is mirrored, the source is still read from the top: with height 480 and
    // `top_down` 0, source row 0 goes to output row 479.
    uint8_t* out = movie.row(movie.context, movie.top_down != 0 ? r : height - 1 - r);
    if (out == nullptr) continue;
    const int64_t y = static_cast<int64_t>(info.pic_y) + r;
    // The chroma row comes from the frame row, not the picture row, so an odd `pic_y` stays
    // aligned: in 4:2:0, `pic_y` 3 and r 2 give y 5 and chroma row 2.
    const int64_t chroma_y = y >> chroma_shift_y;
    YcbcrRow row;
    // Luma starts at the picture's first column, but cb and cr start at column 0 of their planes;
    // the row converter finds the chroma column from `x0`.
    row.luma = planes[0].data + y * planes[0].stride + info.pic_x;
    row.cb = planes[1].data + chroma_y * planes[1].stride;
    row.cr = planes[2].data + chroma_y * planes[2].stride;
    row.x0 = static_cast<int32_t>(info.pic_x);
    row.width = width;
    row.chroma_shift = chroma_shift_x;
    YcbcrRowFast(row, out);
  }
}

// The block is cleared before the dsp it belongs to, and both before the info the dsp refers to.
// As with the movie, the handle is rebuilt in place and left initialised.
void ClearSound(TheoraSound& sound) {
  if (sound.dsp_ready) {
    vorbis_block_clear(&sound.block);
    vorbis_dsp_clear(&sound.dsp);
  }
  vorbis_comment_clear(&sound.comment);
  vorbis_info_clear(&sound.info);
  sound.~TheoraSound();
  new (&sound) TheoraSound();
  vorbis_info_init(&sound.info);
  vorbis_comment_init(&sound.comment);
}

// Back to the first sample: a fresh synthesis state after the headers.
bool RestartSound(TheoraSound& sound) {
  if (sound.dsp_ready) {
    vorbis_block_clear(&sound.block);
    vorbis_dsp_clear(&sound.dsp);
    sound.dsp_ready = false;
  }
  if (!sound.headers_ready) return false;
  if (vorbis_synthesis_init(&sound.dsp, &sound.info) != 0) return false;
  if (vorbis_block_init(&sound.dsp, &sound.block) != 0) {
    vorbis_dsp_clear(&sound.dsp);
    return false;
  }
  sound.dsp_ready = true;
  sound.next_packet = 3;
  sound.position = 0;
  return true;
}

// Clamps before the cast, since decoded samples can go beyond full scale: 1.0 gives 32767, 1.2 is
// held at 32767, and -1.0 gives -32767.
int16_t ToPcm16(float value) {
  const float scaled = std::nearbyint(value * 32767.0f);
  return static_cast<int16_t>(scaled > 32767.0f ? 32767 : (scaled < -32768.0f ? -32768 : scaled));
}

}  // namespace

TheoraMovie* TheoraMCreate() {
  auto* movie = new (std::nothrow) TheoraMovie();
  if (movie == nullptr) return nullptr;
  th_info_init(&movie->info);
  th_comment_init(&movie->comment);
  return movie;
}

void TheoraMFree(TheoraMovie* movie) {
  if (movie == nullptr) return;
  ClearMovie(*movie);
  // ClearMovie has just initialised these two again, so they are cleared once more before the
  // handle goes.
  th_comment_clear(&movie->comment);
  th_info_clear(&movie->info);
  delete movie;
}

// Forgetting `written` lets the same frame be written again. The decoder itself is not moved: a
// frame at or before `decoded` restarts from its key frame, a later one carries on.
int32_t TheoraMInit(TheoraMovie* movie) {
  if (movie == nullptr || !movie->loaded) return -1;
  movie->written = -1;
  return 0;
}

int32_t TheoraMLoad(TheoraMovie* movie, void* file, OgvReadFn read, OgvSizeFn size, void* context, OgvRowFn row,
                    OgvFrameSizeFn frame_size, int32_t /*flags*/) {
  if (movie == nullptr) return kTheoraBadFile;
  // The former movie is dropped first, so a failed load leaves the handle empty rather than with
  // the old movie.
  ClearMovie(*movie);
  OggMovieStreams streams;
  if (!DemuxFile(file, read, size, streams)) return kTheoraBadFile;
  if (!streams.video.present) return kTheoraNoStream;
  movie->stream = std::move(streams.video);
  int32_t result = ReadVideoHeaders(*movie) ? CheckPicture(movie->info) : kTheoraBadHeader;
  if (result == kTheoraOk) {
    movie->decoder = th_decode_alloc(&movie->info, movie->setup);
    if (movie->decoder == nullptr) result = kTheoraBadHeader;
  }
  if (result != kTheoraOk) {
    ClearMovie(*movie);
    return result;
  }
  IndexKeyFrames(*movie);
  movie->context = context;
  movie->row = row;
  // Set only once the decoder and the key frame table exist, as the other calls rely on both when
  // it is true. `frame_size` is called after this, with the handle complete.
  movie->loaded = true;
  if (frame_size != nullptr) {
    frame_size(context, static_cast<int32_t>(movie->info.pic_width), static_cast<int32_t>(movie->info.pic_height));
  }
  return kTheoraOk;
}

int32_t TheoraMExists(TheoraMovie* movie) { return movie != nullptr && movie->loaded ? 1 : 0; }

int32_t TheoraMDecodeFrame(TheoraMovie* movie, int32_t frame) {
  if (movie == nullptr || !movie->loaded || frame < 0 || frame >= movie->total_frames) return 0;
  if (frame == movie->written) return 0;
  const int32_t key = movie->key_at_or_before[static_cast<size_t>(frame)];
  int32_t start = movie->decoded + 1;
  // Backwards, or past a key frame: decoding starts again there.
  if (frame <= movie->decoded || key > movie->decoded) start = std::max(key, 0);
  int result = 0;
  for (int32_t f = start; f <= frame; ++f) {
    ogg_packet packet = PacketOf(movie->stream, movie->first_frame_packet + static_cast<size_t>(f));
    // -1 is Ogg's mark for an unknown position; the file's own value is not passed on, since
    // frames are fed out of file order after a seek.
    packet.granulepos = -1;
    result = th_decode_packetin(movie->decoder, &packet, nullptr);
  }
  // Recorded even when the last packet fails, because the decoder has been given it. Asking for
  // the same frame again then restarts from its key frame. Only the last packet's result decides
  // the outcome.
  movie->decoded = frame;
  if (result < 0) return 0;
  if (movie->row != nullptr) WritePicture(*movie);
  movie->written = frame;
  return 1;
}

void TheoraMSetVRevers(TheoraMovie* movie, int32_t top_down) {
  if (movie != nullptr) movie->top_down = top_down != 0 ? 1 : 0;
}

int32_t TheoraMNowFrame(TheoraMovie* movie) { return movie != nullptr ? movie->written : -1; }

int32_t TheoraMTotalFrame(TheoraMovie* movie) { return movie != nullptr && movie->loaded ? movie->total_frames : 0; }

int32_t TheoraMTotalTime(TheoraMovie* movie) {
  if (movie == nullptr || !movie->loaded || movie->info.fps_numerator == 0) return 0;
  // Multiplies before dividing to keep fractional rates exact: 300 frames at 30000/1001 give 10010
  // ms.
  const int64_t ms = int64_t{movie->total_frames} * 1000 * movie->info.fps_denominator / movie->info.fps_numerator;
  return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}

int32_t TheoraMInfo(TheoraMovie* movie, TheoraMovieInfo* info) {
  if (movie == nullptr || info == nullptr || !movie->loaded) return -1;
  info->width = static_cast<int32_t>(movie->info.pic_width);
  info->height = static_cast<int32_t>(movie->info.pic_height);
  // The header's rate fields are unsigned 32-bit, so they are capped to stay positive. The picture
  // size needs no cap, as CheckPicture bounds it.
  info->fps_numerator = static_cast<int32_t>(std::min<uint32_t>(movie->info.fps_numerator, INT32_MAX));
  info->fps_denominator = static_cast<int32_t>(std::min<uint32_t>(movie->info.fps_denominator, INT32_MAX));
  info->pixel_format = static_cast<int32_t>(movie->info.pixel_fmt);
  return 0;
}

TheoraSound* TheoraWCreate() {
  auto* sound = new (std::nothrow) TheoraSound();
  if (sound == nullptr) return nullptr;
  vorbis_info_init(&sound->info);
  vorbis_comment_init(&sound->comment);
  return sound;
}

void TheoraWFree(TheoraSound* sound) {
  if (sound == nullptr) return;
  ClearSound(*sound);
  vorbis_comment_clear(&sound->comment);
  vorbis_info_clear(&sound->info);
  delete sound;
}

int32_t TheoraWInit(TheoraSound* sound) {
  if (sound == nullptr) return -1;
  return RestartSound(*sound) ? 0 : -1;
}

int32_t TheoraWLoad(TheoraSound* sound, void* file, OgvReadFn read, OgvSizeFn size) {
  if (sound == nullptr) return kTheoraBadFile;
  ClearSound(*sound);
  OggMovieStreams streams;
  if (!DemuxFile(file, read, size, streams)) return kTheoraBadFile;
  if (!streams.sound.present) return kTheoraNoStream;
  sound->stream = std::move(streams.sound);
  bool ok = sound->stream.packets.size() >= 3;
  for (size_t index = 0; ok && index < 3; ++index) {
    ogg_packet packet = PacketOf(sound->stream, index);
    ok = vorbis_synthesis_headerin(&sound->info, &sound->comment, &packet) == 0;
  }
  // A positive rate is also what TheoraWTotalTime relies on as its divisor.
  ok = ok && sound->info.channels > 0 && sound->info.rate > 0;
  sound->headers_ready = ok;
  if (!ok || !RestartSound(*sound)) {
    ClearSound(*sound);
    return kTheoraBadHeader;
  }
  for (const OggPacketSpan& packet : sound->stream.packets) {
    // Granule positions count sample frames in Vorbis. Packets without one carry -1, so the
    // largest value is taken, and `total` stays 0 when none is positive.
    if (packet.granule_position > sound->total) sound->total = packet.granule_position;
  }
  return kTheoraOk;
}

int32_t TheoraWExists(TheoraSound* sound) { return sound != nullptr && sound->dsp_ready ? 1 : 0; }

// `count` is in sample frames, so `pcm` needs `count` times the channel count of values. A result
// below `count` means the packets ran out.
int32_t TheoraWDecodeSample(TheoraSound* sound, int16_t* pcm, int32_t count) {
  if (sound == nullptr || !sound->dsp_ready || count <= 0) return 0;
  const int channels = sound->info.channels;
  int32_t taken = 0;
  while (taken < count) {
    float** channel_samples = nullptr;
    const int ready = vorbis_synthesis_pcmout(&sound->dsp, &channel_samples);
    if (ready > 0) {
      // What does not fit stays in the synthesis state for the next call: with 1000 asked for and
      // 576 ready twice, it takes 576, then 424, and leaves 152.
      const int32_t take = std::min(ready, count - taken);
      if (pcm != nullptr) {
        for (int32_t i = 0; i < take; ++i) {
          for (int c = 0; c < channels; ++c) {
            pcm[(static_cast<size_t>(taken) + i) * channels + c] = ToPcm16(channel_samples[c][i]);
          }
        }
      }
      // Must follow the copy, as it marks these samples as consumed.
      vorbis_synthesis_read(&sound->dsp, take);
      taken += take;
      sound->position += take;
      continue;
    }
    if (sound->next_packet >= sound->stream.packets.size()) break;
    ogg_packet packet = PacketOf(sound->stream, sound->next_packet++);
    // A packet that fails to decode is passed over and the loop goes on. The first audio packet
    // yields no samples by itself, since Vorbis overlaps neighbouring blocks.
    if (vorbis_synthesis(&sound->block, &packet) == 0) vorbis_synthesis_blockin(&sound->dsp, &sound->block);
  }
  return taken;
}

int64_t TheoraWNowSample(TheoraSound* sound) { return sound != nullptr ? sound->position : 0; }

int64_t TheoraWTotalSample(TheoraSound* sound) { return sound != nullptr && sound->dsp_ready ? sound->total : 0; }

int32_t TheoraWTotalTime(TheoraSound* sound) {
  if (sound == nullptr || !sound->dsp_ready) return 0;
  return static_cast<int32_t>(std::min<int64_t>(sound->total * 1000 / sound->info.rate, INT32_MAX));
}

int32_t TheoraWInfo(TheoraSound* sound, TheoraSoundInfo* info) {
  if (sound == nullptr || info == nullptr || !sound->dsp_ready) return -1;
  info->channels = sound->info.channels;
  info->rate = static_cast<int32_t>(std::min<long>(sound->info.rate, INT32_MAX));
  return 0;
}

}  // namespace qv::companion
