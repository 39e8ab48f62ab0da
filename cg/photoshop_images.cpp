// The two image types that are not decoded into pixels: PSD files, which
// are refused, and PSB files, which are E-mote models.
#include <optional>

#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "base/text_encoding.h"
#include "cg/gpu/emote_players.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {

int RefusePsd(Engine& engine, FileLocation& location, CgRecord& /*record*/, std::string_view name) {
  // Read first so that a missing or unreadable file gets its own message.
  if (ReadImageFile(engine, location, name) != 0) return -1;
  location.data = {};
  ReportImageError(engine, kPsdRefusedMessage, name);
  return -1;
}

int LoadEmoteImage(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  if (InstallImagePixels(engine, record, 2, 2) == nullptr) return -1;
  // The 2 x 2 pixels are never drawn by the processor; transparent is what
  // an engine without E-mote shows.
  record.has_transparency = 1;
  if (engine.cg->renderer.emote.enabled == 0) return 0;
  record.kind = CgKind::kEmote;
  if (ReadImageFile(engine, location, name) != 0) return -1;
  // Releasing the old player makes the record an ordinary CG again; the
  // new player makes it an E-mote CG once more.
  ReleaseEmotePlayer(engine, record);
  record.kind = CgKind::kEmote;
  if (LoadEmotePlayer(engine, record, location.data.data(), location.data.size()) != 0) {
    location.data = {};
    ShowMessageF(engine, std::nullopt, BuiltinText("E-mote 読込に失敗しました. = %s"), name);
    return -1;
  }
  // The player keeps its own copy of the file.
  location.data = {};
  const EmoteEntryPoints& entries = engine.cg->renderer.emote.entries;
  if (auto scale = entries.Get<emote::PlayerFloat3Fn>(kEmoteSetScale)) scale(record.emote_player, 0, 0, 0);
  if (auto start = entries.Get<emote::PlayerFn>(kEmoteStartPlayer)) start(record.emote_player);
  // The player is drawn into a render texture of the main window's size.
  if (engine.cg->renderer.device != nullptr) UploadLayerTextures(engine, record, 0, 0);
  return 0;
}

}  // namespace qv
