/*
 * Carries script commands to the shared movie state and the playback calls. Each handler first
 * fetches its arguments, which the later lookups read, and returns kFailed if that fails. The
 * rectangle, path and volume are read and written here under the movie mutex, while starting,
 * stopping, closing and applying the volume are called without holding it. The handlers are
 * reached through the table filled at the end.
 */
#include "media/movie/movie_commands.h"

#include <memory>
#include <mutex>

#include "core/engine.h"
#include "media/media_state.h"
#include "media/movie/movie_paths.h"
#include "media/movie/movie_playback.h"
#include "media/movie/movie_probe.h"
#include "media/movie/movie_rect_args.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"

namespace qv {
namespace {

enum MovieKeyword : int { kFile = 0, kPlay = 1, kVolume = 6 };
enum MovieQueryKeyword : int {
  kQueryPlaying = 0,
  kQueryX = 1,
  kQueryY = 2,
  kQueryWidth = 3,
  kQueryHeight = 4,
  kQueryVolume = 5,
  kQueryMpegKind = 6,
  kQueryResult = 7,
};

}  // namespace

int CmdMovie(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMovie) != 0) return kFailed;
  MovieState& movie = engine.media->movie;
  {
    std::lock_guard lock(movie.mutex);
    UpdateRectFromArgs(engine, movie.rect);
    if (HasArg(engine, kFile)) {
      const std::string path = MovieEnginePath(ArgText(engine, kFile));
      ResetAbsentRectFields(engine, movie.rect);
      // A file that cannot be read (a network address is never read)
      // ends the command quietly.
      if (!CanOpenLocalFile(engine, path)) return kNextInstruction;
      // Reached only when the file can be opened, so a bad name keeps the old path. The rectangle
      // has already changed by then, and the volume and play arguments of that command are
      // skipped.
      movie.path = path;
      movie.playing = 0;
    }
    if (HasArg(engine, kVolume)) movie.volume = ArgValue(engine, kVolume);
  }
  if (HasArg(engine, kVolume)) ApplyMovieVolume(engine);
  if (!HasArg(engine, kPlay)) return kNextInstruction;
  // The path and volume are stored by now, so one command can name a file and play it. A value
  // other than 0 or 1, such as 2, does nothing.
  switch (ArgValue(engine, kPlay)) {
    case 0: StopMovie(engine); break;
    case 1:
      if (StartMovie(engine) != 0) return kFailed;
      break;
    default: break;
  }
  return kNextInstruction;
}

int CmdMovieStop(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMovieStop) != 0) return kFailed;
  CloseMovie(engine);
  return kNextInstruction;
}

int CmdMovieQuery(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMovieQuery) != 0) return kFailed;
  const ArgSlot* result = FindArg(engine, kQueryResult);
  if (result == nullptr) return kNextInstruction;
  const LastVariableRef& out = result->variable;
  MovieState& movie = engine.media->movie;
  int64_t value;
  {
    std::lock_guard lock(movie.mutex);
    // The first keyword present in this order wins: with both x and width given, only x is
    // written. With none, the result variable is left untouched.
    if (HasArg(engine, kQueryPlaying)) {
      value = movie.playing.load();
    } else if (HasArg(engine, kQueryX)) {
      value = movie.rect.x;
    } else if (HasArg(engine, kQueryY)) {
      value = movie.rect.y;
    } else if (HasArg(engine, kQueryWidth)) {
      value = movie.rect.width;
    } else if (HasArg(engine, kQueryHeight)) {
      value = movie.rect.height;
    } else if (HasArg(engine, kQueryVolume)) {
      value = movie.volume;
    } else if (HasArg(engine, kQueryMpegKind)) {
      value = ProbeMpegFile(engine, ArgText(engine, kQueryMpegKind));
    } else {
      return kNextInstruction;
    }
  }
  WriteNumberElement(engine, out.variable, out.element, value);
  return kNextInstruction;
}

void InstallMovieCommands(CommandHandlerTable& handlers) {
  handlers[kCommandMovie] = CmdMovie;
  handlers[kCommandMovieStop] = CmdMovieStop;
  handlers[kCommandMovieQuery] = CmdMovieQuery;
}

}  // namespace qv
