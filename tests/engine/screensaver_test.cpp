// A game delivered as a screensaver: what each command line asks for, the
// preview drawn into the headless host's window (QV_PREVIEW_WINDOW) from the
// picture stored with the game, sound or damaged, and the full-screen run
// whose end is the script's decision, never the engine's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/screensaver_mode.h"
#include "tests/engine/engine_executable.h"
#include "tests/engine/screensaver_game.h"
#include "tests/support/png_file.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// --- the command line ----------------------------------------------------------

TEST(ScreensaverCommandLine, EachArgumentListAsksForItsAction) {
  using A = ScreensaverAction;
  // Rows that leave `parent` out expect 0, so they also check that no window id is reported for an
  // action that has no use for one.
  struct Case {
    std::vector<const char*> arguments;  // after the program name
    A action;
    uint64_t parent = 0;
  };
  // The rule the rows pin down: the number of arguments is looked at first, then a slash or dash
  // and the letter after it, in either case. "/c" alone gives the information box, but "/c" with
  // "5" runs the game. "/preview" with "77" is a preview because its first letter is enough. An
  // unreadable id, as in "/p" with "window", still asks for a preview, with parent 0.
  const Case cases[] = {
      {{}, A::kInformation},
      {{"/c"}, A::kInformation},
      {{"-C"}, A::kInformation},
      {{"/c:2293"}, A::kInformation},  // the settings' owner window does not matter
      {{"/s"}, A::kRunGame},
      {{"/a"}, A::kRunGame},  // a password change needs its window
      {{"/p"}, A::kRunGame},
      {{"c"}, A::kRunGame},
      {{"/"}, A::kRunGame},
      {{""}, A::kRunGame},
      {{"/a", "5"}, A::kEnd},
      {{"-A", "5"}, A::kEnd},
      {{"/p", "123"}, A::kPreview, 123},
      {{"-P", "0x1a00003"}, A::kPreview, 0x1a00003},
      {{"/preview", "77"}, A::kPreview, 77},
      {{"/p", "window"}, A::kPreview, 0},
      {{"/c", "5"}, A::kRunGame},
      {{"/s", "5"}, A::kRunGame},
      {{"p", "5"}, A::kRunGame},
      {{"/p", "5", "6"}, A::kRunGame},
      {{"/c", "5", "6", "7"}, A::kRunGame},
  };
  for (const Case& c : cases) {
    // The list starts with a program name as argv does, so the row without arguments passes one
    // entry, not none.
    std::vector<const char*> arguments{"saver"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ScreensaverCommand command = ChooseScreensaverAction(arguments);
    std::string label;
    // The brackets keep an empty argument visible in a failure message: the row holding "" prints
    // [].
    for (const char* argument : c.arguments) label += std::string(" [") + argument + "]";
    EXPECT_EQ(command.action, c.action) << label;
    EXPECT_EQ(command.parent, c.parent) << label;
  }
}

TEST(ScreensaverCommandLine, WindowIdsAreReadAsTheDesktopWritesThem) {
  struct Case {
    const char* text;
    uint64_t id;
  };
  // Leading blanks and a plus sign are skipped, and reading stops at the first character that is
  // no digit, so "12abc" gives 12. Text without a usable number gives 0, and so does a negative
  // one. The largest 64-bit value is kept, while one more (2^64, in decimal or hex) gives 0
  // instead of being clamped or wrapped.
  for (const Case& c : {Case{"123", 123}, Case{"  42", 42}, Case{"+7", 7}, Case{"12abc", 12},
                        Case{"0x1A00003", 0x1A00003}, Case{"0XfF", 255}, Case{"0x", 0}, Case{"-5", 0},
                        Case{"", 0}, Case{"abc", 0}, Case{"18446744073709551615", UINT64_MAX},
                        Case{"18446744073709551616", 0}, Case{"0x10000000000000000", 0}}) {
    EXPECT_EQ(ParseHostWindowId(c.text), c.id) << "[" << c.text << "]";
  }
}

// --- the program as a screensaver ----------------------------------------------

class ScreensaverRunTest : public EngineExecutableTest {
 protected:
  // Each test starts with an intact picture; a test that needs another one calls WriteSaver again
  // on the same path.
  void SetUp() override { WriteSaver(tools::WriteBmp(PreviewPixels())); }

  void WriteSaver(const std::vector<uint8_t>& preview) { WriteEngineWithGame(program, SaverGame(), preview); }

  // The preview size field of the appended header, overwritten.
  void PatchPreviewSize(uint32_t size) {
    // The header is appended to a copy of the engine, so the bare engine's file size is the offset
    // at which it begins. This holds only after WriteSaver has written the program.
    const auto at = static_cast<std::streamoff>(fs::file_size(QV_ENGINE_EXECUTABLE));
    std::fstream file(program, std::ios::in | std::ios::out | std::ios::binary);
    char magic[4] = {};
    file.seekg(at);
    file.read(magic, 4);
    // Makes sure that the offset really is the header's start before anything is overwritten.
    ASSERT_EQ(std::string(magic, 4), "QVER");
    // Lowest byte first: 0x7FFFFFFF is written as FF FF FF 7F.
    const char bytes[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                           static_cast<char>(size >> 24)};
    // The size field lies 8 bytes after the start of the magic. The seek is also what allows a
    // file stream to change from reading to writing.
    file.seekp(at + 8);
    file.write(bytes, 4);
  }

  // `extra` goes after the common settings. Frames and transcripts of an earlier run are not
  // cleared here, so a test that runs the program more than once removes them itself.
  int Run(std::vector<std::string> arguments, std::vector<std::string> extra = {}, const std::string& frames = "30") {
    std::vector<std::string> environment = Environment(frames);
    environment.push_back("QV_MONITORS=320x200+0+0");
    environment.push_back("QV_DUMP_FRAMES=" + folder.Join("frames"));
    environment.insert(environment.end(), extra.begin(), extra.end());
    // FramesRun iterates over this folder and would throw if it were missing, which matters for
    // runs that never draw a game frame.
    fs::create_directories(folder.Join("frames"));
    return RunEngine(environment, std::move(arguments), program, folder.Join("stderr.txt"));
  }

  // Counts the files in the dump folder, one per frame, including any left by an earlier run.
  size_t FramesRun() {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder.Join("frames")), fs::directory_iterator{}));
  }

  std::optional<platform::ClientPixels> Preview() { return test::ReadPngFile(folder.Join("preview.png")); }

  // The folder's name is not ASCII, so these runs also start the program from such a path.
  // `folder` belongs to the base class and is therefore constructed before this initializer uses
  // it.
  std::string program = folder.Join("ゲーム/saver");
};

