// The script commands on the layer tree's CGs: CG (1) creates a CG from an
// image file, from another CG's record or as a blank group canvas and sets
// its display attributes; CGEDIT (2) changes CGs' pixels (effects, copies,
// exchanges); CGDEL (3) deletes a CG or a whole group; CGINFO (4) reads one
// property, a child of a group or a pixel into a variable.
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;
struct ObjectNode;

[[nodiscard]] int CmdCg(Engine& engine);
[[nodiscard]] int CmdCgEdit(Engine& engine);
// CGEDIT on the arguments already fetched for it.
[[nodiscard]] int CgEditWithArgs(Engine& engine);
[[nodiscard]] int CmdCgDelete(Engine& engine);
[[nodiscard]] int CmdCgInfo(Engine& engine);
// EMOTE (12): drives an E-mote CG's player (cg/gpu/emote_command.cpp).
[[nodiscard]] int CmdEmote(Engine& engine);

// Takes one layer node out of the tree: windows that show it show nothing,
// it stops being the capture layer, and its reference to its record is
// dropped (the record goes with its last reference). The node itself stays
// allocated, as the tree owns it. Its children are not touched.
void CgNodeFree(Engine& engine, ObjectNode& node);

// Puts the four handlers into their slots.
void InstallCgCommands(CommandHandlerTable& handlers);

}  // namespace qv
