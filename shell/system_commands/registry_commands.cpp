// Sub-commands 33, 36 and 37: deleting keys and values of the engine's
// registry. Every failure (no such key or value, a store that cannot be
// written) is silent, as the script cannot be told; the transcript gets each
// request and whether it deleted anything, as it gets the registry reads.
#include <string>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "shell/registry/registry_store.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {
namespace {

using registry::RegistryLocation;
using registry::RegistryRoot;

void Record(Engine& engine, std::string_view request, RegistryRoot root, std::string_view key,
            std::string_view value, int result) {
  std::vector<std::pair<std::string_view, std::string>> fields = {
      {"request", std::string(request)},
      {"key", std::string(registry::RootName(root)) + "\\" + Cp932ToUtf8Lossy(key)}};
  if (request != "delete key") fields.push_back({"value", Cp932ToUtf8Lossy(value)});
  fields.push_back({"deleted", result == 0 ? "yes" : "no"});
  engine.platform.transcript->Record("registry", fields);
}

}  // namespace

// The user's key loses its value, and then itself; nothing is deleted when
// the value is not there.
int DeleteUserKey(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  const RegistryRoot root = RegistryRoot::kCurrentUser;
  const int result = registry::DeleteRegistryValueThenKey(RegistryLocation{}, root, call.s1, call.s2);
  Record(engine, "delete value then key", root, call.s1, call.s2, result);
  return 0;
}

int DeleteMachineValue(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  const RegistryRoot root = RegistryRoot::kLocalMachine;
  const int result = registry::DeleteRegistryValue(RegistryLocation{}, root, call.s1, call.s2);
  Record(engine, "delete value", root, call.s1, call.s2, result);
  return 0;
}

int DeleteMachineKey(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  const RegistryRoot root = RegistryRoot::kLocalMachine;
  const int result = registry::DeleteRegistryKey(RegistryLocation{}, root, call.s1);
  Record(engine, "delete key", root, call.s1, {}, result);
  return 0;
}

}  // namespace qv::system_commands
