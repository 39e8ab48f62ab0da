/*
 * Turns a list of flat-coloured segments with sine tones into the bytes of a movie file, using
 * FFmpeg's libraries. MovieFileFromDescription parses a text line into a GeneratedMovie;
 * EncodeMovie checks it, runs an Encoder on a temporary file and reads that file back. The Encoder
 * sets up its streams and writes the header when constructed, and Run then encodes pictures and
 * sound side by side, flushes the codecs and writes the trailer. Pictures and sound both ask
 * SegmentAt what belongs to a moment, so they change at the same times. Failures in encoding are
 * thrown as std::runtime_error, malformed lines as std::invalid_argument.
 */
#include "tools/generated_movie.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace qv::tools {

namespace {

constexpr int kSampleRate = 44100;
constexpr double kToneAmplitude = 0.3;

// avformat_free_context leaves the output file open, so it is closed here first; the null test
// covers a context whose file was never opened.
struct FormatFree {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct CodecFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("movie encoding: ") + what);
}

// BT.601 limited-range Y, Cb, Cr of 0xRRGGBB.
void YuvOf(uint32_t rgb, uint8_t& y, uint8_t& cb, uint8_t& cr) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // White gives 16 + 219.859 · 255 / 256 = 235 with both chroma values at 128, and black gives 16,
  // 128, 128, so no colour leaves the byte range.
  y = static_cast<uint8_t>(std::lround(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256));
  cb = static_cast<uint8_t>(std::lround(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256));
  cr = static_cast<uint8_t>(std::lround(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256));
}

