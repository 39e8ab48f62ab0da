/*
 * Runs a graphics device wholly in memory: textures and surfaces are byte buffers, and draws go
 * triangle by triangle to the rasteriser. GpuSystem answers for the adapters and makes a
 * GpuDevice, whose resources, states and bindings live in one DeviceCore and are named by plain
 * ids. Many calls check their arguments, then ask the GpuFaults shared by system and device, which
 * can impose a failure or a lost device, and only then act. Drawing needs a vertex declaration and
 * an open scene, and works on a snapshot of the states. Textures and surfaces are counted by
 * reference, and default-pool ones must be gone before Reset.
 */
#include "platform/software_gpu/gpu_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/software_gpu/gpu_device_core.h"
#include "platform/software_gpu/gpu_raster.h"

namespace qv::platform::gpu {

// A value outside the enumeration falls out of the switch to "unknown", so the result is never
// null. The strings are literals and need no freeing.
const char* GpuResultName(GpuResult r) {
  switch (r) {
    case GpuResult::kOk: return "ok";
    case GpuResult::kInvalidCall: return "invalid call";
    case GpuResult::kNotAvailable: return "not available";
    case GpuResult::kOutOfVideoMemory: return "out of video memory";
    case GpuResult::kOutOfMemory: return "out of memory";
    case GpuResult::kDeviceLost: return "device lost";
    case GpuResult::kDeviceNotReset: return "device not reset";
    case GpuResult::kDriverInternalError: return "driver internal error";
    case GpuResult::kNotFound: return "not found";
  }
  return "unknown";
}

// Gives a zero-filled pixel block, shared so that a texture and its level surface can use the same
// bytes. A format without a pixel size, an empty or oversized side and a failed allocation all
// give nullptr, which the callers turn into an out-of-memory result.
std::shared_ptr<PixelStore> MakePixelStore(uint32_t width, uint32_t height, GpuFormat format) {
  const uint32_t bpp = BytesPerPixel(format);
  if (bpp == 0 || width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return nullptr;
  try {
    auto store = std::make_shared<PixelStore>();
    store->width = width;
    store->height = height;
    store->format = format;
    // Rows are padded to a multiple of 16 bytes: 5 pixels of 4 bytes take 20, and (20 + 15) & ~15
    // gives a pitch of 32. Code that walks the rows must step by the pitch, not by width times
    // pixel size.
    store->pitch = static_cast<int32_t>((width * bpp + 15u) & ~15u);
    // The pitch is widened first so that the product with the height is worked out in size_t and
    // not in 32 bits.
    store->bytes.assign(static_cast<size_t>(store->pitch) * height, 0);
    return store;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// The formats a back buffer may have. Render-target textures are not held to this list, because
// CreateTexture asks only IsTextureFormat; that is how GetRenderTargetData can meet a 16-bit
// source.
bool IsTargetFormat(GpuFormat f) { return f == GpuFormat::kA8R8G8B8 || f == GpuFormat::kX8R8G8B8; }
bool IsTextureFormat(GpuFormat f) { return BytesPerPixel(f) != 0; }

// Shared by CreateDevice and Reset, so both accept the same set of parameters. Zero or one back
// buffer may be asked for, and either way a single one is made.
GpuResult CheckParameters(const PresentParameters& p) {
  if (p.back_buffer_width == 0 || p.back_buffer_height == 0 || p.back_buffer_width > kMaxSurfaceSide ||
      p.back_buffer_height > kMaxSurfaceSide || p.back_buffer_count > 1 || !IsTargetFormat(p.back_buffer_format)) {
    return GpuResult::kInvalidCall;
  }
  // These requests are well formed but not offered, which is why they answer kNotAvailable and not
  // kInvalidCall.
  if (p.multisample != 0 || !p.windowed) return GpuResult::kNotAvailable;
  return GpuResult::kOk;
}

SurfaceDesc Describe(const PixelStore& px, GpuPool pool, GpuUsage usage) {
  return SurfaceDesc{px.format, pool, usage, px.width, px.height};
}

// `rect` within a width x height surface (null: the whole).
bool ResolveRect(const GpuRect* rect, uint32_t width, uint32_t height, GpuRect* out) {
  if (rect == nullptr) {
    *out = GpuRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
  }
  // The right and bottom edges are exclusive: on a surface 64 wide, right may be 64 but left at
  // most 63. Empty and reversed rectangles are refused, so a caller that gets true has at least
  // one pixel to work on.
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
      rect->right > static_cast<int32_t>(width) || rect->bottom > static_cast<int32_t>(height)) {
    return false;
  }
  *out = *rect;
  return true;
}

// A state's enumeration value is its slot in the state arrays, with no check here, so a value from
// a caller must be compared with kCount before it is used as an index.
constexpr size_t Index(RenderState s) { return static_cast<size_t>(s); }
constexpr size_t Index(TextureStageState s) { return static_cast<size_t>(s); }
constexpr size_t Index(SamplerState s) { return static_cast<size_t>(s); }

// Highest value each render state accepts.
uint32_t RenderStateLimit(RenderState s) {
  switch (s) {
    case RenderState::kCullMode: return static_cast<uint32_t>(CullMode::kCounterClockwise);
    case RenderState::kZFunc: return static_cast<uint32_t>(CompareFunc::kAlways);
    case RenderState::kSrcBlend:
    case RenderState::kDestBlend: return static_cast<uint32_t>(BlendFactor::kCount) - 1;
    case RenderState::kBlendOp: return static_cast<uint32_t>(BlendOp::kCount) - 1;
    case RenderState::kTextureFactor: return 0xFFFFFFFFu;
    // States not named above are treated as switches and accept 0 or 1.
    default: return 1;
  }
}

// An argument is a source number with two optional modifier bits. Any other bit refuses it, and so
// does a source number above kArgTFactor, so BuildPipeline can hand the stored value on unchanged.
bool ValidArg(uint32_t arg) {
  return (arg & ~(kArgSourceMask | kArgComplement | kArgAlphaReplicate)) == 0 && (arg & kArgSourceMask) <= kArgTFactor;
}

// The range check that lets BuildPipeline cast stored stage values straight to TextureOp. States
// other than the operations and the coordinate index are taken to be arguments.
bool ValidStageValue(TextureStageState s, uint32_t v) {
  switch (s) {
    case TextureStageState::kColorOp:
    case TextureStageState::kAlphaOp: return v < static_cast<uint32_t>(TextureOp::kCount);
    case TextureStageState::kTexCoordIndex: return v < kTextureStages;
    default: return ValidArg(v);
  }
}

// Address modes and filters have separate limits; each state that is not an address mode is
// checked as a filter. BuildPipeline later casts the stored numbers to these enumerations without
// looking again.
bool ValidSamplerValue(SamplerState s, uint32_t v) {
  switch (s) {
    case SamplerState::kAddressU:
    case SamplerState::kAddressV: return v <= static_cast<uint32_t>(TextureAddress::kBorder);
    default: return v <= static_cast<uint32_t>(TextureFilter::kAnisotropic);
  }
}

// A vertex declaration the rasteriser can read: a pre-transformed
// position at 0, optional colour 0 and texture coordinate pairs 0 to 7.
bool ValidDeclaration(std::span<const VertexElement> elements) {
  // Ten is one position, one colour and eight texture coordinate pairs. Only the total is bounded,
  // so a repeated element passes, and LayoutOf then uses the offset of the later one.
  if (elements.empty() || elements.size() > 10) return false;
  bool position = false;
  for (const VertexElement& e : elements) {
    switch (e.usage) {
      case VertexElementUsage::kPositionT:
        // ReadVertex copies the position from the start of the vertex without consulting the
        // declaration, so no offset but 0 may be let through.
        if (e.type != VertexElementType::kFloat4 || e.usage_index != 0 || e.offset != 0) return false;
        position = true;
        break;
      case VertexElementUsage::kColor:
        if (e.type != VertexElementType::kColor || e.usage_index != 0) return false;
        break;
      case VertexElementUsage::kTexCoord:
        if (e.type != VertexElementType::kFloat2 || e.usage_index >= kTextureStages) return false;
        break;
    }
  }
  return position;
}

// Sizes in bytes: four floats take 16, a packed colour 4 and a pair of floats 8. LayoutOf adds
// them to the offsets to find how far a vertex is read.
uint32_t ElementSize(VertexElementType t) {
  switch (t) {
    case VertexElementType::kFloat4: return 16;
    case VertexElementType::kColor: return 4;
    default: return 8;
  }
}

}  // namespace

// ---- DeviceCore -------------------------------------------------------------

uint32_t DeviceCore::NewId() {
  // One counter serves textures, surfaces and declarations of all devices, so until it wraps an id
  // from one device or kind is not found in the tables of another. Relaxed order is enough because
  // only the uniqueness of the number matters, not the order of other memory.
  static std::atomic<uint32_t> next{1};
  uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
  if (id == 0) id = next.fetch_add(1, std::memory_order_relaxed);  // 0 is none: skipped on wrapping
  return id;
}

TextureObject* DeviceCore::FindTexture(uint32_t id) {
  auto it = textures.find(id);
  return it == textures.end() ? nullptr : &it->second;
}

SurfaceObject* DeviceCore::FindSurface(uint32_t id) {
  auto it = surfaces.find(id);
  return it == surfaces.end() ? nullptr : &it->second;
}

// Puts states, bindings, viewport and scissor back to their starting values. It reads back_buffer
// and parameters, so both must be set before the call, as the GpuDevice constructor and Reset do.
// Resources and declarations are kept; only their bindings are dropped.
void DeviceCore::ResetStates() {
  std::fill(std::begin(render_states), std::end(render_states), 0u);
  render_states[Index(RenderState::kCullMode)] = static_cast<uint32_t>(CullMode::kCounterClockwise);
  render_states[Index(RenderState::kZEnable)] = 0;
  render_states[Index(RenderState::kZWriteEnable)] = 1;
  render_states[Index(RenderState::kZFunc)] = static_cast<uint32_t>(CompareFunc::kLessEqual);
  render_states[Index(RenderState::kLighting)] = 1;
  render_states[Index(RenderState::kSrcBlend)] = static_cast<uint32_t>(BlendFactor::kOne);
  render_states[Index(RenderState::kDestBlend)] = static_cast<uint32_t>(BlendFactor::kZero);
  render_states[Index(RenderState::kBlendOp)] = static_cast<uint32_t>(BlendOp::kAdd);
  render_states[Index(RenderState::kTextureFactor)] = 0xFFFFFFFFu;
  // Stage 0 starts by modulating its texture with the current colour and taking alpha from the
  // texture; later stages start disabled. Each stage reads the coordinate pair of its own number.
  for (uint32_t i = 0; i < kTextureStages; ++i) {
    uint32_t* s = stage_states[i];
    s[Index(TextureStageState::kColorOp)] = static_cast<uint32_t>(i == 0 ? TextureOp::kModulate : TextureOp::kDisable);
    s[Index(TextureStageState::kAlphaOp)] = static_cast<uint32_t>(i == 0 ? TextureOp::kSelectArg1 : TextureOp::kDisable);
    s[Index(TextureStageState::kColorArg1)] = kArgTexture;
    s[Index(TextureStageState::kColorArg2)] = kArgCurrent;
    s[Index(TextureStageState::kAlphaArg1)] = kArgTexture;
    s[Index(TextureStageState::kAlphaArg2)] = kArgCurrent;
    s[Index(TextureStageState::kTexCoordIndex)] = i;
  }
  for (auto& s : sampler_states) {
    s[Index(SamplerState::kAddressU)] = static_cast<uint32_t>(TextureAddress::kWrap);
    s[Index(SamplerState::kAddressV)] = static_cast<uint32_t>(TextureAddress::kWrap);
    s[Index(SamplerState::kMagFilter)] = static_cast<uint32_t>(TextureFilter::kPoint);
    s[Index(SamplerState::kMinFilter)] = static_cast<uint32_t>(TextureFilter::kPoint);
    s[Index(SamplerState::kMipFilter)] = static_cast<uint32_t>(TextureFilter::kNone);
  }
  std::fill(std::begin(bound_textures), std::end(bound_textures), 0u);
  pixel_shader = nullptr;
  std::memset(shader_constants, 0, sizeof shader_constants);
  for (Matrix4& m : transforms) m = Matrix4{};
  declaration = 0;
  in_scene = false;
  // The target is named by id and holds no reference, so it must be set again whenever the back
  // buffer is replaced.
  render_target = back_buffer;
  viewport = Viewport{0, 0, parameters.back_buffer_width, parameters.back_buffer_height, 0.0f, 1.0f};
  scissor = GpuRect{0, 0, static_cast<int32_t>(parameters.back_buffer_width),
                    static_cast<int32_t>(parameters.back_buffer_height)};
}

// Clears what still names an object about to be erased; an id of 0 skips that half. Bindings hold
// no references, so without this they would keep ids that no longer lead anywhere. A lost render
// target is replaced by the back buffer, while the viewport stays as it was.
void DeviceCore::Unbind(uint32_t texture_id, uint32_t surface_id) {
  if (texture_id != 0) {
    for (uint32_t& t : bound_textures) {
      if (t == texture_id) t = 0;
    }
  }
  if (surface_id != 0 && render_target == surface_id) render_target = back_buffer;
}

// Returns the references left, or -1 for an unknown id. A binding does not keep a texture alive:
// at zero it is unbound from each sampler and erased, and its pixels go once no surface shares
// them.
int32_t DeviceCore::ReleaseTexture(uint32_t id) {
  TextureObject* t = FindTexture(id);
  if (t == nullptr) return -1;
  const int32_t left = --t->refs;
  if (left == 0) {
    Unbind(id, 0);
    textures.erase(id);
  }
  return left;
}

// Returns the references left, or -1 for an unknown id. The last release of a texture level also
// gives back the reference GetSurfaceLevel took on the texture: a texture at 1 goes to 2 when its
// level is taken, to 1 when the caller releases it, and is erased here with the level.
int32_t DeviceCore::ReleaseSurface(uint32_t id) {
  SurfaceObject* s = FindSurface(id);
  if (s == nullptr) return -1;
  const int32_t left = --s->refs;
  if (left == 0) {
    // Copied out because `s` points into the map entry that is erased two lines below.
    const uint32_t texture = s->texture;
    Unbind(0, id);
    surfaces.erase(id);
    if (texture != 0) {
      // Cleared before the texture is released, since that release may erase it. If the texture
      // lives on, the next GetSurfaceLevel sees 0 and makes a new surface.
      if (TextureObject* t = FindTexture(texture)) t->level_surface = 0;
      ReleaseTexture(texture);
    }
  }
  return left;
}

// Copies the current states into the form the rasteriser reads, once per draw. The casts rely on
// the setters having refused out-of-range numbers.
void DeviceCore::BuildPipeline(PipelineState* st) {
  for (uint32_t i = 0; i < kTextureStages; ++i) {
    const uint32_t* s = stage_states[i];
    StageSetup& out = st->stages[i];
    out.color_op = static_cast<TextureOp>(s[Index(TextureStageState::kColorOp)]);
    out.alpha_op = static_cast<TextureOp>(s[Index(TextureStageState::kAlphaOp)]);
    out.color_arg1 = s[Index(TextureStageState::kColorArg1)];
    out.color_arg2 = s[Index(TextureStageState::kColorArg2)];
    out.alpha_arg1 = s[Index(TextureStageState::kAlphaArg1)];
    out.alpha_arg2 = s[Index(TextureStageState::kAlphaArg2)];
    out.texcoord_index = s[Index(TextureStageState::kTexCoordIndex)];
  }
  for (uint32_t i = 0; i < kSamplers; ++i) {
    SamplerView& view = st->samplers[i];
    view = SamplerView{};
    const uint32_t* s = sampler_states[i];
    view.address_u = static_cast<TextureAddress>(s[Index(SamplerState::kAddressU)]);
    view.address_v = static_cast<TextureAddress>(s[Index(SamplerState::kAddressV)]);
    view.mag_filter = static_cast<TextureFilter>(s[Index(SamplerState::kMagFilter)]);
    view.min_filter = static_cast<TextureFilter>(s[Index(SamplerState::kMinFilter)]);
    // The view holds a raw pointer into the texture's bytes and no reference, so the pipeline must
    // not outlive the draw it was built for. An unbound sampler keeps the empty view assigned
    // above.
    if (const TextureObject* t = FindTexture(bound_textures[i])) {
      const PixelStore& px = *t->pixels;
      view.texture = TextureView{px.bytes.data(), px.pitch, px.width, px.height, px.format};
    }
  }
  st->texture_factor = UnpackArgb(render_states[Index(RenderState::kTextureFactor)]);
  st->shader = pixel_shader;
  std::memcpy(st->constants, shader_constants, sizeof shader_constants);
  st->blend = render_states[Index(RenderState::kAlphaBlendEnable)] != 0;
  st->src_blend = static_cast<BlendFactor>(render_states[Index(RenderState::kSrcBlend)]);
  st->dest_blend = static_cast<BlendFactor>(render_states[Index(RenderState::kDestBlend)]);
  st->blend_op = static_cast<BlendOp>(render_states[Index(RenderState::kBlendOp)]);
}

// ---- GpuSystem ----------------------------------------------------------------

GpuSystem::GpuSystem(GpuSystemOptions options)
    : adapters_(std::move(options.adapters)), faults_(std::move(options.faults)) {
  // With this default, adapter 0 exists for every system, even one made from empty options.
  if (adapters_.empty()) adapters_.push_back(DisplayMode{1920, 1080, 60, GpuFormat::kX8R8G8B8});
  // The methods use faults_ without a null check, so a system made directly, not through
  // CreateGpuSystem, needs its own object too.
  if (!faults_) faults_ = std::make_shared<GpuFaults>();
}

GpuSystem::~GpuSystem() = default;

uint32_t GpuSystem::AdapterCount() const { return static_cast<uint32_t>(adapters_.size()); }

GpuResult GpuSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) {
  if (mode == nullptr || adapter >= adapters_.size()) return GpuResult::kInvalidCall;
  if (GpuResult r = faults_->Take(GpuCall::kGetAdapterDisplayMode); r != GpuResult::kOk) return r;
  *mode = adapters_[adapter];
  return GpuResult::kOk;
}

// The caps come from the fault object, so whoever holds it decides what the adapters report. They
// are the same for each adapter.
GpuResult GpuSystem::GetDeviceCaps(uint32_t adapter, DeviceCaps* caps) {
  if (caps == nullptr || adapter >= adapters_.size()) return GpuResult::kInvalidCall;
  if (GpuResult r = faults_->Take(GpuCall::kGetDeviceCaps); r != GpuResult::kOk) return r;
  *caps = faults_->caps;
  return GpuResult::kOk;
}

// Any device already held in `*device` is destroyed before the new one is tried, and the pointer
// stays empty on each failure after that point. Only a null pointer or an unknown adapter leaves
// it untouched.
GpuResult GpuSystem::CreateDevice(uint32_t adapter, uint64_t focus_window, VertexProcessing processing,
                                  const PresentParameters& parameters, std::unique_ptr<GpuDevice>* device) {
  if (device == nullptr || adapter >= adapters_.size()) return GpuResult::kInvalidCall;
  device->reset();
  if (GpuResult r = faults_->Take(GpuCall::kCreateDevice); r != GpuResult::kOk) return r;
  if (GpuResult r = CheckParameters(parameters); r != GpuResult::kOk) return r;
  // A loss that is not yet resettable also blocks new devices. Once it is resettable, a new device
  // may be made instead of resetting the old one.
  if (faults_->lost && !faults_->resettable) return GpuResult::kDeviceLost;
  faults_->lost = false;  // a new device replaces the lost one
  faults_->resettable = false;
  auto made = std::make_unique<GpuDevice>(faults_, parameters, processing, focus_window);
  // The constructor cannot return a result, so a back buffer that could not be allocated shows up
  // as id 0. The half-made device is then dropped here and never reaches the caller.
  if (made->core()->back_buffer == 0) return GpuResult::kOutOfVideoMemory;
  *device = std::move(made);
  return GpuResult::kOk;
}

std::unique_ptr<GpuSystem> CreateGpuSystem(GpuSystemOptions options) {
  // Made here because the next line asks the fault object before any GpuSystem exists. The same
  // object then goes into the system and its devices.
  if (!options.faults) options.faults = std::make_shared<GpuFaults>();
  if (options.faults->Take(GpuCall::kCreateSystem) != GpuResult::kOk) return nullptr;
  return std::make_unique<GpuSystem>(std::move(options));
}

// ---- GpuDevice ----------------------------------------------------------------

namespace {

// Allocates from the parameters stored in the core, which must therefore be up to date before the
// call. Returns 0, which is no object's id, when the pixels cannot be made.
uint32_t MakeBackBuffer(DeviceCore& c) {
  auto pixels = MakePixelStore(c.parameters.back_buffer_width, c.parameters.back_buffer_height,
                               c.parameters.back_buffer_format);
  if (!pixels) return 0;
  const uint32_t id = DeviceCore::NewId();
  SurfaceObject s;
  s.kind = SurfaceKind::kBackBuffer;
  s.usage = GpuUsage::kRenderTarget;
  s.pixels = std::move(pixels);
  c.surfaces.emplace(id, std::move(s));
  return id;
}

}  // namespace

GpuDevice::GpuDevice(std::shared_ptr<GpuFaults> faults, const PresentParameters& parameters,
                     VertexProcessing processing, uint64_t focus_window)
    : core_(std::make_shared<DeviceCore>()) {
  core_->faults = std::move(faults);
  core_->parameters = parameters;
  core_->processing = processing;
  core_->focus_window = focus_window;
  // Comes after the parameters it reads and before ResetStates, which makes this buffer the render
  // target. It may be 0 after a failed allocation, which CreateDevice checks.
  core_->back_buffer = MakeBackBuffer(*core_);
  core_->ResetStates();
}

GpuDevice::~GpuDevice() = default;

GpuResult GpuDevice::GetDeviceCaps(DeviceCaps* caps) {
  if (caps == nullptr) return GpuResult::kInvalidCall;
  if (GpuResult r = core_->faults->Take(GpuCall::kGetDeviceCaps); r != GpuResult::kOk) return r;
  *caps = core_->faults->caps;
  return GpuResult::kOk;
}

const PresentParameters& GpuDevice::present_parameters() const { return core_->parameters; }
VertexProcessing GpuDevice::vertex_processing() const { return core_->processing; }

// Tells a caller what to do about a loss: kDeviceLost means wait and ask again, kDeviceNotReset
// means Reset may now be tried.
GpuResult GpuDevice::TestCooperativeLevel() {
  if (!core_->lost()) return GpuResult::kOk;
  return core_->faults->resettable ? GpuResult::kDeviceNotReset : GpuResult::kDeviceLost;
}

// Counts what stands in the way of Reset. Texture levels are not counted on their own: a level
// holds a reference to its texture, so a default-pool texture is still in the table and already
// counted.
uint32_t GpuDevice::DefaultPoolResourceCount() const {
  uint32_t n = 0;
  for (const auto& [id, t] : core_->textures) n += t.pool == GpuPool::kDefault ? 1 : 0;
  for (const auto& [id, s] : core_->surfaces) {
    if (s.kind == SurfaceKind::kPlain && s.pool == GpuPool::kDefault) ++n;
    if (s.kind == SurfaceKind::kBackBuffer && s.refs > 1) ++n;  // callers still hold it
  }
  return n;
}

// Replaces the back buffer and returns the states to their defaults. Callers must first release
// their default-pool textures, plain surfaces and back buffer references; resources of other pools
// keep their ids and pixels. A device that is not lost may be reset as well.
GpuResult GpuDevice::Reset(const PresentParameters& parameters) {
  DeviceCore& c = *core_;
  if (GpuResult r = CheckParameters(parameters); r != GpuResult::kOk) return r;
  if (c.lost() && !c.faults->resettable) return GpuResult::kDeviceLost;
  if (DefaultPoolResourceCount() != 0) return GpuResult::kInvalidCall;
  if (GpuResult r = c.faults->Take(GpuCall::kResetDevice); r != GpuResult::kOk) {
    // A failed reset leaves the device lost until a reset succeeds.
    c.faults->lost = true;
    // Left resettable so that the caller can try again: with a loss that is not resettable, the
    // check near the top would refuse each further Reset.
    c.faults->resettable = true;
    return r;
  }
  // Nobody else refers to it at this point, because the count above includes a back buffer that
  // callers still hold. The replacement gets a new id, so old handles to it are no longer found.
  c.surfaces.erase(c.back_buffer);
  c.parameters = parameters;
  // Must follow the assignment of the parameters, since the new size and format are read from the
  // core.
  c.back_buffer = MakeBackBuffer(c);
  if (c.back_buffer == 0) return GpuResult::kOutOfVideoMemory;
  c.faults->lost = false;
  c.faults->resettable = false;
  c.ResetStates();
  return GpuResult::kOk;
}

// The handle is cleared first, so a failed call leaves id 0 and not an old texture. Zero or one
// level may be asked for, and one is made. The size limit comes from the caps, which the fault
// object can lower.
GpuResult GpuDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, GpuUsage usage, GpuFormat format,
                                   GpuPool pool, GpuTexture* texture) {
  if (texture == nullptr) return GpuResult::kInvalidCall;
  *texture = GpuTexture{};
  DeviceCore& c = *core_;
  if (width == 0 || height == 0 || levels > 1 || !IsTextureFormat(format)) return GpuResult::kInvalidCall;
  // A render target must be in the default pool, so it counts among the resources to release
  // before Reset and cannot be locked.
  if (usage == GpuUsage::kRenderTarget && pool != GpuPool::kDefault) return GpuResult::kInvalidCall;
  if (width > c.faults->caps.max_texture_width || height > c.faults->caps.max_texture_height) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult r = c.faults->Take(GpuCall::kCreateTexture); r != GpuResult::kOk) return r;
  auto pixels = MakePixelStore(width, height, format);
  // The same failed allocation is reported by pool: video memory for the default pool, ordinary
  // memory for the others.
  if (!pixels) return pool == GpuPool::kDefault ? GpuResult::kOutOfVideoMemory : GpuResult::kOutOfMemory;
  TextureObject t;
  t.pool = pool;
  t.usage = usage;
  t.pixels = std::move(pixels);
  const uint32_t id = DeviceCore::NewId();
  c.textures.emplace(id, std::move(t));
  *texture = GpuTexture{id};
  return GpuResult::kOk;
}

