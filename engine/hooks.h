// The tables through which the lower layers of the engine call up: each
// layer declares the table it calls through, and the top layer fills them
// all here, once per engine, with the entries of the layers above it.
#pragma once

namespace qv {

struct Engine;

// The window procedure of the message pump, every command family in the
// handler table's installer, the save code's CG image codec, the layer
// engine's whole-canvas composition and the rows of the system variables.
void InstallEngineHooks(Engine& engine);

}  // namespace qv