// Encodes one movie to one path. Construct it, call Run once, and destroy it before reading the
// file, since the destructor closes the output.
class Encoder {
 public:
  Encoder(const GeneratedMovie& movie, const std::string& path) : movie_(movie) {
    struct Kind {
      const char* container;
      const AVCodec* video;
      AVCodecID audio;
    };
    const Kind kind = movie.codec == MovieCodec::kMpeg1 ? Kind{"mpeg", avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO),
                                                               AV_CODEC_ID_MP2}
                      : movie.codec == MovieCodec::kH264
                          ? Kind{"mp4", avcodec_find_encoder_by_name("libx264"), AV_CODEC_ID_AAC}
                          : Kind{"avi", avcodec_find_encoder(AV_CODEC_ID_FFV1), AV_CODEC_ID_PCM_S16LE};
    AVFormatContext* format = nullptr;
    Check(avformat_alloc_output_context2(&format, nullptr, kind.container, path.c_str()) >= 0 && format,
          "no container");
    // Owned from here on, so a throw later in the constructor still frees the context and closes
    // the file.
    format_.reset(format);
    // The streams have to exist before the header is written, because the header describes them.
    video_ = AddVideo(kind.video);
    if (movie.with_sound) audio_ = AddAudio(avcodec_find_encoder(kind.audio));
    Check(avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "cannot write the file");
    Check(avformat_write_header(format_.get(), nullptr) >= 0, "header refused");
    packet_.reset(av_packet_alloc());
  }

  void Run() {
    const double total = MovieSeconds(movie_);
    // Even a movie without segments gets one frame. Half a second at 25 frames a second is 12.5
    // and rounds to 13.
    const int64_t frames = std::max<int64_t>(1, std::llround(total * movie_.frames_per_second));
    for (int64_t i = 0; i < frames; ++i) {
      const double seconds = static_cast<double>(i) / movie_.frames_per_second;
      EncodeVideo(i, SegmentAt(movie_, seconds).colour);
      if (audio_) {
        // Sound is encoded up to the end of the picture just sent, which keeps the two streams
        // close together in the file. At 25 frames a second 1764 samples are due after the first
        // picture, so with 1024-sample frames two calls run and reach 2048.
        const int64_t samples_due = std::llround((seconds + 1.0 / movie_.frames_per_second) * kSampleRate);
        while (audio_samples_ < samples_due) EncodeAudio();
      }
    }
    // A null frame tells the codec that the input has ended and brings out the packets it still
    // holds; these must be written before the trailer.
    Send(video_.get(), video_stream_, nullptr);
    if (audio_) Send(audio_.get(), audio_stream_, nullptr);
    Check(av_write_trailer(format_.get()) >= 0, "trailer refused");
  }

 private:
  std::unique_ptr<AVCodecContext, CodecFree> AddVideo(const AVCodec* codec) {
    Check(codec != nullptr, "no video encoder");
    std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(codec));
    context->width = movie_.width;
    context->height = movie_.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, movie_.frames_per_second};
    context->framerate = AVRational{movie_.frames_per_second, 1};
    context->gop_size = 12;
    context->max_b_frames = 0;
    context->bit_rate = 1000000;
    context->thread_count = 1;
    // Such containers, MP4 among them, keep the codec's setup data in their own header instead of
    // in the stream. The flag only works if set before the codec is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (movie_.codec == MovieCodec::kH264) {
      av_opt_set(context->priv_data, "preset", "ultrafast", 0);
      av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    }
    Check(avcodec_open2(context.get(), codec, nullptr) >= 0, "video encoder refused");
    video_stream_ = avformat_new_stream(format_.get(), nullptr);
    Check(video_stream_ != nullptr, "no video stream");
    video_stream_->time_base = context->time_base;
    // Copied after opening, when the codec has filled in its setup data, which the container
    // header needs.
    avcodec_parameters_from_context(video_stream_->codecpar, context.get());
    return context;
  }

  std::unique_ptr<AVCodecContext, CodecFree> AddAudio(const AVCodec* codec) {
    Check(codec != nullptr, "no audio encoder");
    std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(codec));
    context->sample_rate = kSampleRate;
    // EncodeAudio writes planar float for AV_SAMPLE_FMT_FLTP and interleaved 16-bit samples for
    // any other format, so an encoder that lists something else first needs a new case there.
    context->sample_fmt = codec->sample_fmts[0];
    context->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    context->bit_rate = 128000;
    context->time_base = AVRational{1, kSampleRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(context.get(), codec, nullptr) >= 0, "audio encoder refused");
    audio_stream_ = avformat_new_stream(format_.get(), nullptr);
    Check(audio_stream_ != nullptr, "no audio stream");
    audio_stream_->time_base = context->time_base;
    avcodec_parameters_from_context(audio_stream_->codecpar, context.get());
    return context;
  }

  void EncodeVideo(int64_t index, uint32_t colour) {
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = movie_.width;
    frame->height = movie_.height;
    Check(av_frame_get_buffer(frame.get(), 0) >= 0, "no frame");
    uint8_t y, cb, cr;
    YuvOf(colour, y, cb, cr);
    const uint8_t values[3] = {y, cb, cr};
    for (int plane = 0; plane < 3; ++plane) {
      // The chroma planes have half the size each way, rounded up so that an odd edge is still
      // covered: 161 pixels take 81 chroma samples.
      const int rows = plane == 0 ? movie_.height : (movie_.height + 1) / 2;
      const int columns = plane == 0 ? movie_.width : (movie_.width + 1) / 2;
      for (int row = 0; row < rows; ++row) {
        // Rows are linesize bytes apart, which can be more than the width because of padding.
        std::fill_n(frame->data[plane] + static_cast<ptrdiff_t>(row) * frame->linesize[plane], columns, values[plane]);
      }
    }
    // The codec's time base is one frame, so the index is the timestamp.
    frame->pts = index;
    Send(video_.get(), video_stream_, frame.get());
  }

  void EncodeAudio() {
    // PCM encoders report a frame size of 0 and take any count; the others expect exactly their
    // own.
    const int samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = audio_->sample_fmt;
    frame->nb_samples = samples;
    frame->sample_rate = kSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout);
    Check(av_frame_get_buffer(frame.get(), 0) >= 0, "no sound frame");
    const bool planar_float = audio_->sample_fmt == AV_SAMPLE_FMT_FLTP;
    for (int i = 0; i < samples; ++i) {
      const int64_t n = audio_samples_ + i;
      // Looked up per sample, so a tone can change in the middle of an audio frame. The sine's
      // phase runs from the start of the movie, not of the segment. Samples past the end continue
      // the last segment's tone, which fills up the final frame.
      const int32_t tone = SegmentAt(movie_, static_cast<double>(n) / kSampleRate).tone_hz;
      const double value = tone == 0 ? 0.0
                                     : kToneAmplitude * std::sin(2 * std::numbers::pi * tone * n / kSampleRate);
      for (int channel = 0; channel < 2; ++channel) {
        if (planar_float) {
          // Planar formats hold each channel in its own buffer; the interleaved one puts left and
          // right side by side in the first.
          reinterpret_cast<float*>(frame->data[channel])[i] = static_cast<float>(value);
        } else {
          reinterpret_cast<int16_t*>(frame->data[0])[2 * i + channel] = static_cast<int16_t>(std::lround(value * 32767));
        }
      }
    }
    frame->pts = audio_samples_;
    audio_samples_ += samples;
    Send(audio_.get(), audio_stream_, frame.get());
  }

  // Hands one frame, or null to flush, to a codec and writes every packet that is ready. One frame
  // may yield no packet or several.
  void Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    Check(avcodec_send_frame(codec, frame) >= 0, "encoder refused a frame");
    // A negative result ends the loop, whether the codec wants more input or has been drained.
    while (avcodec_receive_packet(codec, packet_.get()) >= 0) {
      // The muxer may have replaced the stream's time base while writing the header. With a stream
      // base of 1/90000, frame 1 at 25 frames a second becomes 3600.
      av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // This call takes over the packet's data and leaves the packet blank, so packet_ can be used
      // again.
      Check(av_interleaved_write_frame(format_.get(), packet_.get()) >= 0, "write refused");
    }
  }

  // Only a reference: the movie must outlive the encoder.
  const GeneratedMovie& movie_;
  // Declared before the codecs, so it is destroyed after them.
  std::unique_ptr<AVFormatContext, FormatFree> format_;
  std::unique_ptr<AVCodecContext, CodecFree> video_;
  std::unique_ptr<AVCodecContext, CodecFree> audio_;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  // Samples per channel sent so far, which is also the timestamp of the next audio frame.
  int64_t audio_samples_ = 0;
};

}  // namespace

