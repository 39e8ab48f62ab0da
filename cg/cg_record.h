// The image layers ("CGs") of the layer tree. Every layer node carries a
// CgRecord: a B, G, R, A pixel buffer with its display attributes. Groups
// are CGs too: a group's record owns the canvas its children are composed
// into, and the window roots ("W0" for the main window) are such groups.
//
// Every change of a CG tells the compositor what to draw again by merging
// rectangles into the DirtyRect of each ancestor group; the compositor
// unites what it composed into each group's PresentRect, and presentation
// puts that on screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cg/cg_gpu_handover.h"
#include "cg/cg_rect.h"
#include "cg/gif_image.h"
#include "cg/gpu/gpu_state.h"
#include "cg/gpu/layer_tiles.h"
#include "cg/jpeg_sequence/sequence_decoder.h"
#include "cg/jpeg_sequence/sequence_file.h"
#include "cg/pixel_buffer.h"
#include "cg/text/font_state.h"
#include "cg/swirl_distance_cache.h"
#include "core/message_numbers.h"
#include "pixels/pixel_layout.h"

namespace qv {

struct Engine;
struct ObjectNode;

// Mask paths hold at most this many bytes.
inline constexpr size_t kCgMaskPathLimit = 260;

// 0 software-composed, 1 Direct3D textures, 2 E-mote player.
enum class CgKind : uint8_t { kSoftware = 0, kTextured = 1, kEmote = 2 };

struct CgRecord {
  // 1 while a window shows this group as its root layer.
  uint8_t window_shown = 0;

  // --- Invalidation (see MergeDirtyRect) ---
  int32_t rect_count = 0;
  CgRect present_rect{};  // composed since the last presentation
  CgRect dirty_rect{};    // to compose again in this frame, own coordinates
  uint8_t rect_valid = 0;
  uint8_t whole_area = 0;  // the whole canvas changed
  uint8_t changed = 0;     // something merged into this record this frame

  // --- Display attributes ---
  std::string mask_path;  // rule CG's object path; empty: no mask
  int64_t reference_count = 1;
  int64_t user_value1 = 0, user_value2 = 0;
  int64_t x = 0, y = 0;  // top-left in the parent's canvas
  int32_t saturation = 128;       // 0..256, 128 neutral
  int32_t tone = 0x808080;        // 0xRRGGBB multiplier, 0x808080 neutral
  int32_t width = 1, height = 1;  // image size
  int16_t opacity = kFullWeight;  // 0..256
  int16_t rule_progress = kFullWeight;  // 0..256
  int16_t rule_softness = 0;
  uint8_t has_transparency = 0;  // some pixel is not fully opaque
  uint8_t blend_mode = 0;        // BlendMode 0..18
  uint8_t visible = 1;

  // --- Pixels ---
  // What the compositor and the CG operations read: own_buffer, or
  // filtered_copy while the compositor applies a tone or saturation.
  uint8_t* pixels = nullptr;
  PixelBuffer own_buffer;
  PixelBuffer filtered_copy;
  uint64_t filtered_copy_frame = 0;  // FrameCounter when it was made
  int32_t allocated_width = 1, allocated_height = 1;

  uint8_t resize_option = 0;  // 0 or 1, read by the resizing of command 2
  CgKind kind = CgKind::kSoftware;

