// The sound system's state: the open sound device, the ring of requests
// that the script side posts and the sound thread executes, the engine
// pause mark, and the sound thread with its wake-ups.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio.h"

namespace qv {

struct ObjectNode;
struct PreparedSoundSource;

enum SoundOpcode : uint8_t {
  kSoundOpLoad = 1,
  kSoundOpPlay = 2,
  kSoundOpPause = 3,
  kSoundOpFadeOutStop = 4,
  kSoundOpVolume = 5,
  kSoundOpFadeVolume = 6,
  kSoundOpLoopCount = 7,
  kSoundOpLoopEndMs = 8,
  kSoundOpStartMs = 9,
  kSoundOpLoopStartMs = 10,
  kSoundOpPan = 11,
  kSoundOpFrequency = 12,
  kSoundOpSync = 13,
  kSoundOpUnload = 14,
};
inline constexpr int kSoundOpcodeCount = 14;

// The ring is empty when the indexes are equal, so at most
// kSoundRingSlots - 1 requests wait.
inline constexpr uint32_t kSoundRingSlots = 1024;

struct SoundRequest {
  ObjectNode* node = nullptr;
  uint8_t opcode = 0;
  std::string file_name;
  int32_t argument = 0;
  // The file the request loads, read and checked with the lock let go;
  // kept while the request waits for a later pass.
  std::shared_ptr<PreparedSoundSource> prepared;
};

struct SoundRequestRing {
  std::array<SoundRequest, kSoundRingSlots> slots;
  // The sound thread advances `read`, the producers `write`, both under the
  // process-wide lock; atomic because the thread's sleep looks at them.
  std::atomic<uint32_t> read{0}, write{0};
  // Requests posted and requests consumed since start-up. Requests are
  // consumed in order, so request n is done once `consumed` exceeds n;
  // waiting producers poll it without the lock.
  uint64_t posted = 0;
  std::atomic<uint64_t> consumed{0};
};

// How the sound thread is woken. On the real clock it passes every 3 or
// 20 ms on its own. On the virtual clock time moves only with the frames,
// so the thread runs a pass only when asked: once per frame step (after
// the frame's wait has moved the clock) and when a producer waits for a
// request; each asker waits until its pass has run. A run on the virtual
// clock therefore mixes the same sound every time.
struct SoundThreadControl {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;       // to the thread
  std::condition_variable pass_done;  // to the askers
  bool stepped = false;
  // Stop: one last pass (it sees the run ending), then the thread ends.
  // Abandon: the engine goes away; the thread ends without a pass.
  bool stop = false;
  bool abandon = false;
  bool ended = false;
  uint64_t passes_asked = 0, passes_run = 0;
};

struct SoundSystem {
  // The open device; null while the game runs without sound.
  platform::AudioDevice* device = nullptr;
  SoundRequestRing ring;
  // Set while the engine pause holds every sound (the window is inactive
  // or the pause flag is set); read by the fade, position and refill
  // steps. Only the sound thread touches it.
  bool engine_paused = false;
  SoundThreadControl thread;
};

}  // namespace qv
