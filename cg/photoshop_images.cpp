// The two image types that are not decoded into pixels: PSD files, which
// are refused, and PSB files, which are E-mote models.
#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "core/engine.h"

namespace qv {

int RefusePsd(Engine& engine, FileLocation& location, CgRecord& /*record*/, std::string_view name) {
  // Read first so that a missing or unreadable file gets its own message.
  if (ReadImageFile(engine, location, name) != 0) return -1;
  location.data = {};
  ReportImageError(engine, kPsdRefusedMessage, name);
  return -1;
}

int LoadEmoteImage(Engine& engine, FileLocation& /*location*/, CgRecord& record, std::string_view /*name*/) {
  if (InstallImagePixels(engine, record, 2, 2) == nullptr) return -1;
  // E-mote cannot exist on Linux, so a PSB always takes the path of an
  // engine without E-mote: a 2 x 2 CG, wholly transparent. When E-mote
  // players arrive, the player is made here from the file image.
  record.has_transparency = 1;
  return 0;
}

}  // namespace qv
