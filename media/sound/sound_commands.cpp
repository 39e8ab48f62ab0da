// SOUND (89) and SOUNDDEL (90), and the naming of sounds that SOUNDINFO
// (91) shares with them.
#include "media/sound/sound_commands.h"

#include <mutex>
#include <string>

#include "core/engine.h"
#include "core/file_locator.h"
#include "core/messages.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "media/sound/sound_command_paths.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_tree.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/script_state.h"

namespace qv {
namespace {

enum SoundKeyword : int {
  kPath = 0,
  kEnabled = 1,
  kFile = 2,
  kPlay = 3,
  kPause = 4,
  kFadeMs = 5,
  kStartMs = 6,
  kLoopStartMs = 7,
  kLoopEndMs = 8,
  kLoopCount = 9,
  kVolume = 10,
  kPan = 11,
  kFrequency = 12,
  kSync = 13,
};

// The keywords that become one request each, in the order they are
// applied after a load, with their opcodes.
struct PlainRequest {
  int keyword;
  uint8_t opcode;
};
constexpr PlainRequest kPositionRequests[] = {
    {kStartMs, kSoundOpStartMs}, {kLoopStartMs, kSoundOpLoopStartMs}, {kLoopEndMs, kSoundOpLoopEndMs}};
constexpr PlainRequest kOutputRequests[] = {
    {kPan, kSoundOpPan}, {kFrequency, kSoundOpFrequency}, {kSync, kSoundOpSync}};

int32_t Arg32(const Engine& engine, int keyword) { return static_cast<int32_t>(ArgValue(engine, keyword)); }

void Post(Engine& engine, ObjectNode* node, uint8_t opcode, int32_t argument) {
  PostSoundRequest(engine, node, opcode, argument, {});
}
void PostAndWait(Engine& engine, ObjectNode* node, uint8_t opcode, int32_t argument, std::string_view file = {}) {
  WaitForSoundRequest(engine, PostSoundRequest(engine, node, opcode, argument, file));
}

void ReportForCommand(Engine& engine, MessageNumber number) {
  ShowScriptErrorF(engine, number, StopRun::kYes, CommandName(engine.script->commands, kCommandSound));
}

// The node the command works on, made when it is missing and the command
// defines it: a missing group is made (a file for it is refused), a
// missing sound only when a file is given. Null with `failed` clear when
// there is nothing to do.
ObjectNode* NodeToChange(Engine& engine, const SoundName& name, bool& failed) {
  failed = false;
  const bool group = name.kind == ObjectPathKind::kGroup;
  const bool with_file = HasArg(engine, kFile);
  ObjectNode* node = FindSoundNode(engine, name);
  if (node == nullptr && !group && !with_file) return nullptr;
  if (group && with_file) {
    // A group mixes the sounds below it and plays nothing of its own.
    ReportForCommand(engine, kSoundFileForGroupMessage);
    failed = true;
    return nullptr;
  }
  std::lock_guard lock(engine.process_lock);
  if (node == nullptr) node = CreateObjectAtPath(engine, engine.core.objects.sound, name.path, group, 1);
  if (node != nullptr && SoundOf(node) == nullptr && AttachSoundObject(engine, node) == nullptr) node = nullptr;
  failed = node == nullptr;
  return node;
}

enum class LoadResult { kLoaded, kNotFound, kFailed };

// Keyword 2: unloads what the sound had, finds the new file and has the
// sound thread load it.
LoadResult LoadSoundFile(Engine& engine, ObjectNode* node) {
  bool loaded;
  {
    std::lock_guard lock(engine.process_lock);
    const SoundObject& sound = *SoundOf(node);
    loaded = sound.state != kSoundIdle || sound.has_image;
  }
  if (loaded) PostAndWait(engine, node, kSoundOpUnload, 0);

  FileLocation location;
  std::string resolved;
  std::string name(ArgText(engine, kFile));
  const int found = ResolveResourcePath(engine, location, resolved, name, static_cast<int>(ResourceKind::kSound));
  if (found < 0) return LoadResult::kFailed;
  if (found > 0) {
    WarnUnresolvedResource(engine, ArgText(engine, kFile), ResourceKind::kSound);
    return LoadResult::kNotFound;
  }
  uint8_t type;
  switch (location.type) {
    case kFileTypeWav: type = kSoundTypeWav; break;
    case kFileTypeOgg: type = kSoundTypeOgg; break;
    default:
      ShowScriptErrorF(engine, kSoundFileTypeMessage, StopRun::kYes,
                       CommandName(engine.script->commands, kCommandSound), resolved);
      return LoadResult::kFailed;
  }
  {
    std::lock_guard lock(engine.process_lock);
    SoundOf(node)->type = type;
  }
  PostAndWait(engine, node, kSoundOpLoad, 0, resolved);
  return LoadResult::kLoaded;
}

void PostChanges(Engine& engine, ObjectNode* node) {
  if (HasArg(engine, kEnabled)) {
    int32_t volume;
    {
      std::lock_guard lock(engine.process_lock);
      SoundObject& sound = *SoundOf(node);
      sound.enabled = static_cast<uint8_t>(ArgValue(engine, kEnabled));
      volume = sound.volume;
    }
    // Applying the volume again takes the flag into the device volumes.
    Post(engine, node, kSoundOpVolume, volume);
  }
  for (const PlainRequest& request : kPositionRequests) {
    if (HasArg(engine, request.keyword)) Post(engine, node, request.opcode, Arg32(engine, request.keyword));
  }
  if (HasArg(engine, kLoopCount)) {
    {
      std::lock_guard lock(engine.process_lock);
      SoundOf(node)->loop_count_requested = Arg32(engine, kLoopCount);
    }
    Post(engine, node, kSoundOpLoopCount, Arg32(engine, kLoopCount));
  }
  for (const PlainRequest& request : kOutputRequests) {
    if (HasArg(engine, request.keyword)) Post(engine, node, request.opcode, Arg32(engine, request.keyword));
  }
  // With a start or stop the volume is where the fade goes; alone it is
  // set at once.
  if (HasArg(engine, kVolume)) {
    Post(engine, node, HasArg(engine, kPlay) ? kSoundOpFadeVolume : kSoundOpVolume, Arg32(engine, kVolume));
  }
  if (HasArg(engine, kPlay)) {
    const int32_t fade_ms = Arg32(engine, kFadeMs);
    if (ArgValue(engine, kPlay) == 1) {
      PostAndWait(engine, node, kSoundOpPlay, fade_ms);
    } else {
      Post(engine, node, kSoundOpFadeOutStop, fade_ms);
    }
  }
  if (HasArg(engine, kPause)) PostAndWait(engine, node, kSoundOpPause, ArgValue(engine, kPause) == 1 ? 1 : 0);
}

}  // namespace

bool ResolveSoundName(Engine& engine, std::string_view text, SoundName& out) {
  const ObjectPathKind kind = ResolveObjectPath(engine, out.path, text, engine.core.objects.sound_folder, false);
  if (kind == ObjectPathKind::kError) return false;
  out.kind = kind;
  return true;
}

ObjectNode* FindSoundNode(Engine& engine, const SoundName& name) {
  std::lock_guard lock(engine.process_lock);
  const FindMode mode = name.kind == ObjectPathKind::kGroup ? FindMode::kGroup : FindMode::kLeaf;
  return FindObjectByPath(engine.core.objects.sound.root(), name.path, mode);
}

int CmdSound(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandSound) != 0) return kFailed;
  if (engine.script->project.config.sound_mode != 1) return kNextInstruction;
  SoundName name;
  if (!ResolveSoundName(engine, ArgText(engine, kPath), name)) return kFailed;
  bool failed = false;
  ObjectNode* node = NodeToChange(engine, name, failed);
  if (node == nullptr) return failed ? kFailed : kNextInstruction;
  if (HasArg(engine, kFile)) {
    switch (LoadSoundFile(engine, node)) {
      case LoadResult::kLoaded: break;
      // A sound file that is not there is no error: nothing more happens.
      case LoadResult::kNotFound: return kNextInstruction;
      case LoadResult::kFailed: return kFailed;
    }
  }
  PostChanges(engine, node);
  return kNextInstruction;
}

int CmdSoundDelete(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandSoundDelete) != 0) return kFailed;
  SoundName name;
  if (!ResolveSoundName(engine, ArgText(engine, kPath), name)) return kFailed;
  ObjectNode* node = FindSoundNode(engine, name);
  if (node == nullptr) return kNextInstruction;
  if (node->group) {
    SoundTreeDelete(engine, node);
  } else {
    SoundNodeFree(engine, node);
  }
  return kNextInstruction;
}

void InstallSoundCommands(CommandHandlerTable& handlers) {
  handlers[kCommandSound] = CmdSound;
  handlers[kCommandSoundDelete] = CmdSoundDelete;
  handlers[kCommandSoundQuery] = CmdSoundQuery;
}

}  // namespace qv
