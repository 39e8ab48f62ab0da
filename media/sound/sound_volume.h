// The script's volume, pan and frequency values turned into the device's
// units, with the volumes of the enclosing sound groups multiplied in.
//
// Script values: volume 0..256 (256 unattenuated), pan 0..512 (256
// centre), frequency 0..512 (256 the file's own rate).
#pragma once

#include <cstdint>

#include "media/sound/sound_object.h"

namespace qv {

struct Engine;
struct ObjectNode;

// Hundredths of a decibel for a volume: 40 dB per decade of the ratio to
// 256, -10000 (silent) at 0 or below, 0 at 256 and above.
int32_t VolumeToHundredthsDb(int32_t volume);
// The device pan for a script pan: the far side attenuated by the same
// law; outside 0..512 the centre.
int32_t PanToDevice(int32_t pan);
// The playback rate for a script frequency over a buffer of `rate` Hz:
// half the rate at 0, one and a half times at 512; outside 0..512 the
// rate itself.
uint32_t FrequencyToRate(int32_t frequency, uint32_t rate);

// The volume factor (0..256) a node passes to the sounds below it: its own
// volume (0 when disabled) times its parent's factor / 256, up to the
// tree's root. 0 for a node without a sound object.
int32_t SoundGroupFactor(const ObjectNode* node);

// Sets a sound's device volume from a script volume.
void ApplySoundVolume(Engine& engine, ObjectNode* node, int32_t volume);
// A sound: `volume` scaled by its groups' factor; a group: every sound
// below it again from their own factors (`volume` unused). False without
// a sound device.
bool ApplyNodeVolume(Engine& engine, ObjectNode* node, int32_t volume);
void ApplySoundPan(Engine& engine, SoundObject& sound, int32_t pan);
void ApplySoundFrequency(Engine& engine, SoundObject& sound, int32_t frequency);

// Where a sound is held at the minimum, it is this volume, not silence.
inline constexpr int32_t kHeldSilentVolume = 2;

}  // namespace qv
