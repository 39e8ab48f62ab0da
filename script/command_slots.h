// The command numbers of the engine's 121 command slots: the number a
// compiled instruction carries, the command's index in the command table
// file and the slot of its handler. A handler passes its own number to
// argument fetching and to the messages that name the command.
#pragma once

namespace qv {

inline constexpr int kCommandSlotCount = 121;

// Slots whose commands do nothing at all.
inline constexpr int kNoOpCommandSlots[] = {0, 9, 77, 80, 82, 83, 84};
// Slots no command uses: an instruction there reports an unknown command.
inline constexpr int kUnusedCommandSlots[] = {16, 17, 18, 19, 29, 30, 31, 32, 33,  34,  35,  36,  37,
                                              38, 39, 40, 41, 59, 85, 113, 114, 115, 117, 118, 119, 120};

// CGs, text style and JPEG frame sequences.
inline constexpr int kCommandCg = 1;
inline constexpr int kCommandCgEdit = 2;
inline constexpr int kCommandCgDelete = 3;
inline constexpr int kCommandCgInfo = 4;
inline constexpr int kCommandEmote = 12;
inline constexpr int kCommandTextStyleSet = 26;
inline constexpr int kCommandTextStyleQuery = 27;
inline constexpr int kCommandTextEnd = 81;
inline constexpr int kCommandJpegSequence = 109;
inline constexpr int kCommandJpegSequenceFree = 110;
inline constexpr int kCommandJpegSequenceInfo = 111;

// Control flow: jumps, calls, IF blocks, loops and the wait.
inline constexpr int kCommandElseIf = 11;
inline constexpr int kCommandJump = 42;
inline constexpr int kCommandCall = 43;
inline constexpr int kCommandIf = 44;
inline constexpr int kCommandBlockJumpEnd = 45;
inline constexpr int kCommandBlockLeave = 46;
inline constexpr int kCommandBlockRepeat = 47;
inline constexpr int kCommandBlockEnd = 48;
inline constexpr int kCommandLoop = 55;
inline constexpr int kCommandLoopBreak = 56;
inline constexpr int kCommandLoopContinue = 57;
inline constexpr int kCommandLoopEnd = 58;
inline constexpr int kCommandReturn = 79;
inline constexpr int kCommandWait = 104;

// Tasks.
inline constexpr int kCommandTask = 95;
inline constexpr int kCommandEndTask = 96;
inline constexpr int kCommandTaskInfo = 97;

// Declarations, assignment, message text and the engine's switches.
inline constexpr int kCommandEnd = 13;
inline constexpr int kCommandSwitches = 14;
inline constexpr int kCommandDeclareReal = 25;
inline constexpr int kCommandFrameRate = 28;
inline constexpr int kCommandDeclareInt = 50;
inline constexpr int kCommandLabelExists = 52;
inline constexpr int kCommandAssign = 53;
inline constexpr int kCommandDeclareString = 92;
inline constexpr int kCommandVariableInfo = 103;
inline constexpr int kCommandAppendText = 108;
inline constexpr int kCommandAppendValueText = 112;

// Mathematics, strings and text files.
inline constexpr int kCommandMath = 60;
inline constexpr int kCommandProject = 61;
inline constexpr int kCommandReadTextLines = 98;
inline constexpr int kCommandStringArray = 102;

// Save data.
inline constexpr int kCommandLoadData = 54;
inline constexpr int kCommandSaveData = 86;
inline constexpr int kCommandDropPendingSaves = 87;

// Commands that do nothing but fetch and check their arguments, and
// command 51, which does not even fetch them.
inline constexpr int kCommandNop15 = 15;
inline constexpr int kCommandNop = 51;
inline constexpr int kCommandNop66 = 66;
inline constexpr int kCommandNop67 = 67;
inline constexpr int kCommandNop68 = 68;
inline constexpr int kCommandNop76 = 76;
inline constexpr int kCommandNop88 = 88;
inline constexpr int kCommandNop99 = 99;
inline constexpr int kCommandNop101 = 101;

// Windows, input, menus and the system's services.
inline constexpr int kCommandClipboardCopy = 5;
inline constexpr int kCommandClipboardPaste = 6;
inline constexpr int kCommandCsvRead = 7;
inline constexpr int kCommandCsvCount = 8;
inline constexpr int kCommandMessageBox = 10;
inline constexpr int kCommandFile = 20;
inline constexpr int kCommandFileInfo = 21;
inline constexpr int kCommandInputSwitches = 49;
inline constexpr int kCommandMenuItem = 62;
inline constexpr int kCommandMenuShow = 63;
inline constexpr int kCommandMenuDelete = 64;
inline constexpr int kCommandMenuQuery = 65;
inline constexpr int kCommandMouse = 69;
inline constexpr int kCommandRegRead = 78;
inline constexpr int kCommandScreen = 93;
inline constexpr int kCommandScriptList = 94;
inline constexpr int kCommandTrayIcon = 100;
inline constexpr int kCommandWindow = 105;
inline constexpr int kCommandWindowHide = 106;
inline constexpr int kCommandWindowInfo = 107;
inline constexpr int kCommandSystem = 116;

// Sound, movies, Theora video and Flash.
inline constexpr int kCommandFlashOpen = 22;
inline constexpr int kCommandFlashClose = 23;
inline constexpr int kCommandFlashQuery = 24;
inline constexpr int kCommandMovie = 70;
inline constexpr int kCommandMovieStop = 71;
inline constexpr int kCommandMovieQuery = 72;
inline constexpr int kCommandOgvPlay = 73;
inline constexpr int kCommandOgvStop = 74;
inline constexpr int kCommandOgvQuery = 75;
inline constexpr int kCommandSound = 89;
inline constexpr int kCommandSoundDelete = 90;
inline constexpr int kCommandSoundQuery = 91;

}  // namespace qv
