/*
 * Maps script levels to device units through one logarithmic curve for volume and pan and a linear
 * rule for frequency, then sets them on the sound's device buffer. A volume travels from
 * ApplyNodeVolume, which multiplies in the enclosing groups' factors, to ApplySoundVolume. Factors
 * are worked out from the tree at each call, not cached, so a changed group volume reaches buffers
 * already open when ApplyNodeVolume runs on that group. With no device or no buffer the setters do
 * nothing.
 */
#include "media/sound/sound_volume.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_tree.h"

namespace qv {

namespace {

// trunc(log10(level / 256) x 4000), limited to -10000..0.
int32_t Attenuation(int32_t level) {
  // Levels at or below zero leave early: the logarithm of a negative number is NaN, which the
  // clamp below would let through.
  if (level <= 0) return platform::kSilentVolume;
  const double db = std::trunc(std::log10(static_cast<double>(level) / 256.0) * 4000.0);
  return static_cast<int32_t>(std::clamp(db, -10000.0, 0.0));
}

platform::AudioDevice* DeviceOf(Engine& engine) {
  return engine.media != nullptr ? engine.media->sound.device : nullptr;
}

// Ends the climb at nodes directly under the root, so the root's own factor is not multiplied in.
bool BelowTreeRoot(const ObjectNode* node) { return node->parent != nullptr && node->parent->parent != nullptr; }

void ApplyFactorsBelow(Engine& engine, ObjectNode* group) {
  for (ObjectNode* child = group->first_child; child != nullptr; child = child->next_sibling) {
    ApplySoundVolume(engine, child, SoundGroupFactor(child));
    if (child->group) ApplyFactorsBelow(engine, child);
  }
}

}  // namespace

int32_t VolumeToHundredthsDb(int32_t volume) { return Attenuation(volume); }

int32_t PanToDevice(int32_t pan) {
  if (pan < 0 || pan > 512) return 0;
  // Pan 384 mirrors to level 128 and returns 1204, the opposite of the -1204 that pan 128 gives.
  const int32_t attenuation = Attenuation(pan <= 256 ? pan : 512 - pan);
  return pan <= 256 ? attenuation : -attenuation;
}

uint32_t FrequencyToRate(int32_t frequency, uint32_t rate) {
  if (frequency < 0 || frequency > 512) frequency = 256;
  // Signed 64-bit arithmetic keeps offsets below 256 negative. Frequency 384 at 22050 Hz gives
  // 22050 + 128 x 11025 / 256 = 27562.
  const int64_t half = rate / 2;
  return static_cast<uint32_t>(int64_t{rate} + (int64_t{frequency - 256} * half) / 256);
}

int32_t SoundGroupFactor(const ObjectNode* node) {
  const SoundObject* sound = SoundOf(node);
  if (sound == nullptr) return 0;
  const int32_t own = sound->enabled == 1 ? sound->volume : 0;
  if (!BelowTreeRoot(node)) return own;
  // Volume 128 under a parent factor of 128 yields 64.
  return static_cast<int32_t>((int64_t{own} * SoundGroupFactor(node->parent)) >> 8);
}

void ApplySoundVolume(Engine& engine, ObjectNode* node, int32_t volume) {
  SoundObject* sound = SoundOf(node);
  platform::AudioDevice* device = DeviceOf(engine);
  if (sound == nullptr || device == nullptr || sound->buffer == platform::kNoSoundBuffer) return;
  device->SetVolume(sound->buffer, VolumeToHundredthsDb(volume));
}

bool ApplyNodeVolume(Engine& engine, ObjectNode* node, int32_t volume) {
  if (DeviceOf(engine) == nullptr) return false;
  if (node == nullptr) return true;
  if (node->group) {
    ApplyFactorsBelow(engine, node);
    return true;
  }
  // A sound's own enabled flag silences it as its group's volume does when
  // that is applied (the factor of the sound itself, above).
  const SoundObject* sound = SoundOf(node);
  const int32_t own = sound != nullptr && sound->enabled != 1 ? 0 : volume;
  const int32_t scaled =
      BelowTreeRoot(node) ? static_cast<int32_t>((int64_t{own} * SoundGroupFactor(node->parent)) >> 8) : own;
  ApplySoundVolume(engine, node, scaled);
  return true;
}

void ApplySoundPan(Engine& engine, SoundObject& sound, int32_t pan) {
  platform::AudioDevice* device = DeviceOf(engine);
  if (device == nullptr || sound.buffer == platform::kNoSoundBuffer) return;
  device->SetPan(sound.buffer, PanToDevice(pan));
}

void ApplySoundFrequency(Engine& engine, SoundObject& sound, int32_t frequency) {
  platform::AudioDevice* device = DeviceOf(engine);
  if (device == nullptr || sound.buffer == platform::kNoSoundBuffer) return;
  device->SetFrequency(sound.buffer, FrequencyToRate(frequency, sound.format.sample_rate));
}

}  // namespace qv
