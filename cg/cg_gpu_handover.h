// CGEDIT's two hand-overs to the Direct3D renderer: pasting a CG into
// another CG's textures, and a snapshot of a CG drawn by the GPU. The
// layer engine does its own part (the parameters it publishes, the buffer
// the snapshot lands in); the device's part goes through the entries of
// GpuHandovers, which the renderer fills when it has a device. While they
// are empty the engine has no device: the paste fails quietly and the
// snapshot does nothing.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;
struct ObjectNode;

// What the paste publishes from the destination for the texture builder.
struct PasteParameters {
  int32_t width = 0, height = 0;
  float centre_x = 0, centre_y = 0;  // rotation centre, 1/100 pixel
};

struct GpuHandovers {
  // Builds the destination's textures from the source in paste mode. 0, or
  // non-zero when it failed.
  int (*paste)(Engine& engine, const PasteParameters& parameters, ObjectNode* source,
               ObjectNode* destination) = nullptr;
  // Draws the source alone into the snapshot surface (render target,
  // scene, samplers from the render mode, the layer with its blend mode).
  // 0 when it was drawn; non-zero ends the snapshot.
  int (*draw_snapshot)(Engine& engine, ObjectNode* source) = nullptr;
  // Reads the snapshot surface back into width x height pixels.
  void (*read_snapshot)(Engine& engine, uint8_t* pixels, int32_t width, int32_t height) = nullptr;

  bool HasDevice() const { return paste != nullptr && draw_snapshot != nullptr && read_snapshot != nullptr; }
};

// The paste of `source` onto `destination`. 0 when the renderer built the
// textures, -1 when it could not (always, without a device). Either way
// the layers count as changed.
int CgGpuPaste(Engine& engine, ObjectNode* source, ObjectNode* destination);

// The snapshot of `source` into `destination`, which takes the main
// window's size whatever the source's. Without a device nothing happens.
// 0, or -1 when the drawing failed or no buffer could be had (the size box
// and 100010, or 104030).
int CgGpuSnapshot(Engine& engine, ObjectNode* source, ObjectNode* destination);

}  // namespace qv
