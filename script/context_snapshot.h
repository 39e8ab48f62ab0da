// The text form of a task's position and stacks, which the task commands
// write into a string variable and read back to rebuild a task. Numbers are
// written as letters, most significant nibble first, each nibble n as
// "a" + n: a byte as 2 letters, 16- and 32-bit values as 8.
//
//   8 magic bytes 1..8
//   IF depth (2), per entry: loop depth (2), IF index (8), end index (8)
//   call depth (2), per frame: IF depth (2), loop depth (2), return index
//     (8), file number (8)
//   loop depth (2), per entry: IF depth (2), start (8), end (8), low 32
//     bits of counter (8) and count (8)
//   first text-end value (8), instruction index (8), name length k (8),
//   then the k bytes of the script file's name
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qv {

struct Engine;
struct TaskContext;

inline constexpr size_t kSnapshotFixedBytes = 38;
inline constexpr size_t kSnapshotIfEntryBytes = 18;
inline constexpr size_t kSnapshotCallEntryBytes = 20;
inline constexpr size_t kSnapshotLoopEntryBytes = 34;
inline constexpr size_t kSnapshotNameLimit = 262;
// Full stacks and the longest name.
inline constexpr size_t kMaxSnapshotBytes = kSnapshotFixedBytes + 64 * (kSnapshotIfEntryBytes +
                                            kSnapshotCallEntryBytes + kSnapshotLoopEntryBytes) + kSnapshotNameLimit;

// Writes the snapshot into `buffer` (kMaxSnapshotBytes always suffice):
// the bytes written, or -1 for a null context or a buffer too small.
int WriteContextSnapshot(const Engine& engine, std::span<char> buffer, const TaskContext* context);
std::string ContextSnapshotText(const Engine& engine, const TaskContext& context);

// Rebuilds the context's stacks, text-end value, instruction index and file
// number from a snapshot: the bytes consumed; 0 after a reported failure
// (900000 for a text that is not a whole snapshot or has a depth beyond 64,
// of a stack or kept inside an entry; 102130 for a script name the list
// does not hold, 100010); -1 for a null context. The caller loads the file.
[[nodiscard]] int RestoreContextSnapshot(Engine& engine, std::string_view text, TaskContext* context);

}  // namespace qv
