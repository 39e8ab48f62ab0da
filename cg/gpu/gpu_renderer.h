// The GPU renderer: a 3D device that draws the textured and E-mote layers
// of the main window's tree, read back into the capture layer, which the
// processor then composes like any other CG. It exists only while the GPU
// drawing flag is set, and only a successful E-mote binding sets that.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/software_gpu/gpu_types.h"

namespace qv {

struct Engine;
struct CgRecord;
struct ObjectNode;

// --- the device (gpu_device_setup.cpp) ---

// Makes the 3D system and device with everything a frame draws with. 0
// ready; 1 the device cannot be used (drawing goes on on the processor);
// -1 the render textures could not be made (start-up ends).
int InitDirect3D(Engine& engine);
// Releases the snapshot texture and the back buffer, the device objects,
// and makes them anew; on success every textured CG of the main window's
// tree is uploaded again. On failure the GPU drawing flag is cleared for
// the rest of the run and the user is told. 0 or -1.
int ResetD3DDevice(Engine& engine);
// Releases the device objects (with the GPU drawing flag also the constant
// textures and the textures of the main window's tree).
void ReleaseDirect3D(Engine& engine);
// Start-up's last step: InitDirect3D when the GPU drawing flag is set,
// with the fallback to the processor. False when start-up must stop.
bool StartGpuRenderer(Engine& engine);
// Shutdown: the players, the snapshot texture and the device.
void StopGpuRenderer(Engine& engine);
// A CG record's textures and E-mote player, released before the record is
// freed; a released player changes what the frame shows.
void ReleaseCgGpuObjects(Engine& engine, CgRecord& record);
// A 32-bit BMP image of width x height pixels of `fill` (0xAARRGGBB).
std::vector<uint8_t> MakeBmpImage(int32_t width, int32_t height, uint32_t fill);

// --- the frame (gpu_frame.cpp) ---

// One GPU frame of the main window's tree, read back into the capture
// layer when it has the main window's size. 0.
int RenderFrameD3D(Engine& engine);
// Copies a render target of width x height into `pixels` (B, G, R, A
// rows of width * 4 bytes). 0; nothing happens without the device or a
// surface.
int ReadBackRenderTarget(Engine& engine, platform::gpu::GpuSurface target, uint8_t* pixels, int32_t width,
                         int32_t height);
// Clears the current target to transparent black.
void ClearRenderTarget(Engine& engine);
// Command 2's snapshot: the source CG drawn alone by the device into the
// snapshot texture, read back into `destination` at the main window's
// size. Nothing without the device. 0, or -1 when the destination's buffer
// could not be had.
int GetScreenShot(Engine& engine, ObjectNode* source, ObjectNode* destination);
// Its two device steps: the source drawn alone into the snapshot texture
// (which stays the render target), 0 when drawn; and the snapshot texture
// read back into width x height pixels.
int DrawSnapshotD3D(Engine& engine, ObjectNode* source);
void ReadSnapshotD3D(Engine& engine, uint8_t* pixels, int32_t width, int32_t height);
// Ends the effect when there is one.
void EndEffect(Engine& engine);

// --- drawing (gpu_layer_drawing.cpp) ---

// Draws the group's textured and E-mote children, lowest priority first,
// nested groups first. 0, or -1 when a mask path cannot be resolved.
int DrawLayerTreeD3D(Engine& engine, ObjectNode* group);
// Draws one CG's tiles with its opacity (0 when `enable` is 0), blend mode,
// masks, position, scale and rotation. 0, or -1 when a texture, state or
// draw call fails.
int DrawLayerD3D(Engine& engine, CgRecord* record, CgRecord* mask, CgRecord* second_mask, int enable,
                 uint8_t blend_mode);
// The world, view and projection of an E-mote draw.
void SetEmoteTransforms(Engine& engine, float x_offset, float y_offset, float degrees, float width, float height);

}  // namespace qv
