/*
 * Carries out the script commands that open, close and query a Flash movie, all working on the one
 * FlashHost kept in the engine's media state. Opening stores the rectangle and path first and
 * starts the movie only when asked to show it, so the two steps may come from separate commands.
 * Closing clears what the host remembers except its rectangles. A query reads one item of that
 * state and writes it to the script variable named by the result argument. The handlers are
 * reached through the command table once InstallFlashCommands has entered them.
 */
#include "media/flash/flash_commands.h"

#include "core/engine.h"
#include "core/messages.h"
#include "media/flash/flash_host.h"
#include "media/media_state.h"
#include "media/movie/movie_paths.h"
#include "media/movie/movie_rect_args.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

enum FlashKeyword : int { kFile = 0, kShow = 1, kValue = 6 };
enum FlashQueryKeyword : int {
  kQueryPlaying = 0,
  kQueryRootVariable = 1,
  kQueryX = 2,
  kQueryY = 3,
  kQueryWidth = 4,
  kQueryHeight = 5,
  kQueryFrame = 6,
  kQueryValue = 7,
  kQueryFrames = 8,
  kQueryResult = 9,
};

// The root variable the query asks the movie for.
constexpr char kRootVariableName[] = "taviro";

FlashHost& HostOf(Engine& engine) { return engine.media->flash; }

// The control's place: the image offset plus the position, the size
// scaled by the output over the main window's size.
MovieRect FlashPlace(const Engine& engine, const MovieRect& rect) {
  const WindowRecord& main_window = engine.windows.windows[0];
  // Without a shell the output equals the main window, so the offsets are zero and the size stays
  // unscaled.
  int32_t offset_x = 0, offset_y = 0, output_width = main_window.width, output_height = main_window.height;
  if (engine.shell != nullptr) {
    const ScreenGeometry& screen = engine.shell->screen;
    offset_x = screen.image_offset_x;
    offset_y = screen.image_offset_y;
    output_width = screen.output.width;
    output_height = screen.output.height;
  }
  // The product is taken in 64 bits so it cannot overflow before the division, which drops any
  // fraction: a width of 320 with output 1920 and window 1280 gives 480. A window side of 0
  // returns the value as it is instead of dividing by zero.
  const auto scale = [](int32_t value, int32_t output, int32_t game) {
    return game == 0 ? value : static_cast<int32_t>(int64_t{value} * output / game);
  };
  return MovieRect{static_cast<int32_t>(int64_t{offset_x} + rect.x), static_cast<int32_t>(int64_t{offset_y} + rect.y),
                   scale(rect.width, output_width, main_window.width),
                   scale(rect.height, output_height, main_window.height)};
}

}  // namespace

int CmdFlashOpen(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandFlashOpen) != 0) return kFailed;
  FlashHost& host = HostOf(engine);
  // The rectangle is updated before the file is checked, so it stays changed even when the command
  // then fails.
  UpdateRectFromArgs(engine, host.rect);
  const int64_t value = ArgValue(engine, kValue);
  if (HasArg(engine, kFile)) {
    const std::string path = MovieEnginePath(ArgText(engine, kFile));
    // Runs only when a file is named; a command without one leaves the fields it omits to the
    // earlier rectangle.
    ResetAbsentRectFields(engine, host.rect);
    if (!CanOpenLocalFile(engine, path)) {
      ShowScriptErrorF(engine, kFileMissingMessage, StopRun::kYes, path);
      return kFailed;
    }
    // Reached only once the file is known to open, so a missing file keeps the previous path and
    // open state. Clearing open makes the frame and value queries give 0 until the new file is
    // shown.
    host.path = path;
    host.open = 0;
  }
  if (HasArg(engine, kShow) && ArgValue(engine, kShow) == 1) {
    // One movie at a time: a shown one is closed first.
    CloseFlashMovie(host);
    host.place = FlashPlace(engine, host.rect);
    host.shown = true;
    host.total_frames = OpenFlashMovie(host, engine.core.paths.project_folder + host.path);
    host.kept_value = value;
    // Set whatever the frame count, so a movie that opened with 0 frames still counts as open and
    // its kept value can be queried.
    host.open = 1;
  }
  return kNextInstruction;
}

// Leaves host.rect alone, so position and size queries still answer with the last rectangle after
// a close.
int CmdFlashClose(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandFlashClose) != 0) return kFailed;
  FlashHost& host = HostOf(engine);
  CloseFlashMovie(host);
  host.shown = false;
  host.path.clear();
  host.open = 0;
  host.kept_value = 0;
  host.total_frames = 0;
  return kNextInstruction;
}

int CmdFlashQuery(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandFlashQuery) != 0) return kFailed;
  const ArgSlot* result = FindArg(engine, kQueryResult);
  // With nowhere to store an answer the query ends early, before the root variable lookup could
  // show its message box.
  if (result == nullptr) return kNextInstruction;
  const LastVariableRef& out = result->variable;
  const FlashHost& host = HostOf(engine);
  const bool open = host.open != 0;
  int64_t value;
  // The order of the tests is the precedence: when several keywords are given, only the first
  // match is answered, so X wins over the frame count.
  if (HasArg(engine, kQueryPlaying)) {
    value = IsFlashPlaying(host);
  } else if (HasArg(engine, kQueryRootVariable)) {
    value = GetFlashVariable(engine, kRootVariableName);
  } else if (HasArg(engine, kQueryX)) {
    // Position and size come from the script's own rectangle, not the scaled place, and need no
    // open movie.
    value = host.rect.x;
  } else if (HasArg(engine, kQueryY)) {
    value = host.rect.y;
  } else if (HasArg(engine, kQueryWidth)) {
    value = host.rect.width;
  } else if (HasArg(engine, kQueryHeight)) {
    value = host.rect.height;
  } else if (HasArg(engine, kQueryFrame)) {
    value = open ? GetFlashCurrentFrame(host) : 0;
  } else if (HasArg(engine, kQueryValue)) {
    value = open ? host.kept_value : 0;
  } else if (HasArg(engine, kQueryFrames)) {
    value = open ? host.total_frames : 0;
  } else {
    // No known item was asked for, so the result variable keeps its old value.
    return kNextInstruction;
  }
  WriteNumberElement(engine, out.variable, out.element, value);
  return kNextInstruction;
}

void InstallFlashCommands(CommandHandlerTable& handlers) {
  handlers[kCommandFlashOpen] = CmdFlashOpen;
  handlers[kCommandFlashClose] = CmdFlashClose;
  handlers[kCommandFlashQuery] = CmdFlashQuery;
}

}  // namespace qv
