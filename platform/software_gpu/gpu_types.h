// The plain values of the engine's software 3D device: results, formats,
// pools, the render, texture-stage and sampler states with their values,
// presentation parameters, capabilities, rectangles, viewports and the
// pre-transformed quad vertex the layer renderer draws with.
//
// The device stands in for the hardware 3D interface the GPU layer path was
// written against; it keeps that interface's meanings (pixel centres on
// integer coordinates, the texture-stage cascade, the blend equation) so
// that the renderer's numbers come out as they would on a graphics card.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform::gpu {

// What every device call returns. kOk is 0, every failure is non-zero.
enum class GpuResult : int32_t {
  kOk = 0,
  kInvalidCall,          // a bad argument, a dead handle or a call out of order
  kNotAvailable,         // the device cannot do this (format, size, kind)
  kOutOfVideoMemory,     // a default-pool resource cannot be had
  kOutOfMemory,          // a system-memory resource cannot be had
  kDeviceLost,           // lost; it cannot be reset yet
  kDeviceNotReset,       // lost; it can be reset (or re-created) now
  kDriverInternalError,
  kNotFound,             // a name (technique, parameter) the effect does not have
};

inline bool Succeeded(GpuResult r) { return r == GpuResult::kOk; }
// A short English name of the result, for traces and test messages.
const char* GpuResultName(GpuResult r);

// Pixel formats by their customary numbers. A8R8G8B8 and X8R8G8B8 are
// 32-bit words 0xAARRGGBB (X: alpha ignored, read as opaque); A4R4G4B4 is a
// 16-bit word 0xARGB of four 4-bit channels.
enum class GpuFormat : uint32_t {
  kUnknown = 0,
  kA8R8G8B8 = 21,
  kX8R8G8B8 = 22,
  kA4R4G4B4 = 26,
};
// Bytes per pixel of a format the device holds; 0 for others.
constexpr uint32_t BytesPerPixel(GpuFormat format) {
  return format == GpuFormat::kA4R4G4B4 ? 2
         : (format == GpuFormat::kA8R8G8B8 || format == GpuFormat::kX8R8G8B8) ? 4
                                                                                : 0;
}

// Where a resource lives: the device's own memory (drawn with, drawn into,
// never locked) or system memory (locked and copied from and to).
enum class GpuPool : uint8_t { kDefault, kSystemMemory };

enum class GpuUsage : uint8_t { kNone, kRenderTarget };

// Handles. 0 is none; a released handle is refused. No two resources of
// the process's devices ever share a handle, so a handle kept from a device
// that was released and made again is refused too.
struct GpuTexture {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(GpuTexture, GpuTexture) = default;
};
struct GpuSurface {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(GpuSurface, GpuSurface) = default;
};
struct GpuVertexDeclaration {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(GpuVertexDeclaration, GpuVertexDeclaration) = default;
};