  // --- Values of the GPU renderer (stored and reported by command 1 and 4) ---
  int64_t x100 = 0, y100 = 0;  // position in 1/100 pixel
  int64_t scale_x = 10000, scale_y = 10000;
  int64_t centre_x = 0, centre_y = 0;  // rotation centre, 1/100 pixel
  int64_t placement[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};  // 1/100 degree
  int32_t saturation2 = 128;
  int32_t tone2 = 0x808080;
  uint8_t mask2_option = 0;
  std::string mask2_path;
  int16_t mask2_fade = 0;
  // The frames of the GIF last loaded into this CG (frame 0 is what its
  // pixels show); made with the first GIF and kept for later ones.
  std::unique_ptr<GifFrameTable> gif_frames;
  // The texture tiles of a textured or E-mote CG on the 3D device.
  LayerTiles tiles;
  // The E-mote wrapper's player of an E-mote CG; null for none.
  EmoteObject emote_player = nullptr;
  // The JPEG frame sequence loaded into this CG (command 109); null for
  // none.
  std::unique_ptr<JpegSequence> sequence;
};

// The layer-engine state of the engine context.
struct CgState {
  // 1 after any visible change of any CG in the frame; the GPU frame of
  // the main window draws only when it is set.
  std::atomic<uint8_t> layers_changed{0};
  // The layer the GPU frame is read back into; null for none. Cleared when
  // its CG is deleted.
  ObjectNode* capture_layer = nullptr;
  // The Direct3D renderer's side of CGEDIT's hand-overs; empty while the
  // engine has no device.
  GpuHandovers gpu;
  // The compositor sits above the layer engine: the top layer sets this at
  // start-up to its whole-canvas composition of a group (canvas mode).
  int (*compose_canvas)(Engine& engine, ObjectNode* group) = nullptr;
  // The face list, the font slots and the glyphs (EnumerateFonts).
  FontState fonts;
  // The swirl effect's distance map, kept for the rest of the run.
  SwirlDistanceCache swirl_cache;
  // The GPU renderer's device and the E-mote players.
  GpuRendererState renderer;
  // The decompressor of every JPEG frame sequence, kept for the run.
  SequenceDecoderSlot sequence_decoder;
};

// --- Areas and drawing ---

// The whole image in the record's own coordinates.
inline CgRect WholeImageRect(const CgRecord& record) { return RectOfSize(record.width, record.height); }
// The image where it stands in its parent's canvas.
inline CgRect PlacedImageRect(const CgRecord& record) {
  CgRect rect = WholeImageRect(record);
  OffsetRect(rect, record.x, record.y);
  return rect;
}
// Whether the compositor draws the layer wherever it stands: visible, not
// fully transparent, not masked away by a rule at progress 0, and composed
// in software (textured and E-mote layers are drawn by the GPU renderer).
inline bool IsDrawnLayer(const CgRecord& record) {
  if (record.visible == 0 || record.opacity == 0) return false;
  if (!record.mask_path.empty() && record.rule_progress == 0) return false;
  return record.kind == CgKind::kSoftware;
}
// Whether neither side is 0. A group without area has no canvas of its
// own: the compositor draws its children straight into the window, and
// rectangles merged into it are taken unclipped.
inline bool HasArea(const CgRecord& record) { return record.width != 0 && record.height != 0; }

// Makes the engine's layer-engine group (when it has none).
void AttachCgState(Engine& engine);

// --- Records and sharing ---

// The node's record, or null (no node, or another payload).
CgRecord* CgRecordOf(const ObjectNode* node);
// A record with the defaults above attached to the node, reference count 1
// and no pixel buffer. 0, or 1 after message 100010 (the run ends).
int CreateCgRecord(Engine& engine, ObjectNode& node);
// CreateCgRecord; the new record, or null for a null node or a failure.
CgRecord* AttachNewCgRecord(Engine& engine, ObjectNode* node);
// Attaches an existing record to the node, one reference more. The record,
// or null for a null node.
CgRecord* ShareCgRecord(ObjectNode* node, CgRecord* record);
// Drops the node's reference to its record (the record is freed with the
// last one) and leaves the node without payload.
void ReleaseCgReference(ObjectNode& node);

// --- Pixel buffers ---

// A zeroed buffer of width x height pixels for `record` (the old one is
// freed; nothing is copied). A width over 8192 shows the size box and
// reports 100010; a failed allocation reports 100010 when `name` is given,
// else 104030. Null on failure (the run ends). The caller installs the
// result with CgSetPixels.
PixelBuffer CgAllocPixels(Engine& engine, int64_t width, int64_t height, const char* name);
// The box "ＣＧサイズが大きすぎます。X=%d, Y=%d" (no number) of an image the
// engine will not hold.
void ShowCgTooWide(Engine& engine, int64_t width, int64_t height);
// Installs a new own buffer and image size; the old buffer and the
// filtered copy are freed (its frame back to 0), the pixels point at the
// new buffer, and the allocated size follows. The caller invalidates.
void CgSetPixels(CgRecord& record, PixelBuffer buffer, int32_t width, int32_t height);
// Frees the filtered copy; the pixels point at the own buffer again.
void CgDropFilteredCopy(CgRecord& record);
// Whether the record's pixels can be read and written as width x height:
// it has a buffer, a positive size, and that size within the one its own
// buffer was allocated for. Rows are addressed with the record's width, so
// every reader and writer of a CG's pixels asks this before trusting its
// size.
inline bool HoldsPixelsOfItsSize(const CgRecord& record) {
  return record.pixels != nullptr && record.own_buffer != nullptr && record.width > 0 && record.height > 0 &&
         record.width <= record.allocated_width && record.height <= record.allocated_height;
}
// The 1 x 1 transparent image. 0, or -1 when the buffer was not obtained.
int CgMakeEmpty(Engine& engine, CgRecord& record);
// Every pixel whose alpha is 0 becomes 0x00808080.
void NormalizeTransparent(CgRecord& record);
// An empty name makes the image empty; any other name is loaded by
// LoadImageByType. 0, or non-zero on failure.
[[nodiscard]] int CgLoadImage(Engine& engine, CgRecord& record, std::string_view file_name);

// --- Groups and invalidation ---

// The canvas of a new group at `path` below the layer root. The record, or
// null when the node, record or buffer was not obtained.
CgRecord* CgCreateBlank(Engine& engine, std::string_view path, int64_t width, int64_t height, int64_t priority);
// Adds the CG's whole area to every ancestor canvas up to its window root.
// -1 for a null node or one without record, else 0.
int InvalidateLayer(Engine& engine, ObjectNode* node);
// Clips `rect` in place to the group's canvas and merges it into its
// DirtyRect. 0, or -1 when it lies wholly outside (rect becomes the
// outside sentinel).
int MergeDirtyRect(ObjectNode* group, CgRect& rect);
// For a group: collects its visible children, then carries its DirtyRect
// into itself and every ancestor. -1 for a null node or one without record.
int InvalidateLayerDirtyRect(Engine& engine, ObjectNode* node);
// Merges the area of every drawable leaf child into the group's DirtyRect,
// and does the same inside each child group. -1 for a null node.
int InvalidateChildren(ObjectNode* group);
// Composes a group's whole canvas anew (canvas mode) through the
// compositor. 0 for a null node or one without record, and when no
// compositor is installed; else the compositor's result.
int CgRecompositeAll(Engine& engine, ObjectNode* node);
// For every group record from `first` on (its siblings and every nested
// group): counts, flags and PresentRect back to empty.
void ResetDirtyRects(ObjectNode* first);
// Exchanges two CGs' places in the tree; mode 2 also their visibility,
// opacity, rule values and blend mode. Both areas are invalidated before
// and after the exchange. 0.
int CgSwap(Engine& engine, ObjectNode* a, ObjectNode* b, int mode);

// --- Start-up ---

// Gives the layer root and "W0" their records: W0 gets the main window's
// size, a cleared canvas and its whole area invalidated, and becomes the
// main window's shown group. False after a message (the run ends).
bool AttachLayerRootRecords(Engine& engine);

}  // namespace qv
