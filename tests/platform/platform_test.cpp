// Assembling the platform bundle from options and the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/null/null_windows.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "platform/system_info.h"
#include "platform/transcript.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

TEST(PlatformOptionsTest, ReadTheEnvironment) {
  test::ScopedEnvironment environment;
  // Each variable is cleared first, because a value inherited from the shell that runs the tests
  // would change the defaults checked below. The display variables matter as well: either of them
  // can turn the default backend from null to SDL.
  for (const char* name : {"QV_PLATFORM", "QV_CLOCK", "QV_ANSWERS", "QV_TRANSCRIPT", "QV_LOCK_DIR", "QV_DUMP_FRAME",
                           "DISPLAY", "WAYLAND_DISPLAY"}) {
    environment.Set(name, std::nullopt);
  }
  PlatformOptions defaults = PlatformOptions::FromEnvironment();
  EXPECT_EQ(defaults.backend, Backend::kNull);
  EXPECT_FALSE(defaults.null_when_sdl_fails);
  EXPECT_EQ(defaults.dump_frame_path, "");
  EXPECT_FALSE(defaults.virtual_clock);
  EXPECT_EQ(defaults.answers, "");
  EXPECT_EQ(defaults.transcript_path, "");
  EXPECT_EQ(defaults.lock_folder, "");

  // DISPLAY and WAYLAND_DISPLAY are still unset here, so the SDL choice can come from QV_PLATFORM
  // alone.
  environment.Set("QV_PLATFORM", "sdl");
  environment.Set("QV_CLOCK", "virtual");
  environment.Set("QV_ANSWERS", "yes,text:a\\,b");
  environment.Set("QV_TRANSCRIPT", "/tmp/run.jsonl");
  environment.Set("QV_LOCK_DIR", "/tmp/locks");
  PlatformOptions options = PlatformOptions::FromEnvironment();
  EXPECT_EQ(options.backend, Backend::kSdl);
  EXPECT_TRUE(options.virtual_clock);
  // The answers stay one raw string at this stage: the backslash before the comma is still there
  // and nothing has been split.
  EXPECT_EQ(options.answers, "yes,text:a\\,b");
  EXPECT_EQ(options.transcript_path, "/tmp/run.jsonl");
  EXPECT_EQ(options.lock_folder, "/tmp/locks");

  environment.Set("QV_PLATFORM", "null");
  environment.Set("QV_CLOCK", "real");
  options = PlatformOptions::FromEnvironment();
  EXPECT_EQ(options.backend, Backend::kNull);
  EXPECT_FALSE(options.virtual_clock);

  // An unrecognised name is reported as kUnknown instead of falling back to a default, which lets
  // CreatePlatform refuse it with an error that names the variable.
  environment.Set("QV_PLATFORM", "nonesuch");
  EXPECT_EQ(PlatformOptions::FromEnvironment().backend, Backend::kUnknown);

  // QV_PLATFORM still holds the unknown name, so the dump path is read whatever the backend turns
  // out to be.
  environment.Set("QV_DUMP_FRAME", "/tmp/frame.png");
  EXPECT_EQ(PlatformOptions::FromEnvironment().dump_frame_path, "/tmp/frame.png");
}

TEST(PlatformOptionsTest, ADisplayChoosesSdlUnlessNullIsAsked) {
  test::ScopedEnvironment environment;
  environment.Set("QV_PLATFORM", std::nullopt);
  environment.Set("WAYLAND_DISPLAY", std::nullopt);
  environment.Set("DISPLAY", ":99");
  PlatformOptions options = PlatformOptions::FromEnvironment();
  EXPECT_EQ(options.backend, Backend::kSdl);
  EXPECT_TRUE(options.null_when_sdl_fails);

  // The two display variables swap roles here, to show that either one is enough by itself.
  environment.Set("DISPLAY", std::nullopt);
  environment.Set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_EQ(PlatformOptions::FromEnvironment().backend, Backend::kSdl);

  // WAYLAND_DISPLAY remains set, so this checks that an explicit null wins over an available
  // display.
  environment.Set("QV_PLATFORM", "null");
  EXPECT_EQ(PlatformOptions::FromEnvironment().backend, Backend::kNull);
  // Asked for by name, SDL must start: no quiet fall-back.
  environment.Set("QV_PLATFORM", "sdl");
  options = PlatformOptions::FromEnvironment();
  EXPECT_EQ(options.backend, Backend::kSdl);
  EXPECT_FALSE(options.null_when_sdl_fails);
}

TEST(CreatePlatformTest, AssemblesTheHeadlessBundle) {
  qv::test::TempFolder temp;
  PlatformOptions options;
  options.virtual_clock = true;
  options.answers = "no";
  options.transcript_path = temp.Join("transcript.jsonl");
  options.lock_folder = temp.Join("locks");
  std::unique_ptr<Platform> platform = CreatePlatform(options);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->backend, Backend::kNull);
  ASSERT_TRUE(platform->transcript && platform->clock && platform->display && platform->dialogs &&
              platform->processes && platform->shared_memory && platform->locks && platform->files);

  // The virtual clock advances by exactly the time slept, so 16 can be compared for equality; a
  // real clock could overshoot.
  platform->clock->SleepFrame(16);
  EXPECT_EQ(platform->clock->Milliseconds(), 16u);
  EXPECT_EQ(platform->display->Desktop().height, 1080);
  EXPECT_EQ(platform->dialogs->ShowMessageBox({"t", "q", MessageBoxButtons::kYesNo}), DialogAnswer::kNo);
  EXPECT_TRUE(platform->processes->Launch("tool.exe"));
  // The message box and the launch leave one line each. The sleep and the desktop query before
  // them leave none, so a new kind of recorded call in this test would change the count.
  EXPECT_EQ(platform->transcript->Lines().size(), 2u);
  // Every line in the file ends in one newline that Lines() leaves out, hence the 2: lines of 40
  // and 30 bytes make a file of 72. The file is read while the transcript is still open, so lines
  // must reach it as they are recorded.
  EXPECT_EQ(temp.ReadFile("transcript.jsonl").size(),
            platform->transcript->Lines()[0].size() + platform->transcript->Lines()[1].size() + 2);
  EXPECT_EQ(platform->locks->folder(), temp.Join("locks"));
  EXPECT_NE(platform->locks->TryAcquire("game"), nullptr);
  // The host's shared memory, headless too: another opener of the name (as
  // the compiler is) sees the same bytes.
  const std::string block = "bundle-" + std::to_string(getpid());
  // The process id in the name keeps test runs going on at the same time from opening the same
  // block.
  std::unique_ptr<SharedRegion> region = platform->shared_memory->Open(block, 16);
  ASSERT_NE(region, nullptr);
  region->data()[3] = 42;
  std::unique_ptr<SharedRegion> seen = CreatePosixSharedMemory()->Open(block, 16);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->data()[3], 42);
  EXPECT_EQ(platform->files->current_folder(), ".");
}

