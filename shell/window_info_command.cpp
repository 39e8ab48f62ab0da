// WINDOWINFO (107): one property of a window, written into the variable
// element that keyword 1 names.
#include <optional>
#include <string>

#include "core/engine.h"
#include "core/messages.h"
#include "script/command_args.h"
#include "script/variables.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"
#include "shell/window_records.h"

namespace qv {
namespace {

enum InfoKeyword : int {
  kResult = 1,
  kExists = 2,
  kAlpha = 3,
  kVisible = 4,
  kActive = 5,
  kTitle = 6,
  kX = 7,
  kY = 8,
  kWidth = 10,
  kHeight = 11,
  kClientWidth = 12,
  kClientHeight = 13,
  kMonitor = 14,
  kFullscreen = 15,
  kScaled = 16,
  kMinimized = 17,
};

// The first of these keywords that is given chooses the query.
constexpr int kQueryOrder[] = {kExists, kAlpha,       kVisible,      kActive,     kTitle,  kX,       kY,        kWidth,
                               kHeight, kClientWidth, kClientHeight, kFullscreen, kScaled, kMonitor, kMinimized};

struct Target {
  int64_t variable = 0;
  int64_t element = 0;
};

// Queries 2 and 17 write a 1 or 0 straight into an integer or real element
// that exists; any other variable type is reported.
[[nodiscard]] int WriteFlag(Engine& engine, const Target& target, bool flag) {
  VariableRecord* variable = FindVariable(engine, target.variable);
  if (variable == nullptr) return kNextInstruction;
  switch (variable->type) {
    case VariableType::kInt:
      if (HasElement(*variable, target.element)) variable->ints[static_cast<size_t>(target.element)] = flag ? 1 : 0;
      return kNextInstruction;
    case VariableType::kReal:
      if (HasElement(*variable, target.element))
        variable->reals[static_cast<size_t>(target.element)] = flag ? 1.0 : 0.0;
      return kNextInstruction;
    default:
      ShowScriptError(engine, kWrongVariableTypeMessage, StopRun::kYes);
      return kNextInstruction;
  }
}

// A window that does not exist answers 0, 0.0 or an empty text, whatever
// was asked.
void WriteNothing(Engine& engine, const Target& target) {
  const VariableRecord* variable = FindVariable(engine, target.variable);
  if (variable != nullptr && variable->type == VariableType::kString) {
    WriteStringElement(engine, target.variable, target.element, "");
  } else {
    WriteNumberElement(engine, target.variable, target.element, 0);
  }
}

// The numeric answer of a query; nullopt for the queries that write
// themselves (2, 6, 17).
std::optional<int64_t> NumberAnswer(Engine& engine, int keyword, int index) {
  WindowRecord& record = engine.windows.windows[static_cast<size_t>(index)];
  const ScreenGeometry& screen = engine.shell->screen;
  switch (keyword) {
    case kAlpha:
      return record.alpha;
    case kVisible:
      return record.visible;
    case kActive:
      return record.active;
    case kX:
    case kY: {
      // Where the window is now, which the user may have changed.
      const platform::Rect outer = engine.platform.windows->Info(index).outer;
      (keyword == kX ? record.x : record.y) = keyword == kX ? outer.x : outer.y;
      return keyword == kX ? outer.x : outer.y;
    }
    case kWidth:
      return record.width;
    case kHeight:
      return record.height;
    case kClientWidth:
      return engine.platform.windows->Info(index).client_width;
    case kClientHeight:
      return engine.platform.windows->Info(index).client_height;
    case kFullscreen:
      return screen.fullscreen;
    case kScaled:
      return screen.scaled;
    case kMonitor:
      return screen.monitor_id;
    default:
      return std::nullopt;
  }
}

}  // namespace

int CmdWindowInfo(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandWindowInfo) != 0) return kFailed;
  const int64_t index = ArgValue(engine, kWindowIndexKeyword);
  const ArgSlot* result = FindArg(engine, kResult);
  if (result == nullptr) return kNextInstruction;
  const Target target{result->variable.variable, result->variable.element};
  // An index that names no window is a window that does not exist.
  if (!WindowExists(engine, index)) {
    WriteNothing(engine, target);
    return kNextInstruction;
  }
  const int window = static_cast<int>(index);
  for (const int keyword : kQueryOrder) {
    if (!HasArg(engine, keyword)) continue;
    if (keyword == kExists) return WriteFlag(engine, target, true);
    if (keyword == kMinimized) {
      const bool minimized = engine.platform.windows->Info(window).show_state == platform::ShowState::kMinimized;
      return WriteFlag(engine, target, minimized);
    }
    if (keyword == kTitle) {
      const VariableRecord* variable = FindVariable(engine, target.variable);
      if (variable != nullptr && variable->type == VariableType::kString) {
        WriteStringElement(engine, target.variable, target.element,
                           engine.windows.windows[static_cast<size_t>(window)].title);
      }
      return kNextInstruction;
    }
    if (const std::optional<int64_t> answer = NumberAnswer(engine, keyword, window)) {
      WriteNumberElement(engine, target.variable, target.element, *answer);
    }
    return kNextInstruction;
  }
  return kNextInstruction;
}

}  // namespace qv
