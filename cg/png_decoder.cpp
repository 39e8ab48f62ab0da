// PNG files through the PNG companion ("ZIDEV.DLL"): Preload reads the
// header and reports the size, Load decodes into the record's buffer, End
// releases the session.
#include <cstdint>
#include <string>

#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "core/engine.h"

namespace qv {

namespace {
constexpr int32_t kMaxPngSide = 8192;
}  // namespace

int DecodePng(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  if (ReadImageFile(engine, location, name) != 0) return -1;
  const CompanionEntries& png = engine.core.companions;
  // Without the library every PNG is refused like one it cannot read.
  if (png.png_preload == nullptr || png.png_load == nullptr || png.png_end == nullptr) {
    location.data = {};
    ReportImageError(engine, kPngRefusedMessage, name);
    return -1;
  }

  const std::string c_name(name);
  companion::PngSession* session = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t opaque = 0;
  int preload = png.png_preload(&session, c_name.c_str(), location.data.data(), location.data.size(), &width,
                                &height, &opaque);
  // The library already refuses these; the buffer depends on it.
  if (preload == 0 && (width > kMaxPngSide || height > kMaxPngSide)) preload = companion::kPngTooLarge;
  if (preload == 0 && (width < 1 || height < 1)) preload = companion::kPngNotPng;
  bool decoded = false;
  bool damaged = false;
  if (preload == 0) {
    uint8_t* pixels = InstallImagePixels(engine, record, width, height);
    if (pixels != nullptr) {
      record.has_transparency = opaque == 0 ? 1 : 0;
      // Rows that Load could not finish would leave half an image behind a
      // success: a damaged file fails as one the library refuses.
      damaged = png.png_load(session, pixels, height, width * kBytesPerPixel) != 0;
      decoded = !damaged;
    }
  }
  png.png_end(session);
  location.data = {};

  if (preload == companion::kPngTooLarge) {
    ReportImageError(engine, kImageTooLargeMessage, name);
  } else if (preload != 0 || damaged) {
    ReportImageError(engine, kPngRefusedMessage, name);
  }
  return decoded ? 0 : -1;
}

}  // namespace qv