// Unlike CreateTexture, this is limited by kMaxSurfaceSide and not by the caps. A surface has to
// be in system memory to be locked, while the default pool makes it a possible destination of
// UpdateSurface.
GpuResult GpuDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GpuFormat format, GpuPool pool,
                                                 GpuSurface* surface) {
  if (surface == nullptr) return GpuResult::kInvalidCall;
  *surface = GpuSurface{};
  DeviceCore& c = *core_;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || !IsTextureFormat(format)) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult r = c.faults->Take(GpuCall::kCreateOffscreenSurface); r != GpuResult::kOk) return r;
  auto pixels = MakePixelStore(width, height, format);
  if (!pixels) return pool == GpuPool::kDefault ? GpuResult::kOutOfVideoMemory : GpuResult::kOutOfMemory;
  SurfaceObject s;
  s.pool = pool;
  s.pixels = std::move(pixels);
  const uint32_t id = DeviceCore::NewId();
  c.surfaces.emplace(id, std::move(s));
  *surface = GpuSurface{id};
  return GpuResult::kOk;
}

// Adds a reference that the caller must release, since Reset is refused while one is out. The id
// is valid only until the next successful Reset.
GpuResult GpuDevice::GetBackBuffer(GpuSurface* surface) {
  if (surface == nullptr) return GpuResult::kInvalidCall;
  *surface = GpuSurface{};
  DeviceCore& c = *core_;
  if (GpuResult r = c.faults->Take(GpuCall::kGetBackBuffer); r != GpuResult::kOk) return r;
  SurfaceObject* s = c.FindSurface(c.back_buffer);
  if (s == nullptr) return GpuResult::kInvalidCall;
  ++s->refs;
  *surface = GpuSurface{c.back_buffer};
  return GpuResult::kOk;
}

