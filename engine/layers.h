// The layers above the core in one engine: their state groups, and the
// tables through which the lower layers call up. Each layer declares the
// table it calls through; the top layer fills them all here, once per
// engine, with the entries of the layers above it.
#pragma once

namespace qv {

struct Engine;

// Makes the script runtime's, the layer engine's and the shell's groups of
// the context, then fills the window procedure of the message pump, the
// handler table's installer of every command family, the save code's CG
// image codec, the layer engine's whole-canvas composition and the rows of
// the system variables. Does nothing the second time.
void InstallEngineLayers(Engine& engine);

}  // namespace qv
