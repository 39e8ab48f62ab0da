/*
 * Serialises compiler output into two byte layouts, a packed run of files and a fixed-size
 * exchange record, each built front to back.
 */
#include "tools/compiler_blocks.h"

#include <stdexcept>

#include "tools/byte_writer.h"

namespace qv::tools {

std::vector<uint8_t> WriteCompilerFileBlock(const std::vector<CompilerFile>& files) {
  ByteWriter w;
  for (const CompilerFile& file : files) {
    w.U32(static_cast<uint32_t>(file.name.size() + 1)).CString(file.name);
    w.U32(static_cast<uint32_t>(file.data.size())).Bytes(file.data);
  }
  return w.Take();
}

std::vector<uint8_t> WriteCompilerExchangeBlock(const CompilerExchange& exchange) {
  if (exchange.folder.size() > 260) throw std::invalid_argument("project folder over 260 bytes");
  ByteWriter w;
  w.U32(exchange.ready).U32(exchange.go).Zeros(4);
  w.U8(static_cast<uint8_t>(exchange.result)).Zeros(3);
  w.I32(exchange.file_count).U32(exchange.block_size).Zeros(104);
  w.U32(exchange.version).CString(exchange.folder);
  // The fields before the folder take 132 bytes and the folder at most 261 with its nul; the
  // length check above keeps this unsigned subtraction from wrapping.
  w.Zeros(kCompilerExchangeSize - w.size());
  return w.Take();
}

}  // namespace qv::tools