// Gives level 0, the only one, as a surface over the texture's own pixels: writing through the
// surface changes the texture. Each successful call adds a reference to the surface that the
// caller must release.
GpuResult GpuDevice::GetSurfaceLevel(GpuTexture texture, uint32_t level, GpuSurface* surface) {
  if (surface == nullptr) return GpuResult::kInvalidCall;
  *surface = GpuSurface{};
  DeviceCore& c = *core_;
  TextureObject* t = c.FindTexture(texture.id);
  if (t == nullptr || level != 0) return GpuResult::kInvalidCall;
  if (GpuResult r = c.faults->Take(GpuCall::kGetSurfaceLevel); r != GpuResult::kOk) return r;
  // A texture has at most one level surface, so a second request shares it and leaves the
  // texture's count alone. When there is none, level_surface is 0, an id that NewId never gives
  // out.
  if (SurfaceObject* existing = c.FindSurface(t->level_surface)) {
    ++existing->refs;
    *surface = GpuSurface{t->level_surface};
    return GpuResult::kOk;
  }
  SurfaceObject s;
  s.kind = SurfaceKind::kTextureLevel;
  s.pool = t->pool;
  s.usage = t->usage;
  s.texture = texture.id;
  // Shares the store and does not copy it, which is what makes the surface and the texture one
  // image.
  s.pixels = t->pixels;
  ++t->refs;  // the level keeps its texture
  const uint32_t id = DeviceCore::NewId();
  t->level_surface = id;
  c.surfaces.emplace(id, std::move(s));
  *surface = GpuSurface{id};
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetSurfaceDesc(GpuSurface surface, SurfaceDesc* desc) {
  const SurfaceObject* s = core_->FindSurface(surface.id);
  if (s == nullptr || desc == nullptr) return GpuResult::kInvalidCall;
  *desc = Describe(*s->pixels, s->pool, s->usage);
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetLevelDesc(GpuTexture texture, uint32_t level, SurfaceDesc* desc) {
  const TextureObject* t = core_->FindTexture(texture.id);
  if (t == nullptr || desc == nullptr || level != 0) return GpuResult::kInvalidCall;
  *desc = Describe(*t->pixels, t->pool, t->usage);
  return GpuResult::kOk;
}

// Returns the new count, or -1 when the id names nothing on this device.
int32_t GpuDevice::AddRef(GpuTexture texture) {
  TextureObject* t = core_->FindTexture(texture.id);
  return t == nullptr ? -1 : ++t->refs;
}
int32_t GpuDevice::AddRef(GpuSurface surface) {
  SurfaceObject* s = core_->FindSurface(surface.id);
  return s == nullptr ? -1 : ++s->refs;
}
int32_t GpuDevice::Release(GpuTexture texture) { return core_->ReleaseTexture(texture.id); }
int32_t GpuDevice::Release(GpuSurface surface) {
  // The device's own reference to its back buffer is not the caller's.
  if (surface.id == core_->back_buffer) {
    // Callers see the count without the device's reference. After one GetBackBuffer the count is
    // 2; releasing lowers it to 1 and returns 0, and a further release returns -1 and changes
    // nothing.
    SurfaceObject* s = core_->FindSurface(surface.id);
    if (s == nullptr || s->refs <= 1) return -1;
    return --s->refs - 1;
  }
  return core_->ReleaseSurface(surface.id);
}
// Declarations have no count: one release removes the declaration, and a second gives -1. If it
// was the current one, draws are refused until another is set.
int32_t GpuDevice::Release(GpuVertexDeclaration declaration) {
  if (core_->declarations.erase(declaration.id) == 0) return -1;
  if (core_->declaration == declaration.id) core_->declaration = 0;
  return 0;
}

// Gives a direct pointer to the pixels of a system-memory surface, one lock at a time. The pointer
// leads into the surface's own buffer, so it must not be used after the surface is gone.
GpuResult GpuDevice::LockRect(GpuSurface surface, LockedRect* locked, const GpuRect* rect) {
  if (locked == nullptr) return GpuResult::kInvalidCall;
  *locked = LockedRect{};
  DeviceCore& c = *core_;
  SurfaceObject* s = c.FindSurface(surface.id);
  // Other pools cannot be locked: their pixels are filled through UpdateSurface, and a render
  // target's are read back through GetRenderTargetData.
  if (s == nullptr || s->pool != GpuPool::kSystemMemory || s->locked) return GpuResult::kInvalidCall;
  GpuRect r;
  if (!ResolveRect(rect, s->pixels->width, s->pixels->height, &r)) return GpuResult::kInvalidCall;
  if (GpuResult f = c.faults->Take(GpuCall::kLockRect); f != GpuResult::kOk) return f;
  s->locked = true;
  // The pitch is that of the whole surface even for a partial lock. For a rectangle at left 4, top
  // 2 of a 32-bit surface, bits points 2 pitches and 16 bytes into the buffer.
  locked->pitch = s->pixels->pitch;
  locked->bits = s->pixels->Row(static_cast<uint32_t>(r.top)) +
                 static_cast<size_t>(r.left) * BytesPerPixel(s->pixels->format);
  return GpuResult::kOk;
}

GpuResult GpuDevice::UnlockRect(GpuSurface surface) {
  DeviceCore& c = *core_;
  SurfaceObject* s = c.FindSurface(surface.id);
  if (s == nullptr || !s->locked) return GpuResult::kInvalidCall;
  // An imposed failure leaves the surface locked, so UnlockRect can be called again.
  if (GpuResult f = c.faults->Take(GpuCall::kUnlockRect); f != GpuResult::kOk) return f;
  s->locked = false;
  return GpuResult::kOk;
}

namespace {

// Both stores must have the same format, because the source's pixel size is used for both; the
// callers check that, and that the block fits. Rows are copied one by one since the two pitches
// may differ.
void CopyRows(PixelStore& dst, GpuPoint at, PixelStore& src, const GpuRect& r) {
  const size_t bpp = BytesPerPixel(src.format);
  const size_t bytes = static_cast<size_t>(r.right - r.left) * bpp;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    std::memmove(dst.Row(static_cast<uint32_t>(at.y + y - r.top)) + static_cast<size_t>(at.x) * bpp,
                 src.Row(static_cast<uint32_t>(y)) + static_cast<size_t>(r.left) * bpp, bytes);
  }
}

}  // namespace

// The way pixels reach the default pool: copies a block from system memory, with no scaling or
// conversion. A null rectangle means the whole source, a null point the top left corner. The
// source must not be locked.
GpuResult GpuDevice::UpdateSurface(GpuSurface source, const GpuRect* source_rect, GpuSurface destination,
                                   const GpuPoint* destination_point) {
  DeviceCore& c = *core_;
  SurfaceObject* src = c.FindSurface(source.id);
  SurfaceObject* dst = c.FindSurface(destination.id);
  if (src == nullptr || dst == nullptr || src == dst || src->pool != GpuPool::kSystemMemory ||
      dst->pool != GpuPool::kDefault || src->locked || src->pixels->format != dst->pixels->format) {
    return GpuResult::kInvalidCall;
  }
  GpuRect r;
  if (!ResolveRect(source_rect, src->pixels->width, src->pixels->height, &r)) return GpuResult::kInvalidCall;
  const GpuPoint at = destination_point ? *destination_point : GpuPoint{};
  // The sums are made in 64 bits so that a point near the top of the int32_t range cannot wrap and
  // pass. On a destination 64 wide, a 16 wide block fits at x 48 (48 + 16 = 64) but not at 49.
  if (at.x < 0 || at.y < 0 || static_cast<int64_t>(at.x) + (r.right - r.left) > dst->pixels->width ||
      static_cast<int64_t>(at.y) + (r.bottom - r.top) > dst->pixels->height) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult f = c.faults->Take(GpuCall::kUpdateSurface); f != GpuResult::kOk) return f;
  if (c.lost()) return GpuResult::kDeviceLost;
  CopyRows(*dst->pixels, at, *src->pixels, r);
  return GpuResult::kOk;
}

