#include "media/sound/sound_requests.h"

#include <algorithm>
#include <mutex>

#include "core/engine.h"
#include "core/file_locator.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_playback.h"
#include "media/sound/sound_stream.h"
#include "media/sound/sound_thread.h"
#include "media/sound/sound_tree.h"
#include "media/sound/sound_volume.h"
#include "media/sound/wav_source.h"

namespace qv {

namespace {

SoundSystem& SystemOf(Engine& engine) { return engine.media->sound; }

// Volume 0 on the device, then the buffers and the image go.
void SilenceAndRelease(Engine& engine, ObjectNode* node, SoundObject& sound) {
  ApplyNodeVolume(engine, node, 0);
  ReleaseSoundObject(sound, SystemOf(engine).device);
}

int32_t OpLoad(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state != kSoundIdle) {
    // Stopped in this pass, loaded afresh in the next.
    SilenceAndRelease(engine, node, sound);
    SetSoundIdle(sound);
    return 0;
  }
  sound.file_name = request.file_name;
  sound.loops_left = 0;
  sound.last_filled_half = 1;
  sound.pan = 256;
  sound.frequency = 256;
  sound.start_ms = sound.loop_start_ms = sound.loop_end_ms = 0;
  sound.played_bytes = 0;
  sound.pending_pass_start = sound.pending_pass_end = 0;
  const int32_t result = LoadSoundData(sound, node->priority, SystemOf(engine).device, SoundFileReaderFor(engine),
                                       request.prepared.get());
  if (result < 0) return result;
  sound.state = kSoundLoaded;
  return 1;
}

int32_t OpPlay(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  sound.fade_ms = request.argument;
  switch (sound.state) {
    case kSoundIdle:
    case kSoundLoaded: return StartSoundPlay(engine, node, sound, request.prepared.get());
    case kSoundPlaying:
    case kSoundFadingIn: {
      // A new fade-in from where the volume stands. During a fade-in the
      // rate takes the old target to the new one; when the target did not
      // move, the rest of the way from the current volume is faded
      // instead of standing still for ever.
      int32_t difference = sound.fade_to - sound.volume;
      if (sound.state == kSoundFadingIn && sound.fade_to != sound.previous_target) {
        difference = sound.fade_to - sound.previous_target;
      }
      sound.fade_start_time = SoundNow(engine);
      sound.fade_done_time = 0;
      sound.fade_from = sound.volume;
      sound.fade_rate = FadeRate(difference, sound.fade_ms);
      sound.state = kSoundFadingIn;
      return 1;
    }
    default:
      // Fading out to stop: stopped now and started anew in the next pass,
      // fading in to the volume the fade-out started from.
      std::swap(sound.fade_from, sound.fade_to);
      SilenceAndRelease(engine, node, sound);
      SetSoundIdle(sound);
      return 0;
  }
}

int32_t OpPause(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundOf(node)->paused = static_cast<uint8_t>(request.argument);
  const int32_t result = PauseNodeAndBelow(engine, node, request.argument);
  return result < 0 ? result : 1;
}

int32_t OpFadeOutStop(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state < kSoundFadingIn) return 1;
  const int32_t from = sound.state == kSoundFadingIn ? sound.previous_target : sound.volume;
  sound.fade_ms = request.argument;
  sound.fade_start_time = SoundNow(engine);
  sound.fade_done_time = 0;
  sound.fade_from = sound.volume;
  sound.fade_to = 0;
  sound.fade_rate = FadeRate(-from, sound.fade_ms);
  sound.state = kSoundFadingOut;
  return 1;
}

int32_t OpVolume(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  sound.volume = sound.previous_target = sound.fade_to = request.argument;
  ApplyNodeVolume(engine, node, request.argument);
  return 1;
}

int32_t OpFadeVolume(Engine&, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  sound.previous_target = sound.fade_to;
  sound.fade_to = request.argument;
  return 1;
}

int32_t OpLoopCount(Engine&, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state == kSoundIdle) return 1;
  // Both counters take the new count, so the decoder and the position
  // step end the sound after the same pass.
  sound.loops_left = request.argument;
  sound.loop_count_requested = request.argument;
  return 1;
}

// Start and loop start past the sound's length fall back to its beginning.
int32_t WithinLength(const SoundObject& sound, int32_t ms) { return ms < sound.length_ms ? ms : 0; }

int32_t OpLoopEndMs(Engine&, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state != kSoundIdle) {
    sound.loop_end_ms = static_cast<int32_t>(std::min<int64_t>(request.argument, sound.length_ms));
  }
  return 1;
}

int32_t OpStartMs(Engine&, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state != kSoundIdle) sound.start_ms = WithinLength(sound, request.argument);
  return 1;
}

int32_t OpLoopStartMs(Engine&, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state != kSoundIdle) sound.loop_start_ms = WithinLength(sound, request.argument);
  return 1;
}

int32_t OpPan(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state == kSoundIdle) return 1;
  sound.pan = request.argument;
  ApplySoundPan(engine, sound, sound.pan);
  return 1;
}

int32_t OpFrequency(Engine& engine, ObjectNode* node, SoundRequest& request) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state == kSoundIdle) return 1;
  sound.frequency = request.argument;
  ApplySoundFrequency(engine, sound, sound.frequency);
  return 1;
}

