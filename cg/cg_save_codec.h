// CG images in save files and memory slots: the record of kind 1 that SAVE
// makes of a named CG and LOAD turns back into one. The save code reaches it
// through its record-codec table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "script/save_data.h"

namespace qv {

struct CgRecord;
struct Engine;
struct ObjectNode;

// A CG image is the size of the record image, the pixel bytes, the record
// image (only the width at byte 136 and the height at byte 140 are read
// back) and the pixels, B, G, R, A, rows top-down.
inline constexpr uint32_t kCgRecordImageBytes = 1680;
inline constexpr size_t kCgImageWidthAt = 136;
inline constexpr size_t kCgImageHeightAt = 140;
inline constexpr size_t kCgImageHeaderBytes = 8 + kCgRecordImageBytes;

// The raw image of a CG. A CG without pixels is saved as transparent
// pixels of its size. False when it would not fit 32-bit sizes or memory.
bool BuildCgImage(const CgRecord& cg, std::vector<uint8_t>& image);

// Replaces the CG at `path` by a new one with default attributes and the
// image's size and pixels; `node`, the CG there now, is invalidated and
// taken out of the tree. Everything is checked before anything changes.
// 0, or -1 after a message (108110 for a damaged image).
[[nodiscard]] int RestoreCgRecord(Engine& engine, ObjectNode* node, std::string_view path, std::span<const uint8_t> image);

// Puts the CG image's builder and restorer into the save code's table.
void InstallCgSaveCodec(SaveRecordCodecTable& codecs);

}  // namespace qv
