// The numbers of the engine's messages, each under one name. A report
// passes the number; the text comes from the project's message catalogue,
// or from the engine for the numbers marked "built-in" (core/
// message_catalog.cpp). The comments name the arguments a text is
// formatted with, where it takes any.
#pragma once

#include <cstdint>

namespace qv {

// Six decimal digits: 100000-110200 script, file and resource errors,
// 900000-901040 internal errors.
using MessageNumber = int32_t;

// --- The engine itself ------------------------------------------------------

// Built-in: the notices of the outside libraries ("/info", compiler check).
inline constexpr MessageNumber kLibraryNoticesMessage = 100000;
// Built-in: memory ran out.
inline constexpr MessageNumber kOutOfMemoryMessage = 100010;

// --- Files and pack files (built-in texts) ------------------------------------

inline constexpr MessageNumber kFileUnreadableMessage = 104010;   // file name
inline constexpr MessageNumber kFileOutOfMemoryMessage = 104030;  // file name
inline constexpr MessageNumber kFileMissingMessage = 104060;      // file name
inline constexpr MessageNumber kPackDamagedMessage = 104100;      // pack, entry
inline constexpr MessageNumber kTooManyFoldersMessage = 104110;
inline constexpr MessageNumber kFoldersTooDeepMessage = 104111;
inline constexpr MessageNumber kPackVersionMessage = 104120;         // pack
inline constexpr MessageNumber kTooManyPacksMessage = 104130;        // limit
inline constexpr MessageNumber kTooManyPackEntriesMessage = 104140;  // limit
inline constexpr MessageNumber kDuplicatePackEntryMessage = 104150;  // entry
inline constexpr MessageNumber kInflateFailedMessage = 106010;       // file name
inline constexpr MessageNumber kInflateBufferMessage = 900040;       // file name
inline constexpr MessageNumber kPackOpenFailedMessage = 901040;      // pack

// --- Project tables -----------------------------------------------------------

// The global variable table is not of version 555.
inline constexpr MessageNumber kVariableTableVersionMessage = 105000;
inline constexpr MessageNumber kProjectTitleTooLongMessage = 901000;
// The game size or the game-thread mode of the project configuration.
inline constexpr MessageNumber kProjectValueOutOfRangeMessage = 901020;
// A script-list record whose index is not below the count.
inline constexpr MessageNumber kScriptListIndexMessage = 901030;
// A variable definition names a variable beyond the table.
inline constexpr MessageNumber kDefinitionBeyondTableMessage = 900070;

// --- Scripts, commands and their arguments -------------------------------------

// Damaged script data: a task past the end of its file, a snapshot text
// that is not one, a memory slot or record number beyond the tables.
inline constexpr MessageNumber kInternalErrorMessage = 900000;
// An instruction of a command slot without a command.
inline constexpr MessageNumber kUnknownCommandMessage = 900050;
// Failed range checks of arguments; each starts with the command's and the
// keyword's names.
inline constexpr MessageNumber kArgOutOfRangeMessage = 101000;        // value, min, max
inline constexpr MessageNumber kArgBelowMinimumMessage = 101010;      // value, min
inline constexpr MessageNumber kArgAboveCountMessage = 101240;        // value, count
inline constexpr MessageNumber kArgNotColourOrNoneMessage = 101020;   // value
inline constexpr MessageNumber kArgNotColourMessage = 101030;         // value
inline constexpr MessageNumber kArgAboveThreeMessage = 101210;        // value, 3
inline constexpr MessageNumber kArgNegativeMessage = 101220;          // value
// A keyword value the command refuses: command, keyword, value.
inline constexpr MessageNumber kBadKeywordValueMessage = 101310;

// --- Expressions and variables ---------------------------------------------------

inline constexpr MessageNumber kTooManyElementsMessage = 101100;  // over 4,000,000
inline constexpr MessageNumber kNoElementsMessage = 101110;       // 0 or fewer
// A value stored into a variable of another type.
inline constexpr MessageNumber kWrongVariableTypeMessage = 101140;
// An assignment to a system variable that cannot be written.
inline constexpr MessageNumber kSystemVariableReadOnlyMessage = 101150;
inline constexpr MessageNumber kIndexOutOfRangeMessage = 107010;
// Indices after the reference of an indirect system variable.
inline constexpr MessageNumber kWrongIndexCountMessage = 107020;
// A variable number of 1000 or more without a record.
inline constexpr MessageNumber kNoSuchVariableMessage = 108010;
// An indirect system variable whose target has the wrong type.
inline constexpr MessageNumber kIndirectTargetTypeMessage = 108230;
// A string used as an index, or in "+", "=" or "!" with a number.
inline constexpr MessageNumber kStringAndNumberMessage = 160010;
// An unknown expression opcode, or a token string that cannot be run at all:
// truncated tokens, too few operands, a full stack or too deep brackets.
inline constexpr MessageNumber kBadExpressionTokenMessage = 900030;

// --- Control flow and tasks -------------------------------------------------------

// A block or loop command without its opener: command twice, opener.
inline constexpr MessageNumber kNoOpenBlockMessage = 101300;
// An IF, loop or call stack at its limit: command twice, limit.
inline constexpr MessageNumber kNestingTooDeepMessage = 101600;
inline constexpr MessageNumber kLoopEndWithoutLoopMessage = 108120;
inline constexpr MessageNumber kLabelNotFoundMessage = 108180;     // label name
inline constexpr MessageNumber kTaskPathIsGroupMessage = 101293;   // command, path
inline constexpr MessageNumber kNoSuchTaskMessage = 101400;        // command, path
inline constexpr MessageNumber kSystemTaskCannotEndMessage = 101420;  // command
// A snapshot names a script the list does not hold: command 95, name.
inline constexpr MessageNumber kSnapshotScriptUnknownMessage = 102130;

// --- Message text and variable queries --------------------------------------------

// The message text would exceed its buffer.
inline constexpr MessageNumber kMessageTextFullMessage = 102000;
// A value text longer than 1024 bytes.
inline constexpr MessageNumber kValueTextTooLongMessage = 102030;
// The first-character kind of an empty string: command, keyword.
inline constexpr MessageNumber kEmptyStringCharKindMessage = 101450;

// --- Strings and arrays -------------------------------------------------------------

// A conversion between two numeric types or two equal types.
inline constexpr MessageNumber kConvertSameTypesMessage = 108200;
// A text that cannot be read as a number.
inline constexpr MessageNumber kNotANumberMessage = 108210;
// A string operation on a variable that is not a string.
inline constexpr MessageNumber kNotAStringMessage = 108220;
inline constexpr MessageNumber kExtractStartPastEndMessage = 120010;
inline constexpr MessageNumber kExtractCountPastEndMessage = 120020;
inline constexpr MessageNumber kRemoveStartPastEndMessage = 120110;
inline constexpr MessageNumber kRemoveCountPastEndMessage = 120120;

// --- Save data -------------------------------------------------------------------------

inline constexpr MessageNumber kSaveOpenMessage = 102100;       // command, keyword, name
inline constexpr MessageNumber kSaveNoRecordMessage = 102110;   // command, keyword
// A record of another type than the variable: command, declaring command.
inline constexpr MessageNumber kSaveTypeMismatchMessage = 102120;
// command, path, errno number, errno text
inline constexpr MessageNumber kSaveCreateMessage = 102140;
inline constexpr MessageNumber kSaveNameSeparatorMessage = 102150;  // command, name
inline constexpr MessageNumber kSaveNameTooLongMessage = 102160;    // command, name
// A record made pending twice: command, keyword, record.
inline constexpr MessageNumber kSaveRecordPendingMessage = 102170;
inline constexpr MessageNumber kSaveBadMagicMessage = 108030;
inline constexpr MessageNumber kSaveBadVersionMessage = 108040;
inline constexpr MessageNumber kSaveCgRecordAsVariableMessage = 108050;
inline constexpr MessageNumber kSaveDataSizeMessage = 108070;
inline constexpr MessageNumber kSaveDimensionCountMessage = 108080;
inline constexpr MessageNumber kSaveDimensionSizeMessage = 108090;
inline constexpr MessageNumber kSaveVariableRecordAsCgMessage = 108100;
inline constexpr MessageNumber kSaveDamagedCgImageMessage = 108110;

// --- Object trees -----------------------------------------------------------------------

// A group of a path missing while creating: the group's name.
inline constexpr MessageNumber kPathGroupMissingMessage = 100230;
// A space in an object name where none is allowed: the path.
inline constexpr MessageNumber kSpaceInObjectNameMessage = 100242;
// A null path handed to the tree.
inline constexpr MessageNumber kNullPathMessage = 900020;

// --- Images and CGs -----------------------------------------------------------------------

// Image files: the command's name and the file name, or the file name.
inline constexpr MessageNumber kUnknownImageTypeMessage = 100030;
inline constexpr MessageNumber kNotBmpMessage = 100070;
inline constexpr MessageNumber kBmpPixelOffsetMessage = 100080;
inline constexpr MessageNumber kCompressedBmpMessage = 100090;
inline constexpr MessageNumber kImageTooLargeMessage = 100091;
inline constexpr MessageNumber kTopDownBmpMessage = 100092;
inline constexpr MessageNumber kPngRefusedMessage = 100200;
inline constexpr MessageNumber kJpegFailedMessage = 100210;
inline constexpr MessageNumber kGifFailedMessage = 100215;
inline constexpr MessageNumber kPsdRefusedMessage = 100220;
// CG commands.
inline constexpr MessageNumber kNoPriorityMessage = 100240;            // command
inline constexpr MessageNumber kCanvasNeedsBothSizesMessage = 100243;  // command
// A new menu item without a caption: command, path.
inline constexpr MessageNumber kMenuItemNoCaptionMessage = 100260;
// A CG that does not exist, with nothing to make it from: command, path.
inline constexpr MessageNumber kCgMissingNoSourceMessage = 101230;
// A named CG that does not exist: command, path.
inline constexpr MessageNumber kCgMissingMessage = 101250;
// A menu bar's menu that does not exist: command, path.
inline constexpr MessageNumber kMenuMissingMessage = 101250;
// A file or a CG to share given for a group: command, path.
inline constexpr MessageNumber kSourceForGroupMessage = 101280;
// A pixel query without both coordinates: command, keyword.
inline constexpr MessageNumber kPixelPointMissingMessage = 101295;
// Command 2's refused keyword combinations: command, keyword.
inline constexpr MessageNumber kSwapWithRectMessage = 101281;
inline constexpr MessageNumber kRotateWithRectMessage = 101282;
inline constexpr MessageNumber kMosaicWithRectMessage = 101283;
inline constexpr MessageNumber kScatterWithRectMessage = 101284;
inline constexpr MessageNumber kCopyWithoutDestinationMessage = 101296;
inline constexpr MessageNumber kSwapWithoutDestinationMessage = 101297;
inline constexpr MessageNumber kBlitWithoutDestinationMessage = 101298;
// A destination of command 2 that names a group: command, path.
inline constexpr MessageNumber kDestinationIsGroupMessage = 101291;
// A masked layer and its mask differ in size: layer, width, height, mask,
// width, height.
inline constexpr MessageNumber kMaskSizeMismatchMessage = 100310;

// --- Windows ------------------------------------------------------------------------------

// A new sub-window without a title: command.
inline constexpr MessageNumber kWindowTitleRequiredMessage = 101320;
// Hiding the main window: command, keyword, window index.
inline constexpr MessageNumber kMainWindowHideMessage = 101330;
// The host refused the display mode of full screen (the run goes on).
inline constexpr MessageNumber kDisplayModeRefusedMessage = 105210;

}  // namespace qv
