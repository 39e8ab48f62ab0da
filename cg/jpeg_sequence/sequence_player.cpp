// Loading a sequence file into a CG and showing its frames.
#include <algorithm>
#include <memory>
#include <new>

#include "cg/cg_record.h"
#include "cg/jpeg_sequence/jpeg_sequence.h"
#include "cg/jpeg_sequence/sequence_decoder.h"
#include "cg/jpeg_sequence/sequence_file.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/messages.h"

namespace qv {
namespace {

struct FrameTarget {
  Engine* engine;
  ObjectNode* node;
  CgRecord* record;
};

// The CG's pixels at the frame's size: the same buffer when it already has
// that size, else a new one (the old area invalidated before, the new one
// after). Null after the size box and 100010 for a side over the limit, or
// 104030 when no buffer was obtained.
uint8_t* PixelsForFrame(void* context, int32_t width, int32_t height) {
  auto& target = *static_cast<FrameTarget*>(context);
  Engine& engine = *target.engine;
  CgRecord& record = *target.record;
  if (width == record.width && height == record.height && HoldsPixelsOfItsSize(record)) {
    CgDropFilteredCopy(record);
    return record.pixels;
  }
  // Heights are held to the width's limit too: no frame may ask for a
  // buffer of gigabytes from a few header bytes.
  if (height > kMaxCgWidth && width <= kMaxCgWidth) {
    ShowCgTooWide(engine, width, height);
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }
  InvalidateLayer(engine, target.node);
  PixelBuffer buffer = CgAllocPixels(engine, width, height, nullptr);
  if (buffer == nullptr) return nullptr;
  CgSetPixels(record, std::move(buffer), width, height);
  InvalidateLayer(engine, target.node);
  return record.pixels;
}

}  // namespace

int LoadSequenceFile(Engine& engine, CgRecord& record, std::string_view name) {
  FileLocation location;
  if (ReadWholeFile(engine, location, name, true, true) < 0) {
    ShowScriptErrorF(engine, kFileUnreadableMessage, StopRun::kYes, name);
    return -1;
  }
  record.sequence.reset();
  std::unique_ptr<JpegSequence> sequence(new (std::nothrow) JpegSequence());
  if (sequence == nullptr) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return -1;
  }
  SequenceFileFault fault;
  try {
    fault = ReadSequenceFile(location.data, *sequence);
  } catch (const std::bad_alloc&) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return -1;
  }
  // Tables that do not fit the file would have every frame read outside
  // it: such a file is as unreadable as a damaged one.
  if (fault != SequenceFileFault::kNone) {
    ShowScriptErrorF(engine, kFileUnreadableMessage, StopRun::kYes, name);
    return -1;
  }
  sequence->name = name;
  record.sequence = std::move(sequence);
  return 0;
}

void ShowSequenceFrame(Engine& engine, ObjectNode* node, CgRecord& record, int64_t frame) {
  const JpegSequence* sequence = record.sequence.get();
  if (sequence == nullptr || sequence->frames.empty()) return;
  const size_t shown = static_cast<size_t>(std::clamp<int64_t>(frame, 0, sequence->frame_count - 1));
  record.has_transparency = sequence->alpha_flag == 1 ? 1 : 0;

  SequenceDecoderSlot& decoder = engine.cg->sequence_decoder;
  FrameTarget target{&engine, node, &record};
  SequenceDecode decoded = DecodeSequenceFrame(decoder, sequence->FrameImage(shown), PixelsForFrame, &target);
  if (decoded == SequenceDecode::kDone && sequence->alpha_flag != 0 && HoldsPixelsOfItsSize(record)) {
    decoded = DecodeSequenceAlpha(decoder, sequence->AlphaImage(shown), record.pixels, record.width, record.height);
  }
  // A frame whose data cannot hold the picture it claims is a damaged file
  // (the CG keeps what it showed, or the frame without its alpha).
  if (decoded == SequenceDecode::kShortData) {
    ShowScriptErrorF(engine, kFileUnreadableMessage, StopRun::kYes, sequence->name);
  }
  InvalidateLayer(engine, node);
}

}  // namespace qv
