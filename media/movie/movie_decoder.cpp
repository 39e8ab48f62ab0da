#include "media/movie/movie_decoder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace qv {

namespace {

// The containers a movie may come in. Playlists and pattern readers (HLS,
// concat, image sequences) are left out: they open further names.
constexpr char kMovieFormats[] =
    "mpeg,mpegts,mpegvideo,m4v,h264,hevc,avi,asf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,flv,mp3,wav";

// The decoders those containers' movies are made with: MPEG-1 and -2,
// Windows Media, the AVI codecs of MPEG-4 part 2, Motion JPEG and Cinepak,
// H.264 and HEVC, and the web and Ogg codecs, with their sound. The rest
// of what the libraries can decode stays out of reach of a game's file.
constexpr char kMovieCodecs[] =
    "mpeg1video,mpeg2video,mpeg4,msmpeg4v1,msmpeg4v2,msmpeg4,wmv1,wmv2,wmv3,vc1,h263,h264,hevc,vp8,vp9,theora,"
    "mjpeg,flv,cinepak,"
    "mp1,mp1float,mp2,mp2float,mp3,mp3float,aac,ac3,ac3_fixed,wmav1,wmav2,wmapro,vorbis,opus,flac,"
    "pcm_s16le,pcm_s16be,pcm_u8,pcm_s24le,pcm_f32le,pcm_alaw,pcm_mulaw,adpcm_ms,adpcm_ima_wav";

// How far the thread decodes ahead: enough to ride out a slow frame, and
// hard limits that bound the memory a badly interleaved file can take (a
// muxer may put a second of pictures before the sound that goes with
// them).
constexpr size_t kVideoAhead = 8;
constexpr size_t kVideoLimitBytes = size_t{128} << 20;
constexpr size_t kAudioAheadFrames = kMovieSampleRate / 2;
constexpr size_t kAudioLimitFrames = kMovieSampleRate * 10;
// A sound track that starts this much later than the movie is not padded.
constexpr double kMaxAudioLeadMs = 5000.0;
// Frames further apart than this carry damaged times.
constexpr double kMaxFrameGapMs = 5000.0;
constexpr auto kTickPeriod = std::chrono::milliseconds(10);

struct VideoEntry {
  AVFrame* frame = nullptr;
  double time_ms = 0;
  size_t bytes = 0;
};

struct CodecFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FormatFree {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct ResamplerFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

}  // namespace

struct MovieDecoder {
  std::unique_ptr<AVFormatContext, FormatFree> format;
  std::unique_ptr<AVCodecContext, CodecFree> video;
  std::unique_ptr<AVCodecContext, CodecFree> audio;
  std::unique_ptr<SwrContext, ResamplerFree> resampler;
  // The sound the resampler was made for.
  int resampler_format = -1;
  int resampler_rate = 0;
  AVChannelLayout resampler_layout{};
  int video_index = -1;
  int audio_index = -1;
  double start_ms = 0;       // the container's start: movie time 0
  double frame_ms = 40;      // one video frame's length
  double next_video_ms = 0;  // for a frame without a time
  uint64_t video_frames = 0;  // decoded so far
  bool audio_started = false;

  std::thread thread;
  std::mutex mutex;
  std::condition_variable decoder_wake;
  std::condition_variable consumer_wake;
  std::function<void()> waiting_tick;
  bool wait_for_decoder = false;
  bool stop = false;
  bool end_of_file = false;
  std::deque<VideoEntry> frames;
  size_t frame_bytes = 0;  // the pictures' pixels in the queue
  std::vector<int16_t> pcm;  // stereo pairs from pcm_read on
  size_t pcm_read = 0;

  size_t AudioFrames() const { return (pcm.size() - pcm_read) / kMovieChannels; }
  // The thread has decoded enough, or as much as it may keep: it waits
  // until the consumer takes something.
  bool Full() const {
    const bool video_enough = video == nullptr || frames.size() >= kVideoAhead;
    const bool audio_enough = audio == nullptr || AudioFrames() >= kAudioAheadFrames;
    return (video_enough && audio_enough) || frame_bytes >= kVideoLimitBytes || AudioFrames() >= kAudioLimitFrames;
  }
  // Nothing more will come without the consumer taking some.
  bool Settled() const { return end_of_file || stop || Full(); }
};

void FreeMovieFrame(AVFrame*& frame) { av_frame_free(&frame); }

namespace {

bool OpenStreamDecoder(MovieDecoder& decoder, AVMediaType type, int& index,
                       std::unique_ptr<AVCodecContext, CodecFree>& context) {
  const AVCodec* codec = nullptr;
  const int found = av_find_best_stream(decoder.format.get(), type, -1, -1, &codec, 0);
  if (found < 0 || codec == nullptr) return false;
  const AVStream* stream = decoder.format->streams[found];
  if (type == AVMEDIA_TYPE_VIDEO &&
      (stream->codecpar->width <= 0 || stream->codecpar->height <= 0 || stream->codecpar->width > kMaxMovieSide ||
       stream->codecpar->height > kMaxMovieSide)) {
    return false;
  }
  context.reset(avcodec_alloc_context3(codec));
  if (context == nullptr || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
    context.reset();
    return false;
  }
  context->pkt_timebase = stream->time_base;
  // One thread per decoder: the movie's own thread decodes ahead already,
  // and the libraries' worker threads synchronise in ways the thread
  // checker of the tests cannot follow.
  context->thread_count = 1;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "codec_whitelist", kMovieCodecs, 0);
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    context.reset();
    return false;
  }
  index = found;
  return true;
}

