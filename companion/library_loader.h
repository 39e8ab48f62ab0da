// Binding the engine's companion libraries. The engine asks for a library by
// its name and for its entries by ordinal or by name, as it would from a
// dynamic library; the entries here are linked into the engine. A loader is
// a plain function, so a test can hand the engine one that lacks a library
// or an entry.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qv::companion {

// One exported entry: an ordinal (0 when exported by name only) and a name
// (empty when exported by ordinal only).
struct LibraryEntry {
  int ordinal;
  std::string_view name;
  void* function;
};

struct CompanionLibrary {
  std::string_view name;
  std::span<const LibraryEntry> entries;
};

// Why a library could not be loaded: an error number and its text (UTF-8).
struct LoadError {
  int code = 0;
  std::string text;
};

// Returns the library called `name` (compared without regard to ASCII case),
// or nullptr and fills `error`.
using LibraryLoader = std::function<const CompanionLibrary*(std::string_view name, LoadError* error)>;

// The loader of the libraries built into the engine: "VUDOZ.DLL",
// "VUROD.DLL", "ZIDEV.DLL", "REVAV.DLL" and "TheoraLib.dll".
LibraryLoader BuiltinLibraryLoader();

// The entry with that ordinal or name, or nullptr.
void* FindEntryByOrdinal(const CompanionLibrary& library, int ordinal);
void* FindEntryByName(const CompanionLibrary& library, std::string_view name);

}  // namespace qv::companion
