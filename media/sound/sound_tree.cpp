#include "media/sound/sound_tree.h"

#include <mutex>
#include <new>
#include <vector>

#include "core/engine.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_playback.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_volume.h"
#include "media/sound/wav_source.h"
#include "platform/file_system.h"

namespace qv {

namespace {

void FreeSoundObject(void* data) { delete static_cast<SoundObject*>(data); }

void ReleaseBelow(Engine& engine, ObjectNode* first) {
  for (ObjectNode* node = first; node != nullptr; node = node->next_sibling) {
    if (SoundObject* sound = SoundOf(node)) ReleaseSoundObject(*sound, engine.media->sound.device);
    if (node->group) ReleaseBelow(engine, node->first_child);
  }
}

}  // namespace

SoundObject* SoundOf(const ObjectNode* node) {
  return static_cast<SoundObject*>(PayloadOf(node, PayloadKind::kSoundObject));
}

SoundObject* AttachSoundObject(Engine& engine, ObjectNode* node) {
  if (node == nullptr) return nullptr;
  auto* sound = new (std::nothrow) SoundObject;
  if (sound == nullptr) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }
  // The record's own defaults are the ones a new sound starts with.
  AttachPayload(*node, PayloadKind::kSoundObject, sound, FreeSoundObject);
  return sound;
}

bool AttachSoundRootObjects(Engine& engine) {
  ObjectNode* first_group = FindObjectByPath(engine.core.objects.sound.root(), "S0", FindMode::kGroup);
  if (first_group == nullptr) return false;
  return SoundOf(first_group) != nullptr || AttachSoundObject(engine, first_group) != nullptr;
}

ObjectNode* FirstSoundNode(Engine& engine) { return engine.core.objects.sound.root()->first_child; }

bool SoundHeld(const Engine& engine, const SoundObject& sound) {
  return sound.paused != 0 || sound.pause_time != 0 || engine.media->sound.engine_paused;
}

int32_t RefillSoundStreams(Engine& engine, ObjectNode* first) {
  for (ObjectNode* node = first; node != nullptr; node = node->next_sibling) {
    SoundObject* sound = SoundOf(node);
    if (sound != nullptr && sound->state > kSoundIdle) {
      if (engine.run.flags.quit.load()) {
        ApplyNodeVolume(engine, node, kHeldSilentVolume);
        SetSoundIdle(*sound);
      } else if (sound->state >= kSoundFadingIn && !SoundHeld(engine, *sound)) {
        if (const int32_t result = RefillSoundStream(*sound, engine.media->sound.device); result < 0) return result;
      }
    }
    if (node->group) {
      if (const int32_t result = RefillSoundStreams(engine, node->first_child); result < 0) return result;
    }
  }
  return 0;
}

void ReleaseAllSounds(Engine& engine) {
  std::lock_guard lock(engine.process_lock);
  ReleaseBelow(engine, FirstSoundNode(engine));
}

std::optional<std::vector<uint8_t>> ReadLocatedSoundFile(Engine& engine, FileLocation& location,
                                                         const std::string& name) {
  if (location.source == FileSource::kLoose) {
    // A file beyond the largest sound is not read at all (a pack entry
    // that large is refused by the pack reader).
    const std::optional<uint64_t> size = engine.platform.files->FileSize(name);
    if (size && *size > kMaxSoundBytes) return std::vector<uint8_t>{};
  }
  if (ReadWholeFile(engine, location, name, false, false) != 0) return std::nullopt;
  return std::move(location.data);
}

SoundFileReader SoundFileReaderFor(Engine& engine) {
  return [&engine](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    FileLocation location;
    if (LocateFile(engine, location, name, false) <= 0) return std::nullopt;
    return ReadLocatedSoundFile(engine, location, name);
  };
}

namespace {

// The nodes of a group below it, each group's children before the group,
// then the group itself: the order in which a group is taken apart.
void CollectForDelete(ObjectNode* node, std::vector<ObjectNode*>& out) {
  if (node->group) {
    for (ObjectNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
      CollectForDelete(child, out);
    }
  }
  out.push_back(node);
}

// Unloads the nodes through the ring (one wait, for the last request: the
// thread runs them in order) and takes them out of the tree. A sound whose
// unload the ring refused, or that the thread did not reach before the run
// ended, is released here, under the lock, before its node leaves the
// tree, so that nothing keeps playing or points at the node afterwards.
void FreeSoundNodes(Engine& engine, const std::vector<ObjectNode*>& nodes) {
  SoundTicket last = kSoundRequestDropped;
  for (ObjectNode* node : nodes) {
    const SoundTicket ticket = PostSoundRequest(engine, node, kSoundOpUnload, 0, {});
    if (ticket != kSoundRequestDropped) last = ticket;
  }
  if (last != kSoundRequestDropped) WaitForSoundRequest(engine, last);
  std::lock_guard lock(engine.process_lock);
  for (ObjectNode* node : nodes) {
    if (SoundObject* sound = SoundOf(node); sound != nullptr && (sound->state != kSoundIdle || sound->has_image)) {
      ApplyNodeVolume(engine, node, 0);
      ReleaseSoundObject(*sound, engine.media->sound.device);
      sound->file_name.clear();
      SetSoundIdle(*sound);
    }
    UnlinkChildNode(node);
    // Nothing reads the sound of a node out of the tree (a request still
    // waiting for it is skipped), so its record goes now rather than with
    // the tree; the node itself stays, as every unlinked node does.
    ReleasePayload(*node);
  }
}

}  // namespace

void SoundNodeFree(Engine& engine, ObjectNode* node) {
  if (node == nullptr) return;
  FreeSoundNodes(engine, {node});
}

void SoundTreeDelete(Engine& engine, ObjectNode* group) {
  if (group == nullptr) return;
  std::vector<ObjectNode*> nodes;
  {
    std::lock_guard lock(engine.process_lock);
    CollectForDelete(group, nodes);
  }
  FreeSoundNodes(engine, nodes);
}

}  // namespace qv
