/*
 * Builds the table that gives each command number a name and a list of keywords, each with a kind
 * of evaluation and a range check. Four functions, one per group of commands, fill one shared
 * CommandTable through Put and PutSeries, which both store keywords with SetKeyword. A keyword's
 * position in its list is its id, so gaps between ids are filled with placeholders.
 * MakeReferenceTable must size the command list and give the slots default names before the groups
 * run, because they overwrite slots and cannot add any. ReferenceCommandTable builds the table
 * once and hands out that single copy.
 */
#include "tools/command_reference.h"

#include <string>

#include "tools/command_numbers.h"

namespace qv::tools {
namespace {

constexpr ArgKind N = ArgKind::kNumber;
constexpr ArgKind S = ArgKind::kString;
// Rows of this kind leave the evaluation to the command's handler, which is needed where the right
// way to evaluate depends on something else, such as a variable that may not exist yet.
constexpr ArgKind R = ArgKind::kRaw;
// Not evaluated: targets that the handler reads from the descriptor itself,
// and keyword ids no handler reads.
constexpr ArgKind X = ArgKind::kNone;

// One row of the brace lists passed to Put. The id is written out, so a row can skip numbers and
// the rows need not be in order. `check` is one of the kCheck constants, or a plain 0 in rows that
// ask for no range.
struct Keyword {
  int id;
  const char* name;
  ArgKind kind;
  uint8_t check;
};

// Sets a keyword, growing the list; ids skipped on the way get a placeholder
// that evaluates nothing.
void SetKeyword(CommandSpec& command, int id, std::string name, ArgKind kind, uint8_t check) {
  // Runs until index `id` exists. With one keyword in the list and id 3, it adds _1, _2 and _3,
  // and _3 is then overwritten below. If the id is already there, nothing is added. The id must
  // not be negative: the loop would not run and the index below would be out of range.
  while (static_cast<int>(command.keywords.size()) <= id) {
    command.keywords.push_back({std::string("_").append(std::to_string(command.keywords.size())), X, kCheckNone});
  }
  // Replaces whatever stands at this id, placeholder or real keyword. If an id is given twice, the
  // later one wins without any message.
  command.keywords[id] = {std::move(name), kind, check};
}

// Names a command and sets the listed keywords. at() throws for a number outside the table, so the
// command list must have its full size first. Keywords already set for the same command stay,
// because the list is not cleared; a Put and several PutSeries calls can therefore build one list
// together.
void Put(CommandTable& table, int number, const char* name, std::initializer_list<Keyword> keywords = {}) {
  CommandSpec& command = table.commands.at(number);
  command.name = name;
  for (const Keyword& k : keywords) SetKeyword(command, k.id, k.name, k.kind, k.check);
}

// Numbered keywords: prefix1, prefix2, ... from `first_id` on.
void PutSeries(CommandTable& table, int number, int first_id, int count, const char* prefix, ArgKind kind) {
  // The name counts from 1 while the id counts from `first_id`: first_id 17, count 16 and prefix
  // "r" give r1 at id 17 up to r16 at id 32. A series carries no range check, so a keyword that
  // needs one has to be a row in Put.
  for (int i = 0; i < count; ++i) {
    SetKeyword(table.commands.at(number), first_id + i, prefix + std::to_string(1 + i), kind, kCheckNone);
  }
}

// Texts of the C run-time library for errno 0 to 36.
const char* const kErrnoTexts[kErrnoTextCount] = {
    "No error",
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted function call",
    "Input/output error",
    "No such device or address",
    "Arg list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource temporarily unavailable",
    "Not enough space",
    "Permission denied",
    "Bad address",
    "Unknown error",
    "Resource device",
    "File exists",
    "Improper link",
    "No such device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate I/O control operation",
    "Unknown error",
    "File too large",
    "No space left on device",
    "Invalid seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Domain error",
    "Result too large",
    "Unknown error",
    "Resource deadlock avoided",
};

// Flow control, variables, tasks, arrays and text output. Each call changes only the slot of its
// own command, so the order of the commands is free.
void PutLanguageCommands(CommandTable& t) {
  Put(t, kCmdNoOp0, "NOOP0");
  Put(t, kCmdNoOp9, "NOOP9");
  // `next` is a jump target. As the script file tests show for a loop, a target is stored in the
  // descriptor's length field and has no expression bytes, so there is nothing to evaluate.
  Put(t, kCmdElseIf, "ELSEIF", {{0, "cond", N, 0}, {1, "next", X, 0}});
  // The series below starts at id 3, which leaves ids 0 to 2 as placeholders. Keyword 3 becomes
  // cmd1 and keyword 99 becomes cmd97, so the number in a name is that of the command it switches.
  Put(t, kCmdCommandSwitches, "CMDSWITCH");
  // Keyword k switches command k - 2.
  PutSeries(t, kCmdCommandSwitches, 3, 97, "cmd", N);
  Put(t, kCmdNop15, "NOP15");
  // The declared variable is evaluated by the handler in declaration mode
  // (it may not exist yet), and the value by the entry of its own kind.
  Put(t, kCmdDeclareReal, "REAL", {{0, "name", R, 0}, {1, "value", R, 0}});
  Put(t, kCmdDeclareInt, "INT", {{0, "name", R, 0}, {1, "value", R, 0}});
  Put(t, kCmdDeclareString, "STR", {{0, "name", R, 0}, {1, "value", R, 0}});
  Put(t, kCmdFrameRate, "FPS", {{0, "fps", N, 0}, {1, "skip", N, 0}});
  Put(t, kCmdJump, "JUMP", {{0, "label", S, 0}});
  // The label takes id 0 and the three series follow without a gap: integers at 1 to 16, reals at
  // 17 to 32, strings at 33 to 48. The size of 16 agrees with the call info word, whose test packs
  // up to 16 of each kind and expects 17 integers to be refused.
  Put(t, kCmdCall, "CALL", {{0, "label", S, 0}});
  PutSeries(t, kCmdCall, 1, 16, "i", N);
  PutSeries(t, kCmdCall, 17, 16, "r", R);  // evaluated as reals by the handler
  PutSeries(t, kCmdCall, 33, 16, "s", S);
  // Both branch targets have the kind X, like `next` in ELSEIF; only the condition is evaluated.
  Put(t, kCmdIf, "IF", {{0, "cond", N, 0}, {1, "else", X, 0}, {2, "end", X, 0}});
  // With no keyword list given, Put sets just the name and the command's list stays empty.
  Put(t, kCmdBlockJumpEnd, "ENDBRANCH");
  Put(t, kCmdBlockLeave, "LEAVE", {{0, "levels", N, 0}});
  Put(t, kCmdBlockRepeat, "REDO", {{0, "level", N, 0}});
  Put(t, kCmdBlockEnd, "ENDIF");
  Put(t, kCmdNop, "NOP");
  Put(t, kCmdLabelExists, "LABELEXISTS", {{0, "label", S, 0}, {1, "result", N, 0}, {2, "test", N, 0}});
  // Both sides are raw, as in the declarations above, so the table does not fix the value as a
  // number or a string.
  Put(t, kCmdAssign, "LET", {{0, "target", R, 0}, {1, "value", R, 0}});
  Put(t, kCmdLoop, "LOOP", {{0, "count", N, 0}, {1, "end", X, 0}});
  Put(t, kCmdLoopBreak, "BREAK", {{0, "levels", N, 0}});
  Put(t, kCmdLoopContinue, "CONTINUE", {{0, "levels", N, 0}});
  Put(t, kCmdLoopEnd, "ENDLOOP");
  // Ids 1 to 3 are operands and ids 4 to 22 name one operation each. x and y are raw, while s is
  // evaluated as a string.
  Put(t, kCmdMath, "MATH",
      {{0, "result", N, 0}, {1, "x", R, 0}, {2, "y", R, 0}, {3, "s", S, 0}, {4, "sin", N, 0}, {5, "asin", N, 0},
       {6, "sinh", N, 0}, {7, "cos", N, 0}, {8, "acos", N, 0}, {9, "cosh", N, 0}, {10, "tan", N, 0},
       {11, "atan", N, 0}, {12, "atan2", N, 0}, {13, "tanh", N, 0}, {14, "sqrt", N, 0}, {15, "abs", N, 0},
       {16, "exp", N, 0}, {17, "log", N, 0}, {18, "log10", N, 0}, {19, "pow", N, 0}, {20, "rand", N, 0},
       {21, "crc32", N, 0}, {22, "eval", N, 0}});
  Put(t, kCmdProject, "PROJECT", {{0, "ints", N, 0}, {1, "reals", N, 0}});
  Put(t, kCmdNoOp77, "NOOP77");
  // There is no label here, so each value's id is one lower than in CALL: i1 is 0 instead of 1, r1
  // is 16 instead of 17, s1 is 32 instead of 33. Moving a series in one command does not move it
  // in the other.
  Put(t, kCmdReturn, "RETURN");
  PutSeries(t, kCmdReturn, 0, 16, "i", N);
  PutSeries(t, kCmdReturn, 16, 16, "r", R);
  PutSeries(t, kCmdReturn, 32, 16, "s", S);
  Put(t, kCmdNoOp80, "NOOP80");
  Put(t, kCmdNoOp82, "NOOP82");
  Put(t, kCmdNoOp83, "NOOP83");
  Put(t, kCmdNoOp84, "NOOP84");
  Put(t, kCmdNop88, "NOP88");
  // The highest id, 37, makes Put grow the list to 38 entries with placeholders in the gaps. The
  // two series below then replace ids 4 to 13 and 14 to 23, while 24 to 33 and 36 stay
  // placeholders.
  Put(t, kCmdTask, "TASK",
      {{0, "name", S, 0}, {1, "run1", N, 0}, {2, "run2", N, 0}, {3, "priority", N, 0}, {34, "label", S, 0},
       {35, "snapshot", S, 0}, {37, "rerun", N, 0}});
  PutSeries(t, kCmdTask, 4, 10, "i", N);
  PutSeries(t, kCmdTask, 14, 10, "r", N);  // integer values, stored as reals
  Put(t, kCmdEndTask, "ENDTASK", {{0, "name", S, 0}});
  // Ids 14 and 15 are not listed and stay placeholders, so if_depth keeps id 16.
  Put(t, kCmdTaskInfo, "TASKINFO",
      {{0, "name", S, 0}, {1, "result", N, 0}, {2, "exists", N, 0}, {3, "run1", N, 0}, {4, "run2", N, 0},
       {5, "priority", N, 0}, {6, "file_name", N, 0}, {7, "file", N, 0}, {8, "line", N, 0},
       {9, "outer_file_name", N, 0}, {10, "outer_file", N, 0}, {11, "outer_line", N, 0}, {12, "text_end1", N, 0},
       {13, "text_end2", N, 0}, {16, "if_depth", N, 0}, {17, "call_depth", N, 0}, {18, "loop_depth", N, 0},
       {19, "snapshot", N, 0}});
  Put(t, kCmdReadTextLines, "READLINES", {{0, "file", S, 0}, {1, "array", N, 0}, {2, "reset", N, 0}});
  Put(t, kCmdNop99, "NOP99");
  Put(t, kCmdNop101, "NOP101");
  // The rows end at id 16 and the three series continue from there, four ids each: int_group1 is
  // 17, real_group1 is 21 and str_group4 is 28.
  Put(t, kCmdStringArray, "STRARRAY",
      {{0, "source", N, 0}, {1, "dest", N, 0}, {2, "remove", N, 0}, {3, "extract", N, 0}, {4, "first", N, 0},
       {5, "count", N, 0}, {6, "convert", N, 0}, {7, "upper_ascii", N, 0}, {8, "upper", N, 0},
       {9, "lower_ascii", N, 0}, {10, "lower", N, 0}, {11, "full_width", N, 0}, {12, "half_width", N, 0},
       {13, "resize", N, 0}, {14, "insert", N, 0}, {15, "delete", N, 0}, {16, "reinit", N, 0}});
  PutSeries(t, kCmdStringArray, 17, 4, "int_group", N);
  PutSeries(t, kCmdStringArray, 21, 4, "real_group", N);
  PutSeries(t, kCmdStringArray, 25, 4, "str_group", N);
  // Ids 5 to 12 are left out here and first become placeholders; the series below turns _5 into
  // dim1 and _12 into dim8.
  Put(t, kCmdVariableInfo, "VARINFO",
      {{0, "source", N, 0}, {1, "result", N, 0}, {2, "type", N, 0}, {3, "char_kind", N, 0}, {4, "dim_count", N, 0},
       {13, "length", N, 0}, {14, "find", N, 0}, {15, "min_index", N, 0}, {16, "char_code", N, 0},
       {17, "int_value", N, 0}, {18, "real_value", N, 0}, {19, "text", S, 0}, {20, "start", N, 0},
       {21, "end", N, 0}});
  PutSeries(t, kCmdVariableInfo, 5, 8, "dim", N);
  Put(t, kCmdWait, "WAIT", {{0, "frames", N, 0}, {1, "ms", N, 0}});
  // The text's compiled bytes are the text itself; the value is evaluated
  // by the handler by its EvalType.
  Put(t, kCmdAppendText, "TEXT", {{0, "text", R, 0}});
  Put(t, kCmdAppendValueText, "TEXTVALUE", {{0, "value", R, 0}});
}

// CG commands: 1 create and set, 2 edit pixels, 3 delete, 4 query, and the
// layer-bound players (E-mote, JPEG frame sequences).
void PutCgCommands(CommandTable& t) {
  // Ids 11 to 23, 49 and 55 have no row and become placeholders. `blend` is the one keyword here
  // with a range check; the other numbers are passed on without one.
  Put(t, kCmdCg, "CG",
      {{0, "name", S, 0}, {1, "number", N, 0}, {2, "visible", N, 0}, {3, "opacity", N, 0}, {4, "x", N, 0},
       {5, "y", N, 0}, {6, "priority", N, 0}, {7, "saturation", N, 0}, {8, "tone", N, 0}, {9, "width", N, 0},
       {10, "height", N, 0}, {24, "texture_option", N, 0}, {25, "texture", N, 0}, {26, "capture", N, 0},
       {27, "d3d_frame", N, 0}, {28, "x100", N, 0}, {29, "y100", N, 0}, {30, "scale_x", N, 0},
       {31, "scale_y", N, 0}, {32, "angle1", N, 0}, {33, "angle2", N, 0}, {34, "angle3", N, 0},
       {35, "centre_x", N, 0}, {36, "centre_y", N, 0}, {37, "place1", N, 0}, {38, "place2", N, 0},
       {39, "place3", N, 0}, {40, "saturation2", N, 0}, {41, "tone2", N, 0}, {42, "mask2_option", N, 0},
       {43, "mask2", S, 0}, {44, "mask2_fade", N, 0}, {45, "resize_option", N, 0}, {46, "file", S, 0},
       {47, "share", S, 0}, {48, "mask_cg", S, 0}, {50, "rule", N, 0}, {51, "mask", S, 0},
       {52, "mask_number", N, 0}, {53, "softness", N, 0},
       // The blend mode indexes the table of nineteen kernels.
       {54, "blend", N, kCheck0To18}, {56, "user1", N, 0}, {57, "user2", N, 0}});
  // Parameters 1 and 2 are evaluated by the command itself, after the CGs
  // exist.
  Put(t, kCmdCgEdit, "CGEDIT",
      {{0, "name", S, 0}, {1, "dest1", S, 0}, {2, "dest2", S, 0}, {3, "dest3", S, 0}, {4, "number", N, 0},
       {5, "dest1_number", N, 0}, {6, "dest2_number", N, 0}, {7, "dest3_number", N, 0}, {9, "p1", R, 0},
       {10, "p2", R, 0}, {11, "text", S, 0}, {12, "left", N, 0}, {13, "top", N, 0}, {14, "right", N, 0},
       {15, "bottom", N, 0}, {16, "target_width", N, 0}, {17, "target_height", N, 0}, {18, "left100", N, 0},
       {19, "top100", N, 0}, {20, "right100", N, 0}, {21, "bottom100", N, 0}, {22, "target_width100", N, 0},
       {23, "target_height100", N, 0}, {24, "resize_nearest", N, 0}, {25, "resize_bilinear", N, 0},
       {26, "resize_bicubic", N, 0}, {27, "resize_super", N, 0}, {28, "resize_filtered", N, 0},
       {29, "rotate", N, 0}, {30, "rotate_smooth", N, 0}, {31, "saturation", N, 0}, {32, "tone", N, 0},
       {33, "sepia", N, 0}, {34, "blit", N, 0}, {35, "blend_blit", N, 0}, {36, "crossfade", N, 0},
       {37, "blit_none", N, 0}, {38, "diff_mask", N, 0}, {39, "equal_mask", N, 0}, {40, "trim", N, 0},
       {41, "expand", N, 0}, {42, "brightness", N, 0}, {43, "threshold", N, 0}, {44, "flip", N, 0},
       {45, "mirror", N, 0}, {46, "mosaic", N, 0}, {47, "blur", N, 0}, {48, "hblur", N, 0}, {49, "vblur", N, 0},
       {50, "box_blur", N, 0}, {51, "shadow_blur", N, 0}, {52, "shadow_box_blur", N, 0}, {53, "scatter", N, 0},
       {54, "wave_rows", N, 0}, {55, "wave_columns", N, 0}, {56, "wave", N, 0}, {57, "negative", N, 0},
       {58, "fill", N, 0}, {59, "set_alpha", N, 0}, {60, "fill_alpha", N, 0}, {61, "alpha_gradient", N, 0},
       {62, "swirl", N, 0}, {63, "font_slot", N, 0}, {64, "draw_text", N, 0}, {65, "copy_attributes", N, 0},
       {66, "copy", N, 0}, {67, "swap", N, 0}, {68, "swap_all", N, 0}, {69, "gpu_paste", N, 0},
       {70, "gpu_snapshot", N, 0}});
  // Name and number have ids 0 and 1 here, as in CG, CGINFO and the player commands. CGEDIT
  // differs: its number is id 4, after the names of the three destinations.
  Put(t, kCmdCgDelete, "CGDEL", {{0, "name", S, 0}, {1, "number", N, 0}});
  // The ids do not follow those of CG: opacity is 4 here and 3 there, x is 5 here and 4 there. Id
  // 8 stays a placeholder.
  Put(t, kCmdCgInfo, "CGINFO",
      {{0, "name", S, 0}, {1, "number", N, 0}, {2, "exists", N, 0}, {3, "visible", N, 0}, {4, "opacity", N, 0},
       {5, "x", N, 0}, {6, "y", N, 0}, {7, "priority", N, 0}, {9, "rule", N, 0}, {10, "mask", N, 0},
       {11, "softness", N, 0}, {12, "blend", N, 0}, {13, "width", N, 0}, {14, "height", N, 0},
       {15, "scale_x", N, 0}, {16, "scale_y", N, 0}, {17, "place1", N, 0}, {18, "place2", N, 0},
       {19, "place3", N, 0}, {20, "kind", N, 0}, {21, "window_colour", N, 0}, {22, "window_alpha", N, 0},
       {23, "window_argb", N, 0}, {24, "pixel", N, 0}, {25, "alpha_box", N, 0}, {26, "user1", N, 0},
       {27, "user2", N, 0}, {28, "find_child", N, 0}, {29, "child_count", N, 0}, {30, "child_name", N, 0},
       {31, "child_is_group", N, 0}, {32, "child", N, 0}, {33, "result", N, 0}, {34, "px", N, 0},
       {35, "py", N, 0}});
  Put(t, kCmdEmote, "EMOTE",
      {{0, "name", S, 0}, {1, "number", N, 0}, {2, "param1", N, 0}, {3, "param2", N, 0}, {4, "param3", N, 0},
       {5, "motion", N, 0}, {6, "motion1", N, 0}, {7, "motion2", N, 0}, {8, "motion3", N, 0},
       {9, "motion4", N, 0}, {10, "motion5", N, 0}, {11, "reset", N, 0}, {12, "file", S, 0},
       {13, "file_mode", N, 0}, {14, "time", N, 0}, {15, "names", N, 0}, {16, "values", N, 0},
       {17, "count", N, 0}});
  Put(t, kCmdJpegSequence, "JPEGSEQ", {{0, "name", S, 0}, {1, "number", N, 0}, {2, "file", S, 0}, {3, "frame", N, 0}});
  Put(t, kCmdJpegSequenceFree, "JPEGSEQFREE", {{0, "name", S, 0}, {1, "number", N, 0}});
  Put(t, kCmdJpegSequenceInfo, "JPEGSEQINFO",
      {{0, "name", S, 0}, {1, "number", N, 0}, {2, "result", N, 0}, {3, "frames", N, 0}, {4, "header1", N, 0},
       {5, "header2", N, 0}, {6, "header3", N, 0}});
  // The slot fields index tables of fixed size, so their values are
  // range-checked.
  Put(t, kCmdTextStyleSet, "TEXTSTYLE",
      {{0, "slot", N, 0}, {1, "font", N, 0}, {2, "face", S, 0}, {3, "antialias", N, 0},
       {4, "colour", N, kCheckColour}, {5, "colour2", N, kCheckColour}, {6, "gradient", N, kCheck0To8},
       {7, "rotation", N, kCheck0To8}, {8, "write_mode", N, kCheck0To1}, {9, "size", N, kCheck0To256},
       {10, "height", N, kCheck0To256}, {11, "bold", N, kCheck0To1}});
  // The style fields from font to bold sit one id lower than in TEXTSTYLE, which has `slot` at id
  // 0: font is 0 here and 1 there, bold is 10 here and 11 there. No range checks are set, unlike
  // in TEXTSTYLE. Id 16 stays a placeholder.
  Put(t, kCmdTextStyleQuery, "TEXTSTYLEINFO",
      {{0, "font", N, 0}, {1, "face_name", N, 0}, {2, "antialias", N, 0}, {3, "colour", N, 0},
       {4, "colour2", N, 0}, {5, "gradient", N, 0}, {6, "rotation", N, 0}, {7, "write_mode", N, 0},
       {8, "size", N, 0}, {9, "height", N, 0}, {10, "bold", N, 0}, {11, "face_count", N, 0}, {12, "zero", N, 0},
       {13, "face_script", N, 0}, {14, "advance", N, 0}, {15, "glyph_height", N, 0}, {17, "text", S, 0},
       {18, "result", N, 0}});
  Put(t, kCmdTextEnd, "TEXTEND");
}

// Windows, input, menus and the system services.
void PutSystemCommands(CommandTable& t) {
  Put(t, kCmdClipboardCopy, "CLIPCOPY", {{0, "copy", N, 0}, {1, "text", S, 0}});
  Put(t, kCmdClipboardPaste, "CLIPPASTE", {{0, "paste", N, 0}, {1, "result", N, 0}});
  Put(t, kCmdCsvRead, "CSVREAD", {{0, "file", S, 0}, {1, "array", N, 0}});
  Put(t, kCmdCsvCount, "CSVCOUNT", {{0, "file", S, 0}, {1, "count", N, 0}, {2, "result", N, 0}});
  // Ids 2 to 8 and 12 become placeholders, so `default` stays at id 9 and `okcancel` at id 13.
  Put(t, kCmdMessageBox, "MSGBOX",
      {{0, "caption", S, 0}, {1, "text", S, 0}, {9, "default", S, 0}, {10, "input", N, 0}, {11, "answer", N, 0},
       {13, "okcancel", N, 0}, {14, "yesno", N, 0}, {15, "yesnocancel", N, 0}, {16, "inputbox", N, 0},
       {17, "limit", N, 0}, {18, "default_button", N, 0}, {19, "icon", N, 0}, {20, "skip", N, 0}});
  Put(t, kCmdEnd, "END", {{0, "restart", N, 0}});
  // Banks 1 to 4 of the file cache; 0 does nothing.
  Put(t, kCmdFile, "FILE",
      {{0, "path", S, 0}, {1, "target", S, 0}, {2, "folder", S, 0}, {3, "mkdir", N, 0}, {4, "copy", N, 0},
       {5, "delete", N, 0}, {6, "open", N, 0}, {7, "run", N, 0}, {8, "params", S, 0}, {9, "quality", N, 0},
       {10, "layer", S, 0}, {11, "layer_number", N, 0}, {12, "bmp", N, 0}, {13, "png", N, 0}, {14, "jpeg", N, 0},
       {15, "webp", N, 0}, {16, "cache_image", N, kCheck0To4}, {17, "cache_sound", N, kCheck0To4}});
  Put(t, kCmdFileInfo, "FILEINFO",
      {{0, "folder", S, 0}, {1, "file", S, 0}, {2, "image", S, 0}, {3, "sound", S, 0}, {4, "exists", N, 0},
       {5, "size", N, 0}, {6, "program", N, 0}, {7, "result", N, 0}});
  Put(t, kCmdInputSwitches, "INPUT", {{0, "keyboard", N, 0}, {1, "joystick", N, 0}, {2, "mouse", N, 0}});
  Put(t, kCmdMenuItem, "MENU",
      {{0, "path", S, 0}, {1, "caption", S, 0}, {2, "order", N, 0}, {3, "visible", N, 0}, {4, "enabled", N, 0},
       {5, "checked", N, 0}, {6, "id", N, 0}});
  Put(t, kCmdMenuShow, "MENUSHOW", {{0, "path", S, 0}, {1, "show", N, 0}});
  Put(t, kCmdMenuDelete, "MENUDEL", {{0, "path", S, 0}});
  // `result` comes first here, so the path is id 1, whereas the other three menu commands have it
  // at id 0.
  Put(t, kCmdMenuQuery, "MENUINFO",
      {{0, "result", N, 0}, {1, "path", S, 0}, {2, "caption", N, 0}, {3, "exists", N, 0}, {4, "order", N, 0},
       {5, "visible", N, 0}, {6, "enabled", N, 0}, {7, "checked", N, 0}, {8, "id", N, 0}});
  // Commands without keywords are entered too, so that their slots carry a name of their own
  // instead of the UNUSED default.
  Put(t, kCmdNop66, "NOP66");
  Put(t, kCmdNop67, "NOP67");
  Put(t, kCmdNop68, "NOP68");
  Put(t, kCmdMouse, "MOUSE",
      {{0, "mode", N, 0}, {1, "hide_delay", N, 0}, {2, "show_on_move", N, 0}, {3, "show_on_button", N, 0},
       {4, "show_on_wheel", N, 0}, {5, "x", N, 0}, {6, "y", N, 0}, {7, "system_cursor", N, 0},
       {8, "hot_x", N, 0}, {9, "hot_y", N, 0}, {10, "layer", S, 0}});
  Put(t, kCmdRegRead, "REGREAD", {{0, "key", S, 0}, {1, "value", S, 0}, {2, "result", N, 0}});
  // The timers are written as rows because their names count from 0, while PutSeries would start
  // at timer1.
  Put(t, kCmdScreen, "SCREEN",
      {{0, "no_screensaver", N, 0}, {1, "never_pause", N, 0}, {2, "width", N, 0}, {3, "height", N, 0},
       {4, "timer0", N, 0}, {5, "timer1", N, 0}, {6, "timer2", N, 0}, {7, "timer3", N, 0}});
  Put(t, kCmdScriptList, "SCRIPTLIST",
      {{0, "name", N, 0}, {1, "count", N, 0}, {2, "value", N, 0}, {3, "emote", N, 0}, {4, "entry", N, 0},
       {5, "result", N, 0}});
  Put(t, kCmdTrayIcon, "TRAY", {{0, "show", N, 0}, {1, "tooltip", S, 0}, {2, "icon", S, 0}, {3, "menu", S, 0}});
  // The window index selects one of four window records.
  Put(t, kCmdWindow, "WINDOW",
      {{0, "window", N, kCheck0To3}, {1, "title", S, 0}, {2, "alpha", N, 0}, {3, "visible", N, 0}, {4, "x", N, 0},
       {5, "y", N, 0}, {6, "z_order", N, 0}, {7, "width", N, 0}, {8, "height", N, 0}, {9, "aspect_width", N, 0},
       {10, "aspect_height", N, 0}, {11, "foreground", N, 0}, {12, "maximize_box", N, 0},
       {13, "fullscreen", N, 0}, {14, "show_state", N, 0}, {15, "toggle_scaled", N, 0},
       {16, "maximize_allowed", N, 0}, {17, "minimize_allowed", N, 0}, {18, "close_mode", N, 0},
       {19, "flash_count", N, 0}, {20, "flash_timeout", N, 0}, {21, "group", S, 0}, {22, "menu", S, 0},
       {23, "shape", S, 0}, {24, "drag_layer", S, 0}, {25, "resizable", N, 0}});
  // A check belongs to one keyword of one command, so the window index needs its 0 to 3 range
  // again in each command that takes it.
  Put(t, kCmdWindowHide, "WINDOWHIDE", {{0, "window", N, kCheck0To3}});
  // The ids differ from those of WINDOW: alpha is 3 here and 2 there, x is 7 here and 4 there. Id
  // 9 stays a placeholder.
  Put(t, kCmdWindowInfo, "WINDOWINFO",
      {{0, "window", N, kCheck0To3}, {1, "result", N, 0}, {2, "exists", N, 0}, {3, "alpha", N, 0},
       {4, "visible", N, 0}, {5, "active", N, 0}, {6, "title", N, 0}, {7, "x", N, 0}, {8, "y", N, 0},
       {10, "width", N, 0}, {11, "height", N, 0}, {12, "client_width", N, 0}, {13, "client_height", N, 0},
       {14, "monitor", N, 0}, {15, "fullscreen", N, 0}, {16, "scaled", N, 0}, {17, "minimized", N, 0}});
  // The strings start at id 22, so the sixteen ids from 6 to 21 become placeholders.
  Put(t, kCmdSystem, "SYSTEM",
      {{0, "n", N, 0}, {1, "output", N, 0}, {2, "p1", N, 0}, {3, "p2", N, 0}, {4, "p3", N, 0}, {5, "p4", N, 0},
       {22, "s1", S, 0}, {23, "s2", S, 0}});
}

// Save data, sound and video.
void PutMediaCommands(CommandTable& t) {
  // Records are numbered 1 to 1024 (1024 holds the packed memory slots).
  for (int command : {kCmdSaveData, kCmdLoadData}) {
    // Saving and loading share this one list for ids 0 to 5, so a change here reaches both
    // commands; only the name depends on the number.
    Put(t, command, command == kCmdSaveData ? "SAVE" : "LOAD",
        {{0, "file", S, 0}, {1, "slot", N, 0}, {2, "record", N, kCheck1To1024}, {3, "variable", N, 0}, {4, "cg", S, 0},
         {5, "cg_number", N, 0}});
  }
  // The groups are added for SAVE alone, at ids 6 to 9, 10 to 13 and 14 to 17. LOAD ends at id 5.
  PutSeries(t, kCmdSaveData, 6, 4, "int_group", N);
  PutSeries(t, kCmdSaveData, 10, 4, "real_group", N);
  PutSeries(t, kCmdSaveData, 14, 4, "str_group", N);
  Put(t, kCmdDropPendingSaves, "SAVEDROP");
  // Volume is limited to 0 to 256, pan and frequency to 0 to 512. The other numbers, such as the
  // fade and the loop points, have no range check.
  Put(t, kCmdSound, "SOUND",
      {{0, "path", S, 0}, {1, "enabled", N, 0}, {2, "file", S, 0}, {3, "play", N, 0}, {4, "pause", N, 0},
       {5, "fade", N, 0}, {6, "start", N, 0}, {7, "loop_start", N, 0}, {8, "loop_end", N, 0},
       {9, "loops", N, 0}, {10, "volume", N, kCheck0To256}, {11, "pan", N, kCheck0To512},
       {12, "frequency", N, kCheck0To512}, {13, "sync", N, 0}});
  Put(t, kCmdSoundDelete, "SOUNDDEL", {{0, "path", S, 0}});
  // Volume, pan and frequency are ids 5 to 7 here but 10 to 12 in SOUND, and they carry no range
  // check.
  Put(t, kCmdSoundQuery, "SOUNDINFO",
      {{0, "path", S, 0}, {1, "loaded", N, 0}, {2, "enabled", N, 0}, {3, "playing", N, 0}, {4, "paused", N, 0},
       {5, "volume", N, 0}, {6, "pan", N, 0}, {7, "frequency", N, 0}, {8, "file", N, 0}, {9, "type", N, 0},
       {10, "start", N, 0}, {11, "loop_start", N, 0}, {12, "loop_end", N, 0}, {13, "loops", N, 0},
       {14, "passes", N, 0}, {15, "position", N, 0}, {16, "length", N, 0}, {17, "channels", N, 0},
       {18, "bits", N, 0}, {19, "rate", N, 0}, {20, "level_left", N, 0}, {21, "level_right", N, 0},
       {22, "decoding", N, 0}, {23, "result", N, 0}});
  Put(t, kCmdMovie, "MOVIE",
      {{0, "file", S, 0}, {1, "play", N, 0}, {2, "x", N, 0}, {3, "y", N, 0}, {4, "width", N, 0},
       {5, "height", N, 0}, {6, "volume", N, 0}});
  Put(t, kCmdMovieStop, "MOVIESTOP");
  // `mpeg_kind` has the string kind, while the other keywords, `result` included, have the number
  // kind. OGVINFO does the same.
  Put(t, kCmdMovieQuery, "MOVIEINFO",
      {{0, "playing", N, 0}, {1, "x", N, 0}, {2, "y", N, 0}, {3, "width", N, 0}, {4, "height", N, 0},
       {5, "volume", N, 0}, {6, "mpeg_kind", S, 0}, {7, "result", N, 0}});
  Put(t, kCmdFlashOpen, "FLASH",
      {{0, "file", S, 0}, {1, "show", N, 0}, {2, "x", N, 0}, {3, "y", N, 0}, {4, "width", N, 0},
       {5, "height", N, 0}, {6, "value", N, 0}});
  Put(t, kCmdFlashClose, "FLASHCLOSE");
  Put(t, kCmdFlashQuery, "FLASHINFO",
      {{0, "playing", N, 0}, {1, "root_variable", N, 0}, {2, "x", N, 0}, {3, "y", N, 0}, {4, "width", N, 0},
       {5, "height", N, 0}, {6, "frame", N, 0}, {7, "value", N, 0}, {8, "frames", N, 0}, {9, "result", N, 0}});
  // Id 3 is skipped and becomes a placeholder, which keeps width at 4 and height at 5.
  Put(t, kCmdOgvPlay, "OGV",
      {{0, "name", S, 0}, {1, "number", N, 0}, {2, "file", S, 0}, {4, "width", N, 0}, {5, "height", N, 0}});
  Put(t, kCmdOgvStop, "OGVSTOP");
  Put(t, kCmdOgvQuery, "OGVINFO",
      {{0, "playing", N, 0}, {1, "sample", N, 0}, {2, "height", N, 0}, {3, "volume", N, 0},
       {4, "mpeg_kind", S, 0}, {5, "result", N, 0}});
  Put(t, kCmdNop76, "NOP76");
}

// Puts the whole table together; the steps up to the group functions depend on their order.
CommandTable MakeReferenceTable() {
  CommandTable t;
  // Must come before the group functions, since Put reaches its slot with at() and does not grow
  // the list.
  t.commands.resize(kCommandSlotCount);
  // Gives each slot a default name first, so that a number no group fills is still named, for
  // example UNUSED5 for slot 5. Run after the groups, this loop would wipe out their names.
  for (int n = 0; n < kCommandSlotCount; ++n) t.commands[n].name = "UNUSED" + std::to_string(n);
  // If two groups ever put the same number, the later one sets the name and its keywords are
  // merged into the earlier list.
  PutLanguageCommands(t);
  PutCgCommands(t);
  PutSystemCommands(t);
  PutMediaCommands(t);
  // The array of texts is declared with kErrnoTextCount elements, so one text too many does not
  // compile, but one too few leaves a null pointer at the end that this loop would copy from.
  for (int e = 0; e < kErrnoTextCount; ++e) t.errno_texts[e] = kErrnoTexts[e];
  // Starts as the identity map: entry 65 holds 65. The counter is an int because a uint8_t would
  // wrap from 255 to 0 and the loop would not end.
  for (int s = 0; s < 256; ++s) t.key_map[s] = static_cast<uint8_t>(s);
  return t;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. C++ runs the initialisation of a local static once even if several threads arrive
// together. If building throws, the next call tries again.
const CommandTable& ReferenceCommandTable() {
  static const CommandTable table = MakeReferenceTable();
  return table;
}

}  // namespace qv::tools
