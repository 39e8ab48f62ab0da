// libFuzzer target for the pack reader: the input is written as the one
// pack beside the program, the index is built from it and (with
// QV_FUZZ_PACK_READ) every entry its directory names is located and read.
// Every directory, offset and size must end in an entry or a refusal.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "companion/library_loader.h"
#include "core/engine.h"
#include "fuzz/fuzz_engine.h"
#include "core/pack_file.h"
#include "core/pack_index.h"
#include "platform/platform.h"

namespace {

constexpr size_t kMaxEntriesRead = 64;

struct FuzzEngine : qv::fuzz::HeadlessEngine {
  std::string folder;

  FuzzEngine() {
    char pattern[] = "/tmp/qv-pack-fuzz-XXXXXX";
    folder = mkdtemp(pattern);
    platform->files->SetCurrentFolder(folder);
    qv::BindCompanionLibraries(*engine, qv::companion::BuiltinLibraryLoader());
  }
  ~FuzzEngine() { std::filesystem::remove_all(folder); }
};

// Reads every entry the directory names (as far as it parses).
void ReadEntries(qv::Engine& engine, std::span<const uint8_t> pack) {
  qv::PackHeader header;
  if (!qv::ParsePackHeader(pack, header) || pack.size() < qv::kPackHeaderBytes) return;
  const std::span<const uint8_t> directory = pack.subspan(qv::kPackHeaderBytes);
  size_t position = 0;
  qv::PackEntryRecord entry;
  for (size_t i = 0; i < kMaxEntriesRead && i < header.entry_count; ++i) {
    size_t next = 0;
    if (!qv::ParsePackEntry(directory, position, entry, next)) return;
    qv::FileLocation location;
    if (qv::LocateFile(engine, location, entry.name, true) == 2) qv::ReadPackEntry(engine, location, entry.name);
    position = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine fuzz;
  qv::Engine& engine = *fuzz.engine;
  std::ofstream(fuzz.folder + "/data.qpf", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  engine.core.files.search = {};
  if (qv::BuildPackIndex(engine) == 0 && QV_FUZZ_PACK_READ) ReadEntries(engine, {data, size});
  // Reports end the run; the next input starts a fresh one.
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  return 0;
}