// Reads a whole render target back into a system-memory surface of the same size that is not
// locked. There is no partial copy, and the pixels are converted only when the formats differ.
GpuResult GpuDevice::GetRenderTargetData(GpuSurface render_target, GpuSurface destination) {
  DeviceCore& c = *core_;
  SurfaceObject* src = c.FindSurface(render_target.id);
  SurfaceObject* dst = c.FindSurface(destination.id);
  if (src == nullptr || dst == nullptr || src->usage != GpuUsage::kRenderTarget ||
      dst->pool != GpuPool::kSystemMemory || dst->locked || src->pixels->width != dst->pixels->width ||
      src->pixels->height != dst->pixels->height) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult f = c.faults->Take(GpuCall::kGetRenderTargetData); f != GpuResult::kOk) return f;
  if (c.lost()) return GpuResult::kDeviceLost;
  PixelStore& from = *src->pixels;
  PixelStore& to = *dst->pixels;
  // Equal formats go row by row as raw bytes, which leaves each pixel's bits exactly as they were.
  if (from.format == to.format) {
    CopyRows(to, GpuPoint{}, from, GpuRect{0, 0, static_cast<int32_t>(from.width), static_cast<int32_t>(from.height)});
    return GpuResult::kOk;
  }
  // A 16-bit target (the snapshot texture with 16-bit textures) reaches a
  // 32-bit copy converted, rather than not at all.
  const uint32_t from_bpp = BytesPerPixel(from.format), to_bpp = BytesPerPixel(to.format);
  for (uint32_t y = 0; y < from.height; ++y) {
    const uint8_t* in = from.Row(y);
    uint8_t* out = to.Row(y);
    for (uint32_t x = 0; x < from.width; ++x) {
      WritePixel(to.format, out + static_cast<size_t>(x) * to_bpp, ReadPixel(from.format, in + static_cast<size_t>(x) * from_bpp));
    }
  }
  return GpuResult::kOk;
}

