// Sounds as nodes of the sound tree: the sound object each node carries,
// the walks of the sound thread's pass over the tree, the file reading of
// sounds through the engine's file search, and taking a sound out of the
// tree.
#pragma once

#include <cstdint>

#include "media/sound/sound_object.h"
#include "media/sound/sound_stream.h"

namespace qv {

struct Engine;
struct FileLocation;
struct ObjectNode;

// The node's sound object; null for a null node or one without.
SoundObject* SoundOf(const ObjectNode* node);

// Gives the node a new sound object at its defaults (volume 256, fade to
// and previous target 256, pan 256, enabled). Null for a null node, or
// after message 100010 when memory runs out (the run ends).
SoundObject* AttachSoundObject(Engine& engine, ObjectNode* node);

// The sound tree's first group "S0" gets its sound object, so that the
// sounds below it have a group volume to multiply. False when it is
// missing.
bool AttachSoundRootObjects(Engine& engine);

// The first node below the sound tree's root; null before the tree exists.
ObjectNode* FirstSoundNode(Engine& engine);

// Whether a sound stands still: paused by its own flag, by a paused group
// (it was paused and has not resumed), or by the engine pause.
bool SoundHeld(const Engine& engine, const SoundObject& sound);

// The refill step of the sound thread's pass over a sibling chain and the
// groups below it: 0 or the first error code. Once the run is ending each
// sound is held silent and goes idle.
int32_t RefillSoundStreams(Engine& engine, ObjectNode* first);

// Releases every sound below the sound tree's root (the sound thread's
// last step).
void ReleaseAllSounds(Engine& engine);

// Reads a sound file that `LocateFile` found, whole; nullopt when it
// cannot be read. A loose file larger than the largest sound is not read
// and comes back empty, which every source refuses as damaged.
std::optional<std::vector<uint8_t>> ReadLocatedSoundFile(Engine& engine, FileLocation& location,
                                                         const std::string& name);
// Reads sound files whole through the engine's file search (cache,
// compiler files, packs, loose files), as above.
SoundFileReader SoundFileReaderFor(Engine& engine);

// Unloads a sound and takes its node out of the tree. The unload request
// goes through the ring; when the ring refused it, or the run ended before
// the sound thread got to it, the sound is released here, under the lock,
// before its node leaves the tree, so that nothing keeps playing or
// points at the node afterwards. Call without holding the process lock.
void SoundNodeFree(Engine& engine, ObjectNode* node);
// Stops, unloads and removes every node below a group, each group's
// children before the group, and finally the group itself.
void SoundTreeDelete(Engine& engine, ObjectNode* group);

}  // namespace qv
