// The software compositor: draws a subtree of the layer tree into pixels on
// the processor, limited to the dirty rectangles that the CG operations
// accumulated during the frame.
//
// Window mode (a window index 0..3, canvas flag clear): every layer of the
// subtree is blended straight into the window root's canvas, at the sum of
// its ancestors' positions; a group's own canvas is not used. Canvas mode
// (window index -1 or canvas flag set): each group is composed into its own
// canvas, and a composed child group is blended into its parent like a
// layer.
//
// Layers are drawn bottom-up; an opaque layer that covers the whole dirty
// rectangle hides everything below it, tone and saturation are applied once
// per layer and frame into the layer's filtered copy, and the layers' rows
// (their jobs 101 to 104) are blended on the worker pool, every layer of a
// target row before the next row (job 100), which gives the bytes of
// blending the layers one after another while the row stays in the cache.
#pragma once

#include <cstdint>

#include "cg/cg_record.h"
#include "core/message_numbers.h"

namespace qv {

struct Engine;
struct ObjectNode;

// The two ways in, each 0 or -1 after a message that ends the run (mask
// size, filtered copy, mask path):
//
// A window's frame (window mode): the group the window shows, composed
// over its DirtyRect into its own canvas. 0 when the window shows no group
// or its group holds no pixels.
int ComposeWindowFrame(Engine& engine, int window);
// A group's whole canvas anew (canvas mode): the layer engine reaches this
// through its compose_canvas entry. 0 for a null node or one without
// record.
int ComposeWholeCanvas(Engine& engine, ObjectNode* node);

// The recursion both entries start: composes `node`'s subtree over its
// DirtyRect, intersected with `area` (inclusive, in the node's own
// coordinates). The top call passes child flag 0, depth 0 and offsets 0;
// recursive calls pass child flag 1, depth + 1 and the accumulated position
// of the group.
int ComposeLayerTree(Engine& engine, ObjectNode* node, int window, int child_flag, int depth, int64_t x_offset,
                     int64_t y_offset, const CgRect& area, bool canvas);

// Unites the record's DirtyRect into its PresentRect; a whole-area change
// takes the whole canvas instead (and is consumed).
void MergePresentRect(CgRecord& record);

// Renders one window's changed layers into its root canvas (the frame
// step's per-window rendering): the quit flag, or -1 when the composition
// failed.
int RenderWindow(Engine& engine, int window);

// The group a window shows, or null (no such window, or none shown).
ObjectNode* WindowRootNode(Engine& engine, int window);

}  // namespace qv
