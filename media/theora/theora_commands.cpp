#include "media/theora/theora_commands.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/sjis.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/messages.h"
#include "media/media_state.h"
#include "media/movie/movie_probe.h"
#include "media/movie/movie_rect_args.h"
#include "media/theora/theora_player.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace qv {
namespace {

// Keywords 4 and 5, the movie rectangle's width and height, are those of
// the movie command (movie_rect_args.h).
enum OgvPlayKeyword : int { kTargetName = 0, kTargetNumber = 1, kMovieFile = 2 };
enum OgvQueryKeyword : int {
  kMoviePlaying = 0,
  kSoundSample = 1,
  kStoredHeight = 2,
  kMovieVolume = 3,
  kMpegKind = 4,
  kQueryResult = 5,
};

// The target CG, a leaf under the current CG folder; null after 101250
// (a movie needs a target, so a missing name is a missing CG).
ObjectNode* FindTarget(Engine& engine) {
  CgName name;
  if (HasArg(engine, kTargetName)) {
    if (!ResolveCgName(engine, NumberedCgName(engine, kTargetName, kTargetNumber), name)) return nullptr;
    name.kind = ObjectPathKind::kLeaf;
    ObjectNode* node = FindCgNode(engine, name);
    if (CgRecordOf(node) != nullptr) return node;
  }
  ShowScriptErrorF(engine, kCgMissingMessage, StopRun::kYes, CommandName(engine.script->commands, kCommandOgvPlay),
                   name.path);
  return nullptr;
}

int64_t SoundSample(Engine& engine) {
  OgvState& state = engine.media->theora;
  if (state.sound == nullptr || state.entries.w_nowsample == nullptr) return 0;
  return state.entries.w_nowsample(state.sound);
}

int64_t Answer(Engine& engine, int keyword) {
  // Keywords 0, 3 and 4 ask the other movie player (commands 70-72).
  MovieState& movie = engine.media->movie;
  switch (keyword) {
    case kMoviePlaying:
      return movie.playing.load();
    case kSoundSample:
      return SoundSample(engine);
    case kStoredHeight: {
      // The sound track is asked, and the movie rectangle's height answers.
      SoundSample(engine);
      std::lock_guard lock(movie.mutex);
      return movie.rect.height;
    }
    case kMovieVolume: {
      std::lock_guard lock(movie.mutex);
      return movie.volume;
    }
    case kMpegKind:
      return ProbeMpegFile(engine, ArgText(engine, kMpegKind));
    default:
      return 0;
  }
}

template <int kCommand>
int CmdReadArgumentsOnly(Engine& engine) {
  return FetchCommandArgs(engine, kCommand) != 0 ? kFailed : kNextInstruction;
}

}  // namespace

int CmdOgvPlay(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandOgvPlay) != 0) return kFailed;
  OgvState& state = engine.media->theora;
  ObjectNode* target = nullptr;
  if (HasArg(engine, kTargetName) || HasArg(engine, kMovieFile)) {
    target = FindTarget(engine);
    if (target == nullptr) return kFailed;
  }
  // The width and height are stored with the movie rectangle of the movie
  // command; its place stays as it is.
  MovieState& movie = engine.media->movie;
  {
    std::lock_guard lock(movie.mutex);
    UpdateRectSizeFromArgs(engine, movie.rect);
    if (HasArg(engine, kMovieFile)) ResetAbsentRectSize(engine, movie.rect);
  }
  if (!HasArg(engine, kMovieFile)) return kNextInstruction;

  std::string file = ToLowerSjis(ArgText(engine, kMovieFile));
  std::replace(file.begin(), file.end(), '/', '\\');
  if (!FileExists(engine, file)) return kNextInstruction;

  // A movie already playing ends first; one that does not open leaves
  // nothing playing.
  StopTheoraPlayback(engine);
  if (OpenOgv(engine, file) != 0) return engine.run.flags.quit.load() ? kFailed : kNextInstruction;
  state.target = target;
  state.frame_number = 0;
  state.start_time = engine.platform.clock->Milliseconds();
  state.elapsed = 0;
  // The CG takes the frame's size before the first frame is written.
  if (!FitTheoraTargetToFrame(engine, target)) {
    StopTheoraPlayback(engine);
    return kFailed;
  }
  UploadOgvFrame(engine, target);
  state.running = true;
  return kNextInstruction;
}

int CmdOgvStop(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandOgvStop) != 0) return kFailed;
  StopTheoraPlayback(engine);
  return kNextInstruction;
}

int CmdOgvQuery(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandOgvQuery) != 0) return kFailed;
  int64_t value = 0;
  for (int keyword : {kMoviePlaying, kSoundSample, kStoredHeight, kMovieVolume, kMpegKind}) {
    if (!HasArg(engine, keyword)) continue;
    value = Answer(engine, keyword);
    break;
  }
  const ArgSlot* result = FindArg(engine, kQueryResult);
  if (result == nullptr) return kNextInstruction;
  return WriteNumberElement(engine, result->variable.variable, result->variable.element, value) == 0
             ? kNextInstruction
             : kFailed;
}

void InstallTheoraCommands(CommandHandlerTable& handlers) {
  handlers[kCommandOgvPlay] = CmdOgvPlay;
  handlers[kCommandOgvStop] = CmdOgvStop;
  handlers[kCommandOgvQuery] = CmdOgvQuery;
  handlers[kCommandNop76] = CmdReadArgumentsOnly<kCommandNop76>;
}

}  // namespace qv