struct GpuRect {  // left, top inclusive; right, bottom exclusive
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct GpuPoint {
  int32_t x = 0, y = 0;
};

struct SurfaceDesc {
  GpuFormat format = GpuFormat::kUnknown;
  GpuPool pool = GpuPool::kDefault;
  GpuUsage usage = GpuUsage::kNone;
  uint32_t width = 0, height = 0;
};

// A locked surface: `bits` points at the first pixel of the locked
// rectangle, `pitch` bytes from one row to the next.
struct LockedRect {
  int32_t pitch = 0;
  uint8_t* bits = nullptr;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float min_z = 0.0f, max_z = 1.0f;
};

// ---- presentation and creation ---------------------------------------------

enum class SwapEffect : uint8_t { kDiscard, kFlip, kCopy };
enum class PresentInterval : uint8_t { kDefault, kOne, kImmediate };
enum class VertexProcessing : uint8_t { kHardware, kMixed, kSoftware };

struct PresentParameters {
  uint32_t back_buffer_width = 0;   // 1 .. kMaxSurfaceSide
  uint32_t back_buffer_height = 0;
  GpuFormat back_buffer_format = GpuFormat::kA8R8G8B8;  // A8R8G8B8 or X8R8G8B8
  uint32_t back_buffer_count = 0;   // 0 or 1: one back buffer
  uint32_t multisample = 0;         // 0: none (the only kind the device has)
  SwapEffect swap_effect = SwapEffect::kCopy;
  uint64_t device_window = 0;       // 0: the focus window
  bool windowed = true;             // the device draws off screen only
  bool auto_depth_stencil = false;  // no depth buffer is kept
  uint32_t flags = 0;
  uint32_t refresh_rate = 0;        // windowed: 0
  PresentInterval interval = PresentInterval::kImmediate;
};

// The largest width or height of any surface, texture or back buffer.
inline constexpr uint32_t kMaxSurfaceSide = 16384;

struct DisplayMode {
  uint32_t width = 0, height = 0, refresh_rate = 60;
  GpuFormat format = GpuFormat::kX8R8G8B8;
};

struct DeviceCaps {
  uint32_t max_texture_width = 8192;
  uint32_t max_texture_height = 8192;
  // Shader models as major * 256 + minor: 0x0200 is 2.0.
  uint32_t pixel_shader_version = 0x0300;
  uint32_t vertex_shader_version = 0x0300;
  uint32_t max_texture_blend_stages = 8;
  uint32_t max_simultaneous_textures = 8;
};

// ---- states -----------------------------------------------------------------

enum class RenderState : uint8_t {
  kCullMode,          // CullMode
  kZEnable,           // 0/1 (no depth buffer: kept, has no effect)
  kZWriteEnable,      // 0/1 (kept, no effect)
  kZFunc,             // CompareFunc (kept, no effect)
  kLighting,          // 0/1 (pre-transformed vertices are never lit)
  kAlphaBlendEnable,  // 0/1
  kDitherEnable,      // 0/1 (kept; the device never dithers a draw)
  kSrcBlend,          // BlendFactor
  kDestBlend,         // BlendFactor
  kBlendOp,           // BlendOp
  kTextureFactor,     // 0xAARRGGBB
  kScissorTestEnable, // 0/1
  kCount
};

enum class CullMode : uint32_t { kNone, kClockwise, kCounterClockwise };
enum class CompareFunc : uint32_t { kNever, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways };

// Blend factors: the source (the pixel the stages made) and the
// destination (the target's pixel) are each multiplied by one, then
// combined by the BlendOp. Colour factors apply to the alpha channel
// through their alpha (kSrcColor on alpha is the source alpha).
enum class BlendFactor : uint32_t {
  kZero,
  kOne,
  kSrcColor,
  kInvSrcColor,
  kSrcAlpha,
  kInvSrcAlpha,
  kDestAlpha,
  kInvDestAlpha,
  kDestColor,
  kInvDestColor,
  kSrcAlphaSat,  // f = min(As, 1 - Ad) for colour, 1 for alpha
  kCount
};
// kAdd: src·Fs + dst·Fd; kSubtract: src·Fs − dst·Fd; kRevSubtract:
// dst·Fd − src·Fs; kMin, kMax: per channel of src and dst, factors ignored.
enum class BlendOp : uint32_t { kAdd, kSubtract, kRevSubtract, kMin, kMax, kCount };

enum class TextureStageState : uint8_t {
  kColorOp, kColorArg1, kColorArg2,
  kAlphaOp, kAlphaArg1, kAlphaArg2,
  kTexCoordIndex,  // which texture coordinate pair of the vertex the stage reads
  kCount
};

// The operations of a texture stage. A stage whose colour operation is
// kDisable ends the cascade; so does a stage that reads its texture while
// none is bound (the current colour passes on unchanged).
enum class TextureOp : uint32_t {
  kDisable,
  kSelectArg1,
  kSelectArg2,
  kModulate,
  kModulate2x,
  kModulate4x,
  kAdd,
  kAddSigned,
  kSubtract,
  kBlendDiffuseAlpha,  // arg1·Ad + arg2·(1 − Ad)
  kBlendTextureAlpha,  // with the stage texture's alpha
  kBlendFactorAlpha,   // with the texture factor's alpha
  kBlendCurrentAlpha,  // with the current (previous stage's) alpha
  kCount
};

// Stage arguments: a source, optionally with a modifier bit or'ed in.
enum TextureArg : uint32_t {
  kArgDiffuse = 0,  // the vertex colour
  kArgCurrent = 1,  // the previous stage's result (stage 0: diffuse)
  kArgTexture = 2,  // the stage's texture
  kArgTFactor = 3,  // the texture-factor render state
  kArgSourceMask = 0x0F,
  kArgComplement = 0x10,      // 1 − value
  kArgAlphaReplicate = 0x20,  // the alpha in all four channels
};

enum class SamplerState : uint8_t {
  kAddressU, kAddressV,  // TextureAddress
  kMagFilter, kMinFilter, kMipFilter,  // TextureFilter
  kCount
};
enum class TextureAddress : uint32_t { kWrap, kMirror, kClamp, kBorder };
// kAnisotropic samples like kLinear (textures have one level and are never
// seen at a slant).
enum class TextureFilter : uint32_t { kNone, kPoint, kLinear, kAnisotropic };

enum class TransformKind : uint8_t { kWorld, kView, kProjection, kCount };

// Row-major 4 x 4, points as row vectors multiplied on the left (p · M), the
// helper library's convention: m[3][0..2] is a translation.
struct Matrix4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

// ---- vertices ----------------------------------------------------------------

enum class PrimitiveType : uint8_t { kTriangleList, kTriangleStrip, kTriangleFan };

// The layer renderer's vertex: a pre-transformed position (x, y in target
// pixels, z, rhw = 1/w), a 0xAARRGGBB diffuse colour and eight texture
// coordinate pairs, of which the renderer fills the first. 84 bytes.
struct QuadVertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  uint32_t diffuse = 0;
  float tex[8][2] = {};
};
static_assert(sizeof(QuadVertex) == 84, "the quad vertex is 84 bytes");
static_assert(offsetof(QuadVertex, diffuse) == 16 && offsetof(QuadVertex, tex) == 20);

// One element of a vertex declaration (stream 0 only).
enum class VertexElementType : uint8_t { kFloat2, kFloat4, kColor };
enum class VertexElementUsage : uint8_t { kPositionT, kColor, kTexCoord };
struct VertexElement {
  uint16_t offset = 0;
  VertexElementType type = VertexElementType::kFloat2;
  VertexElementUsage usage = VertexElementUsage::kTexCoord;
  uint8_t usage_index = 0;
};
// The declaration of QuadVertex: POSITIONT at 0, COLOR0 at 16, TEXCOORD0 to
// TEXCOORD7 at 20, 28, ..., 76.
inline constexpr VertexElement kQuadVertexElements[] = {
    {0, VertexElementType::kFloat4, VertexElementUsage::kPositionT, 0},
    {16, VertexElementType::kColor, VertexElementUsage::kColor, 0},
    {20, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 0},
    {28, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 1},
    {36, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 2},
    {44, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 3},
    {52, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 4},
    {60, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 5},
    {68, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 6},
    {76, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 7},
};

inline constexpr uint32_t kTextureStages = 8;
inline constexpr uint32_t kSamplers = 16;
// Clear flags.
inline constexpr uint32_t kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4;

}  // namespace qv::platform::gpu