// Index 0 is the only target. No reference is taken: when the surface is released for the last
// time, Unbind puts the back buffer in its place.
GpuResult GpuDevice::SetRenderTarget(uint32_t index, GpuSurface surface) {
  DeviceCore& c = *core_;
  SurfaceObject* s = c.FindSurface(surface.id);
  if (index != 0 || s == nullptr || s->usage != GpuUsage::kRenderTarget) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult f = c.faults->Take(GpuCall::kSetRenderTarget); f != GpuResult::kOk) return f;
  c.render_target = surface.id;
  // The viewport becomes the whole new target, so a caller that wants a smaller one must set it
  // after this call. The scissor rectangle is not touched.
  c.viewport = Viewport{0, 0, s->pixels->width, s->pixels->height, 0.0f, 1.0f};
  return GpuResult::kOk;
}

// Adds a reference the caller must release. If the target is the back buffer, a forgotten one
// makes Reset fail.
GpuResult GpuDevice::GetRenderTarget(uint32_t index, GpuSurface* surface) {
  if (surface == nullptr || index != 0) return GpuResult::kInvalidCall;
  *surface = GpuSurface{};
  SurfaceObject* s = core_->FindSurface(core_->render_target);
  if (s == nullptr) return GpuResult::kInvalidCall;
  ++s->refs;
  *surface = GpuSurface{core_->render_target};
  return GpuResult::kOk;
}

