/*
 * Classifies a movie file by its opening bytes: ProbeMpegFile opens and reads it, and
 * MpegKindOfHeader judges what was read.
 */
#include "media/movie/movie_probe.h"

#include <array>
#include <string>

#include "core/engine.h"
#include "media/movie/movie_paths.h"

namespace qv {

MpegKind MpegKindOfHeader(std::span<const uint8_t> head) {
  if (head.size() < 5 || head[0] != 0x00 || head[1] != 0x00 || head[2] != 0x01 || head[3] != 0xBA) return kMpegOther;
  // The masks drop the bits after the marker: 0x21 gives 0x20, MPEG-1, and 0x44 gives 0x40,
  // MPEG-2.
  if ((head[4] & 0xF0) == 0x20) return kMpeg1ProgramStream;
  if ((head[4] & 0xC0) == 0x40) return kMpeg2ProgramStream;
  return kMpegOther;
}

MpegKind ProbeMpegFile(Engine& engine, std::string_view name) {
  if (HasUrlScheme(name)) return kMpegUnreadable;
  const std::string path = engine.core.paths.project_folder + MovieEnginePath(name);
  const std::unique_ptr<platform::File> file = engine.platform.files->Open(path, platform::OpenMode::kRead);
  if (file == nullptr) return kMpegUnreadable;
  std::array<uint8_t, 5> head{};
  const size_t got = file->Read(head.data(), head.size());
  // Only the bytes read are passed on, so a short file becomes kMpegOther.
  return MpegKindOfHeader(std::span<const uint8_t>(head.data(), got));
}

}  // namespace qv
