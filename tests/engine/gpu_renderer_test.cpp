// The GPU renderer in a started engine: start-up with the fake E-mote
// binding on the software 3D device (every failure's message and result),
// textured and E-mote CGs drawn into the capture layer and composed by the
// processor, the device lost and reset, and the guards of the capture
// layer and the tile grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_tree.h"
#include "engine/frame_loop.h"
#include "engine/layers.h"
#include "engine/startup.h"
#include "platform/software_gpu/gpu_faults.h"
#include "shell/screen_modes.h"
#include "shell/shell_state.h"
#include "tests/cg/fake_emote.h"
#include "tests/core/engine_fixture.h"
#include "tests/engine/engine_executable.h"
#include "tests/support/private_runtime.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/image_files.h"
#include "tools/script_builder.h"

namespace qv {
namespace {

// Every hand-over of these tests happens in a runtime folder of their own.
[[maybe_unused]] ::testing::Environment* const kPrivateRuntime =
    ::testing::AddGlobalTestEnvironment(new test::PrivateRuntimeEnvironment);

namespace t = tools;
namespace gpu = platform::gpu;
using tools::Expr;
using B = t::ScriptBuilder;

constexpr int32_t kTexLeft = 100, kTexTop = 50, kTexWidth = 31, kTexHeight = 31;
constexpr uint32_t kBackground = 0xFF3050A0;

// An opaque picture whose every pixel differs from its neighbours, its
// channels linear in x and y.
t::ImagePixels Pattern(int32_t width, int32_t height) {
  t::ImagePixels image(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.bgra[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 8);
      p[1] = static_cast<uint8_t>(y * 8);
      p[2] = static_cast<uint8_t>(4 * (x + y));
      p[3] = 255;
    }
  }
  return image;
}

// The pattern as the renderer draws it: a quad's edges at half pixels move
// the texture a quarter of their fraction, an eighth of a texel right and
// down, so the linear filter takes an eighth of the next texel in each
// direction. The channels are linear, so that adds exactly 1 to each.
uint32_t DrawnPatternPixel(int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<uint32_t>(4 * (x + y) + 1) << 16 | static_cast<uint32_t>(8 * y + 1) << 8 |
         static_cast<uint32_t>(8 * x + 1);
}

uint32_t PixelOf(const CgRecord& record, int32_t x, int32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, record.pixels + (static_cast<size_t>(y) * record.width + x) * 4, 4);
  return value;
}

t::InstructionBuilder Cg(B& s, std::string_view name) { return s.Cmd(t::kCmdCg).Arg("name", Expr::Str(name)); }

class GpuRendererTest : public ::testing::Test {
 protected:
  GpuRendererTest() {
    files_["bg.bmp"] = t::WriteBmp(t::ImagePixels(640, 480, 0xA0, 0x50, 0x30, 255), {24});
    files_["cap.png"] = t::WritePng(t::ImagePixels(640, 480, 0, 0, 0, 0));
    files_["small.png"] = t::WritePng(t::ImagePixels(320, 240, 0, 0, 0, 0));
    files_["tex.png"] = t::WritePng(Pattern(kTexWidth, kTexHeight));
    files_["model.psb"] = {'P', 'S', 'B', '-', 'M', 'O', 'D', 'E', 'L'};
    engine().cg->renderer.system_options.faults = faults_;
  }
  ~GpuRendererTest() override {
    if (started_) ShutdownEngine(engine());
  }

  // Starts the engine on a game whose "SYSTEM" task runs `body` once and
  // then waits a frame at a time.
  int Start(const std::function<void(B&)>& body, companion::LibraryLoader loader = test::FakeEmoteLoader()) {
    B s;
    s.Label("SYSTEM_START");
    body(s);
    s.Label("IDLE").Wait(1).Jump("IDLE");
    t::GameData game = SmallGame();
    game.scripts = {{"start.txt", 0, s.Build()}};
    game.extra_files = files_;
    InstallGame(fixture_.root.Join("Game Folder"), game);
    StartupOptions options;
    options.arguments = arguments_;
    options.library_loader = std::move(loader);
    started_ = true;
    return InitEngine(engine(), options);
  }
  // The capture layer over an opaque background, a textured CG and an
  // E-mote CG.
  static void Scene(B& s) {
    Cg(s, "bg").Arg("file", Expr::Str("bg.bmp")).Arg("priority", Expr::Int(1));
    Cg(s, "cap").Arg("file", Expr::Str("cap.png")).Arg("priority", Expr::Int(10)).Arg("capture", Expr::Int(1));
    Cg(s, "tex")
        .Arg("file", Expr::Str("tex.png"))
        .Arg("priority", Expr::Int(5))
        .Arg("x", Expr::Int(kTexLeft))
        .Arg("y", Expr::Int(kTexTop))
        .Arg("texture", Expr::Int(1));
    Cg(s, "model").Arg("file", Expr::Str("model.psb")).Arg("priority", Expr::Int(6)).Arg("texture", Expr::Int(1));
  }