std::optional<MovieCodec> MovieCodecNamed(std::string_view name) {
  if (name == "mpeg1") return MovieCodec::kMpeg1;
  if (name == "h264") return MovieCodec::kH264;
  if (name == "ffv1") return MovieCodec::kFfv1;
  return std::nullopt;
}

double MovieSeconds(const GeneratedMovie& movie) {
  double total = 0;
  for (const MovieSegment& segment : movie.segments) total += segment.seconds;
  return total;
}

const MovieSegment& SegmentAt(const GeneratedMovie& movie, double seconds) {
  // Static because a reference to it is returned. In other cases the reference points into the
  // movie and lasts only as long as its segments.
  static const MovieSegment kBlack{};
  if (movie.segments.empty()) return kBlack;
  double end = 0;
  for (const MovieSegment& segment : movie.segments) {
    end += segment.seconds;
    // A boundary belongs to the later segment: with lengths of 1 and 2 seconds, 1.0 falls in the
    // second one.
    if (seconds < end) return segment;
  }
  return movie.segments.back();
}

std::vector<uint8_t> EncodeMovie(const GeneratedMovie& movie) {
  av_log_set_level(AV_LOG_ERROR);
  Check(movie.width > 0 && movie.height > 0 && movie.width <= 4096 && movie.height <= 4096, "bad size");
  Check(movie.frames_per_second > 0 && movie.frames_per_second <= 120, "bad frame rate");
  // The muxers write files (MP4 goes back to its header): a private
  // temporary file, read back whole.
  char path[] = "/tmp/qv-movie-XXXXXX";
  // mkstemp creates the file under a unique name; the encoder opens it again by path, so the
  // descriptor is not needed.
  const int descriptor = mkstemp(path);
  Check(descriptor >= 0, "no temporary file");
  close(descriptor);
  std::vector<uint8_t> bytes;
  try {
    // The encoder's scope ends with the try block, so the file is closed before it is read below,
    // or before it is removed after a throw.
    Encoder encoder(movie, path);
    encoder.Run();
  } catch (...) {
    std::remove(path);
    throw;
  }
  {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::remove(path);
  return bytes;
}

std::vector<uint8_t> MovieFileFromDescription(std::string_view rest, std::string* engine_path) {
  std::vector<std::string> words;
  for (size_t at = 0; at < rest.size();) {
    const size_t start = rest.find_first_not_of(" \t", at);
    // A # starts a comment only at the beginning of a word; inside one it is an ordinary
    // character.
    if (start == std::string_view::npos || rest[start] == '#') break;
    const size_t end = std::min(rest.find_first_of(" \t", start), rest.size());
    words.emplace_back(rest.substr(start, end - start));
    at = end;
  }
  // Five leading words and at least one group of three make 8, 11, 14 and so on. Testing for 8
  // first keeps the unsigned subtraction from wrapping.
  if (words.size() < 8 || (words.size() - 5) % 3 != 0) {
    throw std::invalid_argument("movie needs a path, a codec, a size, a frame rate and segments of colour, seconds and tone");
  }
  const auto number = [](const std::string& word, double low, double high) {
    char* end = nullptr;
    const double value = word.rfind("0x", 0) == 0 ? static_cast<double>(std::strtoll(word.c_str(), &end, 16))
                                                   : std::strtod(word.c_str(), &end);
    // Refuses a word without digits, trailing characters and values out of range. The range test
    // is negated so that "nan", which strtod accepts, fails as well.
    if (end == word.c_str() || *end != '\0' || !(value >= low && value <= high)) {
      throw std::invalid_argument("movie: " + word + " is not a number from " + std::to_string(low) + " to " +
                                  std::to_string(high));
    }
    return value;
  };
  GeneratedMovie movie;
  *engine_path = words[0];
  const std::optional<MovieCodec> codec = MovieCodecNamed(words[1]);
  if (!codec) throw std::invalid_argument("movie codec mpeg1, h264 or ffv1 expected");
  movie.codec = *codec;
  movie.width = static_cast<int32_t>(number(words[2], 16, 4096));
  movie.height = static_cast<int32_t>(number(words[3], 16, 4096));
  // The cast drops a fraction, so 29.97 becomes 29.
  movie.frames_per_second = static_cast<int32_t>(number(words[4], 1, 120));
  for (size_t i = 5; i < words.size(); i += 3) {
    // Colours may be hexadecimal or decimal: 255 is the same blue as 0x0000FF.
    movie.segments.push_back(MovieSegment{static_cast<uint32_t>(number(words[i], 0, 0xFFFFFF)),
                                          number(words[i + 1], 0.01, 60), static_cast<int32_t>(number(words[i + 2], 0, 20000))});
  }
  return EncodeMovie(movie);
}

}  // namespace qv::tools
