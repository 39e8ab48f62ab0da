// REGREAD (78): a value of the engine's registry into a variable element.
// The key path names its root ("HKEY_CURRENT_USER\..."); a string element
// receives the value's bytes as text, whatever the value's type, and a
// failed read clears the element.
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"
#include "shell/registry/registry_store.h"
#include "shell/utility_commands/utility_commands.h"

namespace qv {
namespace {

enum RegReadKeyword : int { kKeyPath = 0, kValueName = 1, kOutput = 2 };

// The value buffer of the original holds 1024 bytes with the text's NUL.
constexpr size_t kValueTextBytes = 1023;

// The value's bytes up to the first NUL, at most kValueTextBytes, never
// ending inside a double-byte character.
std::string ValueText(const registry::RegistryValue& value) {
  std::string_view text = value.data;
  text = text.substr(0, text.find('\0'));
  text = text.substr(0, SjisCutLength(text, kValueTextBytes));
  if (SjisEndsWithLoneLeadByte(text)) text.remove_suffix(1);
  return std::string(text);
}

// A failed read leaves the element at 0, 0.0 or "".
void ClearElement(Engine& engine, const LastVariableRef& output) {
  const VariableRecord* record = FindVariable(engine, output.variable);
  if (record != nullptr && record->type == VariableType::kString) {
    WriteStringElement(engine, output.variable, output.element, "");
  } else {
    WriteNumberElement(engine, output.variable, output.element, 0);
  }
}

}  // namespace

int CmdRegRead(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandRegRead) != 0) return kFailed;
  const ArgSlot* output = FindArg(engine, kOutput);
  if (output == nullptr) return kNextInstruction;
  std::string path(ArgText(engine, kKeyPath));
  path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
  ReplaceSjisChar(path, '/', '\\');
  registry::RegistryRoot root{};
  std::string_view sub_key;
  if (!registry::SplitRootPrefix(path, &root, &sub_key)) return kNextInstruction;
  std::string_view name = ArgText(engine, kValueName);
  name = name.substr(0, name.find('\0'));

  registry::RegistryValue value;
  const bool found = registry::ReadRegistryValue(registry::RegistryLocation{}, root, sub_key, name, &value) == 0;
  engine.platform.transcript->Record("registry", {{"request", "read"},
                                                  {"key", Cp932ToUtf8Lossy(path)},
                                                  {"value", Cp932ToUtf8Lossy(name)},
                                                  {"found", found ? "yes" : "no"}});
  const LastVariableRef& element = output->variable;
  if (!found) {
    ClearElement(engine, element);
    return kNextInstruction;
  }
  const VariableRecord* record = FindVariable(engine, element.variable);
  // A number element keeps its value after a successful read.
  if (record != nullptr && record->type == VariableType::kString) {
    WriteStringElement(engine, element.variable, element.element, ValueText(value));
  }
  return kNextInstruction;
}

}  // namespace qv
