// The script's sound commands: SOUND (89) defines, loads, plays, fades,
// pauses and changes sounds and groups of the sound tree; SOUNDDEL (90)
// stops and removes a sound or a whole group; SOUNDINFO (91) reads one
// fact of a sound into a variable. Sounds are named by object paths under
// the sound tree's current folder; a path ending in "/" names a group,
// whose volume, enabled flag and pause apply to everything below it.
//
// The commands change sounds only through the request ring; the sound
// thread executes the requests. Loading, starting and pausing wait until
// the thread has done them, so a script that goes on after SOUND sees the
// sound loaded and playing.
#pragma once

#include <cstdint>

#include "core/message_numbers.h"
#include "script/command_table.h"

namespace qv {

struct Engine;
struct SoundObject;

// A file given for a group that does not exist, or for any group (a group
// plays nothing): the command's name.
inline constexpr MessageNumber kSoundFileForGroupMessage = 101292;
// A sound file that is neither WAV nor Ogg Vorbis: the command's name and
// the file name.
inline constexpr MessageNumber kSoundFileTypeMessage = 100030;

[[nodiscard]] int CmdSound(Engine& engine);
[[nodiscard]] int CmdSoundDelete(Engine& engine);
[[nodiscard]] int CmdSoundQuery(Engine& engine);

void InstallSoundCommands(CommandHandlerTable& handlers);

// The level of the sample frame at a sound's play cursor: the absolute
// value of its left (channel 0) or right (channel 1) sample, 0..32768 on
// the 16-bit scale, 8-bit samples taken about their middle 128 (so 0..128).
// A mono sound answers with its only sample for either channel. -1 without
// a sound device or buffer, for a format other than 1 or 2 channels of 8 or
// 16 bits, or when the frame cannot be read. Call under the process lock.
int32_t SoundOutputLevel(Engine& engine, const SoundObject& sound, int channel);

}  // namespace qv
