// libFuzzer target for the fields the script compiler leaves in the
// hand-over blocks: the input is the 512-byte exchange block (result byte,
// file count, file block size, project folder), then the file block. The
// file block is as large as its size field says (16 for 0), zero beyond the
// input, as the engine's shared memory is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "script/compiler_bridge.h"

namespace {

// Larger file blocks only repeat zeros: the target keeps its memory small.
constexpr uint32_t kLargestFileBlock = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exchange(qv::kCompilerExchangeBlockSize, 0);
  std::copy(data, data + std::min(size, exchange.size()), exchange.begin());
  const int32_t file_count = qv::LoadI32Le(exchange.data() + 16);
  uint32_t block_size = qv::LoadU32Le(exchange.data() + 20);
  if (block_size == 0) block_size = 16;
  std::vector<uint8_t> file_block(std::min(block_size, kLargestFileBlock), 0);
  if (size > exchange.size()) {
    std::copy(data + exchange.size(), data + std::min(size, exchange.size() + file_block.size()), file_block.begin());
  }
  std::vector<qv::CompilerFile> files;
  std::string folder;
  qv::ReadCompilerAnswer(std::span<const uint8_t, qv::kCompilerExchangeBlockSize>(exchange.data(), exchange.size()),
                         file_block, file_count, files, folder);
  return 0;
}
