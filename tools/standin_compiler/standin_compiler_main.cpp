// A stand-in for the script compiler "system\ZERuz\ZERuz.exe", for tests and
// the demo: it speaks the engine's hand-over protocol and delivers ready
// compiled files instead of compiling sources.
//
//   ZERuz.exe qv
//
// Beside the program:
//   output/     every file below it is delivered, named by its path below
//               output with "\" separators ("qvbin\qvcfg.qbn")
//   mode.txt    optional; its first word picks a failure for the tests:
//                 ok          (default) deliver and report success
//                 exit-early  end before the exchange is ready
//                 fail        deliver nothing and report failure
//                 overrun     claim five files more than the block holds
//                 never-ready open the exchange and never set the ready word
//                 never-ends  deliver, then never end after the go word
//   project.txt optional; the project folder to report (an engine path);
//               without it the program folder given by the engine
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/shared_memory.h"
#include "tools/compiler_blocks.h"

namespace {

namespace fs = std::filesystem;
using qv::tools::CompilerFile;

constexpr char kExchangeName[] = "TAVIROCompilerFileMapObject";
constexpr char kFileBlockName[] = "TAVIROCompilerFileMapObject2";
// A stuck engine must not keep the stand-in alive forever.
constexpr auto kGoTimeout = std::chrono::seconds(60);

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FirstWord(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "ok";
  return text.substr(begin, text.find_first_of(" \t\r\n", begin) - begin);
}

std::vector<CompilerFile> CollectOutput(const fs::path& output) {
  std::vector<CompilerFile> files;
  std::error_code error;
  if (!fs::is_directory(output, error)) return files;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(output)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    const std::optional<std::string> name = qv::platform::FileSystem::ToEnginePath(
        fs::relative(path, output).generic_string());
    if (!name) continue;
    const std::string bytes = ReadText(path);
    files.push_back(CompilerFile{*name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  return files;
}

uint32_t LoadWord(uint8_t* block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset)).load();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "qv") != 0) return 2;
  const fs::path home = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string mode = FirstWord(ReadText(home / "mode.txt"));
  if (mode == "exit-early") return 3;

  // The engine's place for the blocks: this program inherits its environment.
  auto shared = qv::platform::CreatePosixSharedMemory();
  auto exchange = shared->Open(kExchangeName, qv::tools::kCompilerExchangeSize);
  if (!exchange) return 4;
  uint8_t* block = exchange->data();

  // A hung compiler: the engine must stop it (the time limit below ends
  // it otherwise).
  if (mode == "never-ready") {
    std::this_thread::sleep_for(kGoTimeout);
    return 7;
  }

  qv::tools::CompilerExchange reply;
  const char* given_folder = reinterpret_cast<const char*>(block + 132);
  reply.folder.assign(given_folder, strnlen(given_folder, 260));
  const std::string project = ReadText(home / "project.txt");
  if (!project.empty()) reply.folder = project.substr(0, project.find_first_of("\r\n"));

  std::vector<CompilerFile> files;
  if (mode == "fail") {
    reply.result = 0;
  } else {
    files = CollectOutput(home / "output");
  }
  const std::vector<uint8_t> file_block = qv::tools::WriteCompilerFileBlock(files);
  reply.file_count = static_cast<int32_t>(files.size()) + (mode == "overrun" ? 5 : 0);
  reply.block_size = static_cast<uint32_t>(file_block.size());

  // Everything but the go word, then the ready word last.
  std::vector<uint8_t> image = qv::tools::WriteCompilerExchangeBlock(reply);
  std::memcpy(block + 8, image.data() + 8, image.size() - 8);
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block)).store(1);

  const auto deadline = std::chrono::steady_clock::now() + kGoTimeout;
  while (LoadWord(block, 4) != 1) {
    if (std::chrono::steady_clock::now() > deadline) return 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!file_block.empty()) {
    auto files_region = shared->Open(kFileBlockName, file_block.size());
    if (!files_region) return 6;
    std::memcpy(files_region->data(), file_block.data(), file_block.size());
  }
  if (mode == "never-ends") std::this_thread::sleep_for(kGoTimeout);
  return 0;
}