  void Frames(int count, bool keeps_running = true) {
    for (int i = 0; i < count; ++i) {
      const bool ended = RunFrame(engine());
      if (keeps_running) {
        ASSERT_FALSE(ended) << engine().core.errors.composed;
      }
    }
  }
  Engine& engine() { return fixture_.engine(); }
  CgRecord* Record(std::string_view path) {
    return CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), path, FindMode::kLeaf));
  }
  // A visible change: the next frame draws, the GPU layers included.
  void Touch() {
    InvalidateLayer(engine(), FindObjectByPath(engine().core.objects.cg.root(), "W0/bg", FindMode::kLeaf));
    engine().cg->layers_changed.store(1);
  }
  CgRecord& MainCanvas() { return *CgRecordOf(engine().windows.windows[0].shown_group); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find(R"("kind":"box")") != std::string::npos) boxes.push_back(line);
    }
    return boxes;
  }
  bool GpuOn() { return engine().render.mode.gpu_drawing.load() != 0; }

  // The texture where it stands and the E-mote square at its place.
  void ExpectScene(const CgRecord& record, bool captured_alpha_only) {
    // The last column and row take in the tile's transparent padding.
    for (int32_t y = 0; y < kTexHeight - 1; y += 3) {
      for (int32_t x = 0; x < kTexWidth - 1; x += 2) {
        ASSERT_EQ(PixelOf(record, kTexLeft + x, kTexTop + y), DrawnPatternPixel(x, y)) << x << "," << y;
      }
    }
    // The square's texture moves an eighth of a texel up and left: its
    // first column and row take in the cleared texture around it.
    EXPECT_EQ(PixelOf(record, test::kEmoteSquareLeft + 1, test::kEmoteSquareTop + 1), test::kEmoteSquareColour);
    EXPECT_EQ(PixelOf(record, test::kEmoteSquareLeft + test::kEmoteSquareSide - 1,
                      test::kEmoteSquareTop + test::kEmoteSquareSide - 1),
              test::kEmoteSquareColour);
    const uint32_t empty = captured_alpha_only ? 0u : kBackground;
    EXPECT_EQ(PixelOf(record, 300, 300), empty);
    EXPECT_EQ(PixelOf(record, kTexLeft - 1, kTexTop), empty);
    EXPECT_EQ(PixelOf(record, test::kEmoteSquareLeft + test::kEmoteSquareSide + 1, test::kEmoteSquareTop + 1), empty);
  }

  test::EngineFixture fixture_{InstallEngineLayers};
  std::shared_ptr<gpu::GpuFaults> faults_ = std::make_shared<gpu::GpuFaults>();
  std::map<std::string, std::vector<uint8_t>> files_;
  std::vector<const char*> arguments_{"game"};
  bool started_ = false;
};

// --- start-up ------------------------------------------------------------------

