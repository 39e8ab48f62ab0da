// EMOTE (12): drives the player of an E-mote CG: a motion file, a reset,
// the three player parameters, a motion with five values, and a batch of
// named variables with their values and a transition time.
#include <algorithm>
#include <array>
#include <string>

#include "base/text_encoding.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_commands.h"
#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "core/engine.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"

namespace qv {
namespace {

enum EmoteKeyword : int {
  kName = 0,
  kNumber = 1,
  kParam1 = 2,
  kParam2 = 3,
  kParam3 = 4,
  kMotion = 5,
  kMotionValue1 = 6,
  kReset = 11,
  kPlayFile = 12,
  kPlayMode = 13,
  kTime = 14,
  kNames = 15,
  kValues = 16,
  kCount = 17,
};

constexpr float kParamScale = 10000.0f;
constexpr float kMillisecondsToFrames = 0.06f;
// The variable batch: 256 entries, an empty name ends it, so 255 pairs.
constexpr size_t kVariableBatchEntries = 256;

struct VariablePair {
  std::string name;
  float value = 0;
};

template <typename Fn>
Fn Entry(Engine& engine, int ordinal) {
  return engine.cg->renderer.emote.entries.Get<Fn>(ordinal);
}

// Keywords 12 and 13: a motion file by its UTF-8 path, looped (13 = 1) or
// once.
void PlayMotionFile(Engine& engine, EmoteObject player) {
  if (!HasArg(engine, kPlayFile) || !HasArg(engine, kPlayMode) || player == nullptr) return;
  const std::string path = Cp932ToUtf8Lossy(ArgText(engine, kPlayFile));
  if (ArgValue(engine, kPlayMode) == 1) {
    if (auto play = Entry<emote::PlayPathModeFn>(engine, kEmotePlayPathMode)) play(player, path.c_str(), 1);
  } else if (auto play = Entry<emote::PlayPathFn>(engine, kEmotePlayPath)) {
    play(player, path.c_str());
  }
}

void SetParamsAndMotion(Engine& engine, EmoteObject player) {
  if (ArgValue(engine, kReset) == 1) {
    if (auto reset = Entry<emote::PlayerFn>(engine, kEmoteReset)) reset(player);
  }
  constexpr std::array<std::pair<int, int>, 3> kParams{
      {{kParam1, kEmoteSetParam1}, {kParam2, kEmoteSetParam2}, {kParam3, kEmoteSetParam3}}};
  for (const auto& [keyword, ordinal] : kParams) {
    if (!HasArg(engine, keyword)) continue;
    if (auto set = Entry<emote::PlayerFloatFn>(engine, ordinal)) {
      set(player, static_cast<float>(ArgValue(engine, keyword)) / kParamScale);
    }
  }
  if (!HasArg(engine, kMotion)) return;
  if (ArgValue(engine, kMotion) == 0) {
    if (auto stop = Entry<emote::PlayerFn>(engine, kEmoteStopMotion)) stop(player);
    return;
  }
  constexpr std::array<int64_t, 5> kDefaults{0, 1, 1, 1, 1};
  std::array<float, 5> values{};
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>(ArgValue(engine, kMotionValue1 + static_cast<int>(i), kDefaults[i]));
  }
  if (auto motion = Entry<emote::PlayerFloat5Fn>(engine, kEmoteSetMotion)) {
    motion(player, values[0], values[1], values[2], values[3], values[4]);
  }
}

int64_t ElementCountOf(Engine& engine, const ArgSlot& arg) {
  const VariableRecord* record = FindVariable(engine, arg.variable.variable);
  return record != nullptr ? static_cast<int64_t>(record->element_count) : 0;
}

// Keywords 15 to 17: the first `count` names and values, at most 255, up
// to the first empty name, each set with the transition time.
void SetVariables(Engine& engine, EmoteObject player) {
  const ArgSlot* names = FindArg(engine, kNames);
  const ArgSlot* values = FindArg(engine, kValues);
  if (names == nullptr || values == nullptr || player == nullptr) return;
  int64_t count = ArgValue(engine, kCount);
  count = std::min({count, ElementCountOf(engine, *names), ElementCountOf(engine, *values),
                    static_cast<int64_t>(kVariableBatchEntries - 1)});
  std::vector<VariablePair> batch;
  for (int64_t i = 0; i < count; ++i) {
    const std::string* name = ReadStringElement(engine, names->variable.variable, i);
    if (name == nullptr || name->empty()) break;
    batch.push_back({*name, static_cast<float>(ReadRealElement(engine, values->variable.variable, i))});
  }
  const float time = static_cast<float>(static_cast<double>(ArgValue(engine, kTime)) * kMillisecondsToFrames);
  const auto set = Entry<emote::SetVariableFn>(engine, kEmoteSetVariable);
  if (set == nullptr) return;
  // The names go to the wrapper as the script wrote them (Shift-JIS).
  for (const VariablePair& pair : batch) set(player, pair.name.c_str(), pair.value, time, 0.0f);
}

}  // namespace

int CmdEmote(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandEmote) != 0) return kFailed;
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kName, kNumber), name)) return kFailed;
  CgRecord* record = CgRecordOf(FindCgNode(engine, name));
  if (record == nullptr) return kNextInstruction;
  // A CG without a player is not handed to the wrapper at all.
  EmoteObject player = record->emote_player;
  PlayMotionFile(engine, player);
  if (player != nullptr) SetParamsAndMotion(engine, player);
  SetVariables(engine, player);
  return kNextInstruction;
}

}  // namespace qv
