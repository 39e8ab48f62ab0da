// Sub-commands 33, 36 and 37: deleting keys and values of the engine's
// registry. Every failure (no such key or value, a store that cannot be
// written) is silent, as the script cannot be told.
#include "base/sjis.h"
#include "shell/registry/registry_store.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {

using registry::RegistryLocation;
using registry::RegistryRoot;

// The user's key loses its value, and then itself; nothing is deleted when
// the value is not there.
int DeleteUserKey(Engine&, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  registry::DeleteRegistryValueThenKey(RegistryLocation{}, RegistryRoot::kCurrentUser, call.s1, call.s2);
  return 0;
}

int DeleteMachineValue(Engine&, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  registry::DeleteRegistryValue(RegistryLocation{}, RegistryRoot::kLocalMachine, call.s1, call.s2);
  return 0;
}

int DeleteMachineKey(Engine&, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  registry::DeleteRegistryKey(RegistryLocation{}, RegistryRoot::kLocalMachine, call.s1);
  return 0;
}

}  // namespace qv::system_commands
