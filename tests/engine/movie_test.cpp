// Movies and the Flash host run as compiled scripts in the headless
// engine: generated clips play over the main window with their sound on
// the headless device, in step with the sound, and end with the player's
// notification; failures give the players' messages; network names are
// refused; the Flash commands answer as without a Flash control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/message_pump.h"
#include "engine/frame_loop.h"
#include "media/media_state.h"
#include "media/movie/movie_playback.h"
#include "media/movie/movie_stream.h"
#include "platform/null/null_audio.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"
#include "tools/generated_movie.h"

namespace qv {
namespace {

using tools::Expr;
using B = tools::ScriptBuilder;

// A second of four flat colours, each with a tone of its own.
tools::GeneratedMovie Clip(tools::MovieCodec codec) {
  tools::GeneratedMovie movie;
  movie.codec = codec;
  movie.width = 160;
  movie.height = 120;
  movie.segments = {{0xE02020, 0.25, 440}, {0x20C040, 0.25, 660}, {0x2040E0, 0.25, 880}, {0xF0F0F0, 0.25, 1100}};
  return movie;
}

struct Colour {
  int r, g, b;
};
Colour ColourOf(uint32_t rgb) { return {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)}; }
bool Near(Colour a, Colour b) {
  return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
}

class MovieTest : public test::WindowFixture {
 protected:
  MovieTest() {
    adjust_game = [this](tools::GameData& game) {
      game.messages.push_back({101510, "#101510"});
      game.messages.push_back({101520, "#101520"});
      game.extra_files["movie\\clip.mpg"] = tools::EncodeMovie(Clip(tools::MovieCodec::kMpeg1));
      game.extra_files["movie\\clip.mp4"] = tools::EncodeMovie(Clip(tools::MovieCodec::kH264));
      game.extra_files["movie\\notes.txt"] = {'n', 'o', 't', 'e', 's'};
    };
  }

  // Loads the game; the main window's client and output are the game's
  // size, as start-up makes them in a window.
  bool LoadWithScreen(const std::function<void(B&)>& body) {
    if (!Load(body)) return false;
    ScreenGeometry& screen = engine().shell->screen;
    screen.client = screen.output = {640, 480};
    return true;
  }

  void UsePlayer(MoviePlayer player) { engine().core.settings.movie_player = player; }

  // One turn of the main loop: a frame, then the messages it posted.
  void Frame() {
    RunFrame(engine());
    DrainMessages(engine());
  }

  Colour ClientColour(int x, int y) {
    const platform::ClientPixels pixels = *host().ReadClient(0);
    const uint8_t* p = &pixels.bgra[(static_cast<size_t>(y) * pixels.width + x) * 4];
    return {p[2], p[1], p[0]};
  }

  platform::NullAudioDevice& Audio() { return dynamic_cast<platform::NullAudioDevice&>(*platform().audio); }
  MovieState& Movie() { return engine().media->movie; }
};

tools::InstructionBuilder MovieCmd(B& s) { return s.Cmd(tools::kCmdMovie); }
void MovieQuery(B& s, const char* keyword, const Expr& value = Expr::Int(1)) {
  s.Cmd(tools::kCmdMovieQuery).Arg(keyword, value).Arg("result", Expr::Var(test::kIntVar));
}

// How often the samples of one channel cross zero upwards in a second.
double ToneHz(const std::vector<int16_t>& stereo, size_t first_frame, size_t frames) {
  int crossings = 0;
  for (size_t i = first_frame + 1; i < first_frame + frames; ++i) {
    if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) ++crossings;
  }
  return crossings * 44100.0 / static_cast<double>(frames);
}

class MoviePlaybackTest : public MovieTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MoviePlaybackTest, ClipsPlayOverTheWindowInStepWithTheirSoundAndEndWithTheNotification) {
  {
    const char* file = GetParam();
    ASSERT_TRUE(LoadWithScreen([&](B& s) { MovieCmd(s).Arg("file", Expr::Str(file)).Arg("play", Expr::Int(1)); }));
    Audio().StartCapture();
    const tools::GeneratedMovie clip = Clip(tools::MovieCodec::kMpeg1);
    int end_frame = 0, checked = 0;
    for (int frame = 1; frame <= 120 && end_frame == 0; ++frame) {
      Frame();
      if (Movie().playing.load() == 0) {
        end_frame = frame;
        break;
      }
      // The picture shown is the one due at the sound's clock: the last
      // frame that started before it, 40 ms long at most.
      const double clock = MovieStreamClockMs(*Movie().player);
      const double into_segment = std::fmod(clock, 250.0);
      if (into_segment < 60.0 || into_segment > 240.0) continue;
      const Colour expected = ColourOf(tools::SegmentAt(clip, clock / 1000.0).colour);
      // The movie covers the whole client.
      for (const auto& [x, y] : {std::pair{320, 240}, {2, 2}, {637, 477}}) {
        const Colour shown = ClientColour(x, y);
        EXPECT_TRUE(Near(shown, expected)) << "frame " << frame << " at " << clock << " ms (" << x << ", " << y
                                           << "): " << shown.r << " " << shown.g << " " << shown.b;
      }
      ++checked;
    }
    EXPECT_GT(checked, 30);
    // A second of movie, give or take the first sound's fill and the
    // notification's turn.
    EXPECT_GE(end_frame, 60);
    EXPECT_LE(end_frame, 75);
    EXPECT_EQ(Movie().player, nullptr);  // the DirectShow player is released at its end
    EXPECT_FALSE(MovieCoversFrame(engine()));

