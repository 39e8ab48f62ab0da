/*
 * Turns an image file name into pixels in a CG record. LoadImageByType resolves the name, picks a
 * decoder from the table by file type and, once it succeeds, brings the rest of the record in line
 * with the new image. The other functions are shared helpers: a decoder can read its file with
 * ReadImageFile, give the record its buffer with InstallImagePixels and report trouble with
 * ReportImageError.
 */
#include "cg/image_loader.h"

#include <array>
#include <string>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/frame_pacer.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "script/command_slots.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace qv {
namespace {

// Indexed by FileTypeCode. WAV (5) and Ogg (6) are not images.
constexpr std::array<ImageDecoder, 11> kDecoders = {
    nullptr,         // 0 other
    DecodeBmp,       // 1
    DecodePng,       // 2
    DecodeJpeg,      // 3
    DecodeGif,       // 4
    nullptr,         // 5 WAV
    nullptr,         // 6 Ogg
    RefusePsd,       // 7
    DecodeQcg,       // 8
    LoadEmoteImage,  // 9 PSB
    DecodeWebp,      // 10
};

}  // namespace

int ReadImageFile(Engine& engine, FileLocation& location, std::string_view name) {
  // Non-negative results become 0, so a decoder may treat anything but 0 as a failed read.
  const int result = ReadWholeFile(engine, location, name, true, false);
  return result < 0 ? result : 0;
}

void ReportImageError(Engine& engine, MessageNumber number, std::string_view name) {
  ShowScriptErrorF(engine, number, StopRun::kYes, name);
}

void ShowImageBox(Engine& engine, std::string_view utf8_text) {
  ShowMessageText(engine, std::nullopt, BuiltinText(utf8_text));
}

// The record owns the returned rows, so the caller must not free them. When the allocation fails,
// CgSetPixels is not reached and null comes back.
uint8_t* InstallImagePixels(Engine& engine, CgRecord& record, int32_t width, int32_t height) {
  PixelBuffer buffer = CgAllocPixels(engine, width, height, "image");
  if (buffer == nullptr) return nullptr;
  CgSetPixels(record, std::move(buffer), width, height);
  return record.pixels;
}

int LoadImageByType(Engine& engine, CgRecord& record, std::string_view file_name) {
  FileLocation location;
  std::string resolved;
  std::string name(file_name);
  // Three outcomes: negative is a failure, positive means no file was found, and 0 goes on to
  // decoding.
  const int found = ResolveResourcePath(engine, location, resolved, name, static_cast<int>(ResourceKind::kImage));
  if (found < 0) return -1;
  // A file found nowhere is no error: the CG becomes one transparent pixel.
  if (found > 0) {
    WarnUnresolvedResource(engine, file_name, ResourceKind::kImage);
    return CgMakeEmpty(engine, record) == 0 ? 0 : -1;
  }

  // Cleared before decoding, so a flag left by the record's previous image cannot survive a
  // decoder that leaves it alone.
  record.has_transparency = 0;
  // The bound check gives a type past the table the same null as the entries that are not images,
  // and both end in the unknown-type message.
  const ImageDecoder decoder = location.type < kDecoders.size() ? kDecoders[location.type] : nullptr;
  if (decoder == nullptr) {
    ShowScriptErrorF(engine, kUnknownImageTypeMessage, StopRun::kYes,
                     CommandName(engine.script->commands, kCommandCg), resolved);
    return -1;
  }
  // Decoders fail with different codes, such as -2 to -4 from the JPEG one; callers of this
  // function see only -1.
  if (decoder(engine, location, record, resolved) != 0) {
    if (location.type == kFileTypeJpg) ReportImageError(engine, kJpegFailedMessage, resolved);
    if (location.type == kFileTypeGif) ReportImageError(engine, kGifFailedMessage, resolved);
    return -1;
  }

  // Copied only now, because the decoder is what sets the record's width and height.
  record.allocated_width = record.width;
  record.allocated_height = record.height;
  // Every decoder that leaves the flag clear has written alpha 255 into
  // every pixel, so there is nothing to normalise then.
  if (record.has_transparency != 0) NormalizeTransparent(record);
  CgDropFilteredCopy(record);
  ResetFrameClock(engine);
  return 0;
}

}  // namespace qv