// The resampler from the sound as `format`, `rate` and `layout` give it
// to 16-bit stereo at the device's rate.
bool OpenResampler(MovieDecoder& decoder, int format, int rate, const AVChannelLayout& layout) {
  decoder.resampler.reset();
  if (rate <= 0 || layout.nb_channels <= 0 || format < 0) return false;
  AVChannelLayout in_layout{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in_layout, layout.nb_channels);
  } else if (av_channel_layout_copy(&in_layout, &layout) < 0) {
    return false;
  }
  AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* resampler = nullptr;
  const int made = swr_alloc_set_opts2(&resampler, &out_layout, AV_SAMPLE_FMT_S16, kMovieSampleRate, &in_layout,
                                       static_cast<AVSampleFormat>(format), rate, 0, nullptr);
  decoder.resampler.reset(resampler);
  const bool ready = made >= 0 && swr_init(resampler) >= 0;
  if (ready) {
    decoder.resampler_format = format;
    decoder.resampler_rate = rate;
    av_channel_layout_uninit(&decoder.resampler_layout);
    av_channel_layout_copy(&decoder.resampler_layout, &in_layout);
  }
  av_channel_layout_uninit(&in_layout);
  return ready;
}

bool OpenResampler(MovieDecoder& decoder) {
  const AVCodecContext& audio = *decoder.audio;
  return OpenResampler(decoder, audio.sample_fmt, audio.sample_rate, audio.ch_layout);
}

// A decoder may change the sound's form in the middle of a file (a damaged
// or chained stream): the resampler follows, since it reads as many planes
// as it was made for. False when the frame cannot be converted.
bool ResamplerFits(MovieDecoder& decoder, const AVFrame& frame) {
  const bool same_layout = frame.ch_layout.nb_channels == decoder.resampler_layout.nb_channels &&
                           (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
                            av_channel_layout_compare(&frame.ch_layout, &decoder.resampler_layout) == 0);
  if (decoder.resampler && frame.format == decoder.resampler_format && frame.sample_rate == decoder.resampler_rate &&
      same_layout) {
    return true;
  }
  return OpenResampler(decoder, frame.format, frame.sample_rate, frame.ch_layout);
}

double FrameTimeMs(const MovieDecoder& decoder, const AVFrame& frame, int stream_index, double fallback) {
  if (frame.best_effort_timestamp == AV_NOPTS_VALUE) return fallback;
  const AVRational base = decoder.format->streams[stream_index]->time_base;
  return static_cast<double>(frame.best_effort_timestamp) * av_q2d(base) * 1000.0 - decoder.start_ms;
}

void PushVideoFrame(MovieDecoder& decoder, AVFrame& frame) {
  double time_ms = FrameTimeMs(decoder, frame, decoder.video_index, decoder.next_video_ms);
  // Damaged times would hold the picture for ever or show it out of
  // order: a frame that goes back, or jumps far ahead, follows the last.
  const double last_ms = decoder.next_video_ms - decoder.frame_ms;
  if (!(time_ms >= 0.0) || (decoder.video_frames > 0 && (time_ms < last_ms || time_ms > last_ms + kMaxFrameGapMs)) ||
      (decoder.video_frames == 0 && time_ms > kMaxFrameGapMs)) {
    time_ms = decoder.video_frames > 0 ? decoder.next_video_ms : 0.0;
  }
  ++decoder.video_frames;
  decoder.next_video_ms = time_ms + decoder.frame_ms;
  AVFrame* kept = av_frame_clone(&frame);
  if (kept == nullptr) return;
  const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame.format), frame.width, frame.height, 1);
  std::lock_guard lock(decoder.mutex);
  decoder.frames.push_back(VideoEntry{kept, time_ms, static_cast<size_t>(std::max(bytes, 0))});
  decoder.frame_bytes += decoder.frames.back().bytes;
  decoder.consumer_wake.notify_all();
}

