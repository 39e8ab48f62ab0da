#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <cstdio>

#include "platform/audio_mixer.h"

namespace qv::platform {

namespace {

class SdlAudioDevice final : public MixingAudioDevice {
 public:
  SdlAudioDevice() : MixingAudioDevice(kPreferredRate) {}
  ~SdlAudioDevice() override { Close(); }

 protected:
  AudioOpenResult OpenOutput(SoftwareMixer& mixer) override {
    // Where SDL itself converts the mix to the device's rate, it does so
    // with libsamplerate's best converter when that is there (Debian's SDL
    // depends on it); its own resampler leaves images some 30 dB below a
    // sweep near the top of the band. A hint from the environment wins.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_RESAMPLING_MODE, "best", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "SDL audio cannot start: %s\n", SDL_GetError());
      return AudioOpenResult::kNoDriver;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kPreferredRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;  // about 23 ms a callback
    wanted.callback = &SdlAudioDevice::Callback;
    wanted.userdata = this;
    // No change of rate allowed: the mix stays at 44100 Hz, and on a device
    // that runs at another rate (48000 Hz on most desktops) SDL converts
    // the whole mix once with its band-limited resampler. Mixing at the
    // device's rate instead would bring every buffer there by the mixer's
    // linear interpolation, whose images are heard; the mixer keeps that
    // only for the per-buffer rate changes that scripts make.
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
      std::fprintf(stderr, "SDL cannot open the sound device: %s\n", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      // A device that is there but cannot be opened is held by someone else.
      return SDL_GetNumAudioDevices(0) > 0 ? AudioOpenResult::kDeviceBusy : AudioOpenResult::kNoDriver;
    }
    // The device starts paused: no callback runs before the rate is set.
    mixer.set_output_rate(static_cast<uint32_t>(obtained.freq));
    SDL_PauseAudioDevice(device_, 0);
    return AudioOpenResult::kOpened;
  }

  void CloseOutput() override {
    if (device_ == 0) return;
    // Waits for a callback in progress, which takes the device's lock:
    // called without it.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static constexpr uint32_t kPreferredRate = 44100;

  static void Callback(void* self, Uint8* stream, int length) {
    static_cast<SdlAudioDevice*>(self)->Render(reinterpret_cast<int16_t*>(stream),
                                               static_cast<size_t>(length) / (2 * sizeof(int16_t)));
  }

  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice() { return std::make_unique<SdlAudioDevice>(); }

}  // namespace qv::platform
