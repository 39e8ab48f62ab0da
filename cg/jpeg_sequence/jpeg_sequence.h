// JPEG frame sequences on CGs: JPEGSEQ (109) loads a sequence file into a
// CG and shows one of its frames, JPEGSEQFREE (110) releases the sequence
// (the CG keeps the last frame shown), JPEGSEQINFO (111) reads its frame
// count or a header value into a variable. A frame is decoded into the
// CG's own pixels, which take the frame's size; with the file's alpha flag
// its alpha image gives every pixel's A byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/command_table.h"

namespace qv {

struct Engine;
struct ObjectNode;
struct CgRecord;

// Reads the sequence file `name` whole (found as any data file is) and
// attaches it to the record in place of the one it had. 0, or -1 after
// 104060 or 901040 and then 104010 (not found), 104010 (unreadable or not
// a sequence) or 100010 (no memory). A file that cannot be read leaves the
// old sequence; one that is read releases it, even when it is refused.
int LoadSequenceFile(Engine& engine, CgRecord& record, std::string_view name);

// Shows frame `frame` (clamped to the sequence's frames) of the record's
// sequence in its pixels; nothing without a sequence. A frame of another
// size reallocates the pixels, invalidating the old area and the new one;
// the node's area is invalidated after the frame whatever became of its
// decoding. A frame or alpha image above a megapixel whose data cannot hold
// the picture its header claims is not decoded: 104010 names the file (the
// run ends). `node` may be null (nothing is invalidated then).
void ShowSequenceFrame(Engine& engine, ObjectNode* node, CgRecord& record, int64_t frame);

[[nodiscard]] int CmdJpegSequence(Engine& engine);
[[nodiscard]] int CmdJpegSequenceFree(Engine& engine);
[[nodiscard]] int CmdJpegSequenceInfo(Engine& engine);

// Puts the three handlers into their slots.
void InstallJpegSequenceCommands(CommandHandlerTable& handlers);

}  // namespace qv
