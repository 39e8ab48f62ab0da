#include "cg/cg_apply_effect.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "cg/pixel_effects.h"
#include "core/engine.h"
#include "pixels/pixel_layout.h"

namespace qv {
namespace {

// Effects 8 and 9: the rectangle's rows, unchanged, into rows 0 .. rh - 1.
void CopyRectangle(const EffectArgs& args) {
  const size_t row_bytes = static_cast<size_t>(args.rect_width) * kBytesPerPixel;
  for (int32_t y = 0; y < args.rect_height; ++y) {
    const size_t from = (static_cast<size_t>(args.top + y) * args.width + args.left) * kBytesPerPixel;
    std::memcpy(args.output + static_cast<size_t>(y) * row_bytes, args.source + from, row_bytes);
  }
}

bool IsCopy(int32_t code) { return code == kEffectCopyWithAttributes || code == kEffectCopy; }

// The kernel's arguments for a source of its allocated size, the rectangle
// held inside it. False when the rectangle holds no pixel of the source.
bool PrepareArgs(const EffectRequest& request, CgRecord& source, EffectArgs& args) {
  args.source = source.own_buffer.get();
  args.width = source.allocated_width;
  args.height = source.allocated_height;
  args.left = std::max(request.left, 0);
  args.top = std::max(request.top, 0);
  args.right = std::min(request.right, args.width - 1);
  args.bottom = std::min(request.bottom, args.height - 1);
  if (args.left > args.right || args.top > args.bottom) return false;
  args.rect_width = args.right - args.left + 1;
  args.rect_height = args.bottom - args.top + 1;
  args.p1 = request.p1;
  args.p2 = request.p2;
  args.mode = request.mode;
  args.source_has_transparency = source.has_transparency != 0;
  return true;
}

}  // namespace

int CgApplyEffect(Engine& engine, const EffectRequest& request, ObjectNode* source_node, ObjectNode* destination) {
  CgRecord* source = CgRecordOf(source_node);
  ObjectNode* receiver_node = destination != nullptr ? destination : source_node;
  CgRecord* receiver = CgRecordOf(receiver_node);
  // A CG without pixels (a destination just made, a record never loaded)
  // has nothing to read.
  if (source == nullptr || receiver == nullptr || !HoldsPixelsOfItsSize(*source)) return 0;
  EffectArgs args;
  if (!PrepareArgs(request, *source, args)) return 0;
  const EffectKernel kernel = IsCopy(request.code) ? CopyRectangle : FindEffectKernel(request.code);
  if (kernel == nullptr) return 0;
  // Fill and alpha gradient decide the receiver's flag; every other code
  // hands on the source's, read before any pixels are replaced.
  uint8_t has_transparency = source->has_transparency;
  args.receiver_has_transparency = &has_transparency;
  args.swirl_cache = &engine.cg->swirl_cache;
  const bool in_place = EffectWorksInPlace(request.code);

  if (in_place && destination == nullptr) {
    kernel(args);
    source->has_transparency = has_transparency;
    // A tone-adjusted copy of the old pixels must not be shown.
    CgDropFilteredCopy(*source);
    InvalidateLayer(engine, source_node);
    engine.cg->layers_changed = 1;
    return 0;
  }

  // Always a new buffer: the source stays whole while the kernel reads it,
  // whichever CG receives the result.
  const int32_t out_width = in_place ? args.width : args.rect_width;
  const int32_t out_height = in_place ? args.height : args.rect_height;
  PixelBuffer buffer = CgAllocPixels(engine, out_width, out_height, nullptr);
  if (buffer == nullptr) return -1;
  args.output = buffer.get();
  kernel(args);

  InvalidateLayer(engine, receiver_node);  // the old area
  CgSetPixels(*receiver, std::move(buffer), out_width, out_height);
  InvalidateLayer(engine, receiver_node);  // the new one
  if (request.code == kEffectCopyWithAttributes && destination != nullptr) {
    CgCopyAttributes(source_node, destination);
    // The copied position is a new place to draw.
    InvalidateLayer(engine, destination);
  }
  receiver->has_transparency = has_transparency;
  // A copied E-mote CG hands its player on.
  if (IsCopy(request.code) && receiver != source) MoveEmotePlayer(engine, *source, *receiver);
  engine.cg->layers_changed = 1;
  return 0;
}

int CgCopyAttributes(ObjectNode* source_node, ObjectNode* destination_node) {
  const CgRecord* from = CgRecordOf(source_node);
  CgRecord* to = CgRecordOf(destination_node);
  if (from == nullptr || to == nullptr || from == to) return 0;
  to->visible = from->visible;
  to->opacity = from->opacity;
  to->user_value1 = from->user_value1;
  to->user_value2 = from->user_value2;
  to->x = from->x;
  to->y = from->y;
  to->rule_progress = from->rule_progress;
  to->rule_softness = from->rule_softness;
  to->blend_mode = from->blend_mode;
  to->has_transparency = from->has_transparency;
  to->mask_path = from->mask_path;
  to->mask2_path = from->mask2_path;
  to->x100 = from->x100;
  to->y100 = from->y100;
  to->scale_x = from->scale_x;
  to->scale_y = from->scale_y;
  to->centre_x = from->centre_x;
  to->centre_y = from->centre_y;
  std::copy(std::begin(from->placement), std::end(from->placement), std::begin(to->placement));
  std::copy(std::begin(from->angles), std::end(from->angles), std::begin(to->angles));
  to->saturation2 = from->saturation2;
  to->tone2 = from->tone2;
  to->mask2_option = from->mask2_option;
  to->mask2_fade = from->mask2_fade;
  return 0;
}

}  // namespace qv
