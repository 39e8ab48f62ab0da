// The headless engine a fuzz target runs its inputs on: made once per
// process, its platform the null one.
#pragma once

#include <memory>

#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"

namespace qv::fuzz {

struct HeadlessEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);
};

}  // namespace qv::fuzz
