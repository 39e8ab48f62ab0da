// WebP files through the WebP companion ("REVAV.DLL"): the image
// information first, then the decoding into the record's buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "core/engine.h"

namespace qv {
namespace {

constexpr int32_t kMaxWebpSide = 8192;
constexpr std::string_view kWebpUnsupportedBox = "WebP の読込に対応していません。";
constexpr std::string_view kFileCheckErrorBox = "File Check Error.";

bool HasWebpSignature(const std::vector<uint8_t>& file) {
  return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 && std::memcmp(file.data() + 8, "WEBP", 4) == 0;
}

}  // namespace

int DecodeWebp(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  const CompanionEntries& webp = engine.core.companions;
  if (!webp.webp_available || webp.webp_info == nullptr || webp.webp_decode == nullptr) {
    ShowImageBox(engine, kWebpUnsupportedBox);
    return -1;
  }
  if (ReadImageFile(engine, location, name) != 0) return -1;
  const std::vector<uint8_t> file = std::move(location.data);
  if (!HasWebpSignature(file)) {
    ShowImageBox(engine, kFileCheckErrorBox);
    return -1;
  }

  record.has_transparency = 1;
  int32_t width = 0;
  int32_t height = 0;
  // The size is checked before anything is allocated for it; headers the
  // library cannot read fail like a wrong signature.
  if (webp.webp_info(file.data(), file.size(), &width, &height) == 0 || width < 1 || height < 1) {
    ShowImageBox(engine, kFileCheckErrorBox);
    return -1;
  }
  if (width > kMaxWebpSide || height > kMaxWebpSide) {
    ReportImageError(engine, kImageTooLargeMessage, name);
    return -1;
  }
  uint8_t* pixels = InstallImagePixels(engine, record, width, height);
  if (pixels == nullptr) return -1;
  // A damaged bitstream fails instead of showing an empty image.
  if (webp.webp_decode(file.data(), pixels, file.size(), width, height) == 0) {
    ShowImageBox(engine, kFileCheckErrorBox);
    return -1;
  }
  return 0;
}

}  // namespace qv