TEST(CreatePlatformTest, DefaultsAndUnavailableBackends) {
  test::ScopedEnvironment environment;
  environment.Set("QV_LOCK_DIR", "/tmp/somewhere");
  // No lock folder is given in the options, so CreatePlatform itself has to fall back to
  // QV_LOCK_DIR. These options did not pass through FromEnvironment.
  std::unique_ptr<Platform> platform = CreatePlatform(PlatformOptions{});
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->locks->folder(), "/tmp/somewhere");
  // With no scripted answers, an OK/Cancel box is answered with OK.
  EXPECT_EQ(platform->dialogs->ShowMessageBox({std::nullopt, "q", MessageBoxButtons::kOkCancel}),
            DialogAnswer::kOk);

  ASSERT_NE(platform->windows, nullptr);
  EXPECT_EQ(platform->backend, Backend::kNull);
  EXPECT_EQ(platform->windows->WorkArea(), kNullWorkArea);  // the headless desktop's

  std::string error;
  PlatformOptions unknown;
  unknown.backend = Backend::kUnknown;
  EXPECT_EQ(CreatePlatform(unknown, &error), nullptr);
  EXPECT_NE(error.find("QV_PLATFORM"), std::string::npos);
}

TEST(CreatePlatformTest, SdlWithoutADisplay) {
  test::ScopedEnvironment environment;
  environment.Set("DISPLAY", std::nullopt);
  environment.Set("WAYLAND_DISPLAY", std::nullopt);
  environment.Set("SDL_VIDEODRIVER", "x11");  // no other driver may step in
  PlatformOptions sdl;
  sdl.backend = Backend::kSdl;
  std::string error;
  // null_when_sdl_fails is still false here, so a failed start gives no platform and fills in the
  // error.
  EXPECT_EQ(CreatePlatform(sdl, &error), nullptr);
  EXPECT_NE(error.find("SDL video cannot start"), std::string::npos) << error;

  // Chosen only because a display seemed to be there: headless instead.
  sdl.null_when_sdl_fails = true;
  std::unique_ptr<Platform> platform = CreatePlatform(sdl, &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->backend, Backend::kNull);
  EXPECT_EQ(platform->windows->WorkArea(), kNullWorkArea);
}

TEST(SystemInfoTest, CountsTheProcessorsOfThisProcess) {
  const int count = ProcessorCount();
  EXPECT_GE(count, 1);
  cpu_set_t set;
  // Process id 0 asks for the caller's own affinity mask. Under a restricted mask the count is
  // lower than the number of processors in the machine, which is why the test does not compare
  // with the hardware total.
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_EQ(count, CPU_COUNT(&set));
}

// A run that records without end keeps only its latest lines in memory;
// the file keeps every one.
TEST(TranscriptTest, MemoryKeepsTheLatestLinesAndTheFileAll) {
  qv::test::TempFolder temp;
  Transcript transcript(temp.Join("transcript.jsonl"));
  const std::string text(1000, 'x');
  // Each line carries 1000 bytes of text plus its other fields, so this many lines come to more
  // than about three times the memory limit and force old ones out.
  constexpr int kLines = 3 * static_cast<int>(Transcript::kKeptBytes / 1000);
  for (int i = 0; i < kLines; ++i) transcript.Record("box", {{"n", std::to_string(i)}, {"text", text}});
  const std::vector<std::string> lines = transcript.Lines();
  size_t kept = 0;
  for (const std::string& line : lines) kept += line.size();
  EXPECT_LE(kept, Transcript::kKeptBytes);
  // The lower bound catches a transcript that drops more than it must. Removing the oldest lines
  // just until the rest fits leaves less than about one line of free room, and two lines allow
  // some slack.
  EXPECT_GT(kept, Transcript::kKeptBytes - 2 * lines.back().size());
  EXPECT_NE(lines.back().find("\"n\":\"" + std::to_string(kLines - 1) + "\""), std::string::npos);
  const std::vector<uint8_t> file = temp.ReadFile("transcript.jsonl");
  // The text holds no newline of its own, so counting newlines counts the recorded lines,
  // including those already gone from memory.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), kLines);
  // One line longer than the limit is still kept until the next.
  transcript.Record("box", {{"text", std::string(Transcript::kKeptBytes + 10, 'y')}});
  // The oversized line pushes out all the earlier ones but stays itself; a size of 0 would mean
  // that trimming had removed the newest line too.
  EXPECT_EQ(transcript.Lines().size(), 1u);
}

}  // namespace
}  // namespace qv::platform
