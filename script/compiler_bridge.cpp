#include "script/compiler_bridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/library_notices.h"
#include "core/message_box.h"
#include "script/script_state.h"

namespace qv {

namespace {

constexpr size_t kReadyOffset = 0;
constexpr size_t kGoOffset = 4;
constexpr size_t kResultOffset = 12;
constexpr size_t kFileCountOffset = 16;
constexpr size_t kBlockSizeOffset = 20;
constexpr size_t kVersionOffset = 128;
constexpr uint32_t kPollMilliseconds = 10;

// The ready and go words are written by the other process.
uint32_t LoadWord(uint8_t* block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset)).load();
}
void StoreWord(uint8_t* block, size_t offset, uint32_t value) {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset)).store(value);
}

void ShowCommunicationFailure(Engine& engine) {
  ShowMessageText(engine, std::nullopt, BuiltinText("TAVIROコンパイラとデータ通信が出来ませんでした。"));
}

// The text of the folder field, up to its nul and never past the field.
std::string FolderText(const uint8_t* block) {
  const uint8_t* begin = block + kCompilerFolderOffset;
  const uint8_t* end = std::find(begin, begin + kCompilerFolderMaxBytes, uint8_t{0});
  return std::string(begin, end);
}

// A deadline in real time: the compiler is another process, and the
// engine's own clock may be the virtual one, which stands still here.
class Deadline {
 public:
  explicit Deadline(uint32_t ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool Passed() const { return std::chrono::steady_clock::now() >= end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

// False when the compiler still runs at the deadline.
bool WaitUntilEnded(Engine& engine, platform::WatchedProcess& compiler, const Deadline& deadline) {
  while (!compiler.HasEnded()) {
    if (deadline.Passed()) return false;
    engine.platform.clock->Sleep(kPollMilliseconds);
  }
  return true;
}

// Takes the user's hand-over lock into `lock`, waiting for another game's
// hand-over to end. 0 taken; 1 after the box that says another game is
// compiling; -1 at once, after the box of a failed exchange, when the lock
// cannot be made at all (waiting would not mend that).
int TakeHandOverLock(Engine& engine, std::unique_ptr<platform::InstanceLock>& lock) {
  using Outcome = platform::SharedLockAttempt::Outcome;
  platform::SharedMemory& shared = *engine.platform.shared_memory;
  const Deadline deadline(engine.script->compiler_waits.other_hand_over_ms);
  for (;;) {
    platform::SharedLockAttempt attempt = shared.TryLock(kCompilerHandOverLockName);
    if (attempt.outcome == Outcome::kTaken) {
      lock = std::move(attempt.lock);
      return 0;
    }
    if (attempt.outcome == Outcome::kCannotBeMade) {
      ShowCommunicationFailure(engine);
      return -1;
    }
    if (deadline.Passed()) break;
    engine.platform.clock->Sleep(kPollMilliseconds);
  }
  ShowMessageText(engine, std::nullopt, BuiltinText("別のゲームがTAVIROコンパイラでコンパイル中です。"));
  return 1;
}

// The project folder becomes the current folder; an empty text keeps it.
bool EnterProjectFolder(Engine& engine, const std::string& folder) {
  if (folder.empty()) return true;
  const std::optional<std::string> host = engine.platform.files->ToHostPath(folder);
  if (!host || !engine.platform.files->IsDirectory(folder)) return false;
  engine.platform.files->SetCurrentFolder(*host);
  engine.core.paths.project_folder = folder;
  return true;
}

}  // namespace

bool ParseCompilerFileBlock(std::span<const uint8_t> block, int32_t count, std::vector<CompilerFile>& files) {
  files.clear();
  if (count <= 0) return true;
  ByteReader reader(block);
  // Each file takes at least its two length words.
  if (static_cast<uint64_t>(count) > block.size() / 8) return false;
  files.resize(static_cast<size_t>(count));
  for (CompilerFile& file : files) {
    const std::span<const uint8_t> name = reader.Bytes(reader.U32());
    file.name.assign(name.begin(), std::find(name.begin(), name.end(), uint8_t{0}));
    const std::span<const uint8_t> data = reader.Bytes(reader.U32());
    file.data.assign(data.begin(), data.end());
    if (!reader.ok()) return false;
  }
  return true;
}

int ReadCompilerAnswer(std::span<const uint8_t, kCompilerExchangeBlockSize> exchange,
                       std::span<const uint8_t> file_block, int32_t file_count, std::vector<CompilerFile>& files,
                       std::string& project_folder) {
  files.clear();
  project_folder.clear();
  if (static_cast<int8_t>(exchange[kResultOffset]) != 1) return 1;
  try {
    if (!ParseCompilerFileBlock(file_block, file_count, files)) return -1;
  } catch (const std::bad_alloc&) {
    files.clear();
    return -1;
  }
  project_folder = FolderText(exchange.data());
  return 0;
}

int CheckCompilerPresent(Engine& engine) {
  if (engine.platform.files->Open(kCompilerProgram, platform::OpenMode::kRead)) return 0;
  engine.core.errors.dialog_title = std::string(kLicenseDialogTitle);
  ShowError(engine, kLibraryNoticesMessage, StopRun::kYes);
  return 1;
}

int RunCompilerBridge(Engine& engine, void (*while_compiling)(Engine& engine)) {
  if (CheckCompilerPresent(engine) != 0) return 1;

  // The compiler is another process: the platform's blocks are the host's
  // named shared memory on every back end (files of the user's private
  // runtime folder where there is one; the compiler inherits the
  // environment that names it). Closing a region the engine created
  // unlinks its name.
  platform::SharedMemory& shared = *engine.platform.shared_memory;
  std::unique_ptr<platform::InstanceLock> hand_over;
  if (const int locked = TakeHandOverLock(engine, hand_over); locked != 0) return locked;
  // With the lock held no other hand-over of the user runs: blocks of these
  // names are leftovers of a run that was killed during its hand-over.
  shared.Remove(kCompilerExchangeBlockName);
  shared.Remove(kCompilerFileBlockName);
  std::unique_ptr<platform::SharedRegion> exchange =
      shared.Create(kCompilerExchangeBlockName, kCompilerExchangeBlockSize);
  if (!exchange) {
    ShowCommunicationFailure(engine);
    return -1;
  }
  uint8_t* block = exchange->data();
  std::memset(block, 0, kCompilerExchangeBlockSize);
  StoreU32Le(block + kVersionOffset, kCompilerExchangeVersion);
  const std::string& program_folder = engine.core.paths.program_folder;
  std::memcpy(block + kCompilerFolderOffset, program_folder.data(),
              SjisCutLength(program_folder, kCompilerFolderMaxBytes));

  const std::optional<std::string> program = engine.platform.files->ToHostPath(kCompilerProgram);
  const std::string arguments[] = {program.value_or(std::string()), "qv"};
  // Watched: the compiler really runs on every back end, also headless.
  std::unique_ptr<platform::WatchedProcess> compiler = engine.platform.processes->StartWatched(arguments);
  if (!compiler) {
    exchange.reset();
    ShowMessageText(engine, std::nullopt, BuiltinText("TAVIROコンパイラを起動できませんでした。"));
    return 1;
  }

  engine.platform.clock->Sleep(kPollMilliseconds);
  if (while_compiling != nullptr) while_compiling(engine);

  const uint32_t compiler_ms = engine.script->compiler_waits.compiler_ms;
  const Deadline ready_deadline(compiler_ms);
  while (LoadWord(block, kReadyOffset) != 1) {
    // A compiler that ends before it is ready has told the user why.
    if (compiler->HasEnded()) return 1;
    // One that never gets ready is stopped as `compiler` is released.
    if (ready_deadline.Passed()) {
      ShowCommunicationFailure(engine);
      return -1;
    }
    engine.platform.clock->Sleep(kPollMilliseconds);
  }

  const int32_t file_count = LoadI32Le(block + kFileCountOffset);
  uint32_t block_size = LoadU32Le(block + kBlockSizeOffset);
  if (block_size == 0) block_size = 16;
  std::unique_ptr<platform::SharedRegion> file_block = shared.Create(kCompilerFileBlockName, block_size);
  if (!file_block) {
    // The compiler waits for the go word that will never come: it is
    // stopped as `compiler` is released.
    ShowCommunicationFailure(engine);
    return -1;
  }
  std::memset(file_block->data(), 0, block_size);
  StoreWord(block, kGoOffset, 1);
  if (!WaitUntilEnded(engine, *compiler, Deadline(compiler_ms))) {
    ShowCommunicationFailure(engine);
    return -1;
  }

  std::vector<CompilerFile> files;
  std::string project_folder;
  const int answer =
      ReadCompilerAnswer(std::span<const uint8_t, kCompilerExchangeBlockSize>(block, kCompilerExchangeBlockSize),
                         std::span<const uint8_t>(file_block->data(), block_size), file_count, files, project_folder);
  file_block.reset();
  exchange.reset();
  // Any other result: the compiler has shown its own messages.
  if (answer > 0) return 1;
  if (answer < 0 || !EnterProjectFolder(engine, project_folder)) {
    ShowCommunicationFailure(engine);
    return -1;
  }
  engine.core.files.compiler_files = std::move(files);
  return 0;
}

}  // namespace qv
