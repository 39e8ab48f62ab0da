// libFuzzer target for the movie decoder: the input is a movie file, read
// through FFmpeg's libraries with the containers and codecs the engine
// allows, its pictures and sound taken on the virtual clock until both
// are drained (or a bounded number of steps). Every file must end in
// frames and sound or a refusal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/movie/movie_decoder.h"

namespace {

// The input goes to a file in memory that FFmpeg opens by its name.
int MemoryFile() {
  static const int fd = memfd_create("movie", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string why;
  qv::MovieDecoderPtr decoder = qv::OpenMovieDecoder(path, true, &why);
  if (decoder == nullptr) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!qv::MovieHasVideo(*decoder) && !qv::MovieHasAudio(*decoder)) std::abort();
  qv::StartMovieDecoder(*decoder, true, {});
  AVFrame* shown = nullptr;
  double shown_end_ms = 0;
  std::vector<int16_t> sound(2 * 4410);
  double clock_ms = 0;
  for (int step = 0; step < 400; ++step, clock_ms += 100) {
    qv::AdvanceMovieVideo(*decoder, clock_ms, shown, shown_end_ms);
    if (qv::MovieHasAudio(*decoder)) qv::TakeMovieAudio(*decoder, sound.data(), sound.size() / 2);
    const bool video_done = !qv::MovieHasVideo(*decoder) || qv::MovieVideoDrained(*decoder);
    const bool audio_done = !qv::MovieHasAudio(*decoder) || qv::MovieAudioDrained(*decoder);
    if (video_done && audio_done) break;
  }
  qv::FreeMovieFrame(shown);
  return 0;
}
