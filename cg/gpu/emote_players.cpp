/*
 * Loads the E-mote wrapper, creates its shared object and keeps the players that CG records own in
 * a fixed table of slots. Control runs from binding the entries, through creating the shared
 * object on the renderer's device, to loading players, which are then fed time, drawn, moved or
 * released. The slots hold the addresses of records, not copies, so a record with a player must be
 * released or moved before its address stops being valid. Calls into the wrapper go through
 * entries looked up by ordinal, and a null entry skips its call.
 */
#include "cg/gpu/emote_players.h"

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {
namespace {

constexpr float kDefaultPlayerParam = 0.5f;
// 60 frames a second: 16 ms become 0.96 frames.
constexpr float kMillisecondsToFrames = 0.06f;
constexpr uint32_t kLongestClockGap = 10000;
constexpr float kClockGapStandIn = 16.0f;

EmoteState& Emote(Engine& engine) { return engine.cg->renderer.emote; }

template <typename Fn>
Fn Entry(Engine& engine, int ordinal) {
  return Emote(engine).entries.Get<Fn>(ordinal);
}

void ShowEmoteBox(Engine& engine, const char* utf8) { ShowMessageF(engine, std::string_view(""), BuiltinText(utf8)); }

}  // namespace

// Both libraries must load before `enabled` is set; otherwise the state is left untouched. A
// single entry that is not found does not prevent enabling.
void BindEmoteDll(Engine& engine, const companion::LibraryLoader& loader) {
  companion::LoadError error;
  // The driver only has to be there; the wrapper loads it itself.
  if (loader("emotedriver.dll", &error) == nullptr) return;
  const companion::CompanionLibrary* wrapper = loader("ZORoviv.dll", &error);
  if (wrapper == nullptr) return;
  EmoteState& emote = Emote(engine);
  for (int ordinal = 1; ordinal <= kEmoteHighestOrdinal; ++ordinal) {
    if (IsEmoteOrdinal(ordinal)) {
      emote.entries.by_ordinal[static_cast<size_t>(ordinal)] = companion::FindEntryByOrdinal(*wrapper, ordinal);
    }
  }
  emote.enabled = 1;
}

int InitEmoteDevice(Engine& engine) {
  // The old players and shared object go first. This also leaves `shared` null, so a missing or
  // failing create entry is seen below as a failure instead of passing with the old object.
  ReleaseEmotePlayers(engine);
  EmoteState& emote = Emote(engine);
  if (auto create = Entry<emote::CreateSharedFn>(engine, kEmoteCreateShared)) {
    const EmoteDeviceArgs args{engine.cg->renderer.device.get(), 0, 0};
    emote.shared = create(&args);
  }
  if (emote.shared == nullptr) return 1;
  if (auto attach = Entry<emote::AttachSharedFn>(engine, kEmoteAttachShared)) attach(emote.shared, 0);
  return 0;
}

// Returns 0 once the record has its player and a slot, or 1 after telling the user why not.
int LoadEmotePlayer(Engine& engine, CgRecord& record, const uint8_t* image, size_t size) {
  if (record.emote_player != nullptr) {
    ShowEmoteBox(engine, "EmotePlayerがすでに読み込まれています.");
    return 1;
  }
  EmoteState& emote = Emote(engine);
  if (auto load = Entry<emote::LoadPlayerFn>(engine, kEmoteLoadPlayer)) load(emote.shared, image, size, &record.emote_player);
  // The wrapper answers only through the record's pointer, so this one test covers both a failed
  // load and a missing entry.
  if (record.emote_player == nullptr) {
    ShowEmoteBox(engine, "EmotePlayer読み込みに失敗しました.");
    return 1;
  }
  int slot = 0;
  while (slot < kEmotePlayerSlots && emote.slots[static_cast<size_t>(slot)] != nullptr) ++slot;
  if (slot == kEmotePlayerSlots) {
    ShowEmoteBox(engine, "EmotePlayer最大読込数をオーバーしました.");
    return 1;
  }
  emote.slots[static_cast<size_t>(slot)] = &record;
  // A zero here makes the next clock feed skip this player, so it does not inherit time from the
  // slot's last user.
  emote.pending[static_cast<size_t>(slot)] = 0.0f;
  for (int ordinal : {kEmoteSetParam1, kEmoteSetParam2, kEmoteSetParam3}) {
    if (auto set = Entry<emote::PlayerFloatFn>(engine, ordinal)) set(record.emote_player, kDefaultPlayerParam);
  }
  return 0;
}

void EmoteResetTransforms(Engine& engine) {
  if (Emote(engine).enabled != 0) SetEmoteTransforms(engine, 0, 0, 0, 1, 1);
}

bool EmotePlayersChanged(Engine& engine) {
  EmoteState& emote = Emote(engine);
  if (emote.enabled == 0) return false;
  const auto changed = Entry<emote::ChangedFn>(engine, kEmoteChanged);
  // Asked only when the first question did not already answer yes; the first changed player ends
  // the search.
  const auto changed_text = Entry<emote::ChangedTextFn>(engine, kEmoteChangedText);
  for (CgRecord* record : emote.slots) {
    if (record == nullptr || record->emote_player == nullptr) continue;
    // Only the low byte of the answers counts.
    if (changed != nullptr && (changed(record->emote_player) & 0xFF) == 1) return true;
    if (changed_text != nullptr && (changed_text(record->emote_player, "") & 0xFF) == 1) return true;
  }
  return false;
}

// Empties the record's slot before the player is destroyed. The pointer is nulled afterwards, so a
// second call does nothing.
void ReleaseEmotePlayer(Engine& engine, CgRecord& record) {
  if (record.emote_player == nullptr) return;
  EmoteState& emote = Emote(engine);
  for (size_t slot = 0; slot < emote.slots.size(); ++slot) {
    if (emote.slots[slot] == &record) {
      emote.slots[slot] = nullptr;
      emote.pending[slot] = 0.0f;
    }
  }
  if (auto release = Entry<emote::PlayerFn>(engine, kEmoteReleasePlayer)) release(record.emote_player);
  record.emote_player = nullptr;
  record.kind = CgKind::kSoftware;
}

void MoveEmotePlayer(Engine& engine, CgRecord& source, CgRecord& destination) {
  if (source.kind != CgKind::kEmote || source.emote_player == nullptr) return;
  ReleaseEmotePlayer(engine, destination);
  // Set after the release above, which turns the destination's kind into kSoftware if it had a
  // player.
  destination.kind = CgKind::kEmote;
  destination.emote_player = source.emote_player;
  // Only the address in the slot changes: the time pending there stays with the player.
  for (CgRecord*& slot : Emote(engine).slots) {
    if (slot == &source) slot = &destination;
  }
  source.kind = CgKind::kTextured;
  // Ownership has passed on; a later release of the source must not destroy the moved player.
  source.emote_player = nullptr;
  // The player draws into a render texture of the destination's own.
  if (engine.cg->renderer.device != nullptr) UploadLayerTextures(engine, destination, 0, 0);
}

// Players are released while the shared object they were loaded through still exists.
void ReleaseEmotePlayers(Engine& engine) {
  EmoteState& emote = Emote(engine);
  for (CgRecord* record : emote.slots) {
    if (record != nullptr) ReleaseEmotePlayer(engine, *record);
  }
  emote.slots.fill(nullptr);
  if (emote.shared != nullptr) {
    if (auto release = Entry<emote::ReleaseSharedFn>(engine, kEmoteReleaseShared)) release(emote.shared);
    emote.shared = nullptr;
  }
}

// Time reaches the players one call late: after calls with 16 and then 20, the second advances
// them by 16 ms and stores 20. A gap of 12000 ms is stored as 16, so a long pause does not make
// the motion leap.
void FeedEmoteClocks(Engine& engine, uint32_t elapsed_ms) {
  EmoteState& emote = Emote(engine);
  if (emote.enabled == 0) return;
  for (size_t slot = 0; slot < emote.slots.size(); ++slot) {
    if (emote.slots[slot] != nullptr && emote.pending[slot] != 0.0f) {
      AdvanceEmotePlayer(engine, *emote.slots[slot], emote.pending[slot]);
      emote.pending[slot] = 0.0f;
    }
  }
  const float pending = elapsed_ms > kLongestClockGap ? kClockGapStandIn : static_cast<float>(elapsed_ms);
  for (size_t slot = 0; slot < emote.slots.size(); ++slot) {
    if (emote.slots[slot] != nullptr) emote.pending[slot] = pending;
  }
}

void SetEmotePosition(Engine& engine, CgRecord& record, float x, float y) {
  if (record.emote_player == nullptr) return;
  if (auto set = Entry<emote::PlayerFloat4Fn>(engine, kEmoteSetPosition)) set(record.emote_player, x, y, 0.0f, 0.0f);
}

void SetEmoteScale(Engine& engine, CgRecord& record, float scale) {
  if (record.emote_player == nullptr) return;
  if (auto set = Entry<emote::PlayerFloat3Fn>(engine, kEmoteSetScale)) set(record.emote_player, scale, 0.0f, 0.0f);
}

void SetEmoteRotation(Engine& engine, CgRecord& record, float radians) {
  if (record.emote_player == nullptr) return;
  if (auto set = Entry<emote::PlayerFloat3Fn>(engine, kEmoteSetRotation)) set(record.emote_player, radians, 0.0f, 0.0f);
}

void AdvanceEmotePlayer(Engine& engine, CgRecord& record, float milliseconds) {
  if (record.emote_player == nullptr) return;
  if (auto advance = Entry<emote::PlayerFloatFn>(engine, kEmoteAdvance)) {
    advance(record.emote_player, milliseconds * kMillisecondsToFrames);
  }
}

void DrawEmotePlayer(Engine& engine, CgRecord& record) {
  if (record.emote_player == nullptr) return;
  if (auto draw = Entry<emote::PlayerFn>(engine, kEmoteDraw)) draw(record.emote_player);
}

// Matches by address, so a copy of a record is not found; -1 means it holds no slot.
int EmoteSlotOf(const Engine& engine, const CgRecord& record) {
  const EmoteState& emote = engine.cg->renderer.emote;
  for (size_t slot = 0; slot < emote.slots.size(); ++slot) {
    if (emote.slots[slot] == &record) return static_cast<int>(slot);
  }
  return -1;
}

}  // namespace qv
