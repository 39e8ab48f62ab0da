// The helper library the renderer uses beside the device: matrices in the
// row-vector convention (p' = p · M), a surface-to-surface load with format
// conversion (32-bit into 16-bit textures, optionally with error-diffusion
// dithering), and a texture made from a 32-bit BMP image in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/software_gpu/gpu_device.h"

namespace qv::platform::gpu {

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

Matrix4 MatrixIdentity();
Matrix4 MatrixTranslation(float x, float y, float z);
Matrix4 MatrixScaling(float x, float y, float z);
// Left-handed rotations by `radians`, as seen looking down the axis toward
// the origin: clockwise.
Matrix4 MatrixRotationZ(float radians);
// Roll about z, then pitch about x, then yaw about y.
Matrix4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
// a · b: first a, then b.
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
// A left-handed view looking from `eye` toward `at`.
Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
// Left-handed orthographic projections onto z in [0, 1].
Matrix4 MatrixOrthoLH(float width, float height, float z_near, float z_far);
Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float z_near, float z_far);
// p · M with the w divide.
Vector3 TransformCoord(const Vector3& p, const Matrix4& m);

// LoadSurfaceFromSurface filters: the low byte picks the filter, the
// dither bit may be or'ed in.
inline constexpr uint32_t kFilterNone = 1, kFilterPoint = 2, kFilterLinear = 3, kFilterBox = 5;
inline constexpr uint32_t kFilterDitherDiffusion = 0x100000;

// Copies `source` (or `source_rect` of it) into `destination` (or
// `destination_rect`), of any pool, converting the format. Rectangles of
// different sizes are refused (kNotAvailable): the renderer copies whole
// tiles 1:1. Converting to A4R4G4B4 rounds each channel to the nearest of
// its 16 steps, or with kFilterDitherDiffusion spreads the rounding error to
// the neighbours (Floyd and Steinberg's weights).
GpuResult LoadSurfaceFromSurface(GpuDevice& device, GpuSurface destination, const GpuRect* destination_rect,
                                 GpuSurface source, const GpuRect* source_rect, uint32_t filter);

// A texture of the size of a 32-bit uncompressed BMP image in memory (rows
// bottom-up for a positive height, top-down for a negative one), one level,
// holding the image's pixels. A damaged or truncated image is refused with
// kInvalidCall.
GpuResult CreateTextureFromImageInMemory(GpuDevice& device, const uint8_t* image, size_t size, GpuUsage usage,
                                         GpuFormat format, GpuPool pool, GpuTexture* texture);

}  // namespace qv::platform::gpu
