// The sound step of start-up: the project's sound mode opens the sound
// device or not, a device that cannot be opened shows why and stops
// start-up only when sound is required, and system variable 4 says
// whether sound runs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/engine.h"
#include "engine/startup.h"
#include "media/media_state.h"
#include "media/sound/sound_thread.h"
#include "script/script_state.h"
#include "script/system_variables.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// A sound device that cannot be opened.
class RefusingAudioDevice final : public platform::AudioDevice {
 public:
  // The result is given once and returned by every Open call. IsOpen stays false throughout, so
  // the device looks closed however often it is tried.
  explicit RefusingAudioDevice(platform::AudioOpenResult result) : result_(result) {}
  platform::AudioOpenResult Open() override { return result_; }
  void Close() override {}
  bool IsOpen() override { return false; }
  platform::SoundBufferId CreateBuffer(const platform::PcmFormat&, uint32_t) override { return 0; }
  void ReleaseBuffer(platform::SoundBufferId) override {}
  bool Play(platform::SoundBufferId, bool) override { return false; }
  bool Stop(platform::SoundBufferId) override { return false; }
  bool IsPlaying(platform::SoundBufferId) override { return false; }
  bool SetVolume(platform::SoundBufferId, int32_t) override { return false; }
  bool SetPan(platform::SoundBufferId, int32_t) override { return false; }
  bool SetFrequency(platform::SoundBufferId, uint32_t) override { return false; }
  bool SetPlayCursor(platform::SoundBufferId, uint32_t) override { return false; }
  bool GetCursors(platform::SoundBufferId, platform::BufferCursors*) override { return false; }
  bool Lock(platform::SoundBufferId, uint32_t, uint32_t, platform::LockedRegion*) override { return false; }
  bool Unlock(platform::SoundBufferId, const platform::LockedRegion&) override { return false; }

 private:
  platform::AudioOpenResult result_;
};

TEST(SoundStartUp, TheSoundModeOpensTheDeviceAndSystemVariableFourSaysWhetherItRuns) {
  using platform::AudioOpenResult;
  // The variable column also says whether a device must exist afterwards. Modes 1 and 2 differ
  // when opening fails: "no driver" under mode 1 still expects a start with variable 4 at 0, while
  // "busy" under mode 2 expects start-up to stop.
  const struct {
    const char* label;
    uint8_t mode;
    std::optional<AudioOpenResult> refusal;  // none: the headless device opens
    bool starts;
    int64_t variable;
    const char* box;  // UTF-8; empty: no box
  } cases[] = {
      {"no sound", 0, {}, true, 0, ""},
      {"sound when the device starts", 1, {}, true, 1, ""},
      {"sound required", 2, {}, true, 1, ""},
      {"no driver", 1, AudioOpenResult::kNoDriver, true, 0, "利用可能なサウンドドライバが存在しませんでした。"},
      {"busy, sound required", 2, AudioOpenResult::kDeviceBusy, false, 0, "サウンドリソースが使用中でした。"},
      {"out of memory", 1, AudioOpenResult::kOutOfMemory, true, 0, "メモリ不足です。"},
      {"another failure", 2, AudioOpenResult::kOtherFailure, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::EngineFixture f({AttachScriptState});
    Engine& e = f.engine();
    AttachMediaState(e);
    ASSERT_TRUE(InstallScriptSystemVariables(e.script->system_variables));
    // The swap must come before StartSoundDevice, which opens whatever device the platform holds
    // by then. Rows without a refusal keep the fixture's own headless device.
    if (c.refusal) f.platform().audio = std::make_unique<RefusingAudioDevice>(*c.refusal);
    e.script->project.config.sound_mode = c.mode;
    // The return value says whether start-up may go on, not whether sound runs: the "out of
    // memory" row returns true although variable 4 reads 0.
    EXPECT_EQ(StartSoundDevice(e), c.starts);
    EXPECT_EQ(GetSystemInt(e, 4, 0), c.variable);
    EXPECT_EQ(e.media->sound.device != nullptr, c.variable == 1);
    int boxes = 0;
    for (const std::string& line : f.transcript()) {
      if (line.find("サウンド初期化エラー") == std::string::npos) continue;
      ++boxes;
      // An empty text is found in any line, so this check cannot catch an unwanted box; the count
      // after the loop does.
      EXPECT_NE(line.find(c.box), std::string::npos) << line;
    }
    // The first byte of the text decides the expected count, 0 or 1, so a box shown twice fails as
    // well.
    EXPECT_EQ(boxes, *c.box != 0 ? 1 : 0);
    // Also reached in the rows where no device was kept, so the release has to cope with a null
    // device.
    ReleaseDirectSound(e);
  }
}

}  // namespace
}  // namespace qv
