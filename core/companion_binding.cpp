/*
 * Fills the engine's table of companion function pointers through a loader passed in by the
 * caller. Each library is loaded first, its loaded flag is set from the result, and its entries
 * are then looked up by ordinal or name and cast to their function types. A failed load leaves
 * that library's pointers untouched and the next library is still tried. A loaded flag says
 * nothing about single entries, so a pointer can be null while the flag is true.
 */
#include "core/companion_binding.h"

#include <string>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {
namespace {

// Loads a library; a failure is shown with the error number and its text,
// under an empty title.
const companion::CompanionLibrary* LoadCompanion(Engine& engine, const companion::LibraryLoader& loader,
                                               const char* name, const char* error_format_utf8) {
  // The loader fills this on failure; its code and text go into the %d and %s of the format, in
  // that order. Text that has no CP932 form is shown as empty.
  companion::LoadError error;
  const companion::CompanionLibrary* library = loader(name, &error);
  if (library == nullptr) {
    ShowMessageF(engine, "", BuiltinText(error_format_utf8), error.code,
                 Utf8ToCp932(error.text).value_or(std::string()));
  }
  return library;
}

// An entry that is missing is shown without a title.
template <typename Function>
void BindEntry(Engine& engine, void* entry, Function& slot, const char* missing_text_utf8) {
  // The slot is set before the check, so a missing entry leaves null there rather than an older
  // pointer. The cast takes its type from the slot, and nothing at run time checks that the
  // library's function has that signature; slot and ordinal or name must match.
  slot = reinterpret_cast<Function>(entry);
  if (entry == nullptr) ShowMessageText(engine, std::nullopt, BuiltinText(missing_text_utf8));
}

void BindZlib(Engine& engine, const companion::LibraryLoader& loader) {
  CompanionEntries& entries = engine.core.companions;
  const auto* library = LoadCompanion(engine, loader, "VUDOZ.DLL",
                                    "VUDOZ.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s");
  // Set before the early return, so the flag also turns false when a later binding fails to load.
  entries.zlib_loaded = library != nullptr;
  if (library == nullptr) return;
  // Both ordinals are reported under the same name.
  BindEntry(engine, FindEntryByOrdinal(*library, 1), entries.zlib_decompress, "VUDOZ_PRELOAD が見つかりません。");
  BindEntry(engine, FindEntryByOrdinal(*library, 2), entries.zlib_compress, "VUDOZ_PRELOAD が見つかりません。");
}

void BindSnappy(Engine& engine, const companion::LibraryLoader& loader) {
  CompanionEntries& entries = engine.core.companions;
  const auto* library = LoadCompanion(engine, loader, "VUROD.DLL",
                                    "VUROD.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s");
  entries.snappy_loaded = library != nullptr;
  // Without the library there is nothing to look up, so only the load failure is shown and not
  // four more boxes for its entries.
  if (library == nullptr) return;
  BindEntry(engine, FindEntryByName(*library, "VURod_CompressedLength"), entries.snappy_compressed_length,
            "VURod_CompressedLength が見つかりません。");
  BindEntry(engine, FindEntryByName(*library, "VURod_Compress"), entries.snappy_compress,
            "VURod_Compress が見つかりません。");
  BindEntry(engine, FindEntryByName(*library, "VURod_UncompressedLength"), entries.snappy_uncompressed_length,
            "VURod_UncompressedLength が見つかりません。");
  BindEntry(engine, FindEntryByName(*library, "VURod_Uncompress"), entries.snappy_uncompress,
            "VURod_Uncompress が見つかりません。");
}

// The decoder by ordinal, as start-up binds it; the encoder by its name.
void BindPng(Engine& engine, const companion::LibraryLoader& loader) {
  CompanionEntries& entries = engine.core.companions;
  const auto* library = LoadCompanion(engine, loader, "ZIDEV.DLL",
                                    "ZIDEV.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s");
  entries.png_loaded = library != nullptr;
  if (library == nullptr) return;
  BindEntry(engine, FindEntryByOrdinal(*library, 1), entries.png_preload, "ZIDEV_PRELOAD が見つかりません。");
  BindEntry(engine, FindEntryByOrdinal(*library, 2), entries.png_load, "ZIDEV_LOAD が見つかりません。");
  BindEntry(engine, FindEntryByOrdinal(*library, 3), entries.png_end, "ZIDEV_END が見つかりません。");
  // The encoder skips BindEntry, so its absence shows no box and only leaves the pointer null.
  // Code that encodes has to check it, even when png_loaded is true.
  entries.png_encode = reinterpret_cast<companion::PngEncodeFn>(FindEntryByName(*library, "ZIDEV_SAVE"));
}

}  // namespace

void BindCompanionLibraries(Engine& engine, const companion::LibraryLoader& loader) {
  BindZlib(engine, loader);
  BindPng(engine, loader);
  BindSnappy(engine, loader);
}

// Available once the library loads, even with an entry missing: its users
// check the entry they call.
void BindWebpDll(Engine& engine, const companion::LibraryLoader& loader) {
  CompanionEntries& entries = engine.core.companions;
  companion::LoadError error;  // not shown
  const companion::CompanionLibrary* library = loader("REVAV.DLL", &error);
  entries.webp_available = library != nullptr;
  if (library == nullptr) return;
  // These four are cast directly instead of through BindEntry, which would show a box for a
  // missing one.
  entries.webp_version = reinterpret_cast<companion::WebpVersionFn>(FindEntryByOrdinal(*library, 1));
  entries.webp_info = reinterpret_cast<companion::WebpInfoFn>(FindEntryByOrdinal(*library, 2));
  entries.webp_decode = reinterpret_cast<companion::WebpDecodeFn>(FindEntryByOrdinal(*library, 3));
  entries.webp_encode = reinterpret_cast<companion::WebpEncodeFn>(FindEntryByOrdinal(*library, 4));
}

}  // namespace qv
