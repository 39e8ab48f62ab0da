// The numbers of the system variables (below 1000) the engine computes, by
// what they read. Ranges give their first and last number; the variables
// of a range read one thing each for consecutive slots (key slots, pads,
// windows).
#pragma once

#include <cstdint>

namespace qv::system_variable {

// --- Clock, system facts and the command line ---
inline constexpr int32_t kDateTime = 0;            // [field]: now 0-7, start-up 8-15
inline constexpr int32_t kMilliseconds = 1;        // [0] the clock, [1-4] script timers
inline constexpr int32_t kOsCode = 2;
inline constexpr int32_t kDirectXVersion = 3;
inline constexpr int32_t kSoundOn = 4;
inline constexpr int32_t kMemoryTotal = 5;
inline constexpr int32_t kMemoryLoad = 6;
inline constexpr int32_t kMemoryAvailable = 7;
inline constexpr int32_t kFolderReadOnly = 9;
inline constexpr int32_t kPi = 10;
inline constexpr int32_t kDebugMode = 11;
inline constexpr int32_t kCommandLineText = 12;    // [0] program path, [1-8] arguments
inline constexpr int32_t kCommandLineCount = 13;

// --- Files dropped on a window (the `DragFileList`) ---
inline constexpr int32_t kDroppedFileName = 14;    // [index]
inline constexpr int32_t kDroppedFileCount = 15;

// --- Loops, calls and task parameters ---
inline constexpr int32_t kLoopCounter = 48;
inline constexpr int32_t kConstant999 = 49;
inline constexpr int32_t kIndirectInt = 50;        // [reference]
inline constexpr int32_t kIndirectReal = 51;       // [reference]
inline constexpr int32_t kIndirectString = 52;     // [reference]
inline constexpr int32_t kCallIntArgument = 53;    // [1-16]
inline constexpr int32_t kCallRealArgument = 54;
inline constexpr int32_t kCallStringArgument = 55;
inline constexpr int32_t kCallArgumentGiven = 56;  // any type
inline constexpr int32_t kCallIntArgumentGiven = 57;
inline constexpr int32_t kCallRealArgumentGiven = 58;
inline constexpr int32_t kCallStringArgumentGiven = 59;
inline constexpr int32_t kReturnInt = 60;
inline constexpr int32_t kReturnReal = 61;
inline constexpr int32_t kReturnString = 62;
inline constexpr int32_t kReturnGiven = 63;  // any type
inline constexpr int32_t kReturnIntGiven = 64;
inline constexpr int32_t kReturnRealGiven = 65;
inline constexpr int32_t kReturnStringGiven = 66;
inline constexpr int32_t kTaskIntParameter = 67;  // [1-16]
inline constexpr int32_t kTaskRealParameter = 68;
inline constexpr int32_t kTaskStringParameter = 69;
inline constexpr int32_t kVariableTypeOf = 70;  // [reference]: the `VariableType`

// --- Folders, engine facts and the running task ---
inline constexpr int32_t kProgramFolder = 103;
inline constexpr int32_t kProjectFolder = 104;
inline constexpr int32_t kSaveFolder = 105;
inline constexpr int32_t kAppDataFolder = 106;
inline constexpr int32_t kDocumentsFolder = 107;
inline constexpr int32_t kEngineVersion = 108;
inline constexpr int32_t kFrameCount = 109;
inline constexpr int32_t kTaskPassStamp = 110;
inline constexpr int32_t kFirstScriptTimer = 111;
inline constexpr int32_t kSaveFolderMode = 112;
inline constexpr int32_t kGpuDrawingFlag = 113;
inline constexpr int32_t kDesktopBitsPerPixel = 114;
inline constexpr int32_t kDesktopWidth = 115;
inline constexpr int32_t kDesktopHeight = 116;

// --- What the windows ask of the script (the `WindowRequestFlags`) ---
inline constexpr int32_t kMaximiseRequest = 117;
inline constexpr int32_t kMinimiseRequest = 118;
inline constexpr int32_t kCloseRequest = 119;
inline constexpr int32_t kCaptionDoubleClickRequest = 120;

inline constexpr int32_t kScriptSetting = 121;  // engine setting 10
inline constexpr int32_t kMessageText = 122;    // the `TextStyle`'s text
inline constexpr int32_t kMessageTextClasses = 123;
inline constexpr int32_t kVariableTableValue = 124;
inline constexpr int32_t kCurrentTaskName = 125;
inline constexpr int32_t kTaskRootChildCount = 126;
inline constexpr int32_t kByteText = 127;  // [c]: one byte, the low byte of c
inline constexpr int32_t kCurrentCgFolder = 128;
inline constexpr int32_t kCurrentSoundFolder = 129;
inline constexpr int32_t kCurrentTaskFolder = 130;
inline constexpr int32_t kCurrentMenuFolder = 131;
inline constexpr int32_t kMenuCommand = 132;

// --- Cursor positions in logical coordinates of windows 0 to 3; window 0
// answers to two numbers each ---
inline constexpr int32_t kFirstCursorX = 133, kLastCursorX = 137;
inline constexpr int32_t kFirstCursorY = 138, kLastCursorY = 142;

// --- Input (the `InputState`): keys are reached by key index, through the
// `KeyMap` slot (number - first of the range), or as pad directions and
// buttons ([pad], [pad * 32 + button]) ---
inline constexpr int32_t kKeyCounter = 144;  // [key index]
inline constexpr int32_t kLastKeyCode = 145;
inline constexpr int32_t kLastMouseButton = 146;
inline constexpr int32_t kFirstSlotCounter = 147, kLastSlotCounter = 275;
inline constexpr int32_t kFirstPadDirectionCounter = 276, kLastPadDirectionCounter = 279;
inline constexpr int32_t kPadButtonCounter = 280;
inline constexpr int32_t kFirstSlotPressCount = 281, kLastSlotPressCount = 409;
inline constexpr int32_t kFirstPadDirectionPressCount = 410, kLastPadDirectionPressCount = 413;
inline constexpr int32_t kPadButtonPressCount = 414;
inline constexpr int32_t kFirstSlotKeyIndex = 415, kLastSlotKeyIndex = 542;
inline constexpr int32_t kFirstPadDirectionKeyIndex = 543, kLastPadDirectionKeyIndex = 546;
inline constexpr int32_t kPadButtonKeyIndex = 547;

}  // namespace qv::system_variable
