// A movie in a real window (ctest label "display";
// scripts/run-display-tests.sh runs it under Xvfb): a screenshot of the
// engine's window taken through the X server shows the movie's picture in
// its rectangle, scaled to it, and the game's black frame around it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xwd_screenshot.h"
#include "tools/command_numbers.h"
#include "tools/game_builder.h"
#include "tools/generated_movie.h"

namespace qv {
namespace {

namespace t = tools;

constexpr uint32_t kMovieColour = 0x20C040;

bool Near(const platform::ClientPixels& shot, int x, int y, uint32_t rgb) {
  const uint8_t* p = &shot.bgra[(static_cast<size_t>(y) * shot.width + x) * 4];
  return std::abs(p[2] - int(rgb >> 16 & 0xFF)) <= 24 && std::abs(p[1] - int(rgb >> 8 & 0xFF)) <= 24 &&
         std::abs(p[0] - int(rgb & 0xFF)) <= 24;
}

TEST(MovieDisplayTest, AScreenshotShowsTheMovieInItsRectangle) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
  if (!test::HaveProgram("xwd")) GTEST_SKIP() << "xwd is not installed (x11-apps)";
  test::TempFolder folder;
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Cmd(t::kCmdMovie)
      .Arg("file", t::Expr::Str("movie/green.mpg"))
      .Arg("x", t::Expr::Int(80))
      .Arg("y", t::Expr::Int(60))
      .Arg("width", t::Expr::Int(160))
      .Arg("height", t::Expr::Int(120))
      .Arg("play", t::Expr::Int(1));
  s.Label("IDLE").Wait(1).Jump("IDLE");
  t::GameData game;
  game.config.title = "movie window";
  game.config.width = 320;
  game.config.height = 240;
  game.scripts.push_back({"start.txt", 0, s.Build()});
  folder.WriteFile("game/data.qpf", t::PackGameFiles(game));
  t::GeneratedMovie movie;
  movie.width = 64;
  movie.height = 48;
  movie.segments = {{kMovieColour, 4.0, 0}};
  folder.WriteFile("game/movie/green.mpg", t::EncodeMovie(movie));

  const pid_t engine = fork();
  ASSERT_GE(engine, 0);
  if (engine == 0) {
    setenv("QV_PLATFORM", "sdl", 1);
    setenv("QV_FRAMES", "240", 1);
    setenv("QV_GAME_DIR", folder.Join("game").c_str(), 1);
    setenv("QV_LOCK_DIR", folder.Join("locks").c_str(), 1);
    execl(QV_ENGINE_EXECUTABLE, QV_ENGINE_EXECUTABLE, static_cast<char*>(nullptr));
    _exit(127);
  }
  bool shown = false;
  std::string seen = "no screenshot";
  for (int attempt = 0; attempt < 40 && !shown; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::optional<platform::ClientPixels> shot = test::Screenshot("-name 'movie window'", folder);
    if (!shot || shot->width < 320 || shot->height < 240) continue;
    // The window's client may lie inside a frame: find the movie's
    // top-left corner from the client's, the screenshot's size less the
    // client's, split evenly at the sides and all of the rest above.
    const int left = (shot->width - 320) / 2;
    const int top = shot->height - 240 - left;
    const bool inside = Near(*shot, left + 82, top + 62, kMovieColour) &&
                        Near(*shot, left + 160, top + 120, kMovieColour) &&
                        Near(*shot, left + 237, top + 177, kMovieColour);
    const bool outside = Near(*shot, left + 76, top + 120, 0) && Near(*shot, left + 160, top + 56, 0) &&
                         Near(*shot, left + 244, top + 120, 0) && Near(*shot, left + 160, top + 184, 0);
    shown = inside && outside;
    seen = std::string("inside ") + (inside ? "movie" : "not movie") + ", outside " + (outside ? "black" : "not black");
  }
  int status = 0;
  ASSERT_EQ(waitpid(engine, &status, 0), engine);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(shown) << seen;
}

}  // namespace
}  // namespace qv