TEST_F(ScreensaverRunTest, TheCommandLineDecidesBetweenTheBoxTheEndThePreviewAndTheGame) {
  struct Case {
    std::vector<std::string> arguments;
    const char* transcript_holds;  // nullptr: the transcript is empty
    bool game_runs;
  };
  // The host offers one window, id 99 of 64x48. "0x63" is 6 * 16 + 3 = 99 and finds it too, while
  // 98 gets the answer "no window". The doubled backslashes match the escaped line breaks in the
  // transcript's JSON.
  const Case cases[] = {
      {{}, "\"title\":\"情報\",\"text\":\"スクリーンセーバー\\n\\nVersion 1.00\"", false},
      {{"-c:1234"}, "\"title\":\"情報\"", false},
      {{"/a", "99"}, nullptr, false},
      {{"/p", "99"}, "\"kind\":\"preview\",\"parent\":\"99\",\"size\":\"64x48\"", false},
      {{"/p", "0x63"}, "\"parent\":\"99\",\"size\":\"64x48\"", false},
      {{"/p", "98"}, "\"parent\":\"98\",\"answer\":\"no window\"", false},
      {{"/s"}, nullptr, true},
      {{"/a"}, nullptr, true},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += " [" + argument + "]";
    // Without these removals a row would see its predecessor's output: {"/a", "99"} expects an
    // empty transcript right after a row that showed the box.
    fs::remove_all(folder.Join("frames"));
    fs::remove(folder.Join("transcript.jsonl"));
    EXPECT_EQ(Run(c.arguments, {"QV_PREVIEW_WINDOW=99:64x48"}), 0) << label;
    const std::string transcript = Transcript();
    if (c.transcript_holds == nullptr) {
      EXPECT_EQ(transcript, "") << label;
    } else {
      EXPECT_NE(transcript.find(c.transcript_holds), std::string::npos) << label << "\n" << transcript;
    }
    EXPECT_EQ(FramesRun() > 0, c.game_runs) << label;
  }
}

TEST_F(ScreensaverRunTest, ThePreviewShowsThePictureUnscaledAtTheTopLeftOnBlack) {
  struct Case {
    int width, height;  // the host's window
  };
  // The first window is larger than the 40 x 30 picture and needs black to the right and below;
  // the second is smaller and must cut the picture off, not shrink it.
  for (const Case& c : {Case{64, 48}, Case{25, 12}}) {
    const std::string window = std::to_string(c.width) + "x" + std::to_string(c.height);
    fs::remove(folder.Join("preview.png"));
    ASSERT_EQ(Run({"/p", "7"}, {"QV_PREVIEW_WINDOW=7:" + window, "QV_DUMP_FRAME=" + folder.Join("preview.png")}), 0);
    const std::optional<platform::ClientPixels> shown = Preview();
    ASSERT_TRUE(shown.has_value()) << window;
    // The loops below index by the expected size, so a smaller image has to stop the test here.
    ASSERT_EQ(shown->width, c.width);
    ASSERT_EQ(shown->height, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Four bytes a pixel, rows without padding: in the 64-wide window the pixel at 3,2 starts
        // at (2 * 64 + 3) * 4 = 524 and must hold 3, 2, 200. The fourth byte is not compared.
        const uint8_t* p = &shown->bgra[(static_cast<size_t>(y) * c.width + x) * 4];
        const bool picture = x < 40 && y < 30;
        const uint8_t expected[3] = {static_cast<uint8_t>(picture ? x : 0), static_cast<uint8_t>(picture ? y : 0),
                                     static_cast<uint8_t>(picture ? 200 : 0)};
        ASSERT_TRUE(p[0] == expected[0] && p[1] == expected[1] && p[2] == expected[2])
            << window << " at " << x << "," << y;
      }
    }
  }
}

