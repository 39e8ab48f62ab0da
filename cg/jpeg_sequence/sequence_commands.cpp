// JPEGSEQ (109), JPEGSEQFREE (110) and JPEGSEQINFO (111): each names its CG
// as the CG commands do (name, then "." and a number) and looks it up as a
// leaf under the current CG folder; a CG that does not exist is reported
// with 101250.
#include <string>

#include "base/sjis.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "cg/jpeg_sequence/jpeg_sequence.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace qv {
namespace {

// Keywords every command has, then those of JPEGSEQ and of JPEGSEQINFO.
enum CgKeyword : int { kName = 0, kNumber = 1 };
enum ShowKeyword : int { kFile = 2, kFrame = 3 };
enum InfoKeyword : int { kResult = 2, kFrameCount = 3, kHeaderValue1 = 4 };  // header values 1-3: 4-6

// The command's CG, or null after 101250 (or a refused name).
ObjectNode* FindSequenceCg(Engine& engine, int command) {
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kName, kNumber), name)) return nullptr;
  name.kind = ObjectPathKind::kLeaf;
  ObjectNode* node = FindCgNode(engine, name);
  if (CgRecordOf(node) == nullptr) {
    ShowScriptErrorF(engine, kCgMissingMessage, StopRun::kYes, CommandName(engine.script->commands, command),
                     name.path);
    return nullptr;
  }
  return node;
}

// The value JPEGSEQINFO writes: the first query keyword given, or nothing.
bool AskSequence(const Engine& engine, const JpegSequence& sequence, int64_t& value) {
  if (HasArg(engine, kFrameCount)) {
    value = sequence.frame_count;
    return true;
  }
  for (size_t v = 0; v < sequence.header_values.size(); ++v) {
    if (!HasArg(engine, kHeaderValue1 + static_cast<int>(v))) continue;
    value = sequence.header_values[v];
    return true;
  }
  return false;
}

}  // namespace

int CmdJpegSequence(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandJpegSequence) != 0) return kFailed;
  ObjectNode* node = FindSequenceCg(engine, kCommandJpegSequence);
  if (node == nullptr) return kFailed;
  CgRecord& record = *CgRecordOf(node);
  // Each step runs only when its keyword is given: a file alone loads the
  // sequence and shows nothing, a frame alone shows it from the sequence
  // the CG already holds.
  if (HasArg(engine, kFile)) {
    std::string file = ToLowerSjis(ArgText(engine, kFile));
    ReplaceSjisChar(file, '/', '\\');
    // A load that fails has reported why, which ends the run; the frame is
    // shown from whatever sequence the CG holds.
    (void)LoadSequenceFile(engine, record, file);
  }
  if (HasArg(engine, kFrame)) ShowSequenceFrame(engine, node, record, ArgValue(engine, kFrame));
  return kNextInstruction;
}

int CmdJpegSequenceFree(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandJpegSequenceFree) != 0) return kFailed;
  ObjectNode* node = FindSequenceCg(engine, kCommandJpegSequenceFree);
  if (node == nullptr) return kFailed;
  CgRecordOf(node)->sequence.reset();
  return kNextInstruction;
}

int CmdJpegSequenceInfo(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandJpegSequenceInfo) != 0) return kFailed;
  ObjectNode* node = FindSequenceCg(engine, kCommandJpegSequenceInfo);
  if (node == nullptr) return kFailed;
  const ArgSlot* result = FindArg(engine, kResult);
  if (result == nullptr) return kNextInstruction;
  const JpegSequence* sequence = CgRecordOf(node)->sequence.get();
  // Without a sequence the answer is 0 (0.0 in a real variable); a text
  // variable is reported by the store, and an element out of range is left
  // alone.
  int64_t value = 0;
  if (sequence != nullptr && !AskSequence(engine, *sequence, value)) return kNextInstruction;
  (void)WriteNumberElement(engine, result->variable.variable, result->variable.element, value);
  return kNextInstruction;
}

void InstallJpegSequenceCommands(CommandHandlerTable& handlers) {
  handlers[kCommandJpegSequence] = CmdJpegSequence;
  handlers[kCommandJpegSequenceFree] = CmdJpegSequenceFree;
  handlers[kCommandJpegSequenceInfo] = CmdJpegSequenceInfo;
}

}  // namespace qv
