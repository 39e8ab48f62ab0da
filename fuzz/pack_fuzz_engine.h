// The pack fuzz targets' engine: headless, with the companion libraries
// bound and a temporary program folder as its current folder, where each
// input is written as the files under test.
#pragma once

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
#include "core/file_locator.h"
#include "core/pack_file.h"
#include "core/pack_index.h"
#include "fuzz/fuzz_engine.h"
#include "platform/platform.h"

namespace qv::fuzz {

class PackFuzzEngine {
 public:
  PackFuzzEngine() {
    char pattern[] = "/tmp/qv-pack-fuzz-XXXXXX";
    folder_ = mkdtemp(pattern);
    platform_.files->SetCurrentFolder(folder_);
    BindCompanionLibraries(*engine_, companion::BuiltinLibraryLoader());
  }
  ~PackFuzzEngine() { std::filesystem::remove_all(folder_); }
  PackFuzzEngine(const PackFuzzEngine&) = delete;
  PackFuzzEngine& operator=(const PackFuzzEngine&) = delete;

  Engine& engine() { return *engine_; }

  // Writes `bytes` as the file `name` of the program folder.
  void WriteFile(const std::string& name, std::span<const uint8_t> bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Starts the next input on a fresh index and a fresh run: reports end
  // the run, and only the first one shows a dialog.
  void Reset() {
    engine_->core.files.search = {};
    engine_->core.files.packs = {};
    engine_->run.flags.quit = false;
    engine_->core.errors.dialog_shown = false;
  }

  // Locates and reads up to `limit` entries that `directory` (a pack's
  // bytes as written) names, as far as it parses.
  void ReadEntries(std::span<const uint8_t> pack, size_t limit) {
    PackHeader header;
    if (!ParsePackHeader(pack, header) || pack.size() < kPackHeaderBytes) return;
    const std::span<const uint8_t> directory = pack.subspan(kPackHeaderBytes);
    size_t position = 0;
    PackEntryRecord entry;
    for (size_t i = 0; i < limit && i < header.entry_count; ++i) {
      size_t next = 0;
      if (!ParsePackEntry(directory, position, entry, next)) return;
      FileLocation location;
      if (LocateFile(*engine_, location, entry.name, true) == 2) ReadPackEntry(*engine_, location, entry.name);
      position = next;
    }
  }

 private:
  HeadlessEngine headless_;
  platform::Platform& platform_ = *headless_.platform;
  Engine* engine_ = headless_.engine.get();
  std::string folder_;
};

}  // namespace qv::fuzz
