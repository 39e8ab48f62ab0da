/*
 * Picks the image format for a layer save, bounds its quality and calls the matching writer. The
 * limits and extensions come from one table indexed by SaveFormat.
 */
#include "shell/files/layer_save.h"

#include <algorithm>
#include <array>

#include "cg/image_writers.h"
#include "script/command_args.h"
#include "shell/files/file_keywords.h"

namespace qv {
namespace {

// The rows must stand in the order of the SaveFormat enumerators, whose values index them.
constexpr std::array<SaveFormatInfo, 4> kSaveFormats = {{
    {".bmp", false, 0, 0, 0},   // BMP has no quality
    {".png", true, 5, 0, 9},    // compression level
    {".jpg", true, 90, 1, 100},  // quality
    {".webp", true, 90, 0, 101},  // quality; 101 is lossless
}};

}  // namespace

const SaveFormatInfo& SaveFormatInfoOf(SaveFormat format) { return kSaveFormats[static_cast<size_t>(format)]; }

SaveFormat ChosenSaveFormat(const Engine& engine) {
  constexpr struct {
    int keyword;
    SaveFormat format;
  } kChoices[] = {{kFileBmp, SaveFormat::kBmp},
                  {kFilePng, SaveFormat::kPng},
                  {kFileJpeg, SaveFormat::kJpeg},
                  {kFileWebp, SaveFormat::kWebp}};
  SaveFormat format = SaveFormat::kPng;
  for (const auto& choice : kChoices) {
    // A keyword given with another value, such as 2, chooses nothing.
    if (ArgValue(engine, choice.keyword) == 1) format = choice.format;
  }
  return format;
}

int ClampedQuality(SaveFormat format, bool given, int64_t value) {
  const SaveFormatInfo& info = SaveFormatInfoOf(format);
  if (!given) return info.default_quality;
  // Clamped in 64 bits before narrowing, so a huge value cannot wrap: for JPEG 150 gives 100 and 0
  // gives 1. BMP gives 0 for any value.
  return static_cast<int>(std::clamp<int64_t>(value, info.min_quality, info.max_quality));
}

int SaveLayer(Engine& engine, const CgRecord& record, std::string_view path, SaveFormat format, int quality) {
  switch (format) {
    case SaveFormat::kBmp: return SaveBMP(engine, record, path);
    case SaveFormat::kPng: return SavePNG(engine, record, path, quality);
    case SaveFormat::kJpeg: return SaveJPEG(engine, record, path, quality);
    case SaveFormat::kWebp: return SaveWEBP(engine, record, path, quality);
  }
  // Reached only by a value outside the enumerators.
  return -1;
}

}  // namespace qv
