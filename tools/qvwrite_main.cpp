// qvwrite [--key XXXXXXXX] DESCRIPTION FOLDER: writes the game that a
// description names (see tools/game_description.h) as compiled data into
// FOLDER, with the files it names and the pictures it generates. --key gives the script file key as 8 hexadecimal digits, bytes in
// file order (the form QV_SCRIPT_KEY takes); the default is 71766B79.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/game_description.h"

namespace {

std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<qv::tools::ScriptKey> ParseKey(const char* hex) {
  if (std::strlen(hex) != 8) return std::nullopt;
  qv::tools::ScriptKey key{};
  for (int i = 0; i < 4; ++i) {
    unsigned byte = 0;
    if (std::sscanf(hex + 2 * i, "%2x", &byte) != 1 || !std::isxdigit(static_cast<unsigned char>(hex[2 * i])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[2 * i + 1]))) {
      return std::nullopt;
    }
    key[i] = static_cast<uint8_t>(byte);
  }
  return key;
}

int Usage() {
  std::fprintf(stderr, "usage: qvwrite [--key XXXXXXXX] DESCRIPTION FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qv::tools::ScriptKey key = qv::tools::kDefaultScriptKey;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--key") == 0) {
    std::optional<qv::tools::ScriptKey> parsed = ParseKey(argv[2]);
    if (!parsed) return Usage();
    key = *parsed;
    first = 3;
  }
  if (argc - first != 2) return Usage();
  const std::filesystem::path description = argv[first];
  try {
    std::vector<uint8_t> text = ReadHostFile(description);
    // Files named by the description are relative to its own folder.
    auto read_file = [&](const std::string& host_path) { return ReadHostFile(description.parent_path() / host_path); };
    qv::tools::GameData game = qv::tools::ParseGameDescription(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), read_file);
    game.key = key;
    qv::tools::WriteFilesToFolder(qv::tools::BuildGameFiles(game), argv[first + 1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qvwrite: %s: %s\n", argv[first], e.what());
    return 1;
  }
  return 0;
}
