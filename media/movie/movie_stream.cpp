#include "media/movie/movie_stream.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "media/movie/movie_decoder.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/windows.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace qv {

namespace {

// Half a second of sound ahead of the ear: far more than a frame step,
// little enough that the picture never waits long for the first sound.
constexpr uint32_t kBufferFrames = kMovieSampleRate / 2;
constexpr uint32_t kBufferBytes = kBufferFrames * kMovieFrameBytes;
// The largest picture drawn: a scaled picture beyond it (a hostile
// rectangle) is not made.
constexpr int32_t kMaxShownSide = 8192;
constexpr int64_t kMaxShownPixels = int64_t{4096} * 4096;

struct SilenceRange {
  uint64_t start = 0;  // byte positions in the stream written to the buffer
  uint64_t end = 0;
};

}  // namespace

struct MovieStream {
  std::mutex mutex;
  MovieDecoderPtr decoder;
  platform::AudioDevice* device = nullptr;
  platform::Clock* clock = nullptr;
  platform::SoundBufferId buffer = platform::kNoSoundBuffer;
  bool halted = false;
  bool ended = false;

  // The sound: bytes written to the buffer and heard, both counted from
  // the start; the silence written among them; where the movie's own
  // sound ended.
  uint64_t written = 0;
  uint64_t played = 0;
  uint32_t last_play_cursor = 0;
  std::deque<SilenceRange> silence;
  uint64_t silence_heard = 0;  // of the ranges already dropped
  uint64_t sound_end = 0;
  std::vector<int16_t> chunk;

  // Without sound the engine's clock runs the movie; so it does after the
  // sound has ended (a damaged or short sound track), on from where the
  // sound left it.
  uint32_t start_ms = 0;
  uint32_t halted_ms = 0;
  bool sound_over = false;

  AVFrame* picture = nullptr;
  uint64_t picture_serial = 0;  // counts the pictures taken
  double picture_end_ms = 0;
  // The picture scaled for the screen, and what it was made from.
  SwsContext* scaler = nullptr;
  uint8_t* shown = nullptr;
  int shown_stride = 0;
  uint64_t shown_serial = 0;
  int shown_width = 0, shown_height = 0;

  ~MovieStream() {
    decoder.reset();  // the thread ends before the buffer goes
    if (buffer != platform::kNoSoundBuffer) device->ReleaseBuffer(buffer);
    FreeMovieFrame(picture);
    sws_freeContext(scaler);
    av_free(shown);
  }
};

void MovieStreamDeleter::operator()(MovieStream* player) const { delete player; }

