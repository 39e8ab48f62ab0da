// Binding the companion libraries at start-up: the zlib-format library
// "VUDOZ.DLL" and the PNG library "ZIDEV.DLL" by ordinal, the snappy-format
// library "VUROD.DLL" by name, and later the WebP library "REVAV.DLL". A
// missing compression or PNG library or entry is shown in a message box;
// none stops the binding, but start-up later refuses to go on without the
// snappy library, because saves are compressed with it.
#pragma once

#include "companion/library_loader.h"
#include "companion/png_companion.h"
#include "companion/snappy_companion.h"
#include "companion/webp_companion.h"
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
  // The PNG library "ZIDEV.DLL": ordinals 1-3 decode, the encoder by name.
  bool png_loaded = false;
  companion::PngPreloadFn png_preload = nullptr;  // ordinal 1
  companion::PngLoadFn png_load = nullptr;        // ordinal 2
  companion::PngEndFn png_end = nullptr;          // ordinal 3
  companion::PngEncodeFn png_encode = nullptr;    // "ZIDEV_SAVE"
  // The WebP library "REVAV.DLL", ordinals 1-4; available once it loads.
  bool webp_available = false;
  companion::WebpVersionFn webp_version = nullptr;  // ordinal 1
  companion::WebpInfoFn webp_info = nullptr;        // ordinal 2
  companion::WebpDecodeFn webp_decode = nullptr;    // ordinal 3
  companion::WebpEncodeFn webp_encode = nullptr;    // ordinal 4
};

// Binds the companions of the first start-up step through `loader` into
// the engine's entries: "VUDOZ.DLL", "ZIDEV.DLL" and "VUROD.DLL".
void BindCompanionLibraries(Engine& engine, const companion::LibraryLoader& loader);

// Binds the WebP library "REVAV.DLL", later in start-up. Nothing is shown
// when it or one of its entries is missing: WebP files are then refused
// when they are loaded.
void BindWebpDll(Engine& engine, const companion::LibraryLoader& loader);

}  // namespace qv
