// GIF files (87a and 89a): the block structure, the graphic-control values
// that stay in force from image to image, and the frame records.
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/gif_image.h"
#include "cg/gif_lzw.h"
#include "cg/image_loader.h"
#include "core/engine.h"
#include "core/messages.h"

namespace qv {
namespace {

// Bytes taken in order; a byte past the end reads as 0.
struct GifCursor {
  std::span<const uint8_t> file;
  size_t at = 0;

  bool AtEnd() const { return at >= file.size(); }
  uint8_t Byte() {
    const uint8_t byte = at < file.size() ? file[at] : 0;
    ++at;
    return byte;
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  void Skip(size_t count) { at = std::min(file.size(), at + count); }
  // The rest of a chain of sub-blocks, up to its zero-length block.
  void SkipSubBlocks() {
    for (uint8_t length = Byte(); length != 0; length = Byte()) Skip(length);
  }
};

// The values the graphic control and application blocks set for every
// image that follows.
struct PendingControl {
  int32_t disposal = 0;
  int32_t transparency = 0;
  int32_t delay = 0;
  int32_t transparent_index = 0;
  int32_t loop_count = 1;
};

void ReadColourTable(GifCursor& cursor, uint8_t flags, std::array<uint8_t, 768>& colours) {
  const int entries = 1 << ((flags & 7) + 1);
  for (int i = 0; i < entries * 3; ++i) colours[static_cast<size_t>(i)] = cursor.Byte();
}

void ReadGraphicControl(GifCursor& cursor, PendingControl& pending) {
  const uint8_t size = cursor.Byte();
  const size_t start = cursor.at;
  const uint8_t flags = cursor.Byte();
  pending.disposal = (flags >> 2) & 7;
  pending.transparency = flags & 1;
  pending.delay = cursor.Word();
  pending.transparent_index = cursor.Byte();
  cursor.at = start;
  cursor.Skip(size);
  cursor.SkipSubBlocks();
}

// Only the looping extensions of the animation tools carry a loop count:
// sub-block 1 of "NETSCAPE2.0" or "ANIMEXTS1.0". Other application data
// (XMP, colour profiles) is read past whole.
void ReadApplication(GifCursor& cursor, PendingControl& pending) {
  const uint8_t size = cursor.Byte();
  const std::span<const uint8_t> rest = cursor.file.subspan(std::min(cursor.at, cursor.file.size()));
  const std::string_view identifier =
      size >= 11 && rest.size() >= 11 ? std::string_view(reinterpret_cast<const char*>(rest.data()), 11)
                                      : std::string_view();
  cursor.Skip(size);
  if (identifier == "NETSCAPE2.0" || identifier == "ANIMEXTS1.0") {
    const uint8_t length = cursor.Byte();
    if (length == 0) return;  // the zero-length block ended the extension
    GifCursor block{cursor.file, cursor.at};
    if (length >= 3 && block.Byte() == 1) pending.loop_count = block.Word();
    cursor.Skip(length);
  }
  cursor.SkipSubBlocks();
}

// The passes of an image as the file stores its rows: first row and step.
constexpr std::array<std::array<int32_t, 2>, 1> kPlainPasses = {{{0, 1}}};
constexpr std::array<std::array<int32_t, 2>, 4> kInterlacePasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

// The rows first, first + step, ... below `end`.
uint64_t RowsOfPass(int32_t first, int32_t step, int32_t end) {
  return end > first ? static_cast<uint64_t>((end - first + step - 1) / step) : 0;
}

// The image data of one image descriptor into `frame` (null: read past).
// Only what lands on the screen is written: the kept rows (the first
// frame->height of the image) and of each the kept columns. The rest is
// read past without being expanded, and the data is left as soon as no
// kept row is still to come.
void DecodeImageData(GifCursor& cursor, int32_t full_width, int32_t full_height, bool interlaced, GifFrame* frame) {
  const int minimum_code_size = cursor.Byte();
  GifLzwDecoder decoder(cursor.file, cursor.at, minimum_code_size);
  if (frame != nullptr && frame->width > 0 && frame->height > 0) {
    const auto kept_width = static_cast<uint64_t>(frame->width);
    const auto dropped_width = static_cast<uint64_t>(full_width) - kept_width;
    // A row: its kept columns, then the rest; a damaged code ends the row.
    auto kept_row = [&](int32_t r) {
      uint8_t* target = frame->indices.data() + static_cast<size_t>(r) * kept_width;
      if (decoder.DecodeLine(target, kept_width) == kept_width) decoder.DecodeLine(nullptr, dropped_width);
    };
    // Whole rows read past; a damaged code ends the row it falls in and the
    // next one starts afresh.
    auto dropped_rows = [&](uint64_t rows) {
      while (rows > 0 && !decoder.OnlyZerosFollow()) {
        const uint64_t taken = decoder.DecodeLine(nullptr, rows * static_cast<uint64_t>(full_width));
        rows -= std::min(rows, taken / static_cast<uint64_t>(full_width) + 1);
      }
    };
    const std::span<const std::array<int32_t, 2>> passes =
        interlaced ? std::span<const std::array<int32_t, 2>>(kInterlacePasses) : kPlainPasses;
    for (size_t pass = 0; pass < passes.size(); ++pass) {
      const auto [first, step] = passes[pass];
      for (int32_t r = first; r < frame->height; r += step) {
        if (decoder.OnlyZerosFollow()) break;  // the kept rows are zero already
        kept_row(r);
      }
      bool kept_rows_follow = false;
      for (size_t later = pass + 1; later < passes.size(); ++later) {
        kept_rows_follow |= passes[later][0] < frame->height;
      }
      if (!kept_rows_follow || decoder.OnlyZerosFollow()) break;
      dropped_rows(RowsOfPass(first, step, full_height) - RowsOfPass(first, step, frame->height));
    }
  }
  cursor.at = decoder.SkipRemainingData();
}

}  // namespace

GifStatus ParseGif(std::span<const uint8_t> file, GifFrameTable& table, GifScreen& screen,
                   uint64_t frame_bytes_limit) {
  GifCursor cursor{file};
  cursor.Skip(6);  // "GIF87a" / "GIF89a", not checked
  screen = GifScreen{};
  screen.width = cursor.Word();
  screen.height = cursor.Word();
  const uint8_t screen_flags = cursor.Byte();
  cursor.Byte();  // background colour index
  cursor.Byte();  // aspect ratio
  std::array<uint8_t, 768> colours{};
  if ((screen_flags & 0x80) != 0) ReadColourTable(cursor, screen_flags, colours);
  // A screen 0 wide or high is kept as it is: every frame is clipped to
  // nothing and the CG shows no pixel.
  if (screen.width > kGifMaxScreenSide || screen.height > kGifMaxScreenSide) return GifStatus::kTooLarge;

  PendingControl pending;
  uint64_t kept_bytes = 0;
  // The file's end counts as its trailer.
  while (!cursor.AtEnd()) {
    const uint8_t introducer = cursor.Byte();
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      const uint8_t label = cursor.Byte();
      if (label == 0xF9) {
        ReadGraphicControl(cursor, pending);
      } else if (label == 0xFF) {
        ReadApplication(cursor, pending);
      } else {
        // Comments, plain text and labels this engine does not know are
        // all chains of sub-blocks.
        cursor.SkipSubBlocks();
      }
      continue;
    }
    if (introducer != 0x2C) return GifStatus::kDamaged;

    const int32_t left = cursor.Word();
    const int32_t top = cursor.Word();
    const int32_t width = cursor.Word();
    const int32_t height = cursor.Word();
    const uint8_t flags = cursor.Byte();
    // A local table replaces the working one for this and later images.
    if ((flags & 0x80) != 0) ReadColourTable(cursor, flags, colours);
    const bool interlaced = (flags & 0x40) != 0;

    GifFrame* frame = nullptr;
    if (screen.frame_count < kGifFrameSlots) {
      int32_t kept_width = std::clamp(screen.width - left, 0, width);
      int32_t kept_height = std::clamp(screen.height - top, 0, height);
      // A frame that shows no pixel keeps no rectangle at all.
      if (kept_width == 0 || kept_height == 0) kept_width = kept_height = 0;
      const uint64_t bytes = static_cast<uint64_t>(kept_width) * static_cast<uint64_t>(kept_height);
      kept_bytes += bytes;
      if (kept_bytes > frame_bytes_limit) return GifStatus::kTooManyBytes;
      std::unique_ptr<GifFrame>& slot = table.slots[static_cast<size_t>(screen.frame_count)];
      if (!slot) slot = std::make_unique<GifFrame>();
      frame = slot.get();
      // The old indices go first; the frame is empty until the new ones fit.
      frame->width = frame->height = 0;
      frame->indices = GifIndices();
      if (!frame->charge.Reset(bytes)) return GifStatus::kOutOfMemory;
      frame->indices = GifIndices(static_cast<size_t>(bytes));
      frame->left = left;
      frame->top = top;
      frame->width = kept_width;
      frame->height = kept_height;
      frame->disposal = pending.disposal;
      frame->transparency = pending.transparency;
      frame->delay = pending.delay;
      frame->transparent_index = pending.transparent_index;
      frame->loop_count = pending.loop_count;
      frame->colours = colours;
      ++screen.frame_count;
    }
    DecodeImageData(cursor, width, height, interlaced, frame);
  }
  screen.pending_transparency = pending.transparency;
  return GifStatus::kOk;
}

void PaintGifFrame(const GifFrame& frame, uint8_t* canvas, int32_t width, int32_t height) {
  // Frames are clipped when they are read; clip again for a canvas of
  // another size.
  const int32_t columns = std::clamp(width - frame.left, 0, frame.width);
  const int32_t rows = std::clamp(height - frame.top, 0, frame.height);
  // Nothing of the frame on the canvas (a screen 0 wide or high).
  if (columns == 0 || rows == 0) return;
  const int clear_index = frame.transparency != 0 ? frame.transparent_index : -1;
  std::array<uint32_t, 256> bgra{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = frame.colours.data() + i * 3;
    const uint32_t alpha = i == clear_index ? 0u : 0xFF000000u;
    bgra[static_cast<size_t>(i)] = alpha | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
  }
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* index = frame.indices.data() + static_cast<size_t>(r) * static_cast<size_t>(frame.width);
    uint8_t* out = canvas + (static_cast<size_t>(frame.top + r) * static_cast<size_t>(width) +
                             static_cast<size_t>(frame.left)) * 4;
    for (int32_t c = 0; c < columns; ++c) std::memcpy(out + static_cast<size_t>(c) * 4, &bgra[index[c]], 4);
  }
}