namespace {

uint64_t SilenceHeard(MovieStream& player) {
  uint64_t heard = player.silence_heard;
  while (!player.silence.empty() && player.silence.front().end <= player.played) {
    player.silence_heard += player.silence.front().end - player.silence.front().start;
    player.silence.pop_front();
    heard = player.silence_heard;
  }
  if (!player.silence.empty() && player.silence.front().start < player.played) {
    heard += player.played - player.silence.front().start;
  }
  return heard;
}

double ClockMs(MovieStream& player) {
  if (player.buffer == platform::kNoSoundBuffer || player.sound_over) {
    const uint32_t now = player.halted ? player.halted_ms : player.clock->Milliseconds();
    return static_cast<double>(static_cast<uint32_t>(now - player.start_ms));
  }
  const uint64_t movie_bytes = player.played - SilenceHeard(player);
  return static_cast<double>(movie_bytes / kMovieFrameBytes) * 1000.0 / kMovieSampleRate;
}

// Copies `bytes` of `source` (zeros past `available`) into the locked parts.
void FillRegion(const platform::LockedRegion& region, const uint8_t* source, size_t available) {
  uint8_t* parts[2] = {region.first, region.second};
  const size_t sizes[2] = {region.first_bytes, region.second_bytes};
  size_t offset = 0;
  for (int i = 0; i < 2; ++i) {
    if (parts[i] == nullptr) continue;
    const size_t from_source = offset < available ? std::min(sizes[i], available - offset) : 0;
    if (from_source > 0) std::memcpy(parts[i], source + offset, from_source);
    std::memset(parts[i] + from_source, 0, sizes[i] - from_source);
    offset += sizes[i];
  }
}

// Follows the play cursor and writes the room behind it: the movie's
// sound while there is some, silence after it.
void RefillSound(MovieStream& player) {
  if (player.buffer == platform::kNoSoundBuffer || player.halted) return;
  platform::BufferCursors cursors;
  if (!player.device->GetCursors(player.buffer, &cursors)) return;
  player.played += (cursors.play + kBufferBytes - player.last_play_cursor) % kBufferBytes;
  player.last_play_cursor = cursors.play;
  // A buffer left alone longer than it lasts has gone round on old sound.
  player.played = std::min(player.played, player.written);
  const uint32_t room = static_cast<uint32_t>(kBufferBytes - (player.written - player.played));
  if (room < kMovieFrameBytes) return;
  const size_t frames = room / kMovieFrameBytes;
  player.chunk.resize(frames * kMovieChannels);
  const size_t taken = TakeMovieAudio(*player.decoder, player.chunk.data(), frames);
  platform::LockedRegion region;
  const uint32_t bytes = static_cast<uint32_t>(frames * kMovieFrameBytes);
  if (!player.device->Lock(player.buffer, static_cast<uint32_t>(player.written % kBufferBytes), bytes, &region)) return;
  FillRegion(region, reinterpret_cast<const uint8_t*>(player.chunk.data()), taken * kMovieFrameBytes);
  player.device->Unlock(player.buffer, region);
  if (taken > 0) player.sound_end = player.written + taken * kMovieFrameBytes;
  // Silence written while the decoder is still on its way holds the
  // picture back with the sound; silence the decoder cannot fill without
  // the picture moving on first (a file whose pictures lie far ahead of
  // their sound) lets the clock run through it.
  if (taken < frames && !MovieDecoderBlocked(*player.decoder)) {
    player.silence.push_back({player.written + taken * kMovieFrameBytes, player.written + bytes});
  }
  player.written += bytes;
}

bool SoundDone(MovieStream& player) {
  if (player.buffer == platform::kNoSoundBuffer || !MovieHasAudio(*player.decoder)) return true;
  return MovieAudioDrained(*player.decoder) && player.played >= player.sound_end;
}

bool PictureDone(MovieStream& player, double clock_ms) {
  if (!MovieHasVideo(*player.decoder)) return true;
  return MovieVideoDrained(*player.decoder) && clock_ms >= player.picture_end_ms;
}

bool OpenSound(MovieStream& player, int32_t volume) {
  platform::PcmFormat format;
  format.channels = kMovieChannels;
  format.sample_rate = kMovieSampleRate;
  format.bits_per_sample = 16;
  format.block_align = kMovieFrameBytes;
  player.buffer = player.device->CreateBuffer(format, kBufferBytes);
  if (player.buffer == platform::kNoSoundBuffer) return false;
  player.device->SetVolume(player.buffer, volume);
  // The first fill waits for the decoder, so that the sound starts whole.
  WaitForMovieAudio(*player.decoder, kBufferFrames);
  RefillSound(player);
  return player.device->Play(player.buffer, true);
}

// The picture scaled to `width` x `height` as B, G, R, A.
bool ScalePicture(MovieStream& player, int width, int height) {
  const AVFrame& frame = *player.picture;
  if (player.shown_serial == player.picture_serial && player.shown_width == width && player.shown_height == height) return true;
  if (player.shown_width != width || player.shown_height != height) {
    av_free(player.shown);
    player.shown_stride = (width * 4 + 63) / 64 * 64;
    player.shown = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(player.shown_stride) * height));
    player.shown_width = width;
    player.shown_height = height;
    if (player.shown == nullptr) {
      player.shown_width = player.shown_height = 0;
      return false;
    }
  }
  player.scaler = sws_getCachedContext(player.scaler, frame.width, frame.height,
                                       static_cast<AVPixelFormat>(frame.format), width, height, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (player.scaler == nullptr) return false;
  uint8_t* planes[4] = {player.shown, nullptr, nullptr, nullptr};
  const int strides[4] = {player.shown_stride, 0, 0, 0};
  if (sws_scale(player.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) != height) return false;
  player.shown_serial = player.picture_serial;
  return true;
}

}  // namespace