GpuResult GpuDevice::SetViewport(const Viewport& v) {
  const SurfaceObject* s = core_->FindSurface(core_->render_target);
  // The corner and size are added in 64 bits, or x 0xFFFFFFFF with width 1 would wrap to 0 and
  // pass. Writing the depth test as !(min <= max) also refuses NaN, which compares false either
  // way.
  if (s == nullptr || v.width == 0 || v.height == 0 || static_cast<uint64_t>(v.x) + v.width > s->pixels->width ||
      static_cast<uint64_t>(v.y) + v.height > s->pixels->height || !(v.min_z <= v.max_z)) {
    return GpuResult::kInvalidCall;
  }
  core_->viewport = v;
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetViewport(Viewport* viewport) {
  if (viewport == nullptr) return GpuResult::kInvalidCall;
  *viewport = core_->viewport;
  return GpuResult::kOk;
}

// Only reversed edges are refused here. The rectangle is stored as given, without comparing it to
// the target, and matters only while kScissorTestEnable is on.
GpuResult GpuDevice::SetScissorRect(const GpuRect& rect) {
  if (rect.left > rect.right || rect.top > rect.bottom) return GpuResult::kInvalidCall;
  core_->scissor = rect;
  return GpuResult::kOk;
}

// The enumeration check comes first because the state becomes an array index. A value above the
// state's limit is refused, so the old one stays in force.
GpuResult GpuDevice::SetRenderState(RenderState state, uint32_t value) {
  if (state >= RenderState::kCount || value > RenderStateLimit(state)) return GpuResult::kInvalidCall;
  if (GpuResult f = core_->faults->Take(GpuCall::kSetRenderState); f != GpuResult::kOk) return f;
  core_->render_states[Index(state)] = value;
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetRenderState(RenderState state, uint32_t* value) {
  if (state >= RenderState::kCount || value == nullptr) return GpuResult::kInvalidCall;
  *value = core_->render_states[Index(state)];
  return GpuResult::kOk;
}

// The new value is used from the next draw on, since DrawPrimitiveUP copies the stage states each
// time.
GpuResult GpuDevice::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
  if (stage >= kTextureStages || state >= TextureStageState::kCount || !ValidStageValue(state, value)) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult f = core_->faults->Take(GpuCall::kSetTextureStageState); f != GpuResult::kOk) return f;
  core_->stage_states[stage][Index(state)] = value;
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value) {
  if (stage >= kTextureStages || state >= TextureStageState::kCount || value == nullptr) return GpuResult::kInvalidCall;
  *value = core_->stage_states[stage][Index(state)];
  return GpuResult::kOk;
}

