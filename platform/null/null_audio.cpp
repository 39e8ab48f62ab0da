/*
 * Mixes sound in step with a clock and optionally stores the result in a WAV file and in memory.
 * CatchUp turns elapsed milliseconds into a total of frames due, then mixes in chunks until the
 * count of mixed frames reaches it. Each chunk goes to the dump first and then, under the capture
 * mutex, to the captured samples and the frame count. The dump starts with a placeholder header,
 * which is rewritten with the real size when the output closes.
 */
#include "platform/null/null_audio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace qv::platform {

namespace {

// Bounds one pass of the mixing loop, and so the size of the chunk buffer: 4096 stereo frames are
// 8192 samples.
constexpr size_t kChunkFrames = 4096;
constexpr uint32_t kWavHeaderBytes = 44;
// A WAV file's sizes are 32-bit: the data stops growing before they wrap.
constexpr uint64_t kMaxDumpDataBytes = std::numeric_limits<uint32_t>::max() - kWavHeaderBytes;

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The 44-byte header of a 16-bit stereo PCM file of `data_bytes`.
void WavHeader(uint8_t* header, uint32_t data_bytes) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own 8 leading bytes, so it is the data size plus 36: 1000 data
  // bytes give 1036.
  PutU32(header + 4, data_bytes + kWavHeaderBytes - 8);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, 1);  // PCM
  PutU16(header + 22, 2);
  PutU32(header + 24, NullAudioDevice::kOutputRate);
  // Bytes per second: a frame is two 16-bit samples, 4 bytes, so 44100 frames take 176400 bytes.
  PutU32(header + 28, NullAudioDevice::kOutputRate * 4);
  PutU16(header + 32, 4);
  PutU16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, data_bytes);
}

}  // namespace

NullAudioDevice::NullAudioDevice(Clock& clock, std::string dump_path)
    : MixingAudioDevice(kOutputRate), clock_(clock), dump_path_(std::move(dump_path)) {}

// Closes while this class's part of the object still exists; from the base destructor a virtual
// call would no longer reach the overrides here.
NullAudioDevice::~NullAudioDevice() { Close(); }

void NullAudioDevice::StartCapture() {
  std::lock_guard lock(capture_mutex_);
  capturing_ = true;
}

std::vector<int16_t> NullAudioDevice::Captured() {
  std::lock_guard lock(capture_mutex_);
  return captured_;
}

uint64_t NullAudioDevice::FramesMixed() {
  std::lock_guard lock(capture_mutex_);
  return frames_mixed_;
}

AudioOpenResult NullAudioDevice::OpenOutput(SoftwareMixer&) {
  last_ms_ = clock_.Milliseconds();
  elapsed_ms_ = 0;
  if (!dump_path_.empty() && dump_ == nullptr) {
    dump_ = std::fopen(dump_path_.c_str(), "wb");
    uint8_t header[kWavHeaderBytes];
    // A size of 0 reserves the 44 bytes, since the real size is known only at the end; FinishDump
    // writes over them.
    WavHeader(header, 0);
    if (dump_ == nullptr || std::fwrite(header, 1, sizeof header, dump_) != sizeof header) {
      std::fprintf(stderr, "QV_DUMP_AUDIO: cannot write %s: %s\n", dump_path_.c_str(), std::strerror(errno));
      if (dump_ != nullptr) std::fclose(dump_);
      dump_ = nullptr;
      // With the path cleared a later open does not try the file again. The device itself still
      // opens, because the dump is an extra.
      dump_path_.clear();
    }
  }
  return AudioOpenResult::kOpened;
}

void NullAudioDevice::CloseOutput() { FinishDump(); }

void NullAudioDevice::CatchUp(SoftwareMixer& mixer) {
  // Elapsed time in whole milliseconds, safe across the counter's wrap;
  // the frames due follow from the total, so no fraction is lost.
  const uint32_t now = clock_.Milliseconds();
  // The unsigned 32-bit difference survives one wrap: from 4294967291 to 5 it is 10. The sum is
  // 64-bit and does not wrap with the clock.
  elapsed_ms_ += static_cast<uint32_t>(now - last_ms_);
  last_ms_ = now;
  // Rounding happens once, on the total: ten steps of 1 ms make 441 frames, whereas rounding each
  // step to 44 would make 440.
  const uint64_t due = elapsed_ms_ * kOutputRate / 1000;
  uint64_t mixed;
  bool capturing;
  {
    // The flag is read once for the whole catch-up, so a capture started during the loop begins
    // with the next one. Mixing and file writing run outside the lock and do not hold up readers.
    std::lock_guard lock(capture_mutex_);
    mixed = frames_mixed_;
    capturing = capturing_;
  }
  if (chunk_.empty()) chunk_.resize(2 * kChunkFrames);
  while (mixed < due) {
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(due - mixed, kChunkFrames));
    mixer.Mix(chunk_.data(), frames);
    if (dump_ != nullptr) WriteDump(chunk_.data(), frames);
    mixed += frames;
    std::lock_guard lock(capture_mutex_);
    if (capturing) captured_.insert(captured_.end(), chunk_.data(), chunk_.data() + 2 * frames);
    frames_mixed_ = mixed;
  }
}

void NullAudioDevice::WriteDump(const int16_t* samples, size_t frames) {
  if (dump_full_) return;
  uint64_t bytes = uint64_t{frames} * 4;
  if (dump_bytes_ + bytes > kMaxDumpDataBytes) {
    // Only whole 4-byte frames are kept, so the file never ends between a left and a right sample.
    // The last chunk is cut to what still fits, and dump_full_ stops later calls at the top.
    bytes = (kMaxDumpDataBytes - dump_bytes_) / 4 * 4;
    dump_full_ = true;
    std::fprintf(stderr, "QV_DUMP_AUDIO: %s is full at 4 GiB; the rest of the run is not written\n",
                 dump_path_.c_str());
  }
  // Little-endian samples whatever the host.
  std::vector<uint8_t> bytes_out(static_cast<size_t>(bytes));
  for (size_t i = 0; i < bytes_out.size() / 2; ++i) PutU16(&bytes_out[2 * i], static_cast<uint16_t>(samples[i]));
  if (std::fwrite(bytes_out.data(), 1, bytes_out.size(), dump_) != bytes_out.size()) {
    std::fprintf(stderr, "QV_DUMP_AUDIO: cannot write %s: %s\n", dump_path_.c_str(), std::strerror(errno));
    // A failed write ends the dump for good. dump_bytes_ is not advanced, so the final header
    // counts only chunks that were written in full.
    dump_full_ = true;
    return;
  }
  dump_bytes_ += bytes_out.size();
}

void NullAudioDevice::FinishDump() {
  if (dump_ == nullptr) return;
  uint8_t header[kWavHeaderBytes];
  WavHeader(header, static_cast<uint32_t>(dump_bytes_));
  const bool written = std::fseek(dump_, 0, SEEK_SET) == 0 &&
                       std::fwrite(header, 1, sizeof header, dump_) == sizeof header;
  // fclose comes first in the condition so that the file is closed even when rewriting the header
  // failed.
  if (std::fclose(dump_) != 0 || !written) {
    std::fprintf(stderr, "QV_DUMP_AUDIO: cannot finish %s: %s\n", dump_path_.c_str(), std::strerror(errno));
  }
  dump_ = nullptr;
}

}  // namespace qv::platform
