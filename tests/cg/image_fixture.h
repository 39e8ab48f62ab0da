// A fresh engine with its companions bound, a game folder for image files,
// one CG record to load into, and writers of small BMP, PNG and JPEG files
// whose every byte the test decides.
#pragma once

#include "tools/image_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cg/cg_record.h"
#include "cg/image_loader.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "core/engine.h"
#include "script/script_state.h"
#include "tests/companion/test_data.h"
#include "tests/core/engine_fixture.h"

namespace qv::test {

// The numbers the decoders report; the catalogue text of each starts with
// "E" and the number, so a report shows which one it was.
inline constexpr MessageNumber kImageMessages[] = {100010, 100070, 100080, 100090, 100091,
                                                   100092, 100200, 100210, 100215, 100220};

class ImageFixture : public ::testing::Test {
 protected:
  ImageFixture() {
    engine().core.files.search.image_extension_order = {1, 2, 3, 4, 5, 6, 0, 0};
    MessageCatalog& catalog = engine().core.errors.catalog;
    AddCatalogText(catalog, 100030, "E100030 %s [%s]");
    AddCatalogText(catalog, 104010, "E104010 [%s]");
    for (MessageNumber number : kImageMessages) AddCatalogText(catalog, number, "E" + std::to_string(number) + " [%s]");
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    BindWebpDll(engine(), companion::BuiltinLibraryLoader());
  }

  Engine& engine() { return fixture_.engine(); }
  void WriteGameFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
    fixture_.root.WriteFile("Game Folder/" + relative, bytes);
  }
  std::vector<uint8_t> ReadGameFile(const std::string& relative) {
    return fixture_.root.ReadFile("Game Folder/" + relative);
  }

  // An entry of the memory file cache, with the type it claims.
  void CacheFile(const std::string& name, uint8_t type, const std::vector<uint8_t>& bytes) {
    engine().core.files.cache.banks[0].entries.push_back(
        FileCacheEntry{name, type, std::make_shared<const std::vector<uint8_t>>(bytes)});
  }

  int Load(std::string_view name) { return LoadImageByType(engine(), record_, name); }
  // Loads `bytes` as a game's packer delivers a QCG picture: under an image
  // name ("x.png"), with the QCG type (here a memory cache entry's, which
  // replaces any earlier one of the name).
  int LoadQcgBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::vector<FileCacheEntry>& entries = engine().core.files.cache.banks[0].entries;
    std::erase_if(entries, [&](const FileCacheEntry& entry) { return entry.name == name; });
    CacheFile(name, kFileTypeQcg, bytes);
    return Load(name);
  }
  // Writes the file into the game folder and loads it.
  int LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteGameFile(name, bytes);
    return Load(name);
  }

  // The loaded pixel at (x, y) as 0xAARRGGBB.
  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t value = 0;
    std::memcpy(&value, record_.pixels + (static_cast<size_t>(y) * record_.width + x) * 4, 4);
    return value;
  }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(record_.pixels, record_.pixels + size_t{4} * record_.width * record_.height);
  }

  // "E<number>" of the last report ("" for none), and a fresh start for the
  // next one: quit flag cleared, the error dialog ready to show again.
  std::string TakeReport() {
    const std::string composed = engine().core.errors.composed;
    engine().core.errors.composed.clear();
    engine().core.errors.dialog_shown = false;
    engine().run.flags.quit = false;
    return composed.substr(0, composed.find(' '));
  }
  // How many transcript lines (boxes and dialogs) hold `text` (UTF-8).
  size_t TranscriptCount(std::string_view text) const {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  EngineFixture fixture_{AttachScriptState, AttachCgState};
  CgRecord record_;
};

// --- File writers ---

// A BMP file: the 54 header bytes, `palette` (4 bytes an entry) and the
// stored rows exactly as given.
struct BmpFile {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  uint32_t pixel_offset = 0;  // 0: right after the palette
  std::vector<uint32_t> palette{};
  std::vector<uint8_t> rows{};

  std::vector<uint8_t> Bytes() const;
};

// A PNG of one IDAT chunk, rows unfiltered. `rows` holds the raw samples of
// each row without the filter byte; `palette` holds R, G, B triples and
// `transparency` the tRNS chunk, both left out when empty.
struct PngFile {
  int32_t width = 1;
  int32_t height = 1;
  uint8_t depth = 8;
  uint8_t colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  std::vector<uint8_t> palette{};
  std::vector<uint8_t> transparency{};
  std::vector<std::vector<uint8_t>> rows{};

  std::vector<uint8_t> Bytes() const;
};

using tools::WriteJpeg;

// libjpeg's own decode of a file as R, G, B triples (grey files widened),
// for comparing with the engine's B, G, R, A output; with `native` in the
// file's own colour space instead (`components` bytes a pixel).
struct JpegReference {
  int32_t width = 0;
  int32_t height = 0;
  int components = 3;
  std::vector<uint8_t> samples;
};
JpegReference DecodeJpegReference(const std::vector<uint8_t>& file, bool native = false);

}  // namespace qv::test