GpuResult GpuDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  if (sampler >= kSamplers || state >= SamplerState::kCount || !ValidSamplerValue(state, value)) {
    return GpuResult::kInvalidCall;
  }
  if (GpuResult f = core_->faults->Take(GpuCall::kSetSamplerState); f != GpuResult::kOk) return f;
  core_->sampler_states[sampler][Index(state)] = value;
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) {
  if (sampler >= kSamplers || state >= SamplerState::kCount || value == nullptr) return GpuResult::kInvalidCall;
  *value = core_->sampler_states[sampler][Index(state)];
  return GpuResult::kOk;
}

// Id 0 unbinds the sampler. Only default-pool textures can be bound, so system-memory pixels have
// to be brought over with UpdateSurface first. The binding takes no reference.
GpuResult GpuDevice::SetTexture(uint32_t stage, GpuTexture texture) {
  if (stage >= kSamplers) return GpuResult::kInvalidCall;
  const TextureObject* t = core_->FindTexture(texture.id);
  if (texture.id != 0 && (t == nullptr || t->pool != GpuPool::kDefault)) return GpuResult::kInvalidCall;
  if (GpuResult f = core_->faults->Take(GpuCall::kSetTexture); f != GpuResult::kOk) return f;
  core_->bound_textures[stage] = texture.id;
  return GpuResult::kOk;
}

// No reference is added, so the caller must not release the returned handle on account of this
// call. A sampler out of range gives the empty handle.
GpuTexture GpuDevice::GetTexture(uint32_t stage) const {
  return stage < kSamplers ? GpuTexture{core_->bound_textures[stage]} : GpuTexture{};
}

// Only the pointer is kept, so the shader must outlive its use here: until another is set, or
// null, or the states are reset. Null takes the shader away.
GpuResult GpuDevice::SetPixelShader(const PixelShader* shader) {
  if (shader != nullptr && shader->shade == nullptr) return GpuResult::kInvalidCall;
  core_->pixel_shader = shader;
  return GpuResult::kOk;
}

const PixelShader* GpuDevice::GetPixelShader() const { return core_->pixel_shader; }

GpuResult GpuDevice::SetPixelShaderConstantF(uint32_t first_register, const float* values, uint32_t register_count) {
  // Comparing with what is left after first_register avoids a sum that a huge register_count could
  // wrap. A register is four floats, so `values` must hold 4 * register_count of them.
  if (values == nullptr || first_register >= kShaderConstants || register_count > kShaderConstants - first_register) {
    return GpuResult::kInvalidCall;
  }
  std::memcpy(core_->shader_constants[first_register], values, sizeof(float) * 4 * register_count);
  return GpuResult::kOk;
}

GpuResult GpuDevice::SetTransform(TransformKind kind, const Matrix4& matrix) {
  if (kind >= TransformKind::kCount) return GpuResult::kInvalidCall;
  core_->transforms[static_cast<size_t>(kind)] = matrix;
  return GpuResult::kOk;
}

GpuResult GpuDevice::GetTransform(TransformKind kind, Matrix4* matrix) {
  if (kind >= TransformKind::kCount || matrix == nullptr) return GpuResult::kInvalidCall;
  *matrix = core_->transforms[static_cast<size_t>(kind)];
  return GpuResult::kOk;
}

// Only layouts ReadVertex can handle are accepted, and they are checked here once so that drawing
// need not do it again.
GpuResult GpuDevice::CreateVertexDeclaration(std::span<const VertexElement> elements,
                                             GpuVertexDeclaration* declaration) {
  if (declaration == nullptr) return GpuResult::kInvalidCall;
  *declaration = GpuVertexDeclaration{};
  if (!ValidDeclaration(elements)) return GpuResult::kInvalidCall;
  if (GpuResult f = core_->faults->Take(GpuCall::kCreateVertexDeclaration); f != GpuResult::kOk) return f;
  const uint32_t id = DeviceCore::NewId();
  // The elements are copied, so the caller's array may go once this returns.
  core_->declarations.emplace(id, std::vector<VertexElement>(elements.begin(), elements.end()));
  *declaration = GpuVertexDeclaration{id};
  return GpuResult::kOk;
}

// Id 0 clears the current declaration, after which DrawPrimitiveUP answers kInvalidCall.
GpuResult GpuDevice::SetVertexDeclaration(GpuVertexDeclaration declaration) {
  if (declaration.id != 0 && core_->declarations.count(declaration.id) == 0) return GpuResult::kInvalidCall;
  core_->declaration = declaration.id;
  return GpuResult::kOk;
}

// Scenes do not nest: a second BeginScene without EndScene is refused. An imposed failure leaves
// the scene closed, so drawing stays refused.
GpuResult GpuDevice::BeginScene() {
  if (core_->in_scene) return GpuResult::kInvalidCall;
  if (GpuResult f = core_->faults->Take(GpuCall::kBeginScene); f != GpuResult::kOk) return f;
  core_->in_scene = true;
  return GpuResult::kOk;
}

GpuResult GpuDevice::EndScene() {
  if (!core_->in_scene) return GpuResult::kInvalidCall;
  // On an imposed failure the scene stays open, and another BeginScene is refused until EndScene
  // succeeds or the device is reset.
  if (GpuResult f = core_->faults->Take(GpuCall::kEndScene); f != GpuResult::kOk) return f;
  core_->in_scene = false;
  return GpuResult::kOk;
}

namespace {

// The viewport, within the scissor rectangle when that test is on, within
// the target.
GpuRect DrawClip(const DeviceCore& c, const PixelStore& target) {
  // For a viewport at 10, 10 of 100 x 50 the box is 10, 10, 110, 60; a scissor rectangle whose
  // right edge is 80 then narrows it to 80. Left and top start from unsigned values and only grow,
  // so a negative scissor edge cannot pull them below 0.
  GpuRect r{static_cast<int32_t>(c.viewport.x), static_cast<int32_t>(c.viewport.y),
            static_cast<int32_t>(c.viewport.x + c.viewport.width),
            static_cast<int32_t>(c.viewport.y + c.viewport.height)};
  if (c.render_states[Index(RenderState::kScissorTestEnable)] != 0) {
    r.left = std::max(r.left, c.scissor.left);
    r.top = std::max(r.top, c.scissor.top);
    r.right = std::min(r.right, c.scissor.right);
    r.bottom = std::min(r.bottom, c.scissor.bottom);
  }
  // Needed because the viewport may have been set for another target: Unbind goes back to the back
  // buffer without changing it.
  r.right = std::min(r.right, static_cast<int32_t>(target.width));
  r.bottom = std::min(r.bottom, static_cast<int32_t>(target.height));
  return r;
}

}  // namespace