    // The sound: each quarter second its own tone, then silence.
    const std::vector<int16_t> sound = Audio().Captured();
    ASSERT_GE(sound.size(), 2u * 44100);
    const double tones[] = {440, 660, 880, 1100};
    for (int segment = 0; segment < 4; ++segment) {
      SCOPED_TRACE(segment);
      const double hz = ToneHz(sound, static_cast<size_t>(segment) * 11025 + 2756, 5512);
      EXPECT_NEAR(hz, tones[segment], tones[segment] * 0.08);
    }
    int16_t loudest_after = 0;
    for (size_t i = 2 * 46000; i < sound.size(); ++i) loudest_after = std::max<int16_t>(loudest_after, std::abs(sound[i]));
    EXPECT_LT(loudest_after, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(MpegOneAndH264, MoviePlaybackTest, ::testing::Values("movie/clip.mpg", "movie/clip.mp4"));

TEST_F(MovieTest, TheMciPlayerKeepsItsDeviceOpenOnTheLastPictureUntilClosed) {
  ASSERT_TRUE(LoadWithScreen([](B& s) {
    MovieCmd(s).Arg("file", Expr::Str("movie/clip.mpg")).Arg("play", Expr::Int(1));
    s.Label("WAIT");
    MovieQuery(s, "playing");
    s.If(Expr::Var(test::kIntVar) == Expr::Int(1)).Wait(1).Jump("WAIT").EndIf();
    test::SetMark(s, 1);
    s.Wait(5);
    s.Cmd(tools::kCmdMovieStop);
    test::SetMark(s, 2);
  }));
  UsePlayer(MoviePlayer::kMci);
  int frames = 0;
  while (Mark() == 0 && frames < 120) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(Mark(), 1);
  // Over, but open: the frames still leave the window to the movie, which
  // shows its last picture.
  EXPECT_EQ(Movie().playing.load(), 0);
  EXPECT_EQ(Movie().mci_in_use.load(), 1);
  EXPECT_TRUE(MovieCoversFrame(engine()));
  EXPECT_TRUE(Near(ClientColour(320, 240), ColourOf(0xF0F0F0)));
  for (int i = 0; i < 8 && Mark() != 2; ++i) Frame();
  ASSERT_EQ(Mark(), 2);
  EXPECT_FALSE(MovieCoversFrame(engine()));
  EXPECT_EQ(Movie().player, nullptr);
}

struct FailureCase {
  const char* name;
  MoviePlayer player;
  const char* file;  // nullptr: none given
  const char* message;
  bool ends_turn;  // the command returned -1
};

class MovieFailureTest : public MovieTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MovieFailureTest, FailuresGiveEachPlayersMessagesAndNetworkNamesAreRefused) {
  const FailureCase& c = GetParam();
  // A local folder whose name looks like a protocol, holding a real clip:
  // the name is refused all the same.
  fixture_.root.WriteFile("Game Folder/rtmp:/clip.mpg", tools::EncodeMovie(Clip(tools::MovieCodec::kMpeg1)));
  ASSERT_TRUE(LoadWithScreen([&](B& s) {
    auto command = MovieCmd(s);
    if (c.file != nullptr) command.Arg("file", Expr::Str(c.file));
    command.Arg("play", Expr::Int(1));
    test::SetMark(s, 1);
  }));
  UsePlayer(c.player);
  Pass();
  EXPECT_EQ(Mark(), c.ends_turn ? 0 : 1);
  EXPECT_EQ(Movie().playing.load(), 0);
  EXPECT_EQ(Movie().mci_in_use.load(), 0);
  EXPECT_EQ(Movie().player, nullptr);
  EXPECT_FALSE(MovieCoversFrame(engine()));
  const std::string message = c.message != nullptr ? c.message : "";
  EXPECT_EQ(TranscriptCount("#101510"), message == "#101510" ? 1u : 0u);
  EXPECT_EQ(TranscriptCount("#101520"), message == "#101520" ? 1u : 0u);
  // The run goes on: the task carries on at its next turn.
  EXPECT_FALSE(engine().run.flags.quit.load());
  Pass();
  EXPECT_EQ(Mark(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovieFailureTest,
    ::testing::Values(FailureCase{"DirectShowNoFile", MoviePlayer::kDirectShow, nullptr, "#101510", true},
                      FailureCase{"DirectShowNotAMovie", MoviePlayer::kDirectShow, "movie/notes.txt", "#101520", true},
                      FailureCase{"MciNoFile", MoviePlayer::kMci, nullptr, nullptr, false},
                      FailureCase{"MciNotAMovie", MoviePlayer::kMci, "movie/notes.txt", nullptr, false},
                      // A file that cannot be opened stops the command before it plays.
                      FailureCase{"Missing", MoviePlayer::kDirectShow, "movie/none.mpg", nullptr, false},
                      FailureCase{"Http", MoviePlayer::kDirectShow, "http://127.0.0.1:9/clip.mpg", nullptr, false},
                      FailureCase{"LocalFolderNamedLikeAProtocol", MoviePlayer::kDirectShow, "rtmp:/clip.mpg",
                                  nullptr, false},
                      FailureCase{"FileProtocol", MoviePlayer::kDirectShow, "file:movie/clip.mpg", nullptr, false}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) { return std::string(param_info.param.name); });

struct QueryCase {
  const char* name;
  const char* keyword;
  const char* file;  // the name for the MPEG kind; nullptr for the others
  int64_t expected;
};

class MovieQueryTest : public MovieTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(MovieQueryTest, TheQueryReadsTheStateAndTheMpegKindOfFiles) {
  const QueryCase& c = GetParam();
  ASSERT_TRUE(LoadWithScreen([&](B& s) {
    // A new file resets the place to the window but keeps what is given;
    // the operators work on the stored values.
    MovieCmd(s).Arg("file", Expr::Str("movie/clip.mpg")).Arg("x", Expr::Int(10)).Arg("volume", Expr::Int(128));
    MovieCmd(s).Arg("width", Expr::Int(100), tools::AssignOp::kAdd).Arg("height", Expr::Int(2), tools::AssignOp::kDivide);
    MovieQuery(s, c.keyword, c.file != nullptr ? Expr::Str(c.file) : Expr::Int(1));
  }));
  Pass();
  EXPECT_EQ(IntResult(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovieQueryTest,
    ::testing::Values(QueryCase{"X", "x", nullptr, 10}, QueryCase{"Y", "y", nullptr, 0},
                      QueryCase{"Width", "width", nullptr, 740}, QueryCase{"Height", "height", nullptr, 240},
                      QueryCase{"Volume", "volume", nullptr, 128}, QueryCase{"Playing", "playing", nullptr, 0},
                      QueryCase{"MpegOne", "mpeg_kind", "movie/clip.mpg", 1},
                      QueryCase{"Mp4IsOther", "mpeg_kind", "MOVIE/CLIP.MP4", 255},
                      QueryCase{"Missing", "mpeg_kind", "movie/none.mpg", 0},
                      QueryCase{"NetworkName", "mpeg_kind", "http://host/clip.mpg", 0}),
    [](const ::testing::TestParamInfo<QueryCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(MovieTest, ClosingForgetsTheFileAndTheVolume) {
  ASSERT_TRUE(LoadWithScreen([&](B& s) {
    MovieCmd(s).Arg("file", Expr::Str("movie/clip.mpg")).Arg("volume", Expr::Int(7));
    s.Cmd(tools::kCmdMovieStop);
    MovieQuery(s, "volume");
  }));
  Pass();
  EXPECT_EQ(IntResult(), 256);
  EXPECT_TRUE(Movie().path.empty());
}

TEST_F(MovieTest, AStoppedMovieHoldsItsPictureAndLetsTheFramesDrawAgain) {
  ASSERT_TRUE(LoadWithScreen([](B& s) {
    MovieCmd(s).Arg("file", Expr::Str("movie/clip.mpg")).Arg("play", Expr::Int(1));
    s.Wait(20);
    MovieCmd(s).Arg("play", Expr::Int(0));
    test::SetMark(s, 1);
  }));
  int frames = 0;
  while (Mark() == 0 && frames < 60) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(Mark(), 1);
  EXPECT_EQ(Movie().playing.load(), 0);
  EXPECT_FALSE(MovieCoversFrame(engine()));
  const double stopped_at = MovieStreamClockMs(*Movie().player);
  const Colour held = ClientColour(320, 240);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(MovieStreamClockMs(*Movie().player), stopped_at);
  EXPECT_TRUE(Near(ClientColour(320, 240), held));
}

TEST_F(MovieTest, ResizingTheWindowPlacesThePlayingMovieAgain) {
  resizable = 1;
  ASSERT_TRUE(LoadWithScreen([](B& s) {
    MovieCmd(s).Arg("file", Expr::Str("movie/clip.mpg")).Arg("x", Expr::Int(80)).Arg("y", Expr::Int(60))
        .Arg("width", Expr::Int(160)).Arg("height", Expr::Int(120)).Arg("play", Expr::Int(1));
  }));
  engine().shell->screen.monitor_size = {1920, 1080};
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Movie().place, (MovieRect{80, 60, 160, 120}));
  EXPECT_TRUE(Near(ClientColour(82, 62), ColourOf(0xE02020)));
  EXPECT_FALSE(Near(ClientColour(78, 58), ColourOf(0xE02020)));
  // The user drags the window to twice its size: the movie follows the
  // picture's scale.
  ASSERT_EQ(host().ResizeClient(0, 1280, 960), platform::WindowResult::kOk);
  DrainMessages(engine());
  ASSERT_EQ(engine().shell->screen.output, (ScreenSize{1280, 960}));
  EXPECT_EQ(Movie().place, (MovieRect{160, 120, 320, 240}));
  Frame();
  EXPECT_TRUE(Near(ClientColour(162, 122), ColourOf(0xE02020)));
  EXPECT_TRUE(Near(ClientColour(477, 357), ColourOf(0xE02020)));
}

// ---- Flash ----------------------------------------------------------------

tools::InstructionBuilder FlashQuery(B& s, const char* keyword, uint16_t result = test::kIntVar) {
  return s.Cmd(tools::kCmdFlashQuery).Arg(keyword, Expr::Int(1)).Arg("result", Expr::Var(result));
}

struct FlashCase {
  const char* name;
  bool open_first;
  const char* keyword;
  int64_t expected;
};

class FlashQueryTest : public MovieTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashQueryTest, TheFlashCommandsAnswerAsWithoutAFlashControl) {
  const FlashCase& c = GetParam();
  ASSERT_TRUE(LoadWithScreen([&](B& s) {
    if (c.open_first) {
      s.Cmd(tools::kCmdFlashOpen).Arg("file", Expr::Str("movie/notes.txt")).Arg("y", Expr::Int(12))
          .Arg("show", Expr::Int(1)).Arg("value", Expr::Int(77));
    }
    FlashQuery(s, c.keyword);
  }));
  Pass();
  EXPECT_EQ(IntResult(), c.expected);
  EXPECT_FALSE(engine().run.flags.quit.load());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashQueryTest,
    ::testing::Values(FlashCase{"ClosedPlaying", false, "playing", 0}, FlashCase{"ClosedFrames", false, "frames", 0},
                      FlashCase{"ClosedValue", false, "value", 0}, FlashCase{"ClosedFrame", false, "frame", 0},
                      FlashCase{"OpenPlaying", true, "playing", 0},
                      // The control cannot be made: no frames.
                      FlashCase{"OpenFrames", true, "frames", 0}, FlashCase{"OpenValue", true, "value", 77},
                      FlashCase{"OpenFrame", true, "frame", 0}, FlashCase{"OpenX", true, "x", 0},
                      FlashCase{"OpenY", true, "y", 12}, FlashCase{"OpenWidth", true, "width", 640},
                      FlashCase{"OpenHeight", true, "height", 480}),
    [](const ::testing::TestParamInfo<FlashCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(MovieTest, TheFlashRootVariableIsNeverFoundAndClosingForgetsTheMovie) {
  ASSERT_TRUE(LoadWithScreen([](B& s) {
    s.Cmd(tools::kCmdFlashOpen).Arg("file", Expr::Str("movie/notes.txt")).Arg("show", Expr::Int(1))
        .Arg("value", Expr::Int(5));
    FlashQuery(s, "root_variable");
    s.Cmd(tools::kCmdFlashClose);
    FlashQuery(s, "value", test::kMarkVar);
    // A text result of the frame count reports the wrong type.
    FlashQuery(s, "frames", test::kTextVar);
  }));
  Pass();
  EXPECT_EQ(IntResult(), 0);
  EXPECT_EQ(Mark(), 0);
  EXPECT_EQ(TranscriptCount("taviro"), 1u);
  EXPECT_EQ(TranscriptCount("#101140"), 1u);
}

TEST_F(MovieTest, AFlashMovieThatIsNotThereEndsTheRun) {
  ASSERT_TRUE(LoadWithScreen([](B& s) {
    s.Cmd(tools::kCmdFlashOpen).Arg("file", Expr::Str("Flash/Intro.swf")).Arg("show", Expr::Int(1));
    test::SetMark(s, 1);
  }));
  Pass();
  EXPECT_EQ(Mark(), 0);
  // Message 104060 names the file in the engine's form.
  EXPECT_EQ(TranscriptCount("[flash\\\\intro.swf]"), 1u);
  EXPECT_TRUE(engine().run.flags.quit.load());
}

}  // namespace
}  // namespace qv
