// The hand-over from the script compiler in development mode: the engine
// starts "system\ZERuz\ZERuz.exe qv", and takes the compiled files and the
// project folder from it through two named shared-memory blocks.
//
// The exchange block (512 bytes): ready word at 0 (compiler), go word at 4
// (engine), result byte at 12 (1 success), file count at 16, file block size
// at 20 (0 means 16), version 555 at 128, and at 132 the program folder
// (engine) that the compiler replaces with the project folder. The file
// block: per file u32 name length with its nul, the name, u32 size, data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/file_locator.h"

namespace qv {

struct Engine;

inline constexpr char kCompilerProgram[] = "system\\ZERuz\\ZERuz.exe";
inline constexpr char kCompilerExchangeBlockName[] = "TAVIROCompilerFileMapObject";
inline constexpr char kCompilerFileBlockName[] = "TAVIROCompilerFileMapObject2";
// Held for the whole hand-over: the block names are the user's, so one game
// in development mode at a time uses them.
inline constexpr char kCompilerHandOverLockName[] = "TAVIROCompilerHandOver";
inline constexpr size_t kCompilerExchangeBlockSize = 512;
inline constexpr uint32_t kCompilerExchangeVersion = 555;
inline constexpr size_t kCompilerFolderOffset = 132;
inline constexpr size_t kCompilerFolderMaxBytes = 260;

// How long the hand-over waits: for the compiler to be ready and again for
// it to end (a compiler that hangs is stopped and the hand-over fails), and
// for another game's hand-over to finish before saying that another game is
// compiling.
struct CompilerWaits {
  uint32_t compiler_ms = 5 * 60 * 1000;
  uint32_t other_hand_over_ms = 30 * 1000;
};

// The files of a file block; false when a name or data runs past the block
// or the count claims more files than it holds.
bool ParseCompilerFileBlock(std::span<const uint8_t> block, int32_t count, std::vector<CompilerFile>& files);

// What the compiler left once it ended: its result (byte 12), the files of
// the file block (`file_count` of them, the count it gave before the go
// word) and the project folder (at 132). 0 success; 1 the compiler reports
// failure (it has shown why); -1 a damaged file block.
int ReadCompilerAnswer(std::span<const uint8_t, kCompilerExchangeBlockSize> exchange,
                       std::span<const uint8_t> file_block, int32_t file_count, std::vector<CompilerFile>& files,
                       std::string& project_folder);

// 0 when the compiler program can be opened for reading; else 1 after the
// library notices (message 100000) under the title "License Information".
int CheckCompilerPresent(Engine& engine);

// Runs the compiler and takes its files (searched by the locator after the
// cache) and its project folder (the new current folder).
// `while_compiling` runs once the compiler has started (the engine tables
// are made then). 0 success; 1 compiler missing, not started, ended early,
// reporting failure or another game's hand-over still running; -1 shared
// memory (also the hand-over lock) that cannot be made, a damaged hand-over
// or a compiler past its time (the message of a failed exchange).
int RunCompilerBridge(Engine& engine, void (*while_compiling)(Engine& engine));

}  // namespace qv
