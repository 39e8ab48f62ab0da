// Command 2's two hand-overs to the GPU renderer: the paste of a CG's
// pixels into another CG's textures, and the snapshot of a CG drawn alone
// by the device. Command 2 does not take their results.
#pragma once

namespace qv {

struct Engine;
struct ObjectNode;

// The paste; the layers count as changed either way. 0.
int CgEditGpuPaste(Engine& engine, ObjectNode* source, ObjectNode* destination);
// The snapshot into the destination at the main window's size; nothing
// without the device. 0.
int CgEditGpuSnapshot(Engine& engine, ObjectNode* source, ObjectNode* destination);

}  // namespace qv
