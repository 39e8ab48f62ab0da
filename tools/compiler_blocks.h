// The two shared-memory blocks through which the script compiler hands its
// output to the engine in development mode, as the compiler side fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

struct CompilerFile {
  std::string name;  // engine path, e.g. "qvbin\qvcfg.qbn"
  std::vector<uint8_t> data;
};

// The file block: per file u32 name length (with its nul), the name and a
// nul, u32 size, the data.
std::vector<uint8_t> WriteCompilerFileBlock(const std::vector<CompilerFile>& files);

// The 512-byte exchange block as the compiler leaves it once it is ready.
struct CompilerExchange {
  uint32_t ready = 1;
  uint32_t go = 0;
  int8_t result = 1;  // 1 success
  int32_t file_count = 0;
  uint32_t block_size = 0;
  uint32_t version = 555;
  std::string folder;  // the project folder, at most 260 bytes
};
inline constexpr size_t kCompilerExchangeSize = 512;
// Throws std::invalid_argument for a folder over 260 bytes.
std::vector<uint8_t> WriteCompilerExchangeBlock(const CompilerExchange& exchange);

}  // namespace qv::tools