// Fills the viewport, narrowed by the scissor rectangle when that test is on, and not the whole
// target. Unlike a draw it needs no open scene.
GpuResult GpuDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  DeviceCore& c = *core_;
  if ((flags & ~(kClearTarget | kClearZBuffer | kClearStencil)) != 0 || flags == 0) return GpuResult::kInvalidCall;
  if (GpuResult f = c.faults->Take(GpuCall::kClear); f != GpuResult::kOk) return f;
  if (c.lost()) return GpuResult::kDeviceLost;
  // No depth or stencil buffer is kept, so clearing only those succeeds without touching a pixel.
  if ((flags & kClearTarget) == 0) return GpuResult::kOk;
  SurfaceObject* s = c.FindSurface(c.render_target);
  if (s == nullptr) return GpuResult::kInvalidCall;
  PixelStore& px = *s->pixels;
  const GpuRect r = DrawClip(c, px);
  const ColorF fill = UnpackArgb(color);
  const uint32_t bpp = BytesPerPixel(px.format);
  uint8_t pattern[4] = {};
  WritePixel(px.format, pattern, fill);
  uint32_t word;  // the pattern repeated over 32 bits
  // A 16-bit pixel fills only the first two bytes, so it is doubled: bytes A B become A B A B, and
  // one 32-bit word then covers two pixels.
  if (bpp == 2) std::memcpy(pattern + 2, pattern, 2);
  std::memcpy(&word, pattern, 4);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = px.Row(static_cast<uint32_t>(y)) + static_cast<size_t>(r.left) * bpp;
    const size_t bytes = static_cast<size_t>(r.right - r.left) * bpp;
    size_t i = 0;
    // Three 16-bit pixels are 6 bytes: one whole word, then the 2 left over, which take the first
    // half of the word and so one whole pixel.
    for (; i + 4 <= bytes; i += 4) std::memcpy(row + i, &word, 4);
    if (i < bytes) std::memcpy(row + i, &word, bytes - i);
  }
  return GpuResult::kOk;
}

namespace {

// Byte offsets within a vertex, with -1 for an element the declaration lacks. The size starts at
// 16 for the four floats of the position, which each valid declaration has.
struct VertexLayout {
  int32_t color = -1;
  int32_t tex[kTextureStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t size = 16;  // bytes the declaration reads from each vertex
};

// The size is the furthest byte any element reaches, whatever their order. A position at 0, a
// colour at 16 and one coordinate pair at 20 give 20 + 8 = 28.
VertexLayout LayoutOf(const std::vector<VertexElement>& elements) {
  VertexLayout l;
  for (const VertexElement& e : elements) {
    l.size = std::max<uint32_t>(l.size, e.offset + ElementSize(e.type));
    if (e.usage == VertexElementUsage::kColor) l.color = e.offset;
    if (e.usage == VertexElementUsage::kTexCoord) l.tex[e.usage_index] = e.offset;
  }
  return l;
}

// The fields are copied with memcpy because the caller's data need not be aligned for floats. The
// third position value, the depth, is read but not passed on.
RasterVertex ReadVertex(const uint8_t* p, const VertexLayout& l) {
  RasterVertex v;
  float pos[4];
  std::memcpy(pos, p, sizeof pos);
  v.x = pos[0];
  v.y = pos[1];
  v.rhw = pos[3];
  // A vertex without a colour counts as opaque white, so modulating with it leaves a texture as it
  // is.
  uint32_t color = 0xFFFFFFFFu;
  if (l.color >= 0) std::memcpy(&color, p + l.color, 4);
  v.diffuse = UnpackArgb(color);
  for (uint32_t i = 0; i < kTextureStages; ++i) {
    if (l.tex[i] >= 0) std::memcpy(v.tex[i], p + l.tex[i], 8);
  }
  return v;
}

}  // namespace

// Draws straight from the caller's memory, which is read only during the call. No length is
// passed, so the caller must supply enough vertices: 3 for each triangle of a list, and the number
// of triangles plus 2 for a strip or fan.
GpuResult GpuDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                                     uint32_t stride) {
  DeviceCore& c = *core_;
  auto decl = c.declarations.find(c.declaration);
  // The limit of 1 << 20 triangles also keeps the index 3 * p + 2 far from wrapping in 32 bits.
  if (!c.in_scene || vertices == nullptr || primitive_count == 0 || primitive_count > (1u << 20) ||
      decl == c.declarations.end()) {
    return GpuResult::kInvalidCall;
  }
  const VertexLayout layout = LayoutOf(decl->second);
  // The stride may be larger than the layout, and the bytes between are skipped. A smaller one
  // would make the last vertex read past the caller's data.
  if (stride < layout.size) return GpuResult::kInvalidCall;
  if (GpuResult f = c.faults->Take(GpuCall::kDrawPrimitive); f != GpuResult::kOk) return f;
  if (c.lost()) return GpuResult::kDeviceLost;
  SurfaceObject* s = c.FindSurface(c.render_target);
  if (s == nullptr) return GpuResult::kInvalidCall;
  PixelStore& px = *s->pixels;
  RasterTarget target{px.bytes.data(), px.pitch, px.width, px.height, px.format, DrawClip(c, px)};
  // Nothing can be visible, so the draw succeeds without building a pipeline.
  if (target.clip.left >= target.clip.right || target.clip.top >= target.clip.bottom) return GpuResult::kOk;
  auto pipeline = std::make_unique<PipelineState>();
  // Built once for all the triangles, so they share the same states and the same view of the
  // textures.
  c.BuildPipeline(pipeline.get());
  const auto cull = static_cast<CullMode>(c.render_states[Index(RenderState::kCullMode)]);
  const auto* base = static_cast<const uint8_t*>(vertices);
  auto vertex = [&](uint32_t i) { return ReadVertex(base + static_cast<size_t>(i) * stride, layout); };
  for (uint32_t p = 0; p < primitive_count; ++p) {
    RasterVertex a, b, d;
    switch (type) {
      // In a list no vertex is shared: triangle 2 takes vertices 6, 7 and 8.
      case PrimitiveType::kTriangleList: a = vertex(3 * p); b = vertex(3 * p + 1); d = vertex(3 * p + 2); break;
      case PrimitiveType::kTriangleStrip:
        // Every other triangle of a strip runs the other way round; swap
        // two of its vertices to keep the winding of the first.
        if (p % 2 == 0) { a = vertex(p); b = vertex(p + 1); d = vertex(p + 2); }
        else { a = vertex(p + 1); b = vertex(p); d = vertex(p + 2); }
        break;
      // Each triangle of a fan shares vertex 0 and an edge with the one before: first 0, 1, 2,
      // then 0, 2, 3.
      case PrimitiveType::kTriangleFan: a = vertex(0); b = vertex(p + 1); d = vertex(p + 2); break;
      // An unknown type is found on the first pass, before any triangle has been drawn.
      default: return GpuResult::kInvalidCall;
    }
    DrawTriangle(target, *pipeline, cull, a, b, d);
  }
  return GpuResult::kOk;
}

}  // namespace qv::platform::gpu
