// Writes one well-formed file per fuzz target into DIR/<target>/seed, so the
// fuzzers start from real tables rather than from nothing.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/compiler_blocks.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/script_file.h"

namespace t = qv::tools;

namespace {

// The expression fuzzer's input: a mode byte, then tokens that name its
// variables (1000 integer [4], 1001 real, 1002 string [2][2], 50 indirect).
std::vector<uint8_t> ExpressionSeed() {
  using t::Expr;
  const Expr expr = Expr::Str("n=") + (Expr::Element(1000, {Expr::Int(1)}) * Expr::Int(3) + Expr::Var(1001)).ToStr() +
                    Expr::Element(1002, {Expr::Int(1), Expr::Int(0)}) + Expr::Str("0x1f").ToNum().ToStr() +
                    Expr::Element(50, {Expr::Ref(1000), Expr::Int(2)}).ToStr();
  std::vector<uint8_t> seed = {3};
  seed.insert(seed.end(), expr.bytes().begin(), expr.bytes().end());
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  t::GameData game;
  game.config.title = "seed";
  game.messages = {{901030, "a"}, {105000, "b"}};
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {2, 3}, int64_t{1}});
  game.definitions.push_back({t::VariableScope::kLocal, 2, 0, 1001, t::VariableType::kString, {},
                              t::Expr::Str("s").bytes()});
  t::ScriptBuilder start;
  start.Label("SYSTEM_START").Wait(1).Label("NEXT").Wait(1);
  game.scripts.push_back({"start.txt", 1, start.Build()});
  auto files = t::BuildGameFiles(game);

  std::vector<uint8_t> block = {2, 0, 0, 0};
  const std::vector<uint8_t> file_block = t::WriteCompilerFileBlock({{"a", {1, 2, 3}}, {"bb", {}}});
  block.insert(block.end(), file_block.begin(), file_block.end());

  const std::map<std::string, std::vector<uint8_t>> seeds = {
      {"fuzz_project_config", files["qvbin\\qvcfg.qbn"]}, {"fuzz_message_catalog", files["qvbin\\qve.qbn"]},
      {"fuzz_variable_counts", files["qvbin\\qvt.qbn"]},  {"fuzz_script_list", files["qvbin\\qvt_list.qbn"]},
      {"fuzz_variable_definitions", files["qvbin\\qvv.qbn"]}, {"fuzz_label_table", files["qvbin\\qvl.qbn"]},
      {"fuzz_compiler_files", block},
      {"fuzz_command_table", files["qvbin\\qvc.qbn"]},
      {"fuzz_script_file", files[t::ScriptFileName(0)]},
      {"fuzz_expression", ExpressionSeed()},
  };
  for (const auto& [target, bytes] : seeds) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "seed", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
