#include "media/sound/sound_playback.h"

#include "core/engine.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_errors.h"
#include "media/sound/sound_stream.h"
#include "media/sound/sound_tree.h"
#include "media/sound/sound_volume.h"

namespace qv {

namespace {

namespace se = sound_error;

platform::AudioDevice* DeviceOf(Engine& engine) { return engine.media->sound.device; }

// Moves the played bytes on by what the device played since the last look.
// False when the cursor cannot be read.
bool FollowPlayCursor(Engine& engine, SoundObject& sound, int64_t* played) {
  platform::BufferCursors cursors;
  if (!DeviceOf(engine)->GetCursors(sound.buffer, &cursors)) return false;
  int64_t delta = int64_t{cursors.play} - sound.last_play_cursor;
  if (cursors.play < sound.last_play_cursor) delta += sound.buffer_bytes;
  sound.last_play_cursor = cursors.play;
  *played = sound.played_bytes + delta;
  return true;
}

// Seeks to the start, fills the first half and plays the buffer round and
// round at the sound's volume, pan and rate: 0, an error code of the
// stream, or `no_buffer` / `play_failed`.
int32_t SeekFillAndPlay(Engine& engine, ObjectNode* node, SoundObject& sound, int32_t initial_volume,
                        int32_t no_buffer, int32_t play_failed) {
  if (sound.start_ms >= sound.loop_end_ms) sound.start_ms = 0;
  if (const int32_t result = SeekSoundMs(sound, sound.start_ms); result < 0) return result;
  sound.played_bytes = sound.stream_position;
  sound.last_filled_half = 1;
  sound.lock_offset = 0;
  if (const int32_t result = FillNextHalf(sound, DeviceOf(engine)); result < 0) return result;
  ApplyNodeVolume(engine, node, initial_volume);
  ApplySoundPan(engine, sound, sound.pan);
  ApplySoundFrequency(engine, sound, sound.frequency);
  platform::AudioDevice* device = DeviceOf(engine);
  if (device == nullptr || sound.buffer == platform::kNoSoundBuffer) return no_buffer;
  if (!device->Play(sound.buffer, true)) return play_failed;
  return 0;
}

// The loops the decoder has still to play from the current pass on: the
// passes requested less those already heard; 0 endless.
int32_t LoopsLeftFromHere(const SoundObject& sound) {
  if (sound.loop_count_requested <= 0) return 0;
  return sound.loop_count_requested > sound.passes_played ? sound.loop_count_requested - sound.passes_played : 1;
}

// The enabled flags of the node and the groups above it (below the tree's
// root) ANDed, and their paused flags ORed.
struct ChainFlags {
  uint8_t enabled = 1, paused = 0;
};
ChainFlags ChainFlagsOf(const ObjectNode* node) {
  ChainFlags flags;
  for (; node != nullptr && node->parent != nullptr; node = node->parent) {
    if (const SoundObject* sound = SoundOf(node)) {
      flags.enabled &= sound->enabled;
      flags.paused |= sound->paused;
    }
  }
  return flags;
}

// A paused or disabled chain keeps a paused sound from resuming.
bool ChainAllowsResume(const ObjectNode* node) {
  const ChainFlags flags = ChainFlagsOf(node);
  return flags.enabled == 1 && flags.paused == 0;
}

void UpdateFade(Engine& engine, ObjectNode* node, SoundObject& sound) {
  const uint32_t now = SoundNow(engine);
  if (SoundHeld(engine, sound)) {
    // The fade stands still while the sound is paused.
    if (sound.pause_time != 0) {
      sound.fade_start_time += now - sound.pause_time;
      sound.pause_time = now;
    }
    return;
  }
  const int32_t t = static_cast<int32_t>(now - sound.fade_start_time);
  if (sound.state == kSoundFadingIn && t < 0) {
    ApplyNodeVolume(engine, node, kHeldSilentVolume);
  } else {
    int64_t value = int64_t{t} * sound.fade_rate / 1024 + sound.fade_from;
    if ((sound.fade_rate < 0 && value <= sound.fade_to) || (sound.fade_rate >= 0 && value >= sound.fade_to)) {
      value = sound.fade_to;
      sound.fade_done_time = now;
    }
    ApplyNodeVolume(engine, node, static_cast<int32_t>(value));
    sound.volume = static_cast<int32_t>(value);
  }
  if (sound.fade_done_time == 0) return;
  sound.fade_done_time = 0;
  if (sound.state == kSoundFadingIn) {
    sound.state = kSoundPlaying;
    return;
  }
  sound.volume = 256;
  sound.fade_from = 0;
  sound.fade_to = 256;
  sound.previous_target = 256;
  ReleaseSoundObject(sound, DeviceOf(engine));
  SetSoundIdle(sound);
}

int32_t UpdatePosition(Engine& engine, ObjectNode* node, SoundObject& sound) {
  if (engine.run.flags.quit.load()) {
    ApplyNodeVolume(engine, node, kHeldSilentVolume);
    SetSoundIdle(sound);
    return 0;
  }
  if (sound.state < kSoundFadingIn || SoundHeld(engine, sound)) return 0;
  if (sound.buffer == platform::kNoSoundBuffer || DeviceOf(engine) == nullptr) return se::kPositionNoBuffer;
  int64_t played;
  if (!FollowPlayCursor(engine, sound, &played)) return se::kPositionCursor;
  const int64_t pass_end = sound.pending_pass_end != 0 ? sound.pending_pass_end : sound.loop_end_ms;
  const int64_t restart = sound.pending_pass_end != 0 ? sound.pending_pass_start : sound.loop_start_ms;
  if (played * 1000 / sound.bytes_per_second < pass_end) {
    sound.played_bytes = played;
    return 0;
  }
  sound.pending_pass_start = sound.pending_pass_end = 0;
  if (sound.passes_played + 1 == sound.loop_count_requested) {
    sound.loop_count_requested = sound.passes_played = 0;
    sound.loops_left = 0;
    sound.played_bytes = 0;
    ReleaseSoundObject(sound, DeviceOf(engine));
    SetSoundIdle(sound);
    return 0;
  }
  ++sound.passes_played;
  sound.played_bytes = restart * sound.bytes_per_second / 1000;
  return 0;
}

}  // namespace

uint32_t SoundNow(Engine& engine) {
  const uint32_t now = engine.platform.clock->Milliseconds();
  return now != 0 ? now : 1;
}

int32_t FadeRate(int32_t difference, int32_t fade_ms) {
  const int64_t scaled = int64_t{difference} * 1024;
  return static_cast<int32_t>(fade_ms != 0 ? scaled / fade_ms : scaled);
}

void SetSoundIdle(SoundObject& sound) {
  sound.state = kSoundIdle;
  sound.pause_time = 0;
  sound.pending_pass_start = sound.pending_pass_end = 0;
}

int32_t StartSoundPlay(Engine& engine, ObjectNode* node, SoundObject& sound, PreparedSoundSource* prepared) {
  const bool from_idle = sound.state == kSoundIdle;
  if (from_idle) {
    if (sound.file_name.empty()) return 1;
    sound.start_ms = 0;
    sound.played_bytes = 0;
  }
  sound.last_filled_half = 1;
  sound.last_play_cursor = 0;
  sound.carry_count = 0;
  sound.fade_start_time = SoundNow(engine);
  sound.fade_done_time = 0;
  sound.silence_pending = 0;
  // Every play counts its passes afresh, on both counters.
  sound.passes_played = 0;
  sound.loops_left = sound.loop_count_requested;
  sound.pending_pass_start = sound.pending_pass_end = 0;
  if (from_idle) {
    const int32_t result =
        LoadSoundData(sound, node->priority, DeviceOf(engine), SoundFileReaderFor(engine), prepared);
    if (result < 0) return result;
  }
  if (const int32_t result = SeekFillAndPlay(engine, node, sound, 0, se::kNoBuffer,
                                             from_idle ? se::kPlayFromIdle : se::kPlayFromLoaded);
      result < 0) {
    return result;
  }
  sound.fade_from = 0;
  sound.fade_rate = FadeRate(sound.fade_to, sound.fade_ms);
  sound.state = kSoundFadingIn;
  // A sound started while it, a group above it or the engine is paused
  // waits at its start instead of playing its first second unfollowed. A
  // disabled chain only silences it: it plays on, followed, and is heard
  // from where it stands once its chain is enabled again.
  if (ChainFlagsOf(node).paused != 0 || engine.media->sound.engine_paused) {
    if (const int32_t result = PauseSound(engine, node); result < 0) return result;
  }
  return 1;
}

void UpdateSoundFades(Engine& engine, ObjectNode* first) {
  for (ObjectNode* node = first; node != nullptr; node = node->next_sibling) {
    SoundObject* sound = SoundOf(node);
    if (sound != nullptr && (sound->state == kSoundFadingIn || sound->state == kSoundFadingOut)) {
      UpdateFade(engine, node, *sound);
    }
    if (node->group) UpdateSoundFades(engine, node->first_child);
  }
}

int32_t UpdateSoundPositions(Engine& engine, ObjectNode* first) {
  for (ObjectNode* node = first; node != nullptr; node = node->next_sibling) {
    SoundObject* sound = SoundOf(node);
    if (sound != nullptr && sound->state > kSoundIdle) {
      if (const int32_t result = UpdatePosition(engine, node, *sound); result < 0) return result;
    }
    if (node->group) {
      if (const int32_t result = UpdateSoundPositions(engine, node->first_child); result < 0) return result;
    }
  }
  return 0;
}

int32_t PauseSound(Engine& engine, ObjectNode* node) {
  SoundObject* sound = SoundOf(node);
  if (sound == nullptr || sound->state < kSoundFadingIn || sound->pause_time != 0) return 0;
  if (engine.run.flags.quit.load()) {
    ApplyNodeVolume(engine, node, kHeldSilentVolume);
    SetSoundIdle(*sound);
    return 0;
  }
  if (sound->buffer == platform::kNoSoundBuffer || DeviceOf(engine) == nullptr) return se::kPauseNoBuffer;
  int64_t played;
  if (!FollowPlayCursor(engine, *sound, &played)) return se::kPauseCursor;
  sound->played_bytes = played;
  ReleaseStreamBuffers(*sound, DeviceOf(engine));
  sound->pause_time = SoundNow(engine);
  return 0;
}

int32_t ResumeSound(Engine& engine, ObjectNode* node) {
  SoundObject* sound = SoundOf(node);
  if (sound == nullptr || sound->state < kSoundFadingIn || sound->pause_time == 0) return 0;
  sound->last_filled_half = 1;
  sound->start_ms = static_cast<int32_t>(sound->played_bytes * 1000 / sound->bytes_per_second);
  sound->played_bytes = 0;
  sound->last_play_cursor = 0;
  sound->carry_count = 0;
  sound->silence_pending = 0;
  // The decoder starts again inside the pass that is heard: passes it
  // had run ahead are played again, so its count starts from here too.
  sound->pending_pass_start = sound->pending_pass_end = 0;
  sound->loops_left = LoopsLeftFromHere(*sound);
  const int32_t loop_end = sound->loop_end_ms;
  if (const int32_t result = OpenSoundSource(*sound, DeviceOf(engine)); result < 0) return result;
  sound->loop_end_ms = loop_end;
  if (const int32_t result =
          SeekFillAndPlay(engine, node, *sound, sound->fade_to, se::kResumeNoBuffer, se::kResumePlay);
      result < 0) {
    return result;
  }
  sound->pause_time = 0;
  return 0;
}

int32_t PauseNodeAndBelow(Engine& engine, ObjectNode* node, int32_t pause) {
  if (pause == 1) {
    if (const int32_t result = PauseSound(engine, node); result < 0) return result;
  } else if (pause == 0) {
    if (ChainAllowsResume(node)) {
      if (const int32_t result = ResumeSound(engine, node); result < 0) return result;
    }
  } else {
    return 0;
  }
  return node->group ? PauseAllSounds(engine, node->first_child, pause) : 0;
}

int32_t PauseAllSounds(Engine& engine, ObjectNode* first, int32_t pause) {
  for (ObjectNode* node = first; node != nullptr; node = node->next_sibling) {
    if (const int32_t result = PauseNodeAndBelow(engine, node, pause); result < 0) return result;
  }
  return 0;
}

}  // namespace qv
