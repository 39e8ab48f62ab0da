// libFuzzer target for the sound sources: the input is one sound file,
// WAV (fuzz_wav_sound) or Ogg Vorbis (fuzz_ogg_sound). It is opened as
// the engine opens a sound and streamed into a headless device buffer for
// a few halves, looping, with silence before the start.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/sound_stream.h"
#include "platform/clock.h"
#include "platform/null/null_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<qv::platform::Clock> clock = qv::platform::CreateVirtualClock();
  static qv::platform::NullAudioDevice device(*clock, "");
  if (!device.IsOpen()) device.Open();
  qv::SoundObject sound;
  sound.type = QV_FUZZ_SOUND_TYPE;
  sound.file_name = "fuzz";
  const std::vector<uint8_t> file(data, data + size);
  const int32_t result =
      qv::LoadSoundData(sound, 1, &device, [&](const std::string&) { return std::optional<std::vector<uint8_t>>(file); });
  if (result == 0 && sound.buffer != qv::platform::kNoSoundBuffer) {
    sound.start_ms = -30;
    sound.loop_start_ms = static_cast<int32_t>(sound.length_ms / 3);
    sound.loops_left = 3;
    if (qv::SeekSoundMs(sound, sound.start_ms) == 0) {
      for (int half = 0; half < 3; ++half) {
        sound.lock_offset = half % 2 * (sound.buffer_bytes / 2);
        if (qv::FillNextHalf(sound, &device) != 0) break;
      }
    }
  }
  qv::ReleaseSoundObject(sound, &device);
  return 0;
}
