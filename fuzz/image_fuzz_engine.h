// The decoders' fuzz harness: a headless engine whose memory file cache
// holds the input as one image of a fixed type, loaded through
// LoadImageByType into a fresh CG record. Every input must end in an image
// or a refusal, never outside the file image or the pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cg/cg_record.h"
#include "cg/image_loader.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "core/engine.h"
#include "platform/selector/platform_selector.h"
#include "script/script_state.h"
#include "platform/platform.h"

namespace qv::fuzz {

class ImageFuzzEngine {
 public:
  explicit ImageFuzzEngine(uint8_t type) {
    AttachScriptState(*engine_);
    AttachCgState(*engine_);
    BindCompanionLibraries(*engine_, companion::BuiltinLibraryLoader());
    BindWebpDll(*engine_, companion::BuiltinLibraryLoader());
    engine_->core.files.cache.banks[0].entries.push_back(FileCacheEntry{"fuzz.png", type, nullptr});
  }

  // The input becomes the cached file "fuzz.png" (its type fixed above).
  void Hold(const uint8_t* data, size_t size) {
    FileCacheEntry& entry = engine_->core.files.cache.banks[0].entries[0];
    entry.data = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  }

  Engine& engine() { return *engine_; }

  void Decode(const uint8_t* data, size_t size) {
    Hold(data, size);
    CgRecord record;
    (void)LoadImageByType(*engine_, record, "fuzz.png");  // refusing the input is as good as decoding it
    // Only the first report shows a dialog; later ones just set the flag.
    engine_->run.flags.quit = false;
  }

 private:
  std::unique_ptr<platform::Platform> platform_ = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>(*platform_);
};

}  // namespace qv::fuzz
