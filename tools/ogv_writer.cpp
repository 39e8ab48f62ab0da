/*
 * Builds an Ogg file in memory from painted frames and an optional sine tone, and can alter the
 * Theora header of a finished movie. WriteOgv drives the encoding: all headers go out first, then
 * for each frame FramePlanes paints the planes, the encoder's packets enter logical stream 1, and
 * SoundTrack brings stream 2 up to the end of that frame before the picture's page is written.
 * Both streams append to the same byte vector, so the order of the calls is the order in the file.
 * WithOgvHeader patches header bytes in place and relies on FixOggChecksums to make the pages
 * valid again.
 */
#include "tools/ogv_writer.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qv::tools {
namespace {

// The page only points into the stream's own buffers, so its bytes are copied out before the next
// call on that stream.
void AppendPage(std::vector<uint8_t>& file, const ogg_page& page) {
  file.insert(file.end(), page.header, page.header + page.header_len);
  file.insert(file.end(), page.body, page.body + page.body_len);
}

// Takes only the pages libogg considers full; packets left over stay queued for a later call.
void DrainPages(std::vector<uint8_t>& file, ogg_stream_state& stream) {
  ogg_page page;
  while (ogg_stream_pageout(&stream, &page) > 0) AppendPage(file, page);
}

// Forces out partly filled pages too, so the next packet put into the stream starts a new page.
void FlushPages(std::vector<uint8_t>& file, ogg_stream_state& stream) {
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) > 0) AppendPage(file, page);
}

th_pixel_fmt PixelFormatOf(OgvChroma chroma) {
  switch (chroma) {
    case OgvChroma::k422:
      return TH_PF_422;
    case OgvChroma::k444:
      return TH_PF_444;
    default:
      return TH_PF_420;
  }
}

// One coded frame's three planes, painted from the picture (samples
// outside the picture repeat its edge).
struct FramePlanes {
  std::vector<uint8_t> planes[3];
  // Points into `planes`, so a copy of this struct would still refer to the original's samples.
  th_ycbcr_buffer buffer{};

  // Chroma planes are halved by a shift: a 64x48 coded frame gives 32x24 chroma planes in 4:2:0,
  // 32x48 in 4:2:2 and 64x48 in 4:4:4. The coded sides are multiples of 16, so nothing is lost.
  // Each data pointer is taken after its resize, which may move the storage.
  FramePlanes(const th_info& info) {
    const int shift_x = info.pixel_fmt == TH_PF_444 ? 0 : 1;
    const int shift_y = info.pixel_fmt == TH_PF_420 ? 1 : 0;
    for (int p = 0; p < 3; ++p) {
      buffer[p].width = static_cast<int>(info.frame_width) >> (p == 0 ? 0 : shift_x);
      buffer[p].height = static_cast<int>(info.frame_height) >> (p == 0 ? 0 : shift_y);
      buffer[p].stride = buffer[p].width;
      planes[p].resize(static_cast<size_t>(buffer[p].width) * buffer[p].height);
      buffer[p].data = planes[p].data();
    }
  }

  void Paint(const th_info& info, const OgvSpec& spec, const OgvPainter& painter, int32_t frame) {
    for (int p = 0; p < 3; ++p) {
      // The scale is 1 or 2. A subsampled chroma sample takes the colour of one pixel rather than
      // an average: with scale 2 and pic_x 4, sample x = 5 reads picture pixel 5 * 2 - 4 = 6.
      const int scale_x = static_cast<int>(info.frame_width) / buffer[p].width;
      const int scale_y = static_cast<int>(info.frame_height) / buffer[p].height;
      for (int y = 0; y < buffer[p].height; ++y) {
        const int32_t py = std::clamp(y * scale_y - spec.pic_y, 0, spec.height - 1);
        for (int x = 0; x < buffer[p].width; ++x) {
          const int32_t px = std::clamp(x * scale_x - spec.pic_x, 0, spec.width - 1);
          // The painter runs once per sample of each plane, so it sees the same pixel up to three
          // times and must return the same colour each time.
          const YcbcrColour colour = painter(frame, px, py);
          const uint8_t value = p == 0 ? colour.y : (p == 1 ? colour.cb : colour.cr);
          planes[p][static_cast<size_t>(y) * buffer[p].stride + x] = value;
        }
      }
    }
  }
};

// The sound track's encoder: a 440 Hz tone.
struct SoundTrack {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  ogg_stream_state stream{};
  // Samples per channel handed to the encoder so far; it also carries the tone's phase from one
  // call to the next.
  int64_t written = 0;
  int32_t rate = 0;
  int32_t channels = 1;
  // Set only once every libvorbis and libogg object is initialised; the destructor clears nothing
  // without it.
  bool open = false;

