// qvreg: the engine's registry from the command line (the games read it
// with command 78). Texts are CP932, as in the engine.
//   qvreg where                    prints the store's file
//   qvreg import FILE              imports a registry export ("-": standard input)
//   qvreg read KEY NAME            prints a value's bytes (KEY with its root,
//                                  "HKEY_CURRENT_USER\Software\..."); a text
//                                  without its terminating NUL
//   qvreg delete KEY [NAME]        deletes a value, or a key without sub-keys
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "shell/registry/registry_store.h"

namespace {

namespace r = qv::registry;

int Usage() {
  std::fprintf(stderr,
               "usage: qvreg where | import FILE | read KEY NAME | delete KEY [NAME]\n"
               "  the store: $XDG_CONFIG_HOME/qvengine/registry.sqlite (else ~/.config/...)\n");
  return 2;
}

bool SplitKey(std::string_view path, r::RegistryRoot* root, std::string_view* sub_key) {
  if (r::SplitRootPrefix(path, root, sub_key)) return true;
  std::fprintf(stderr, "qvreg: %.*s does not start with a root such as HKEY_CURRENT_USER\\\n",
               static_cast<int>(path.size()), path.data());
  return false;
}

int Import(const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qvreg: %s cannot be read\n", file.c_str());
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const r::ImportResult result = r::ImportRegistryValues({}, text);
  if (result.status != 0) {
    std::fprintf(stderr, "qvreg: %s: %s (nothing was imported)\n", file.c_str(), result.error.c_str());
    return 1;
  }
  std::printf("%zu values imported into %s\n", result.values, r::DefaultRegistryPath().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "where" && argc == 2) {
    std::printf("%s\n", r::DefaultRegistryPath().c_str());
    return 0;
  }
  if (command == "import" && argc == 3) return Import(argv[2]);
  r::RegistryRoot root{};
  std::string_view sub_key;
  std::string error;
  if (command == "read" && argc == 4) {
    if (!SplitKey(argv[2], &root, &sub_key)) return 1;
    r::RegistryValue value;
    if (r::ReadRegistryValue({}, root, sub_key, argv[3], &value, &error) != 0) {
      std::fprintf(stderr, "qvreg: %s\n", error.c_str());
      return 1;
    }
    std::string_view bytes = value.data;
    const bool text = value.type == r::ValueType::kString || value.type == r::ValueType::kExpandString;
    if (text && !bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  if (command == "delete" && (argc == 3 || argc == 4)) {
    if (!SplitKey(argv[2], &root, &sub_key)) return 1;
    const int result = argc == 4 ? r::DeleteRegistryValue({}, root, sub_key, argv[3], &error)
                                 : r::DeleteRegistryKey({}, root, sub_key, &error);
    if (result != 0) {
      std::fprintf(stderr, "qvreg: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
