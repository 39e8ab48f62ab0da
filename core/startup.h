// Engine start-up: the one-time sequence that prepares a run, in its fixed
// order. Each later subsystem adds its steps at their place in the order.
#pragma once

#include <span>

#include "companion/library_loader.h"

namespace qv {

struct Engine;

struct StartupOptions {
  // The host's arguments, the program name first.
  std::span<const char* const> arguments;
  // Where the companion libraries come from.
  companion::LibraryLoader library_loader = companion::BuiltinLibraryLoader();
};

// Start-up of an engine whose program paths are set. Returns 0 on success
// and -1 when start-up must stop (the user has been told why).
int InitEngine(Engine& engine, const StartupOptions& options);

}  // namespace qv