  bool Open(int32_t sound_rate, int32_t sound_channels) {
    rate = sound_rate;
    channels = sound_channels;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
      vorbis_info_clear(&info);
      return false;
    }
    vorbis_comment_init(&comment);
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    // The serial number must differ from the video stream's 1, because readers tell the
    // interleaved streams apart by it.
    ogg_stream_init(&stream, 2);
    open = true;
    return true;
  }

  // The three header packets; the first goes on a page of its own.
  void Headers(std::vector<uint8_t>& first_pages) {
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    FlushPages(first_pages, stream);
    // These two packets stay queued here; WriteOgv flushes them after the video's own headers.
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
  }

  // Takes an absolute end position, not a length, so a position already reached adds nothing.
  void WriteUntil(int64_t sample_end) {
    const int64_t count = sample_end - written;
    if (count <= 0) return;
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
    for (int64_t i = 0; i < count; ++i) {
      const float value = 0.25f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(written + i) / rate);
      for (int c = 0; c < channels; ++c) buffer[c][i] = value;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    written = sample_end;
    Encode();
  }

  void Finish() {
    // A count of zero tells libvorbis that the input has ended, which releases the remaining
    // blocks and marks the last packet as the end of the stream.
    vorbis_analysis_wrote(&dsp, 0);
    Encode();
  }

  // Moves every block that is ready through analysis and bitrate management into the Ogg stream.
  // It stops when libvorbis needs more samples, so it runs after each submission.
  void Encode() {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) ogg_stream_packetin(&stream, &packet);
    }
  }

  ~SoundTrack() {
    if (!open) return;
    // Cleared in the reverse order of Open, since the block refers to the dsp state and that to
    // the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
};

}  // namespace

std::vector<uint8_t> WriteOgv(const OgvSpec& spec, const OgvPainter& painter) {
  if (spec.width <= 0 || spec.height <= 0 || spec.frames <= 0 || spec.fps <= 0) return {};
  th_info info;
  th_info_init(&info);
  // The coded frame must be a multiple of 16 on each side, so offset plus size is rounded up: 4 +
  // 64 = 68 becomes 80.
  info.frame_width = static_cast<uint32_t>((spec.pic_x + spec.width + 15) & ~15);
  info.frame_height = static_cast<uint32_t>((spec.pic_y + spec.height + 15) & ~15);
  info.pic_width = static_cast<uint32_t>(spec.width);
  info.pic_height = static_cast<uint32_t>(spec.height);
  info.pic_x = static_cast<uint32_t>(spec.pic_x);
  info.pic_y = static_cast<uint32_t>(spec.pic_y);
  info.colorspace = TH_CS_ITU_REC_470BG;
  info.pixel_fmt = PixelFormatOf(spec.chroma);
  info.fps_numerator = static_cast<uint32_t>(spec.fps);
  info.fps_denominator = 1;
  info.aspect_numerator = 1;
  info.aspect_denominator = 1;
  info.quality = spec.quality;
  // The low 6 bits of a granule position count the frames since the last key frame.
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  if (encoder == nullptr) {
    th_info_clear(&info);
    return {};
  }
  int keyframe_interval = std::max(1, spec.keyframe_interval);
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframe_interval, sizeof keyframe_interval);

  std::vector<uint8_t> file;
  ogg_stream_state video;
  ogg_stream_init(&video, 1);
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  // The identification header alone on the first page, then the sound
  // track's, then the other headers of both.
  bool first = true;
  SoundTrack sound;
  const bool with_sound = spec.sound_rate > 0 && sound.Open(spec.sound_rate, spec.sound_channels);
  std::vector<uint8_t> sound_first_page;
  if (with_sound) sound.Headers(sound_first_page);
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
    ogg_stream_packetin(&video, &packet);
    // Ogg wants the first page of every stream ahead of all other pages, so the sound's
    // identification page is inserted right after the video's.
    if (first) {
      FlushPages(file, video);
      file.insert(file.end(), sound_first_page.begin(), sound_first_page.end());
      first = false;
    }
  }
  // Ends the header pages here, so that the first frame's data begins on a fresh page.
  FlushPages(file, video);
  if (with_sound) FlushPages(file, sound.stream);

  FramePlanes planes(info);
  for (int32_t frame = 0; frame < spec.frames; ++frame) {
    planes.Paint(info, spec, painter, frame);
    th_encode_ycbcr_in(encoder, planes.buffer);
    // Marks the final packet as the end of the video stream.
    const int last = frame + 1 == spec.frames ? 1 : 0;
    while (th_encode_packetout(encoder, last, &packet) > 0) ogg_stream_packetin(&video, &packet);
    if (with_sound) {
      // Computed from the start of the movie, so rounding does not add up: at 8000 Hz and 30 fps
      // the ends are 266, 533 and 800. The 64-bit product keeps long movies from overflowing.
      sound.WriteUntil(int64_t{frame + 1} * spec.sound_rate / spec.fps);
      if (last != 0) sound.Finish();
      // Only full pages leave here, so the sound may trail the picture until the flush after the
      // loop.
      DrainPages(file, sound.stream);
    }
    // A page a frame, as streaming muxers write them.
    FlushPages(file, video);
  }
  FlushPages(file, video);
  if (with_sound) FlushPages(file, sound.stream);
  ogg_stream_clear(&video);
  th_comment_clear(&comment);
  th_encode_free(encoder);
  th_info_clear(&info);
  return file;
}

