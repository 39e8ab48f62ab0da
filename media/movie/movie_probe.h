// The MPEG kind of a file from its first five bytes: a pack header
// (00 00 01 BA) followed by the MPEG-1 marker bits 0010 or the MPEG-2
// marker bits 01.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

struct Engine;

enum MpegKind : int32_t {
  kMpegUnreadable = 0,  // the file cannot be opened
  kMpeg1ProgramStream = 1,
  kMpeg2ProgramStream = 2,
  kMpegOther = 255,
};

// From a file's first bytes (fewer than five: not MPEG).
MpegKind MpegKindOfHeader(std::span<const uint8_t> head);

// The kind of the file `name` (lower-cased, "/" turned into "\") in the
// project folder.
MpegKind ProbeMpegFile(Engine& engine, std::string_view name);

}  // namespace qv
