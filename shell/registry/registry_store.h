// The engine's registry: keys and values that games read with command 78
// and delete with the system sub-commands, kept in an SQLite database of
// the user's (`$XDG_CONFIG_HOME/qvengine/registry.sqlite`, else
// `~/.config/qvengine/registry.sqlite`).
//
// Keys are paths of names separated by "\" under one of the seven roots,
// compared without regard to ASCII letter case (Shift-JIS double-byte
// characters are compared as they are); value names likewise, "" being the
// key's default value. Each call opens its own connection and does its work
// in one transaction, so two engines using the store at once never see or
// leave half a change (the database runs in WAL mode with a busy timeout).
//
// The engine itself only reads and deletes: reading never creates the
// database, and a store that cannot be written (a read-only file or folder)
// still answers reads while every change fails. Values come in through
// `ImportRegistryValues` (the `qvreg` tool) or `WriteRegistryValue`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::registry {

enum class RegistryRoot : uint8_t {
  kClassesRoot = 0,
  kCurrentUser = 1,
  kLocalMachine = 2,
  kUsers = 3,
  kPerformanceData = 4,
  kCurrentConfig = 5,
  kDynData = 6,
};

// The kinds of value data, numbered as the original system numbers them.
enum class ValueType : uint32_t {
  kNone = 0,
  kString = 1,          // REG_SZ: text and a NUL
  kExpandString = 2,    // REG_EXPAND_SZ
  kBinary = 3,          // REG_BINARY
  kDword = 4,           // REG_DWORD, little-endian
  kMultiString = 7,     // REG_MULTI_SZ
  kQword = 11,          // REG_QWORD, little-endian
};

// Bounds the store keeps (a longer name or larger value is refused).
inline constexpr size_t kMaxKeyPathBytes = 1024;     // a sub-key path below its root
inline constexpr size_t kMaxKeyNameBytes = 255;      // one name of that path
inline constexpr size_t kMaxValueNameBytes = 16383;
inline constexpr size_t kMaxValueDataBytes = size_t{1} << 20;
inline constexpr size_t kMaxImportBytes = size_t{16} << 20;

// Where the store is: `path` empty means the user's default file.
struct RegistryLocation {
  std::string path;
};

// `$XDG_CONFIG_HOME/qvengine/registry.sqlite` when XDG_CONFIG_HOME is an
// absolute path, else `$HOME/.config/qvengine/registry.sqlite` (the home of
// the user's password entry without HOME). "" when there is no home.
std::string DefaultRegistryPath();

// The root a key path starts with: one of "HKEY_CLASSES_ROOT\",
// "HKEY_CURRENT_USER\", "HKEY_LOCAL_MACHINE\", "HKEY_USERS\",
// "HKEY_PERFORMANCE_DATA\", "HKEY_CURRENT_CONFIG\", "HKEY_DYN_DATA\"
// (letter case and the backslash as written). On a match `*root` is set and
// `*sub_key` is the rest of the path; false when no prefix matches.
bool SplitRootPrefix(std::string_view path, RegistryRoot* root, std::string_view* sub_key);

// The root's name without the backslash ("HKEY_CURRENT_USER").
std::string_view RootName(RegistryRoot root);

struct RegistryValue {
  ValueType type = ValueType::kNone;
  std::string data;  // the value's bytes as stored
};

// The results: 0 on success, -1 on any failure (no such key or value, a
// name beyond the bounds, a store that cannot be opened or written). The
// calls never show a message; `error`, when given, says why in English.

// The value `value_name` of the key `sub_key` under `root`.
int ReadRegistryValue(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                      std::string_view value_name, RegistryValue* value, std::string* error = nullptr);

// Sets the value, making the key and the keys above it when missing.
int WriteRegistryValue(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                       std::string_view value_name, const RegistryValue& value,
                       std::string* error = nullptr);

// Deletes one value of an existing key; -1 when the key or the value does
// not exist.
int DeleteRegistryValue(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                        std::string_view value_name, std::string* error = nullptr);

// Deletes a key with its values. As on the original system a key that still
// has sub-keys is not deleted (-1), nor is a root itself (an empty sub-key).
int DeleteRegistryKey(const RegistryLocation& where, RegistryRoot root, std::string_view sub_key,
                      std::string* error = nullptr);

// Deletes the value and then, when that succeeded, the key itself (the
// user-key deletion of the system sub-commands): -1 when either step
// fails; a failed key deletion keeps the value deleted, as on the original
// system.
int DeleteRegistryValueThenKey(const RegistryLocation& where, RegistryRoot root,
                               std::string_view sub_key, std::string_view value_name,
                               std::string* error = nullptr);

// Imports values from the text of a registry export (CP932, "REGEDIT4"
// form; a first line "REGEDIT4" or "Windows Registry Editor Version 5.00"
// is optional):
//   [HKEY_CURRENT_USER\Software\Maker\Game]   a key (made when missing)
//   [-HKEY_CURRENT_USER\Software\Old]         deletes a key and everything below it
//   "Name"="text"     @="default value"       strings (\\ and \" escaped)
//   "Count"=dword:0000002a                    a DWORD in hexadecimal
//   "Data"=hex:01,02,ff                       binary; hex(N): a value of type N
//   "Name"=-                                  deletes the value
// Hexadecimal lists may go on over lines ending with "\"; lines starting
// with ";" are comments. Everything is imported in one transaction: on the
// first bad line nothing changes, -1, and `*bad_line` (1-based) says where.
struct ImportResult {
  int status = 0;        // 0 or -1
  size_t bad_line = 0;   // the line that stopped the import, 0 when none
  size_t values = 0;     // values set or deleted
  std::string error;     // why it stopped, English
};
ImportResult ImportRegistryValues(const RegistryLocation& where, std::string_view text);

}  // namespace qv::registry