// The background's chroma runs round a circle of radius 90 about 128, which stays within 38 to 218
// and fits a byte. Frame 0 has Cb 218 and Cr 128; a quarter of the way through they are 128 and
// 218.
YcbcrColour MovingSquarePicture(const OgvSpec& spec, int32_t frame, int32_t x, int32_t y) {
  const double angle = 2.0 * 3.14159265358979 * frame / std::max(1, spec.frames);
  const auto cb = static_cast<uint8_t>(128 + std::lround(90 * std::cos(angle)));
  const auto cr = static_cast<uint8_t>(128 + std::lround(90 * std::sin(angle)));
  const int32_t side = std::max(4, spec.height / 3);
  // Moves two pixels a frame and wraps before the square leaves the picture: at 64x48 the side is
  // 16, the modulus 48, and frame 24 is back at the left edge. The lower bound of 1 avoids a
  // division by zero when the square is as wide as the picture.
  const int32_t left = (frame * 2) % std::max(1, spec.width - side);
  const int32_t top = (spec.height - side) / 2;
  const bool inside = x >= left && x < left + side && y >= top && y < top + side;
  return inside ? YcbcrColour{210, 128, 128} : YcbcrColour{90, cb, cr};
}

std::vector<uint8_t> MovingSquareMovie(int32_t width, int32_t height, int32_t frames, int32_t sound_rate) {
  if (width < 16 || width > 1920 || height < 16 || height > 1080) {
    throw std::invalid_argument("movie size 16..1920 x 16..1080 expected");
  }
  if (frames < 1 || frames > 3000) throw std::invalid_argument("movie frame count 1..3000 expected");
  if (sound_rate != 0 && (sound_rate < 8000 || sound_rate > 48000)) {
    throw std::invalid_argument("sound rate 8000..48000 expected");
  }
  OgvSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = frames;
  spec.keyframe_interval = 30;
  spec.sound_rate = sound_rate;
  // The painter holds `spec` by reference, which is enough because WriteOgv uses it only during
  // the call.
  std::vector<uint8_t> file =
      WriteOgv(spec, [&spec](int32_t frame, int32_t x, int32_t y) { return MovingSquarePicture(spec, frame, x, y); });
  if (file.empty()) throw std::invalid_argument("the movie encoder refused the settings");
  return file;
}

namespace {

// Ogg's CRC works from the top bit down, starts at zero and has no final inversion, so zlib's
// crc32 gives different values and cannot replace it.
uint32_t OggChecksum(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Writes the low `bytes` bytes, highest first, and drops anything above: 320 in three bytes is 00
// 01 40.
void PutBigEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::vector<uint8_t> WithOgvHeader(std::vector<uint8_t> file, const OgvHeaderPatch& patch) {
  static constexpr uint8_t kMagic[7] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  // The header is the first packet of its stream, alone on a page that
  // starts with "OggS" 28 bytes before it (one lacing value).
  for (size_t page = 0; page + 28 + 42 <= file.size(); ++page) {
    // Byte 26 is the segment count; with one segment the packet starts at 27 + 1 = 28.
    if (std::memcmp(file.data() + page, "OggS", 4) != 0 || file[page + 26] != 1) continue;
    uint8_t* header = file.data() + page + 28;
    if (std::memcmp(header, kMagic, 7) != 0) continue;
    if (patch.frame_width_blocks) PutBigEndian(header + 10, *patch.frame_width_blocks, 2);
    if (patch.frame_height_blocks) PutBigEndian(header + 12, *patch.frame_height_blocks, 2);
    if (patch.pic_width) PutBigEndian(header + 14, *patch.pic_width, 3);
    if (patch.pic_height) PutBigEndian(header + 17, *patch.pic_height, 3);
    if (patch.pic_x) header[20] = *patch.pic_x;
    if (patch.pic_y) header[21] = *patch.pic_y;
    // The format sits in bits 3 and 4, so 2 becomes 0x10; the mask keeps the neighbouring bits.
    if (patch.pixel_format) header[41] = static_cast<uint8_t>((header[41] & ~0x18) | ((*patch.pixel_format & 3) << 3));
    FixOggChecksums(file);
    break;
  }
  return file;
}

void FixOggChecksums(std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at + 27 <= bytes.size()) {
    // Moves on byte by byte until the next page mark, so stray bytes between pages are passed
    // over.
    if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = bytes[at + 26];
    if (at + 27 + segments > bytes.size()) return;
    size_t size = 27 + segments;
    // The body length is the sum of the segment table: segments of 255, 255 and 10 make a body of
    // 520 and a page of 27 + 3 + 520 = 550 bytes.
    for (size_t i = 0; i < segments; ++i) size += bytes[at + 27 + i];
    if (at + size > bytes.size()) return;
    // The checksum covers its own field as zeros, so the old value must be wiped first.
    std::memset(bytes.data() + at + 22, 0, 4);
    const uint32_t crc = OggChecksum(bytes.data() + at, size);
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += size;
  }
}

}  // namespace qv::tools
