/*
 * Decodes a whole sound file into interleaved 16-bit samples in memory, one function through
 * libavformat and libavcodec, the other through libvorbisfile. Both start from an empty result
 * with ok false and return it as it is when the file does not open. Samples may be present even
 * when ok is false, so callers check ok first.
 */
#include "tests/media/reference_decoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <vorbis/vorbisfile.h>

#include <cstring>

namespace qv::test {

ReferencePcm DecodeWithLibav(const std::string& path) {
  ReferencePcm pcm;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return pcm;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  // Stays null when the file has no audio stream; the decoding is then skipped and the frees below
  // accept null.
  AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (context != nullptr && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) == 0 &&
      avcodec_open2(context, codec, nullptr) == 0) {
    pcm.channels = context->ch_layout.nb_channels;
    pcm.sample_rate = context->sample_rate;
    pcm.ok = true;
    auto take_frames = [&] {
      while (avcodec_receive_frame(context, frame) == 0) {
        const int channels = pcm.channels;
        for (int i = 0; i < frame->nb_samples; ++i) {
          for (int c = 0; c < channels; ++c) {
            int16_t sample = 0;
            switch (frame->format) {
              case AV_SAMPLE_FMT_S16: sample = reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c]; break;
              case AV_SAMPLE_FMT_S16P: sample = reinterpret_cast<const int16_t*>(frame->data[c])[i]; break;
              case AV_SAMPLE_FMT_U8:
                // Moves the midpoint 128 to 0: 0 becomes -32768 and 255 becomes 32512.
                sample = static_cast<int16_t>((frame->data[0][i * channels + c] - 128) * 256);
                break;
              // Another sample format fails the result, though zeros are still pushed.
              default: pcm.ok = false; break;
            }
            pcm.samples.push_back(sample);
          }
        }
      }
    };
    while (av_read_frame(format, packet) == 0) {
      if (packet->stream_index == stream && avcodec_send_packet(context, packet) == 0) take_frames();
      av_packet_unref(packet);
    }
    // A null packet starts the drain, so frames the decoder still holds come out.
    avcodec_send_packet(context, nullptr);
    take_frames();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return pcm;
}

ReferencePcm DecodeWithVorbisfile(const std::string& path) {
  ReferencePcm pcm;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return pcm;
  const vorbis_info* info = ov_info(&file, -1);
  pcm.channels = info->channels;
  pcm.sample_rate = static_cast<int>(info->rate);
  char buffer[4096];
  int section = 0;
  long read;
  // Word size 2 and signed 1 match int16_t; read counts bytes, so 4096 bytes make 2048 samples
  // over all channels.
  while ((read = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
    const size_t at = pcm.samples.size();
    pcm.samples.resize(at + static_cast<size_t>(read) / 2);
    std::memcpy(pcm.samples.data() + at, buffer, static_cast<size_t>(read));
  }
  // Zero is the end of the stream; a negative value is an error that ended the loop early.
  pcm.ok = read == 0;
  ov_clear(&file);
  return pcm;
}

}  // namespace qv::test