// Resampled PCM of `frame` (null: what the resampler still holds).
void PushAudio(MovieDecoder& decoder, const AVFrame* frame) {
  std::vector<int16_t> converted;
  if (frame != nullptr && !decoder.audio_started) {
    // A sound track that starts after the movie is preceded by silence.
    decoder.audio_started = true;
    const double lead = FrameTimeMs(decoder, *frame, decoder.audio_index, 0.0);
    if (lead > 0 && lead < kMaxAudioLeadMs) {
      converted.assign(static_cast<size_t>(lead * kMovieSampleRate / 1000.0) * kMovieChannels, 0);
    }
  }
  if (frame != nullptr ? !ResamplerFits(decoder, *frame) : decoder.resampler == nullptr) return;
  const int in_samples = frame != nullptr ? frame->nb_samples : 0;
  const int room = swr_get_out_samples(decoder.resampler.get(), in_samples);
  if (room > 0) {
    const size_t start = converted.size();
    converted.resize(start + static_cast<size_t>(room) * kMovieChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(converted.data() + start);
    const int made = swr_convert(decoder.resampler.get(), &out, room,
                                 frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                 in_samples);
    converted.resize(start + static_cast<size_t>(std::max(made, 0)) * kMovieChannels);
  }
  if (converted.empty()) return;
  std::lock_guard lock(decoder.mutex);
  decoder.pcm.insert(decoder.pcm.end(), converted.begin(), converted.end());
  decoder.consumer_wake.notify_all();
}

// Sends a packet (null: the end) and takes every frame it gives.
void Decode(MovieDecoder& decoder, AVCodecContext& context, const AVPacket* packet, AVFrame* frame) {
  // A damaged packet is dropped; the decoder goes on with the next.
  if (avcodec_send_packet(&context, packet) < 0 && packet != nullptr) return;
  while (avcodec_receive_frame(&context, frame) >= 0) {
    if (&context == decoder.video.get()) {
      PushVideoFrame(decoder, *frame);
    } else {
      PushAudio(decoder, frame);
    }
    av_frame_unref(frame);
  }
}

// Waits while the queues are full (or, at the end, until stopped), ticking
// on the real clock. False when the decoder is to stop.
bool WaitForRoom(MovieDecoder& decoder) {
  std::unique_lock lock(decoder.mutex);
  const auto must_wait = [&] { return !decoder.stop && (decoder.end_of_file || decoder.Full()); };
  while (must_wait()) {
    decoder.consumer_wake.notify_all();
    if (!decoder.waiting_tick) {
      decoder.decoder_wake.wait(lock, [&] { return !must_wait(); });
      break;
    }
    decoder.decoder_wake.wait_for(lock, kTickPeriod, [&] { return !must_wait(); });
    if (!must_wait()) break;
    lock.unlock();
    decoder.waiting_tick();
    lock.lock();
  }
  return !decoder.stop;
}

void DecodeLoop(MovieDecoder& decoder) {
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (packet != nullptr && frame != nullptr && WaitForRoom(decoder)) {
    if (av_read_frame(decoder.format.get(), packet) < 0) {
      // The end of the file, or damage that stops the reading: what the
      // decoders hold comes out, then the movie ends there.
      if (decoder.video) Decode(decoder, *decoder.video, nullptr, frame);
      if (decoder.audio) {
        Decode(decoder, *decoder.audio, nullptr, frame);
        PushAudio(decoder, nullptr);
      }
      std::lock_guard lock(decoder.mutex);
      decoder.end_of_file = true;
      decoder.consumer_wake.notify_all();
      continue;
    }
    if (packet->stream_index == decoder.video_index && decoder.video) {
      Decode(decoder, *decoder.video, packet, frame);
    } else if (packet->stream_index == decoder.audio_index && decoder.audio) {
      Decode(decoder, *decoder.audio, packet, frame);
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  // A decoder that could not start ends as a movie that is over.
  std::lock_guard lock(decoder.mutex);
  decoder.end_of_file = true;
  decoder.consumer_wake.notify_all();
}

}  // namespace

void MovieDecoderDeleter::operator()(MovieDecoder* decoder) const {
  if (decoder == nullptr) return;
  {
    std::lock_guard lock(decoder->mutex);
    decoder->stop = true;
  }
  decoder->decoder_wake.notify_all();
  decoder->consumer_wake.notify_all();
  if (decoder->thread.joinable()) decoder->thread.join();
  for (VideoEntry& entry : decoder->frames) av_frame_free(&entry.frame);
  av_channel_layout_uninit(&decoder->resampler_layout);
  delete decoder;
}

MovieDecoderPtr OpenMovieDecoder(const std::string& host_path, bool with_sound, std::string* why) {
  // Damaged files are ended quietly: the libraries' own complaints would
  // only fill the standard error.
  av_log_set_level(AV_LOG_QUIET);
  MovieDecoderPtr decoder(new MovieDecoder);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kMovieFormats, 0);
  // The stream probe opens decoders too.
  av_dict_set(&options, "codec_whitelist", kMovieCodecs, 0);
  AVFormatContext* format = nullptr;
  const std::string url = "file:" + host_path;
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    *why = "the file is not a movie the engine can read";
    return nullptr;
  }
  decoder->format.reset(format);
  if (avformat_find_stream_info(format, nullptr) < 0) {
    *why = "the movie's streams cannot be read";
    return nullptr;
  }
  const bool has_video = OpenStreamDecoder(*decoder, AVMEDIA_TYPE_VIDEO, decoder->video_index, decoder->video);
  const bool has_audio = with_sound && OpenStreamDecoder(*decoder, AVMEDIA_TYPE_AUDIO, decoder->audio_index, decoder->audio) &&
                         OpenResampler(*decoder);
  if (!has_audio) {
    decoder->audio.reset();
    decoder->audio_index = -1;
  }
  if (!has_video && !has_audio) {
    *why = "the movie has no stream the engine can decode";
    return nullptr;
  }
  if (format->start_time != AV_NOPTS_VALUE) decoder->start_ms = static_cast<double>(format->start_time) / 1000.0;
  if (has_video) {
    const AVStream* stream = format->streams[decoder->video_index];
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) decoder->frame_ms = std::clamp(1000.0 / av_q2d(rate), 1.0, 1000.0);
  }
  return decoder;
}

