// Carrying a loaded sound through playing, on the sound thread inside its
// pass: starting with a fade-in, following the play cursor to count loop
// passes and end the sound after its last one, moving volumes along fades,
// pausing and resuming one sound, a group or every sound.
//
// A pass runs from its start point to its end point: the first from the
// start position, every later one from the loop start, each to the loop
// end. The decoder runs up to a second ahead of what is heard; when it
// wraps it records the end of the pass it finished and the start of the
// next (the pending pass values), which the position step uses for the
// pass that is audible now.
#pragma once

#include <cstdint>

#include "media/sound/sound_object.h"

namespace qv {

struct Engine;
struct ObjectNode;
struct PreparedSoundSource;

// Now on the engine's clock, never 0: a pause time of 0 means "not paused".
uint32_t SoundNow(Engine& engine);

// The volume change per millisecond, times 1024, that moves `difference`
// in `fade_ms`; a fade of 0 ms moves it in one millisecond.
int32_t FadeRate(int32_t difference, int32_t fade_ms);

// Puts a sound at rest: state idle, not paused, no pass pending.
void SetSoundIdle(SoundObject& sound);

// Starts an idle or loaded sound (the fade ms already set): 1 done, or an
// error code. An idle sound without a file name is done with nothing.
// An idle sound loads its file from `prepared` when that was made for it.
int32_t StartSoundPlay(Engine& engine, ObjectNode* node, SoundObject& sound,
                       PreparedSoundSource* prepared = nullptr);

// The fade and position steps of the pass over a sibling chain and the
// groups below it. Positions: 0 or the first error code.
void UpdateSoundFades(Engine& engine, ObjectNode* first);
int32_t UpdateSoundPositions(Engine& engine, ObjectNode* first);

// 0 or an error code.
int32_t PauseSound(Engine& engine, ObjectNode* node);
int32_t ResumeSound(Engine& engine, ObjectNode* node);
// 1 pauses, 0 resumes (only sounds whose own and enclosing groups' paused
// flags are all clear and enabled flags all set) over the sibling chain
// from `first` and every group below; other values do nothing.
int32_t PauseAllSounds(Engine& engine, ObjectNode* first, int32_t pause);
// The same for one node and, for a group, everything below it.
int32_t PauseNodeAndBelow(Engine& engine, ObjectNode* node, int32_t pause);

}  // namespace qv