// A stored picture that cannot be drawn leaves the preview black; the
// program neither crashes nor reads past what is there.
TEST_F(ScreensaverRunTest, ADamagedOrMissizedPreviewShowsBlack) {
  // The header still promises complete rows, but the last byte of the pixels is gone.
  std::vector<uint8_t> truncated = tools::WriteBmp(PreviewPixels());
  truncated.pop_back();
  std::vector<uint8_t> wide = tools::WriteBmp(PreviewPixels());
  // In a BMP the width is the little-endian field at byte 18. Multiplied by the bytes of a pixel,
  // this value no longer fits in 32 bits.
  wide[18] = 0xFF, wide[19] = 0xFF, wide[20] = 0xFF, wide[21] = 0x7F;  // width 2^31 - 1
  struct Case {
    const char* label;
    std::vector<uint8_t> preview;
    uint32_t stored_size;  // 0: the real size
  };
  // The first four rows change the picture itself; the last two keep a good picture and falsify
  // only its stored size. 0x7FFFFFFF is the largest signed 32-bit value, and 0xFFFFFFFF would be
  // -1 if read as signed.
  const Case cases[] = {
      {"rows cut short", truncated, 0},
      {"width beyond the rows", wide, 0},
      {"32 bits per pixel", tools::WriteBmp(PreviewPixels(), {.bits_per_pixel = 32}), 0},
      {"not a picture", std::vector<uint8_t>(10, 0x42), 0},
      {"size past the end of the program", tools::WriteBmp(PreviewPixels()), 0x7FFFFFFF},
      {"size beyond any preview", tools::WriteBmp(PreviewPixels()), 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // Writing the program anew also undoes the size patched in by the row before, so the patch has
    // to follow it.
    WriteSaver(c.preview);
    if (c.stored_size != 0) PatchPreviewSize(c.stored_size);
    fs::remove(folder.Join("preview.png"));
    ASSERT_EQ(Run({"/p", "7"}, {"QV_PREVIEW_WINDOW=7:50x40", "QV_DUMP_FRAME=" + folder.Join("preview.png")}), 0)
        << c.label;
    const std::optional<platform::ClientPixels> shown = Preview();
    ASSERT_TRUE(shown.has_value()) << c.label;
    bool black = true;
    // The OR of blue, green and red is 0 only when all three are.
    for (size_t i = 0; i < shown->bgra.size(); i += 4) black = black && (shown->bgra[i] | shown->bgra[i + 1] | shown->bgra[i + 2]) == 0;
    EXPECT_TRUE(black) << c.label;
  }
}

// The game itself is the screensaver: a desktop-sized main window whose
// run only the script ends. Input the script does not act on leaves it
// running until the frame limit.
TEST_F(ScreensaverRunTest, TheFullScreenRunEndsWhenTheScriptSaysSoNotOnInput) {
  struct Case {
    const char* label;
    const char* events;
    bool ends_early;
  };
  // The script reads the key once a frame, so a press at frame 4 ends the run soon after it. The
  // second row's events must leave the run going up to its limit of 30 frames.
  const Case cases[] = {
      {"key A, which the script acts on", "4 key down 65\n", true},
      {"other keys, the mouse and the wheel",
       "4 key down 66\n5 key up 66\n6 mouse move 10 10\n7 mouse down left\n8 mouse up left\n9 wheel 120\n", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder.Join("frames"));
    // The temporary stream closes at the end of this statement, so the events are on disk before
    // the engine starts.
    std::ofstream(folder.Join("events.txt")) << c.events;
    ASSERT_EQ(Run({"/s"}, {"QV_EVENTS=" + folder.Join("events.txt")}, "30"), 0) << c.label;
    const size_t frames = FramesRun();
    if (c.ends_early) {
      // A run that ended before drawing anything would also be short, so at least one frame is
      // required.
      EXPECT_GT(frames, 0u) << c.label;
      EXPECT_LT(frames, 10u) << c.label;
    } else {
      // One frame less than the limit is accepted.
      EXPECT_GE(frames, 29u) << c.label;
    }
    const std::optional<platform::ClientPixels> first = test::ReadPngFile(folder.Join("frames/000001.png"));
    ASSERT_TRUE(first.has_value()) << c.label;
    // 320x200 is the monitor that Run sets up; the game's own size is 160x120.
    EXPECT_EQ(first->width, 320) << "the desktop's size, not the game's";
    EXPECT_EQ(first->height, 200);
  }
}

}  // namespace
}  // namespace qv
