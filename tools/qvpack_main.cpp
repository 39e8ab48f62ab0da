// qvpack: writes pack files and appends them to the engine executable.
//   qvpack pack [--store] [--no-repair] [--version N] OUT.qpf FOLDER
//       every file below FOLDER, named by its path relative to FOLDER
//   qvpack append [--preview IMAGE] ENGINE PACK.qpf OUT
//       a copy of the bare ENGINE executable with PACK appended (a preview
//       image makes the game start as a screensaver)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pack_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

int Usage() {
  std::fprintf(stderr,
               "usage: qvpack pack [--store] [--no-repair] [--version N] OUT.qpf FOLDER\n"
               "       qvpack append [--preview IMAGE] ENGINE PACK.qpf OUT\n");
  return 2;
}

int Pack(std::vector<std::string> args) {
  bool compress = true;
  bool repair = true;
  qv::tools::PackWriteOptions options;
  while (!args.empty() && args.front().rfind("--", 0) == 0) {
    const std::string flag = args.front();
    args.erase(args.begin());
    if (flag == "--store") {
      compress = false;
    } else if (flag == "--no-repair") {
      repair = false;
    } else if (flag == "--version" && !args.empty()) {
      options.version = static_cast<uint32_t>(std::stoul(args.front()));
      args.erase(args.begin());
    } else {
      return Usage();
    }
  }
  if (args.size() != 2) return Usage();
  const fs::path folder = args[1];
  std::vector<qv::tools::PackInput> inputs;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    qv::tools::PackInput input;
    input.name = fs::relative(item.path(), folder).generic_string();
    input.data = ReadHostFile(item.path());
    input.compress = compress;
    input.repair = repair;
    inputs.push_back(std::move(input));
  }
  // A stable order, whatever the folder listing gives.
  std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  WriteHostFile(args[0], qv::tools::WritePack(inputs, options).bytes);
  return 0;
}

int Append(std::vector<std::string> args) {
  std::vector<uint8_t> preview;
  if (args.size() >= 2 && args[0] == "--preview") {
    preview = ReadHostFile(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 3) return Usage();
  const std::vector<uint8_t> game = qv::tools::AppendGame(ReadHostFile(args[0]), ReadHostFile(args[1]), preview);
  WriteHostFile(args[2], game);
  chmod(args[2].c_str(), 0755);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "pack") return Pack(args);
    if (command == "append") return Append(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qvpack: %s\n", error.what());
    return 1;
  }
  return Usage();
}
