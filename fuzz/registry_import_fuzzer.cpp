// libFuzzer target for the registry store's import of exported values: any
// text is either imported whole or refused at a line that exists, into a
// store in memory (each run its own).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/registry/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qv::registry::ImportResult result = qv::registry::ImportRegistryValues({":memory:"}, text);
  size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r' ? 1 : 0;
  if (result.status == 0 && (result.bad_line != 0 || !result.error.empty())) std::abort();
  if (result.status != 0 && result.status != -1) std::abort();
  if (result.bad_line > lines) std::abort();
  return 0;
}
