// Saving a layer with FILE (20): the format the keywords choose, its file
// extension and the clamp of its quality or compression level.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

struct Engine;
struct CgRecord;

enum class SaveFormat : uint8_t { kBmp, kPng, kJpeg, kWebp };

struct SaveFormatInfo {
  std::string_view extension;
  bool takes_quality;  // keyword 9 is read
  int default_quality;
  int min_quality;
  int max_quality;
};

const SaveFormatInfo& SaveFormatInfoOf(SaveFormat format);

// The format of the running FILE command's keywords: PNG unless the BMP
// keyword is 1, then each of the PNG, JPEG and WebP keywords that is 1
// overrides what came before.
SaveFormat ChosenSaveFormat(const Engine& engine);

// The quality or level the writer gets: the format's default when not
// given, else the given value held within the format's range.
int ClampedQuality(SaveFormat format, bool given, int64_t value);

// Writes the record to `path` (an engine path, the extension already
// appended): the writer's result, negative on failure.
int SaveLayer(Engine& engine, const CgRecord& record, std::string_view path, SaveFormat format, int quality);

}  // namespace qv
