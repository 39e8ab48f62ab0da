// Binding the compression companions at start-up: the zlib-format library
// "VUDOZ.DLL" by ordinal and the snappy-format library "VUROD.DLL" by name.
// A missing library or entry is shown in a message box; neither stops the
// binding, but start-up later refuses to go on without the snappy library,
// because saves are compressed with it.
#pragma once

#include "companion/library_loader.h"
#include "companion/snappy_companion.h"
#include "companion/zlib_companion.h"

namespace qv {

struct Engine;

struct CompanionEntries {
  bool zlib_loaded = false;
  companion::ZlibDecompressFn zlib_decompress = nullptr;  // ordinal 1
  companion::ZlibCompressFn zlib_compress = nullptr;      // ordinal 2

  bool snappy_loaded = false;
  companion::SnappyCompressedLengthFn snappy_compressed_length = nullptr;
  companion::SnappyCompressFn snappy_compress = nullptr;
  companion::SnappyUncompressedLengthFn snappy_uncompressed_length = nullptr;
  companion::SnappyUncompressFn snappy_uncompress = nullptr;
};

// Binds every companion through `loader` into the engine's entries.
void BindCompanionLibraries(Engine& engine, const companion::LibraryLoader& loader);

}  // namespace qv