int GifRenderFrame(CgRecord& record, int frame_number) {
  if (!record.gif_frames || frame_number < 0 || frame_number >= kGifFrameSlots) return -1;
  const GifFrame* frame = record.gif_frames->slots[static_cast<size_t>(frame_number)].get();
  if (frame == nullptr || !HoldsPixelsOfItsSize(record)) return -1;
  PaintGifFrame(*frame, record.pixels, record.width, record.height);
  return 0;
}

int DecodeGif(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  if (ReadImageFile(engine, location, name) != 0) return -1;
  const std::vector<uint8_t> file = std::move(location.data);
  if (!record.gif_frames) record.gif_frames = std::make_unique<GifFrameTable>();
  GifScreen screen;
  GifStatus status;
  try {
    status = ParseGif(file, *record.gif_frames, screen);
  } catch (const std::bad_alloc&) {
    // The frames of a large animation did not fit in memory.
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return -1;
  }
  if (status == GifStatus::kTooLarge) ReportImageError(engine, kImageTooLargeMessage, name);
  // Past the pixel-memory budget: the memory message, as for any image.
  if (status == GifStatus::kOutOfMemory) ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
  if (status != GifStatus::kOk) return -1;

  if (InstallImagePixels(engine, record, screen.width, screen.height) == nullptr) return -1;
  const GifFrame* first = screen.frame_count > 0 ? record.gif_frames->slots[0].get() : nullptr;
  // Canvas pixels that frame 0 leaves uncovered stay clear.
  const bool covers_screen = first != nullptr && first->left == 0 && first->top == 0 &&
                             first->width == screen.width && first->height == screen.height;
  if (screen.pending_transparency != 0 || !covers_screen || (first != nullptr && first->transparency != 0)) {
    record.has_transparency = 1;
  }
  if (first != nullptr) GifRenderFrame(record, 0);
  return 0;
}

}  // namespace qv
