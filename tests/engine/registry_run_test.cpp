// The registry across runs of the engine executable: what one run reads,
// the store keeps for the next, and a change made between runs (as the
// system sub-commands' deletions make it) is what the next run sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/text_encoding.h"
#include "shell/registry/registry_store.h"
#include "tests/engine/engine_executable.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

constexpr uint16_t kText = 1000;

class RegistryRunTest : public EngineExecutableTest {
 protected:
  // A game that reads the value into a string and shows it in a box, then ends.
  void WriteGame() {
    t::GameData game = SmallGame();
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kText, t::VariableType::kString, {},
                                t::Expr::Str("unread").bytes()});
    t::ScriptBuilder start;
    start.Label("SYSTEM_START");
    start.Cmd(t::kCmdRegRead)
        .Arg("key", t::Expr::Str("HKEY_CURRENT_USER/Software/Maker/Game"))
        .Arg("value", t::Expr::Str("Player"))
        .Arg("result", t::Expr::Var(kText));
    start.Cmd(t::kCmdMessageBox).Arg("caption", t::Expr::Str("read")).Arg("text", t::Expr::Var(kText));
    start.Cmd(t::kCmdEnd);
    start.Label("IDLE").Wait(1).Jump("IDLE");
    game.scripts = {{"start.txt", 0, start.Build()}};
    WriteEngineWithGame(program_, game);
  }

  // Runs the engine once; the text its box showed.
  std::string RunAndReadBox() {
    std::remove(folder.Join("transcript.jsonl").c_str());
    std::vector<std::string> environment = Environment("600");
    environment.push_back("XDG_CONFIG_HOME=" + folder.Join("config"));
    EXPECT_EQ(RunEngine(environment, {}, program_), 0);
    const std::string transcript = Transcript();
    const std::string marker = "{\"kind\":\"box\",\"title\":\"read\",\"text\":\"";
    const size_t at = transcript.find(marker);
    if (at == std::string::npos) return "<no box>";
    const size_t start = at + marker.size();
    return transcript.substr(start, transcript.find('"', start) - start);
  }

  // The standard output of the qvreg tool run with `arguments` (each quoted
  // as it is), on this test's store; its exit status in `status`.
  std::string Qvreg(const std::vector<std::string>& arguments, int* status) {
    std::string command = "XDG_CONFIG_HOME='" + folder.Join("config") + "' '" + QV_REG_TOOL + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[256];
    for (size_t got; pipe != nullptr && (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
      output.append(chunk, got);
    }
    *status = pipe == nullptr ? -1 : pclose(pipe);
    return output;
  }

  registry::RegistryLocation store_{folder.Join("config/qvengine/registry.sqlite")};
  std::string program_ = folder.Join(game_folder + "/game");
};

TEST_F(RegistryRunTest, TheStoreOutlivesTheRunsThatReadIt) {
  WriteGame();
  EXPECT_EQ(RunAndReadBox(), "");  // no store yet: the element is cleared
  EXPECT_FALSE(folder.Exists("config/qvengine/registry.sqlite"));  // and reading made none

  ASSERT_EQ(registry::ImportRegistryValues(store_, "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n\"Player\"=\"Alice\"\n")
                .status,
            0);
  EXPECT_EQ(RunAndReadBox(), "Alice");
  EXPECT_EQ(RunAndReadBox(), "Alice");

  ASSERT_EQ(registry::DeleteRegistryValueThenKey(store_, registry::RegistryRoot::kCurrentUser, "Software\\Maker\\Game",
                                                 "Player"),
            0);
  EXPECT_EQ(RunAndReadBox(), "");
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("\"kind\":\"registry\",\"request\":\"read\""), std::string::npos);
  EXPECT_NE(transcript.find("\"found\":\"no\""), std::string::npos);
}

// UTF-8 text (characters of the basic plane) as UTF-16LE with a byte-order
// mark, as Registry Editor saves its exports.
std::string Utf16LeWithMark(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    uint32_t code = byte(0);
    size_t length = 1;
    if (code >= 0xE0) {
      code = (code & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      length = 3;
    } else if (code >= 0xC0) {
      code = (code & 0x1F) << 6 | (byte(1) & 0x3F);
      length = 2;
    }
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
    i += length;
  }
  return out;
}

TEST_F(RegistryRunTest, QvregImportsRegistryEditorsExportAndPrintsTextsWithoutTheirNul) {
  WriteGame();
  const std::string name = "\u30a2\u30ea\u30b9";  // "Alice" in katakana
  {
    std::ofstream file(folder.Join("export.reg"), std::ios::binary);
    file << Utf16LeWithMark("Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\r\n"
                            "\"Player\"=\"" + name + "\"\r\n"
                            "\"Blob\"=hex:01,02,\\\r\n  03\r\n\r\n");
  }
  int status = -1;
  Qvreg({"import", folder.Join("export.reg")}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Qvreg({"read", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Player"}, &status), *Utf8ToCp932(name));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Qvreg({"read", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Blob"}, &status), "\x01\x02\x03");
  EXPECT_EQ(RunAndReadBox(), name);

  // A character code page 932 lacks refuses the whole file.
  {
    std::ofstream file(folder.Join("export.reg"), std::ios::binary);
    file << Utf16LeWithMark("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\r\n\"Player\"=\"\u0101\"\r\n");
  }
  Qvreg({"import", folder.Join("export.reg")}, &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(RunAndReadBox(), name);
}

}  // namespace
}  // namespace qv
