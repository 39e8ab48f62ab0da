// The demo's QCG scene, run in-process from the demo's description with the
// scene's entry label as the start: its layers come from QCG pictures of
// every lossless method, pack entries of the QCG type under ".png" names,
// and must hold exactly the pixels of the generated pictures that the
// first scene shows from PNG files, decoded on the calling thread or on two
// workers alike.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "core/file_locator.h"
#include "tests/script/demo_game_fixture.h"

namespace qv {
namespace {

// The scene's layers: the CG, its pack entry, the first scene's layer it
// repeats, and the method its halves are stored by.
struct SceneLayer {
  const char* name;
  const char* entry;
  const char* picture;
  uint32_t method;
};
constexpr SceneLayer kSceneLayers[] = {{"qsky", "cg\\qsky.png", "sky", 1},
                                       {"qtiles", "cg\\qtiles.png", "tiles", 2},
                                       {"qwipe", "cg\\qwipe.png", "wipe", 0},
                                       {"qdisc", "cg\\qdisc.png", "disc", 3}};

const test::demo::DemoLayer& PictureNamed(const std::string& name) {
  for (const test::demo::DemoLayer& layer : test::demo::DemoLayers()) {
    if (name == layer.name) return layer;
  }
  throw std::out_of_range(name);
}

class DemoQcgSceneTest : public test::DemoGameFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The demo started at the scene, with the WebP companion and the
  // parameter's workers.
  bool LoadScene() {
    if (!LoadDemo([](tools::GameData& game) { StartScene(game, "QCG_SCENE", "QCG_SCENE_FRAME"); })) return false;
    BindWebpDll(engine(), companion::BuiltinLibraryLoader());
    if (GetParam() > 1) engine().worker_pool.Start(GetParam());
    return true;
  }
};

TEST_P(DemoQcgSceneTest, ItsLayersHoldThePicturesPixels) {
  ASSERT_TRUE(LoadScene());
  ASSERT_TRUE(RunFrames(1));
  ASSERT_EQ(TakeReport(), "");
  for (const SceneLayer& scene : kSceneLayers) {
    SCOPED_TRACE(scene.name);
    // The entry is of the QCG type, in the demo's pack and nowhere else,
    // and holds a QCG of its method, not a renamed PNG.
    FileLocation location;
    ASSERT_EQ(LocateFile(engine(), location, scene.entry, true), static_cast<int>(FileSource::kPack));
    EXPECT_EQ(location.type, kFileTypeQcg);
    EXPECT_EQ(game_.extra_files.count(scene.entry), 0u);
    ASSERT_EQ(ReadWholeFile(engine(), location, scene.entry, true, false), 0);
    const std::vector<uint8_t>& file = location.data;
    ASSERT_GE(file.size(), 56u);
    EXPECT_EQ(std::memcmp(file.data(), "QCG\0", 4), 0);
    EXPECT_EQ(file[16], scene.method);

    const CgRecord* record = Layer(scene.name);
    ASSERT_NE(record, nullptr);
    const tools::ImagePixels expected = tools::GenerateImage(PictureNamed(scene.picture).image);
    ASSERT_EQ(record->width, expected.width);
    ASSERT_EQ(record->height, expected.height);
    for (int32_t y = 0; y < expected.height; ++y) {
      for (int32_t x = 0; x < expected.width; ++x) {
        const uint8_t* want = expected.At(x, y);
        const uint8_t* got = record->pixels + (static_cast<size_t>(y) * record->width + x) * 4;
        // Clear pixels are normalised to 0x00808080 by every load.
        const bool same = want[3] == 0 ? std::memcmp(got, "\x80\x80\x80\x00", 4) == 0 : std::memcmp(got, want, 4) == 0;
        ASSERT_TRUE(same) << x << "," << y;
      }
    }
  }
}

TEST_P(DemoQcgSceneTest, TheDiscGlidesAndWrapsRound) {
  ASSERT_TRUE(LoadScene());
  int64_t done = 0;
  for (const int64_t frames : {30, 160}) {
    ASSERT_TRUE(RunFrames(static_cast<int>(frames - done)));
    done = frames;
    ASSERT_EQ(TakeReport(), "");
    EXPECT_EQ(Layer("qdisc")->x, test::demo::DiscX(frames)) << frames;
    EXPECT_EQ(Layer("qdisc")->y, 340);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, DemoQcgSceneTest, ::testing::Values(1, 2),
                         [](const auto& param_info) { return std::to_string(param_info.param) + "Workers"; });

}  // namespace
}  // namespace qv
