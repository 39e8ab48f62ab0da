// The layer renderer's shader effect: the technique "QV_ShaderTest1" with
// four passes, written as pixel functions of the software device. Pass0
// crossfades a layer toward a second layer, Pass1 cuts a layer by a soft
// rule mask; Pass2 sharpens and Pass3 blurs a point-sampled texture (no
// draw of the engine uses those two).
//
// Parameters, by name:
//   textures QV_Texture1 (sampler Samp1, register s0), QV_Texture2 (Samp2,
//   s1), QV_Texture3 (Samp3, s2);
//   floats   QV_AlphaVal, QV_FadeVal, QV_FadeVal2, QV_TexSize, QV_TexDiffU,
//            SharpN.
// Samp1 and Samp2 filter linearly (no mip filter) and clamp; Samp3 is the
// same with point filtering. BeginPass binds the pass's textures and sampler
// states and sets its pixel function and constants; Begin with flags 0 saves
// the pixel shader, the textures and the sampler states the passes touch and
// End puts them back.
//
// The effect belongs to one device and refuses every call (kInvalidCall)
// once that device is gone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/software_gpu/gpu_device.h"

namespace qv::platform::gpu {

inline constexpr std::string_view kLayerTechniqueName = "QV_ShaderTest1";

struct EffectTechnique {
  int32_t index = -1;  // −1: none
  explicit operator bool() const { return index >= 0; }
};

// Begin flags.
inline constexpr uint32_t kEffectDoNotSaveState = 1;

struct EffectSavedState;  // gpu_effect.cpp

class GpuEffect {
 public:
  explicit GpuEffect(std::weak_ptr<DeviceCore> device);
  ~GpuEffect();

  EffectTechnique GetTechniqueByName(std::string_view name) const;  // none when unknown
  GpuResult SetTechnique(EffectTechnique technique);
  // `passes` (may be null) receives the technique's pass count (4).
  GpuResult Begin(uint32_t* passes, uint32_t flags);
  GpuResult BeginPass(uint32_t pass);  // inside Begin; one pass at a time
  // Values set between BeginPass and EndPass reach the device here.
  GpuResult CommitChanges();
  GpuResult EndPass();
  GpuResult End();

  // kNotFound for a name the effect does not have; a texture parameter
  // takes a null texture.
  GpuResult SetTexture(std::string_view parameter, GpuTexture texture);
  GpuResult SetFloat(std::string_view parameter, float value);
  GpuResult GetFloat(std::string_view parameter, float* value) const;

 private:
  GpuResult ApplyPass();

  std::weak_ptr<DeviceCore> device_;
  int32_t technique_ = -1;
  bool begun_ = false;
  int32_t pass_ = -1;
  std::array<GpuTexture, 3> textures_{};
  std::array<float, 6> floats_{};
  std::unique_ptr<EffectSavedState> saved_;
};

// The compiled effect on `device` (technique not yet set). Fails as
// injected (kCreateEffect).
GpuResult CreateShaderEffect(GpuDevice& device, std::unique_ptr<GpuEffect>* effect);

}  // namespace qv::platform::gpu
