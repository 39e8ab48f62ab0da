// End to end, headless: the built engine runs the built demo game for a
// fixed number of frames on the virtual clock, and the frame it writes
// through QV_DUMP_FRAME is the picture computed from the image and blend
// formulas.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "tests/demo/demo_run.h"

namespace qv::test::demo {
namespace {

TEST(DemoRunTest, TheDumpedFrameIsTheExpectedPicture) {
  const DumpedRun run = RunAndCompareFrame("null", 45);
  EXPECT_EQ(run.mismatch, "");
  // Nothing but the compiler hand-over reached the transcript: no box, no
  // error.
  EXPECT_EQ(run.transcript.find("\"box\""), std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("\"error\""), std::string::npos) << run.transcript;
}

// QV_DUMP_FRAMES: every presented frame, each file the picture of its
// frame step.
TEST(DemoRunTest, EveryPresentedFrameIsDumpedUnderItsFrameNumber) {
  constexpr int kFrames = 6;
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const std::string frames = folder.Join("frames");
  std::filesystem::create_directory(frames);
  const EngineRun run = RunEngine(folder, game,
                                  {{"QV_PLATFORM", "null"},
                                   {"QV_CLOCK", "virtual"},
                                   {"QV_FRAMES", std::to_string(kFrames)},
                                   {"QV_DUMP_FRAMES", frames}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) names.insert(entry.path().filename());
  std::set<std::string> expected;
  for (int frame = 1; frame <= kFrames; ++frame) {
    char name[24];
    std::snprintf(name, sizeof name, "%06d.png", frame);
    expected.insert(name);
  }
  ASSERT_EQ(names, expected);
  for (int frame = 1; frame <= kFrames; ++frame) {
    char name[24];
    std::snprintf(name, sizeof name, "/%06d.png", frame);
    const std::optional<platform::ClientPixels> picture = ReadPng(frames + name);
    ASSERT_TRUE(picture.has_value()) << name;
    EXPECT_EQ(PictureMismatch(ExpectedPicture(frame), picture->width, picture->height, picture->bgra.data()), "")
        << name;
  }
}

// A folder that cannot be written to is told once and the run goes on.
TEST(DemoRunTest, AFrameFolderThatCannotBeWrittenIsToldOnce) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const EngineRun run = RunEngine(folder, game,
                                  {{"QV_PLATFORM", "null"},
                                   {"QV_CLOCK", "virtual"},
                                   {"QV_FRAMES", "4"},
                                   {"QV_DUMP_FRAMES", folder.Join("missing/folder")}});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const size_t first = run.output.find("QV_DUMP_FRAMES");
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("QV_DUMP_FRAMES", first + 1), std::string::npos) << run.output;
}

// QV_MONITORS: the headless desktop is the primary monitor's; a value that
// is not a monitor list stops start-up with a message that names it.
TEST(DemoRunTest, TheHeadlessMonitorsComeFromTheirVariable) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const EngineRun good = RunEngine(folder, game,
                                   {{"QV_PLATFORM", "null"},
                                    {"QV_CLOCK", "virtual"},
                                    {"QV_FRAMES", "2"},
                                    {"QV_MONITORS", "1280x720+0+0;1920x1080+1280+0"}});
  EXPECT_EQ(good.exit_status, 0) << good.output;
  for (const char* bad : {"1920x0+0+0", "1920x1080", "1920x1080+0+0;", "axb+0+0", "1920x1080+0+0;800x600-5+0"}) {
    const EngineRun run = RunEngine(folder, game, {{"QV_PLATFORM", "null"}, {"QV_FRAMES", "2"}, {"QV_MONITORS", bad}});
    EXPECT_EQ(run.exit_status, 1) << bad;
    EXPECT_NE(run.output.find("QV_MONITORS"), std::string::npos) << bad << ": " << run.output;
  }
}

}  // namespace
}  // namespace qv::test::demo
