// The sound thread on the real clock: it passes on its own, 3 or 20 ms
// apart, while another thread posts requests and waits for them, and it
// ends cleanly when the run ends. Run under ThreadSanitizer by the
// thread tests.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/engine.h"
#include "core/object_roots.h"
#include "media/media_state.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_thread.h"
#include "media/sound/sound_tree.h"
#include "platform/null/null_platform.h"
#include "script/script_state.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

TEST(SoundThreadRealClock, PassesRunOnTheirOwnBesideAProducerAndEndWithTheRun) {
  test::TempFolder folder;
  platform::PlatformOptions options;
  options.backend = platform::Backend::kNull;
  options.virtual_clock = false;
  options.lock_folder = folder.Join("locks");
  std::unique_ptr<platform::Platform> platform = platform::CreateNullPlatform(options);
  auto engine = std::make_unique<Engine>(*platform);
  AttachScriptState(*engine);
  ASSERT_TRUE(CreateRootObjects(*engine));
  AttachMediaState(*engine);
  ASSERT_TRUE(AttachSoundRootObjects(*engine));
  ASSERT_EQ(InitDirectSound(*engine), 1);
  ASSERT_EQ(StartSound(*engine), 0);
  ObjectNode* root = FindObjectByPath(engine->core.objects.sound.root(), "ROOT", FindMode::kLeaf);
  ASSERT_NE(root, nullptr);

  // The silent sound plays half-second passes round and round.
  int32_t passes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (passes < 2 && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 50; ++i) {
      ASSERT_NE(PostSoundRequest(*engine, root, kSoundOpPan, 200 + i, {}), kSoundRequestDropped);
    }
    ASSERT_TRUE(WaitForSoundRequest(*engine, PostSoundRequest(*engine, root, kSoundOpVolume, 3, {})));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(engine->process_lock);
    passes = SoundOf(root)->passes_played;
    EXPECT_EQ(SoundOf(root)->state, kSoundPlaying);
    EXPECT_EQ(SoundOf(root)->volume, 3);
    EXPECT_EQ(SoundOf(root)->pan, 249);
  }
  EXPECT_GE(passes, 2);

  StopSoundThread(*engine);
  EXPECT_EQ(engine->run.flags.sound_thread_state.load(), kSoundThreadEnded);
  EXPECT_EQ(SoundOf(root)->state, kSoundIdle);
  EXPECT_EQ(SoundOf(root)->buffer, platform::kNoSoundBuffer);
  // A producer that waits after the end does not hang.
  EXPECT_FALSE(WaitForSoundRequest(*engine, PostSoundRequest(*engine, root, kSoundOpSync, 0, {})));
  ReleaseDirectSound(*engine);
}

}  // namespace
}  // namespace qv