TEST_F(GpuRendererTest, WithoutTheEmoteLibrariesTheProcessorDrawsEverything) {
  ASSERT_EQ(Start(Scene, companion::BuiltinLibraryLoader()), 0);
  EXPECT_FALSE(GpuOn());
  EXPECT_EQ(engine().cg->renderer.device, nullptr);
  Frames(2);
  // The PSB is a 2 x 2 transparent CG; the texture keyword does nothing.
  EXPECT_EQ(Record("W0/model")->kind, CgKind::kSoftware);
  EXPECT_EQ(Record("W0/model")->width, 2);
  EXPECT_EQ(Record("W0/tex")->kind, CgKind::kSoftware);
  // So the processor composes the textured CG itself, exactly.
  EXPECT_EQ(PixelOf(MainCanvas(), kTexLeft + 3, kTexTop + 4), 0xFF1C2018u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GpuRendererTest, AMissingDriverLeavesEmoteOff) {
  ASSERT_EQ(Start(Scene, test::FakeEmoteLoader(false)), 0);
  EXPECT_FALSE(GpuOn());
  EXPECT_EQ(engine().cg->renderer.emote.enabled, 0);
  EXPECT_TRUE(test::FakeEmoteWrapper::Get().calls.empty());
}

TEST_F(GpuRendererTest, StartsTheDeviceWithTheSharedEmoteObject) {
  ASSERT_EQ(Start([](B&) {}), 0);
  ASSERT_TRUE(GpuOn());
  const GpuRendererState& state = engine().cg->renderer;
  ASSERT_NE(state.device, nullptr);
  EXPECT_EQ(state.device->vertex_processing(), gpu::VertexProcessing::kHardware);
  EXPECT_EQ(state.device->present_parameters().back_buffer_width, 640u);
  EXPECT_EQ(state.device->present_parameters().back_buffer_height, 480u);
  EXPECT_TRUE(state.snapshot_texture);
  EXPECT_TRUE(state.white_texture);
  EXPECT_TRUE(state.black_texture);
  EXPECT_NE(state.effect, nullptr);
  EXPECT_EQ(state.max_texture_width, 8192);
  // Full screen keeps the display mode while the GPU draws.
  EXPECT_EQ(engine().shell->screen.same_aspect_mode, 0);
  const test::FakeEmoteWrapper& fake = test::FakeEmoteWrapper::Get();
  EXPECT_EQ(fake.device, state.device.get());
  EXPECT_EQ(fake.CallsOf(kEmoteCreateShared).size(), 1u);
  EXPECT_EQ(fake.CallsOf(kEmoteAttachShared).size(), 1u);
  EXPECT_TRUE(Boxes().empty());
}

struct StartupFailure {
  const char* name;
  gpu::GpuCall call;
  uint32_t count;
  const char* text;   // the box shown (UTF-8), or "" for none
  const char* title;  // its title, or null for any
  int start_result;   // InitEngine's
  bool gpu_on;        // the GPU still draws afterwards
  bool fallback_box;  // the switch to the processor is told
};

class GpuStartupFailureTest : public GpuRendererTest, public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(GpuStartupFailureTest, ShowsItsMessageAndEndsAsItShould) {
  const StartupFailure& c = GetParam();
  faults_->Fail(c.call, gpu::GpuResult::kNotAvailable, c.count);
  EXPECT_EQ(Start([](B&) {}), c.start_result);
  EXPECT_EQ(GpuOn(), c.gpu_on);
  EXPECT_EQ(engine().run.flags.quit.load(), c.start_result != 0);
  const std::vector<std::string> boxes = Boxes();
  size_t expected = 0;
  if (*c.text != '\0') {
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(std::string(R"("text":")") + c.text), std::string::npos) << boxes[0];
    if (c.title != nullptr) {
      EXPECT_NE(boxes[0].find(std::string(R"("title":")") + c.title + "\""), std::string::npos);
    }
    ++expected;
  }
  if (c.fallback_box) {
    ASSERT_EQ(boxes.size(), expected + 1);
    EXPECT_NE(boxes.back().find("GPU描画が出来ませんでした。CPU描画に移行します。"), std::string::npos);
    ++expected;
  }
  EXPECT_EQ(boxes.size(), expected);
  // Whatever failed, no half-made device is left drawing.
  if (!c.gpu_on) {
    EXPECT_EQ(engine().cg->renderer.device, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GpuStartupFailureTest,
    ::testing::Values(
        StartupFailure{"NoSystem", gpu::GpuCall::kCreateSystem, 1, "[DX]オブジェクトを生成できませんでした。", nullptr, 0,
                       false, true},
        StartupFailure{"NoDisplayMode", gpu::GpuCall::kGetAdapterDisplayMode, 1,
                       "[DX]現在のディスプレイモードを取得できませんでした。(DispNo.0)", nullptr, 0, false, true},
        StartupFailure{"NoDeviceOfAnyKind", gpu::GpuCall::kCreateDevice, 3,
                       "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。", nullptr, 0, false, true},
        StartupFailure{"SoftwareVertexProcessingWins", gpu::GpuCall::kCreateDevice, 2, "", nullptr, 0, true, false},
        StartupFailure{"NoBackBuffer", gpu::GpuCall::kGetBackBuffer, 1, "バックバッファサーフェス取得に失敗しました。",
                       "エラー", 0, false, true},
        StartupFailure{"NoReadBackSurface", gpu::GpuCall::kCreateOffscreenSurface, 1,
                       "オフスクリーンサーフェスを生成できませんでした。", "エラー", 0, false, true},
        StartupFailure{"NoSnapshotTexture", gpu::GpuCall::kCreateTexture, 1, "GetSS テクスチャを生成できませんでした。",
                       nullptr, -1, false, false},
        StartupFailure{"NoWhiteTexture", gpu::GpuCall::kCreateTextureFromImage, 1, "WHITETEXBUF ERROR.", "", 0, true,
                       false},
        StartupFailure{"NoVertexDeclaration", gpu::GpuCall::kCreateVertexDeclaration, 1,
                       "CreateVertexDeclaration エラー.", "", 0, true, false},
        StartupFailure{"NoEffect", gpu::GpuCall::kCreateEffect, 1, "[エラー] Shader Init Error.", "", 0, false, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(GpuRendererTest, ACardWithoutPixelShader2FallsBackToTheProcessor) {
  faults_->caps.pixel_shader_version = 0x0104;
  ASSERT_EQ(Start([](B&) {}), 0);
  EXPECT_FALSE(GpuOn());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(R"("title":"環境チェック")"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("ピクセルシェーダ 2.0以降"), std::string::npos);
}

// --- frames --------------------------------------------------------------------

TEST_F(GpuRendererTest, TexturedAndEmoteLayersReachTheCaptureLayerAndTheFrame) {
  ASSERT_EQ(Start(Scene), 0);
  ASSERT_TRUE(GpuOn());
  Frames(2);
  const CgRecord& tex = *Record("W0/tex");
  EXPECT_EQ(tex.kind, CgKind::kTextured);
  EXPECT_EQ(tex.tiles.columns, 1);
  EXPECT_EQ(tex.tiles.rows, 1);
  EXPECT_EQ(tex.tiles.widths[0], 512);
  EXPECT_EQ(tex.tiles.heights[0], 32);
  EXPECT_EQ(tex.centre_x, kTexWidth / 2);
  const CgRecord& model = *Record("W0/model");
  EXPECT_EQ(model.kind, CgKind::kEmote);
  EXPECT_NE(model.emote_player, nullptr);
  // The capture layer holds what the device drew, the rest transparent;
  // the processor composed it over the background.
  ExpectScene(*Record("W0/cap"), true);
  ExpectScene(MainCanvas(), false);

  // The player was made from the file, set up, and drawn into its own
  // texture in every GPU frame.
  const test::FakeEmoteWrapper& fake = test::FakeEmoteWrapper::Get();
  ASSERT_EQ(fake.CallsOf(kEmoteLoadPlayer).size(), 1u);
  EXPECT_EQ(fake.CallsOf(kEmoteLoadPlayer)[0].text, "PSB-MODEL");
  for (int ordinal : {kEmoteSetParam1, kEmoteSetParam2, kEmoteSetParam3}) {
    ASSERT_EQ(fake.CallsOf(ordinal).size(), 1u) << ordinal;
    EXPECT_EQ(fake.CallsOf(ordinal)[0].values, std::vector<float>{0.5f});
  }
  EXPECT_EQ(fake.CallsOf(kEmoteStartPlayer).size(), 1u);
  EXPECT_GE(fake.CallsOf(kEmoteDraw).size(), 1u);
  EXPECT_EQ(fake.CallsOf(kEmoteSetPosition).back().values, (std::vector<float>{-0.0f, 0, 0, 0}));
  EXPECT_EQ(fake.CallsOf(kEmoteSetScale).back().values, (std::vector<float>{1, 0, 0}));
  EXPECT_TRUE(Boxes().empty());
}

class GpuFrameKeywordTest : public GpuRendererTest, public ::testing::WithParamInterface<bool> {};

// The copy made right after the keyword, before the frame's own drawing,
// holds what the device drew; without the keyword, what was loaded.
TEST_P(GpuFrameKeywordTest, DrawsAtOnce) {
  const bool at_once = GetParam();
  ASSERT_EQ(Start([at_once](B& s) {
    Scene(s);
    if (at_once) Cg(s, "cap").Arg("d3d_frame", Expr::Int(1));
    s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("cap")).Arg("dest1", Expr::Str("copy")).Arg("copy", Expr::Int(1));
  }), 0);
  Frames(2);
  const CgRecord& copy = *Record("W0/copy");
  EXPECT_EQ(PixelOf(copy, kTexLeft + 3, kTexTop + 4), at_once ? DrawnPatternPixel(3, 4) : 0x00808080u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, GpuFrameKeywordTest, ::testing::Bool());

TEST_F(GpuRendererTest, ALostDeviceIsResetAndItsLayersUploadedAgain) {
  ASSERT_EQ(Start(Scene), 0);
  Frames(2);
  // Lost and not yet resettable: frames go on, drawing nothing new.
  faults_->LoseDevice(false);
  Touch();
  Frames(1);
  EXPECT_EQ(test::FakeEmoteWrapper::Get().CallsOf(kEmoteCreateShared).size(), 1u);
  // Resettable: the device is made anew and the textured CG uploaded again.
  faults_->MakeResettable();
  Touch();
  Frames(1);
  ASSERT_TRUE(GpuOn());
  EXPECT_EQ(test::FakeEmoteWrapper::Get().CallsOf(kEmoteCreateShared).size(), 2u);
  gpu::SurfaceDesc desc;
  ASSERT_EQ(engine().cg->renderer.device->GetLevelDesc(Record("W0/tex")->tiles.textures[0], 0, &desc),
            gpu::GpuResult::kOk);
  EXPECT_EQ(desc.width, 512u);
  // The players went with the old device; the E-mote CG is ordinary now.
  EXPECT_EQ(Record("W0/model")->emote_player, nullptr);
  EXPECT_EQ(test::FakeEmoteWrapper::Get().players_alive, 0);
  std::memset(Record("W0/cap")->pixels, 0xEE, 16);
  Touch();
  Frames(1);
  for (int32_t x = 0; x < kTexWidth - 1; x += 7) {
    EXPECT_EQ(PixelOf(*Record("W0/cap"), kTexLeft + x, kTexTop + 2), DrawnPatternPixel(x, 2));
  }
  EXPECT_EQ(PixelOf(*Record("W0/cap"), 0, 0), 0u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GpuRendererTest, ANewGameSizeRemakesTheDeviceAtThatSize) {
  ASSERT_EQ(Start(Scene), 0);
  Frames(2);
  ChangeGameScreenSize(engine(), 800, 600);
  const GpuRendererState& state = engine().cg->renderer;
  ASSERT_NE(state.device, nullptr);
  EXPECT_EQ(state.device->present_parameters().back_buffer_width, 800u);
  EXPECT_EQ(state.device->present_parameters().back_buffer_height, 600u);
  gpu::SurfaceDesc desc;
  ASSERT_EQ(state.device->GetLevelDesc(Record("W0/tex")->tiles.textures[0], 0, &desc), gpu::GpuResult::kOk);
  ASSERT_EQ(state.device->GetLevelDesc(state.snapshot_texture, 0, &desc), gpu::GpuResult::kOk);
  EXPECT_EQ(desc.width, 800u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GpuRendererTest, AFailedResetLeavesTheProcessorDrawingAndSaysSoOnce) {
  ASSERT_EQ(Start(Scene), 0);
  Frames(1);
  engine().render.mode.device_reset_request.store(1);
  faults_->Fail(gpu::GpuCall::kCreateDevice, gpu::GpuResult::kNotAvailable, 3);
  Touch();
  Frames(3);
  EXPECT_FALSE(GpuOn());
  EXPECT_EQ(engine().cg->renderer.device, nullptr);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("GPU描画が出来ませんでした。CPU描画に移行します。"), std::string::npos);
  EXPECT_TRUE(engine().core.settings.bilinear_presentation);
  // The background is still composed.
  EXPECT_EQ(PixelOf(MainCanvas(), 300, 300), kBackground);
}

TEST_F(GpuRendererTest, ACaptureLayerOfAnotherSizeIsNeverWritten) {
  ASSERT_EQ(Start([](B& s) {
    Scene(s);
    Cg(s, "cap").Arg("file", Expr::Str("small.png"));
  }), 0);
  Frames(2);
  const CgRecord& cap = *Record("W0/cap");
  ASSERT_EQ(cap.width, 320);
  // What the loader left: transparent grey.
  EXPECT_EQ(PixelOf(cap, test::kEmoteSquareLeft, test::kEmoteSquareTop), 0x00808080u);
  EXPECT_EQ(PixelOf(cap, kTexLeft, kTexTop), 0x00808080u);
}

TEST_F(GpuRendererTest, DeletingTheCaptureLayerEndsTheReadBack) {
  ASSERT_EQ(Start([](B& s) {
    Scene(s);
    s.Wait(1);
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("cap"));
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("tex"));
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("model"));
  }), 0);
  Frames(4);
  EXPECT_EQ(engine().cg->capture_layer, nullptr);
  EXPECT_EQ(test::FakeEmoteWrapper::Get().players_alive, 0);
  EXPECT_EQ(test::FakeEmoteWrapper::Get().CallsOf(kEmoteReleasePlayer).size(), 1u);
  // Only the background is left.
  EXPECT_EQ(PixelOf(MainCanvas(), kTexLeft, kTexTop), kBackground);
  EXPECT_EQ(PixelOf(MainCanvas(), test::kEmoteSquareLeft, test::kEmoteSquareTop), kBackground);
}

TEST_F(GpuRendererTest, AGridOfMoreTilesThanARecordHoldsIsRefused) {
  // With 64-pixel tiles a 1024 x 1088 CG needs 16 x 17 tiles.
  files_["big.png"] = t::WritePng(t::ImagePixels(1024, 1088, 1, 2, 3, 255));
  ASSERT_EQ(Start([](B& s) { Cg(s, "big").Arg("file", Expr::Str("big.png")).Arg("priority", Expr::Int(2)).Arg("texture", Expr::Int(1)); }), 0);
  engine().core.settings.texture_tile_max_width = 64;
  engine().core.settings.texture_tile_max_height = 64;
  Frames(3, false);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("TXNUM x TYNUM Overflow Error. SX = 1024, SY = 1088, TXNUM = 16, TYNUM = 17"),
            std::string::npos)
      << boxes[0];
  const CgRecord& big = *Record("W0/big");
  for (const gpu::GpuTexture& texture : big.tiles.textures) EXPECT_FALSE(texture);
}

TEST_F(GpuRendererTest, TooManyTileRowsAreTold) {
  files_["tall.png"] = t::WritePng(t::ImagePixels(16, 497, 1, 2, 3, 255));
  ASSERT_EQ(Start([](B& s) { Cg(s, "tall").Arg("file", Expr::Str("tall.png")).Arg("priority", Expr::Int(2)).Arg("texture", Expr::Int(1)); }), 0);
  engine().core.settings.texture_tile_max_height = 16;
  Frames(3, false);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("TYNUM Overflow Error. SX = 16, SY = 497, mRest = -15"), std::string::npos) << boxes[0];
}

// --- blend modes, rule masks and the hand-overs -------------------------------------

constexpr int32_t kPlateWidth = 64, kPlateHeight = 32;
constexpr uint8_t kBaseB = 50, kBaseG = 100, kBaseR = 200;
constexpr uint8_t kTopB = 250, kTopG = 150, kTopR = 100;

struct Channels {
  double b, g, r;
};

// What each blend mode makes of the top colour s (opacity g, opaque
// texels) over the opaque base d, per channel in 0..1, as the fixed-function
// states of the mode compute it.
double Blend(uint8_t mode, double s, double d, double g) {
  switch (mode) {
    case 0: return s * g + d * (1 - g);
    case 1: return std::min(1.0, s * g + d);
    case 2: return std::max(0.0, d - s * g * g);
    case 3: return d * (s * g * g + (1 - g));
    case 5: return s * g * g * (1 - d) + d;
    case 6: return std::max(s * g, d);
    case 7: return std::min(s * g * g + (1 - g), d);
    case 9: return s * g * (1 - d) + d * (1 - s * g);
    default: return -1;
  }
}

class GpuBlendModeTest : public GpuRendererTest, public ::testing::WithParamInterface<int> {};

TEST_P(GpuBlendModeTest, DrawsTheModesFormulaOverTheLayerBelow) {
  const int mode = GetParam();
  files_["base.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kBaseB, kBaseG, kBaseR, 255));
  files_["top.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kTopB, kTopG, kTopR, 255));
  ASSERT_EQ(Start([mode](B& s) {
    Cg(s, "cap").Arg("file", Expr::Str("cap.png")).Arg("priority", Expr::Int(10)).Arg("capture", Expr::Int(1));
    Cg(s, "base").Arg("file", Expr::Str("base.png")).Arg("priority", Expr::Int(2)).Arg("texture", Expr::Int(1));
    Cg(s, "top")
        .Arg("file", Expr::Str("top.png"))
        .Arg("priority", Expr::Int(3))
        .Arg("opacity", Expr::Int(128))
        .Arg("blend", Expr::Int(mode))
        .Arg("texture", Expr::Int(1));
  }), 0);
  Frames(2);
  const uint32_t pixel = PixelOf(*Record("W0/cap"), 20, 10);
  const double g = 128.0 / 255;
  const Channels expected{Blend(mode, kTopB / 255.0, kBaseB / 255.0, g), Blend(mode, kTopG / 255.0, kBaseG / 255.0, g),
                          Blend(mode, kTopR / 255.0, kBaseR / 255.0, g)};
  EXPECT_NEAR(pixel & 0xFF, expected.b * 255, 1.5) << std::hex << pixel;
  EXPECT_NEAR((pixel >> 8) & 0xFF, expected.g * 255, 1.5) << std::hex << pixel;
  EXPECT_NEAR((pixel >> 16) & 0xFF, expected.r * 255, 1.5) << std::hex << pixel;
}

INSTANTIATE_TEST_SUITE_P(Modes, GpuBlendModeTest, ::testing::Values(0, 1, 2, 3, 5, 6, 7, 9));

// A layer over a base through a mask CG of the same tiling, left half of
// the mask `left` red, right half `right` red.
void MaskedScene(B& s) {
  Cg(s, "cap").Arg("file", Expr::Str("cap.png")).Arg("priority", Expr::Int(10)).Arg("capture", Expr::Int(1));
  Cg(s, "base").Arg("file", Expr::Str("base.png")).Arg("priority", Expr::Int(2)).Arg("texture", Expr::Int(1));
  Cg(s, "mask")
      .Arg("file", Expr::Str("mask.png"))
      .Arg("priority", Expr::Int(1))
      .Arg("visible", Expr::Int(0))
      .Arg("texture", Expr::Int(1));
}

t::ImagePixels TwoHalves(uint8_t left_red, uint8_t right_red) {
  t::ImagePixels image(kPlateWidth, kPlateHeight, 0, 0, left_red, 255);
  for (int32_t y = 0; y < kPlateHeight; ++y) {
    for (int32_t x = kPlateWidth / 2; x < kPlateWidth; ++x) image.bgra[(static_cast<size_t>(y) * kPlateWidth + x) * 4 + 2] = right_red;
  }
  return image;
}

TEST_F(GpuRendererTest, ASoftRuleKeepsWhereTheMaskIsDarkEnough) {
  files_["base.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kBaseB, kBaseG, kBaseR, 255));
  files_["top.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kTopB, kTopG, kTopR, 255));
  files_["mask.png"] = t::WritePng(TwoHalves(102, 153));  // red 0.4 and 0.6
  ASSERT_EQ(Start([](B& s) {
    MaskedScene(s);
    Cg(s, "top")
        .Arg("file", Expr::Str("top.png"))
        .Arg("priority", Expr::Int(3))
        .Arg("mask", Expr::Str("mask"))
        .Arg("softness", Expr::Int(256))
        .Arg("rule", Expr::Int(128))
        .Arg("texture", Expr::Int(1));
  }), 0);
  Frames(2);
  // Fade 128 * 129 / 65536 = 0.252: red 0.4 keeps the layer, 0.6 drops it.
  EXPECT_EQ(PixelOf(*Record("W0/cap"), 8, 10), 0xFF000000u | kTopR << 16 | kTopG << 8 | kTopB);
  EXPECT_EQ(PixelOf(*Record("W0/cap"), 48, 10), 0xFF000000u | kBaseR << 16 | kBaseG << 8 | kBaseB);
}

TEST_F(GpuRendererTest, ARuleWithoutSoftnessDrawsTheLayerWhole) {
  files_["base.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kBaseB, kBaseG, kBaseR, 255));
  files_["top.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kTopB, kTopG, kTopR, 255));
  files_["mask.png"] = t::WritePng(TwoHalves(102, 153));
  ASSERT_EQ(Start([](B& s) {
    MaskedScene(s);
    Cg(s, "top")
        .Arg("file", Expr::Str("top.png"))
        .Arg("priority", Expr::Int(3))
        .Arg("mask", Expr::Str("mask"))
        .Arg("softness", Expr::Int(0))
        .Arg("rule", Expr::Int(128))
        .Arg("texture", Expr::Int(1));
  }), 0);
  Frames(2);
  EXPECT_EQ(PixelOf(*Record("W0/cap"), 48, 10), 0xFF000000u | kTopR << 16 | kTopG << 8 | kTopB);
}

TEST_F(GpuRendererTest, ASecondMaskCrossFadesTowardItsCg) {
  files_["base.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kBaseB, kBaseG, kBaseR, 255));
  files_["top.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, 200, 40, 0, 255));
  files_["mask.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, 0, 240, 100, 255));
  ASSERT_EQ(Start([](B& s) {
    MaskedScene(s);
    Cg(s, "top")
        .Arg("file", Expr::Str("top.png"))
        .Arg("priority", Expr::Int(3))
        .Arg("mask2", Expr::Str("mask"))
        .Arg("mask2_fade", Expr::Int(64))
        .Arg("texture", Expr::Int(1));
  }), 0);
  Frames(2);
  // Three quarters of the layer, one quarter of the second CG.
  const uint32_t pixel = PixelOf(*Record("W0/cap"), 20, 10);
  EXPECT_NEAR(pixel & 0xFF, 150, 1);
  EXPECT_NEAR((pixel >> 8) & 0xFF, 90, 1);
  EXPECT_NEAR((pixel >> 16) & 0xFF, 25, 1);
}

TEST_F(GpuRendererTest, SixteenBitTexturesAreConvertedOnTheWayIn) {
  files_["top.png"] = t::WritePng(t::ImagePixels(kPlateWidth, kPlateHeight, kTopB, kTopG, kTopR, 255));
  ASSERT_EQ(Start([](B& s) {
    Cg(s, "cap").Arg("file", Expr::Str("cap.png")).Arg("priority", Expr::Int(10)).Arg("capture", Expr::Int(1));
    Cg(s, "top").Arg("file", Expr::Str("top.png")).Arg("priority", Expr::Int(3)).Arg("texture", Expr::Int(1));
  }), 0);
  engine().core.settings.texture_format = TextureFormat::kA4R4G4B4;
  engine().core.settings.dither_textures = false;
  const uint32_t updates = faults_->Calls(gpu::GpuCall::kUpdateSurface);
  Frames(2);
  EXPECT_GT(faults_->Calls(gpu::GpuCall::kLoadSurfaceFromSurface), 0u);
  EXPECT_EQ(faults_->Calls(gpu::GpuCall::kUpdateSurface), updates);
  // Each channel to the nearest of 16 steps of 17.
  const uint32_t pixel = PixelOf(*Record("W0/cap"), 20, 10);
  EXPECT_EQ(pixel, 0xFF000000u | 102u << 16 | 153u << 8 | 255u) << std::hex << pixel;
}

TEST_F(GpuRendererTest, APasteReplacesTheTexturesAndASnapshotReadsOneCgBack) {
  files_["other.png"] = t::WritePng(t::ImagePixels(kTexWidth, kTexHeight, 10, 20, 30, 255));
  files_["short.png"] = t::WritePng(t::ImagePixels(kTexWidth, 2, 90, 90, 90, 255));
  ASSERT_EQ(Start([](B& s) {
    Scene(s);
    Cg(s, "other").Arg("file", Expr::Str("other.png")).Arg("priority", Expr::Int(3)).Arg("visible", Expr::Int(0));
    Cg(s, "short").Arg("file", Expr::Str("short.png")).Arg("priority", Expr::Int(4)).Arg("visible", Expr::Int(0));
    // A source with fewer pixels changes nothing; one of the same size
    // replaces every texel.
    s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("short")).Arg("dest1", Expr::Str("tex")).Arg("gpu_paste", Expr::Int(1));
    s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("tex")).Arg("dest1", Expr::Str("before")).Arg("gpu_snapshot",
                                                                                          Expr::Int(1));
    s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("other")).Arg("dest1", Expr::Str("tex")).Arg("gpu_paste", Expr::Int(1));
    s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("tex")).Arg("dest1", Expr::Str("after")).Arg("gpu_snapshot",
                                                                                         Expr::Int(1));
  }), 0);
  Frames(2);
  for (const char* name : {"W0/before", "W0/after"}) {
    const CgRecord* snapshot = Record(name);
    ASSERT_NE(snapshot, nullptr) << name;
    EXPECT_EQ(snapshot->width, 640);
    EXPECT_EQ(snapshot->height, 480);
    EXPECT_EQ(PixelOf(*snapshot, 300, 300), 0u) << name;
  }
  // The snapshot samples with the settings' filters, point without a
  // settings file: the texels come back unblended.
  EXPECT_EQ(PixelOf(*Record("W0/before"), kTexLeft + 3, kTexTop + 4), 0xFF1C2018u);
  EXPECT_EQ(PixelOf(*Record("W0/after"), kTexLeft + 3, kTexTop + 4), 0xFF1E140Au);
  // The capture layer shows the pasted pixels too; the CG keeps its own.
  EXPECT_EQ(PixelOf(*Record("W0/cap"), kTexLeft + 3, kTexTop + 4), 0xFF1E140Au);
  EXPECT_EQ(PixelOf(*Record("W0/tex"), 3, 4), 0xFF1C2018u);
}

}  // namespace
}  // namespace qv
