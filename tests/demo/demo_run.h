// Runs the built engine on the built demo game in a fresh folder, as
// scripts/run-demo.sh does: a development folder whose stand-in script
// compiler hands over the compiled files, with the demo's images beside it.
#pragma once

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/demo/demo_picture.h"
#include "tests/support/private_runtime.h"
#include "tests/support/temp_folder.h"

namespace qv::test::demo {

// The folder to run the engine in (QV_GAME_DIR) for a game that qvwrite
// wrote into `written`.
inline std::string MakeDevelopmentFolder(const TempFolder& folder, const std::filesystem::path& written) {
  namespace fs = std::filesystem;
  const fs::path game = folder.Join("game");
  const fs::path compiler = game / "system" / "ZERuz";
  fs::create_directories(compiler / "output");
  fs::copy_file(QV_STANDIN_COMPILER, compiler / "ZERuz.exe");
  fs::copy(written / "qvbin", compiler / "output" / "qvbin", fs::copy_options::recursive);
  fs::copy(written / "cg", game / "cg", fs::copy_options::recursive);
  if (fs::exists(written / "pac")) fs::copy(written / "pac", game / "pac", fs::copy_options::recursive);
  if (fs::exists(written / "sound")) fs::copy(written / "sound", game / "sound", fs::copy_options::recursive);
  return game.string();
}

// The folder to run the built demo game in: QV_GAME_DIR.
inline std::string MakeDemoFolder(const TempFolder& folder) { return MakeDevelopmentFolder(folder, QV_DEMO_GAME_DIR); }

// `text` as one word for the shell.
inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct EngineRun {
  int exit_status = -1;
  std::string output;  // standard output and error
};

// The shell command that runs the engine in `game` with the variables
// `environment` besides QV_GAME_DIR, QV_LOCK_DIR and QV_TRANSCRIPT (which
// point into `folder`) and the test program's private runtime folder; its
// output goes to engine.log in `folder`.
inline std::string EngineCommand(const TempFolder& folder, const std::string& game,
                                 const std::map<std::string, std::string>& environment) {
  std::string command = "cd " + Quoted(game) + " && env QV_GAME_DIR=" + Quoted(game) +
                        " QV_LOCK_DIR=" + Quoted(folder.Join("locks")) +
                        " QV_TRANSCRIPT=" + Quoted(folder.Join("transcript.jsonl")) +
                        " XDG_RUNTIME_DIR=" + Quoted(ProcessRuntimeFolder());
  for (const auto& [name, value] : environment) command += " " + name + "=" + Quoted(value);
  return command + " " + Quoted(QV_ENGINE_PATH) + " >" + Quoted(folder.Join("engine.log")) + " 2>&1";
}

inline std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs the engine to its end.
inline EngineRun RunEngine(const TempFolder& folder, const std::string& game,
                           const std::map<std::string, std::string>& environment) {
  EngineRun run;
  const int status = std::system(EngineCommand(folder, game, environment).c_str());
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadText(folder.Join("engine.log"));
  return run;
}

// A PNG file as B, G, R, A pixels; nullopt when it cannot be read.
inline std::optional<platform::ClientPixels> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_BGRA;
  platform::ClientPixels pixels;
  pixels.width = static_cast<int>(image.width);
  pixels.height = static_cast<int>(image.height);
  pixels.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return pixels;
}

// A run of `frames` frames on the virtual clock with the back end
// `backend` ("null" or "sdl"): how its dumped frame (QV_DUMP_FRAME, the
// main window's client read back) differs from the expected picture, empty
// when it does not; and the run's transcript.
struct DumpedRun {
  std::string mismatch;
  std::string transcript;
};

inline DumpedRun RunAndCompareFrame(const std::string& backend, int frames) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const EngineRun run = RunEngine(folder, game,
                                  {{"QV_PLATFORM", backend},
                                   {"QV_CLOCK", "virtual"},
                                   {"QV_FRAMES", std::to_string(frames)},
                                   {"QV_DUMP_FRAME", folder.Join("frame.png")}});
  DumpedRun result;
  result.transcript = ReadText(folder.Join("transcript.jsonl"));
  const std::optional<platform::ClientPixels> frame = ReadPng(folder.Join("frame.png"));
  if (run.exit_status != 0 || !frame) {
    result.mismatch =
        "exit status " + std::to_string(run.exit_status) + (frame ? "" : ", no frame") + ": " + run.output;
  } else {
    result.mismatch = PictureMismatch(ExpectedPicture(frames), frame->width, frame->height, frame->bgra.data());
  }
  return result;
}

}  // namespace qv::test::demo
