// The sound device's lock between the sound thread's calls and the output's
// mixing (run under ThreadSanitizer with the "threads" label).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"

namespace qv::platform {
namespace {

// Runs one thread that creates, plays, fills, adjusts and releases sound buffers against another
// that keeps rendering from the same device. The samples are not checked: once the device is open,
// the test only has to finish without a reported race. No real output is opened; the second
// thread's Render calls take its place.
constexpr PcmFormat kStereo16{2, 44100, 16, 4};

TEST(AudioDeviceThreadTest, CallsFromOneThreadAndMixingOnAnotherDoNotRace) {
  class PulledDevice final : public MixingAudioDevice {
   public:
    PulledDevice() : MixingAudioDevice(48000) {}
    ~PulledDevice() override { Close(); }

   protected:
    AudioOpenResult OpenOutput(SoftwareMixer&) override { return AudioOpenResult::kOpened; }
    void CloseOutput() override {}
  } device;
  ASSERT_EQ(device.Open(), AudioOpenResult::kOpened);
  std::atomic<bool> done{false};
  std::thread output([&] {
    std::vector<int16_t> out(2 * 256);
    while (!done.load()) device.Render(out.data(), 256);
  });
  for (int round = 0; round < 300; ++round) {
    const SoundBufferId buffer = device.CreateBuffer(kStereo16, 4096);
    device.Play(buffer, round % 2 == 0);
    LockedRegion region;
    if (device.Lock(buffer, 2048, 4096, &region)) {
      std::memset(region.first, round, region.first_bytes);
      device.Unlock(buffer, region);
    }
    device.SetFrequency(buffer, 8000 + round * 100);
    device.SetPan(buffer, round * 10);
    BufferCursors cursors;
    device.GetCursors(buffer, &cursors);
    if (round % 3 == 0) device.ReleaseBuffer(buffer);
  }
  // Set before the join, or the output thread would loop forever; Close comes last, when no Render
  // can still be running.
  done.store(true);
  output.join();
  device.Close();
}

}  // namespace
}  // namespace qv::platform