int32_t OpSync(Engine&, ObjectNode*, SoundRequest&) { return 1; }

int32_t OpUnload(Engine& engine, ObjectNode* node, SoundRequest&) {
  SoundObject& sound = *SoundOf(node);
  if (sound.state == kSoundIdle && !sound.has_image) return 1;
  sound.file_name.clear();
  SilenceAndRelease(engine, node, sound);
  SetSoundIdle(sound);
  return 1;
}

// The file a request is about to load: a load of an idle sound, or a
// start of an idle sound that keeps its file's name. Null for any other.
const std::string* FileToLoad(const SoundRequest& request, const SoundObject& sound, int64_t priority) {
  if (sound.has_image || sound.state != kSoundIdle || priority == kSilentSoundPriority) return nullptr;
  if (request.opcode == kSoundOpLoad) return &request.file_name;
  if (request.opcode == kSoundOpPlay && !sound.file_name.empty()) return &sound.file_name;
  return nullptr;
}

// Reads and checks the file the request loads with the engine's lock let
// go, so that a large or hostile file holds neither the frame step nor the
// script side while it is read, its pages checked or its data converted.
// The file is found under the lock (the file search reads the engine's
// tables); the request's node may be gone when the lock is back.
void PrepareLoad(Engine& engine, SoundRequest& request) {
  const SoundObject& sound = *SoundOf(request.node);
  const std::string* name = FileToLoad(request, sound, request.node->priority);
  if (name == nullptr || (request.prepared && request.prepared->file_name == *name)) return;
  std::string file_name = *name;
  const uint8_t type = sound.type;
  FileLocation location;
  const bool found = LocateFile(engine, location, file_name, false) > 0;
  engine.process_lock.unlock();
  std::optional<std::vector<uint8_t>> file =
      found ? ReadLocatedSoundFile(engine, location, file_name) : std::nullopt;
  auto prepared = std::make_shared<PreparedSoundSource>(
      PrepareSoundSource(std::move(file_name), type, std::move(file), kMaxSoundBytes));
  engine.process_lock.lock();
  request.prepared = std::move(prepared);
}

// A request whose sound has left the tree (deleted while the request
// waited) is done without running: its sound was released when it left.
bool RequestRuns(const SoundRequest& request) {
  return request.node != nullptr && request.node->linked && SoundOf(request.node) != nullptr &&
         request.opcode >= 1 && request.opcode <= kSoundOpcodeCount;
}

}  // namespace

const SoundOpHandler kSoundOpHandlers[kSoundOpcodeCount] = {
    OpLoad,     OpPlay,      OpPause,     OpFadeOutStop, OpVolume, OpFadeVolume, OpLoopCount,
    OpLoopEndMs, OpStartMs, OpLoopStartMs, OpPan,       OpFrequency, OpSync,    OpUnload,
};

void InitSoundQueue(Engine& engine) {
  std::lock_guard lock(engine.process_lock);
  SoundRequestRing& ring = SystemOf(engine).ring;
  for (SoundRequest& slot : ring.slots) slot = SoundRequest{};
  ring.read.store(0);
  ring.write.store(0);
}

SoundTicket PostSoundRequest(Engine& engine, ObjectNode* node, uint8_t opcode, int32_t argument,
                             std::string_view file_name) {
  SoundTicket ticket = kSoundRequestDropped;
  {
    std::lock_guard lock(engine.process_lock);
    SoundRequestRing& ring = SystemOf(engine).ring;
    const uint32_t write = ring.write.load();
    if ((write + 1) % kSoundRingSlots != ring.read.load()) {
      SoundRequest& slot = ring.slots[write];
      slot.node = node;
      slot.opcode = opcode;
      slot.argument = argument;
      slot.file_name.assign(file_name);
      ring.write.store((write + 1) % kSoundRingSlots);
      ticket = static_cast<SoundTicket>(ring.posted++);
    }
  }
  if (ticket == kSoundRequestDropped) ShowError(engine, kSoundRingFullMessage, StopRun::kNo);
  return ticket;
}

bool WaitForSoundRequest(Engine& engine, SoundTicket ticket) {
  if (ticket < 0) return false;
  const SoundRequestRing& ring = SystemOf(engine).ring;
  for (;;) {
    if (ring.consumed.load() > static_cast<uint64_t>(ticket)) return true;
    if (engine.run.flags.quit.load() || engine.run.flags.sound_thread_state.load() != kThreadRunning) return false;
    if (!RunSteppedSoundPass(engine)) engine.platform.clock->Sleep(1);
  }
}

int32_t DrainSoundRequests(Engine& engine) {
  SoundRequestRing& ring = SystemOf(engine).ring;
  while (ring.read.load() != ring.write.load()) {
    const uint32_t read = ring.read.load();
    SoundRequest& slot = ring.slots[read];
    if (RequestRuns(slot)) PrepareLoad(engine, slot);
    if (RequestRuns(slot)) {
      const int32_t result = kSoundOpHandlers[slot.opcode - 1](engine, slot.node, slot);
      if (result < 0) return result;
      if (result == 0) break;
    }
    slot.node = nullptr;
    slot.file_name.clear();
    slot.prepared.reset();
    ring.read.store((read + 1) % kSoundRingSlots);
    ring.consumed.fetch_add(1);
  }
  return 0;
}

}  // namespace qv
