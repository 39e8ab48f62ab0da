// The pixel state of compositing: the processor's features, the chosen
// primitive set, the blend lookup tables and the rule weights of the masked
// layer being drawn. Set up once at start-up; the engine context holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pixels/blend_kernels.h"
#include "pixels/blend_tables.h"
#include "pixels/cpu_features.h"
#include "pixels/pixel_primitives.h"
#include "pixels/rule_weights.h"

namespace qv {

// The drawing-mode bytes read across subsystems. The GPU renderer sets
// them; without it they stay 0 and every frame is composed on the
// processor.
struct RenderModeFlags {
  std::atomic<uint8_t> gpu_drawing{0};  // the GPU renderer runs
  std::atomic<uint8_t> gpu_only{0};     // the main window is drawn by the GPU alone
  std::atomic<uint8_t> device_reset_request{0};
};

struct RenderState {
  CpuFeatureFlags cpu;
  PrimitiveSet primitive_set = PrimitiveSet::kMmx;
  PixelPrimitiveTable primitives = PixelPrimitives(PrimitiveSet::kMmx);
  std::unique_ptr<BlendTables> blend_tables;  // null until InitBlendTables
  RuleWeightTable rule_weights{};
  RenderModeFlags mode;

  BlendInputs KernelInputs() const { return {&primitives, blend_tables.get(), &rule_weights}; }
};

// Keeps the processor's features and installs the primitive set that they
// and the SSE and SSE2 permissions of the settings choose.
void InitPixelPrimitives(RenderState& state, const CpuFeatureFlags& cpu, bool allow_sse, bool allow_sse2);

// Builds the blend lookup tables (once per engine).
void InitBlendTables(RenderState& state);

}  // namespace qv