void StartMovieDecoder(MovieDecoder& decoder, bool wait_for_decoder, std::function<void()> waiting_tick) {
  decoder.wait_for_decoder = wait_for_decoder;
  decoder.waiting_tick = std::move(waiting_tick);
  decoder.thread = std::thread(DecodeLoop, std::ref(decoder));
}

bool MovieHasVideo(const MovieDecoder& decoder) { return decoder.video != nullptr; }
bool MovieHasAudio(const MovieDecoder& decoder) { return decoder.audio != nullptr; }

size_t TakeMovieAudio(MovieDecoder& decoder, int16_t* out, size_t frames) {
  std::unique_lock lock(decoder.mutex);
  if (decoder.wait_for_decoder) {
    decoder.consumer_wake.wait(lock, [&] { return decoder.AudioFrames() >= frames || decoder.Settled(); });
  }
  const size_t taken = std::min(frames, decoder.AudioFrames());
  if (taken > 0) std::memcpy(out, decoder.pcm.data() + decoder.pcm_read, taken * kMovieFrameBytes);
  decoder.pcm_read += taken * kMovieChannels;
  // What was taken is dropped once it is half the store.
  if (decoder.pcm_read > decoder.pcm.size() / 2) {
    decoder.pcm.erase(decoder.pcm.begin(), decoder.pcm.begin() + static_cast<ptrdiff_t>(decoder.pcm_read));
    decoder.pcm_read = 0;
  }
  decoder.decoder_wake.notify_all();
  return taken;
}

void WaitForMovieAudio(MovieDecoder& decoder, size_t frames) {
  std::unique_lock lock(decoder.mutex);
  const auto ready = [&] { return decoder.AudioFrames() >= frames || decoder.Settled(); };
  if (decoder.wait_for_decoder) {
    decoder.consumer_wake.wait(lock, ready);
  } else {
    // On the real clock a slow disk does not hold the script for long.
    decoder.consumer_wake.wait_for(lock, std::chrono::seconds(2), ready);
  }
}

bool AdvanceMovieVideo(MovieDecoder& decoder, double clock_ms, AVFrame*& current, double& current_end_ms) {
  std::unique_lock lock(decoder.mutex);
  bool changed = false;
  for (;;) {
    if (decoder.frames.empty()) {
      if (!decoder.wait_for_decoder || decoder.Settled()) break;
      decoder.consumer_wake.wait(lock, [&] { return !decoder.frames.empty() || decoder.Settled(); });
      continue;
    }
    const VideoEntry& next = decoder.frames.front();
    if (current != nullptr && next.time_ms > clock_ms) break;
    av_frame_free(&current);
    current = next.frame;
    current_end_ms = next.time_ms + decoder.frame_ms;
    decoder.frame_bytes -= next.bytes;
    decoder.frames.pop_front();
    changed = true;
    decoder.decoder_wake.notify_all();
  }
  return changed;
}

bool MovieVideoDrained(MovieDecoder& decoder) {
  std::lock_guard lock(decoder.mutex);
  return decoder.end_of_file && decoder.frames.empty();
}

bool MovieDecoderBlocked(MovieDecoder& decoder) {
  std::lock_guard lock(decoder.mutex);
  return !decoder.end_of_file && decoder.Full();
}

bool MovieAudioDrained(MovieDecoder& decoder) {
  std::lock_guard lock(decoder.mutex);
  return decoder.end_of_file && decoder.AudioFrames() == 0;
}

}  // namespace qv
