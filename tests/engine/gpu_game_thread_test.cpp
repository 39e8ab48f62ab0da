// The GPU renderer in game-thread mode: frames draw textured and E-mote
// layers on the game thread while the main thread takes window messages.
// Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "cg/gpu/gpu_renderer.h"
#include "core/companion_binding.h"
#include "core/object_tree.h"
#include "engine/frame_loop.h"
#include "engine/main_loop.h"
#include "engine/startup.h"
#include "tests/cg/fake_emote.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/image_files.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

// Runs a whole scripted game with the fake E-mote binding and the GPU renderer, frames on one
// thread and the message loop on another. The script builds a capture layer over a textured and an
// E-mote CG, then moves one of them for ever. The test does start-up's steps by hand, lets the
// message queue end the main loop, and checks the counters and the teardown after shutdown.
class GpuGameThreadTest : public test::InterpreterFixture {};

TEST_F(GpuGameThreadTest, FramesDrawTheGpuLayersOnTheGameThread) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  auto cg = [&s](std::string_view name) { return s.Cmd(t::kCmdCg).Arg("name", Expr::Str(name)); };
  cg("cap").Arg("file", Expr::Str("cap.png")).Arg("priority", Expr::Int(10)).Arg("capture", Expr::Int(1));
  cg("tex").Arg("file", Expr::Str("tex.png")).Arg("priority", Expr::Int(2)).Arg("texture", Expr::Int(1));
  cg("model").Arg("file", Expr::Str("model.psb")).Arg("priority", Expr::Int(3)).Arg("texture", Expr::Int(1));
  s.Label("MOVE");
  // Adds 1 to x on every pass, a visible change that gives each frame something to draw; a still
  // scene could leave the GPU layers undrawn.
  cg("tex").Arg("x", Expr::Int(1), t::AssignOp::kAdd);
  s.Wait(1).Jump("MOVE");
  t::GameData game;
  game.scripts.push_back({"start.txt", 0, s.Build()});
  // As large as the window set below: a capture layer of another size is never written.
  game.extra_files["cap.png"] = t::WritePng(t::ImagePixels(640, 480, 0, 0, 0, 0));
  game.extra_files["tex.png"] = t::WritePng(t::ImagePixels(32, 32, 10, 20, 30, 255));
  game.extra_files["model.psb"] = {'P', 'S', 'B'};
  ASSERT_TRUE(LoadGame(game));
  engine().windows.windows[0].width = 640;
  engine().windows.windows[0].height = 480;
  engine().windows.windows[0].visible = 1;
  ASSERT_TRUE(AttachLayerRootRecords(engine()));
  // Start-up's companions, E-mote and GPU steps.
  BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
  BindEmoteDll(engine(), test::FakeEmoteLoader());
  engine().render.mode.gpu_drawing.store(1);
  ASSERT_TRUE(StartGpuRenderer(engine()));
  platform().messages = platform::CreateNullMessageQueue(120);

  engine().run.flags.game_thread_mode = true;
  engine().worker_pool.Start(2);
  StartGameThread(engine());
  RunMainLoop(engine());
  engine().run.flags.quit = true;
  ShutdownEngine(engine());

  // Read only after shutdown has joined the game thread, so these plain reads cannot race with a
  // frame.
  EXPECT_GE(engine().frame.frame_counter, 120u);
  // Looser than the frame count: up to 20 of 120 frames may pass without drawing the model.
  EXPECT_GE(test::FakeEmoteWrapper::Get().CallsOf(kEmoteDraw).size(), 100u);
  EXPECT_EQ(test::FakeEmoteWrapper::Get().players_alive, 0);
  EXPECT_EQ(engine().cg->renderer.device, nullptr);
  // The message is evaluated only on failure, so front() is never called on an empty transcript.
  EXPECT_TRUE(fixture_.transcript().empty()) << fixture_.transcript().front();
}

}  // namespace
}  // namespace qv