MovieStreamPtr StartMovieStream(const std::string& host_path, const MovieOutput& output,
                                int32_t volume_hundredths_db, std::string* why) {
  const bool with_sound = output.device != nullptr && output.device->IsOpen();
  MovieDecoderPtr decoder = OpenMovieDecoder(host_path, with_sound, why);
  if (decoder == nullptr) return nullptr;
  MovieStreamPtr player(new MovieStream);
  player->decoder = std::move(decoder);
  player->device = output.device;
  player->clock = output.clock;
  MovieStream* raw = player.get();
  const bool stepped = output.clock->IsVirtual();
  // On the real clock the decoder's thread also keeps the sound fed while
  // the frames stand still (a dialog, a menu).
  std::function<void()> tick;
  if (!stepped) {
    tick = [raw] {
      std::lock_guard lock(raw->mutex);
      RefillSound(*raw);
    };
  }
  StartMovieDecoder(*player->decoder, stepped, std::move(tick));
  std::lock_guard lock(player->mutex);
  if (MovieHasAudio(*player->decoder) && !OpenSound(*player, volume_hundredths_db)) {
    if (player->buffer != platform::kNoSoundBuffer) player->device->ReleaseBuffer(player->buffer);
    player->buffer = platform::kNoSoundBuffer;
  }
  player->start_ms = output.clock->Milliseconds();
  return player;
}

void HaltMovieStream(MovieStream& player) {
  std::lock_guard lock(player.mutex);
  if (player.halted) return;
  player.halted_ms = player.clock->Milliseconds();
  if (player.buffer != platform::kNoSoundBuffer) player.device->Stop(player.buffer);
  player.halted = true;
}

void SetMovieStreamVolume(MovieStream& player, int32_t hundredths_db) {
  std::lock_guard lock(player.mutex);
  if (player.buffer != platform::kNoSoundBuffer) player.device->SetVolume(player.buffer, hundredths_db);
}

bool AdvanceMovieStream(MovieStream& player) {
  std::lock_guard lock(player.mutex);
  if (player.halted) return false;
  if (player.ended) return true;
  RefillSound(player);
  if (!player.sound_over && player.buffer != platform::kNoSoundBuffer && SoundDone(player)) {
    // The engine's clock takes over from the sound's.
    player.start_ms = player.clock->Milliseconds() - static_cast<uint32_t>(ClockMs(player));
    player.sound_over = true;
  }
  const double clock_ms = ClockMs(player);
  if (AdvanceMovieVideo(*player.decoder, clock_ms, player.picture, player.picture_end_ms)) ++player.picture_serial;
  if (PictureDone(player, clock_ms) && SoundDone(player)) {
    player.ended = true;
    if (player.buffer != platform::kNoSoundBuffer) player.device->Stop(player.buffer);
  }
  return player.ended;
}

bool PresentMovieStream(MovieStream& player, platform::Windows& windows, const MovieRect& place) {
  std::lock_guard lock(player.mutex);
  if (player.picture == nullptr) return false;
  if (place.width <= 0 || place.height <= 0 || place.width > kMaxShownSide || place.height > kMaxShownSide ||
      int64_t{place.width} * place.height > kMaxShownPixels) {
    return false;
  }
  if (!ScalePicture(player, place.width, place.height)) return false;
  const platform::BgraImage image{player.shown, place.width, place.height, player.shown_stride};
  return windows.Present(0, image, platform::Rect{0, 0, place.width, place.height},
                         platform::ScreenPoint{place.x, place.y}) == platform::WindowResult::kOk;
}

double MovieStreamClockMs(MovieStream& player) {
  std::lock_guard lock(player.mutex);
  return ClockMs(player);
}

}  // namespace qv
