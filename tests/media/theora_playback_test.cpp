// Theora movies played into a CG by OGV (73), OGVSTOP (74) and OGVINFO
// (75), run as compiled scripts on a headless engine under the virtual
// clock, with movies made by our own encoder helper: the frame shown at
// each time, frames dropped when late, the end of the movie, the sound
// track's position, a deleted target, and damaged or missing files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "companion/library_loader.h"
#include "companion/theora_companion.h"
#include "companion/ycbcr_rows.h"
#include "core/object_tree.h"
#include "engine/frame_loop.h"
#include "media/media_state.h"
#include "media/theora/theora_player.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/damaged_files.h"
#include "tools/expr.h"
#include "tools/ogv_writer.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

constexpr uint16_t kResultVar = 1000;
constexpr int32_t kMovieWidth = 64;
constexpr int32_t kMovieHeight = 48;

// Frame f of the movies is one flat colour, far from its neighbours'.
t::YcbcrColour FrameColour(int32_t frame) {
  return {static_cast<uint8_t>(40 + (frame * 37) % 180), static_cast<uint8_t>(60 + (frame * 53) % 140),
          static_cast<uint8_t>(200 - (frame * 29) % 140)};
}

std::vector<uint8_t> Movie(int32_t frames, int32_t sound_rate = 0) {
  t::OgvSpec spec;
  spec.width = kMovieWidth;
  spec.height = kMovieHeight;
  spec.frames = frames;
  spec.sound_rate = sound_rate;
  spec.keyframe_interval = 8;
  return t::WriteOgv(spec, [](int32_t frame, int32_t, int32_t) { return FrameColour(frame); });
}

// Every decode the engine asks of the library, with its answer, beside the
// real entries: a "TheoraLib.dll" that records.
struct DecodeCall {
  int32_t frame;
  int32_t result;
};
std::vector<DecodeCall> g_decodes;

int32_t RecordingDecode(companion::TheoraMovie* movie, int32_t frame) {
  const int32_t result = companion::TheoraMDecodeFrame(movie, frame);
  g_decodes.push_back({frame, result});
  return result;
}

class RecordingLibrary {
 public:
  // `missing`, when given, is an entry the library lacks.
  explicit RecordingLibrary(std::string_view missing = {}) {
    const companion::CompanionLibrary* real = companion::BuiltinLibraryLoader()("TheoraLib.dll", nullptr);
    for (const companion::LibraryEntry& entry : real->entries) {
      if (entry.name == missing) continue;
      entries_.push_back(entry);
      if (entry.name == "theoralib_m_decodeframe") entries_.back().function = reinterpret_cast<void*>(&RecordingDecode);
    }
    library_ = {"TheoraLib.dll", entries_};
    g_decodes.clear();
  }
  companion::LibraryLoader Loader() const {
    return [this](std::string_view name, companion::LoadError*) -> const companion::CompanionLibrary* {
      return name == "TheoraLib.dll" ? &library_ : nullptr;
    };
  }

 private:
  std::vector<companion::LibraryEntry> entries_;
  companion::CompanionLibrary library_;
};

class OgvPlaybackTest : public test::InterpreterFixture {
 protected:
  // A game whose "SYSTEM" task makes the CG "movie" (1 x 1), runs `body`
  // and idles; the labels of `tasks` run in tasks of their own when a test
  // adds them.
  bool Load(const std::function<void(B&)>& body, const std::map<std::string, std::function<void(B&)>>& tasks = {}) {
    B s;
    s.Label("SYSTEM_START");
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("movie")).Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
    body(s);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    for (const auto& [label, task_body] : tasks) {
      s.Label(label);
      task_body(s);
      s.Label(label + "_IDLE");
      s.Wait(1);
      s.Jump(label + "_IDLE");
    }
    t::GameData game;
    game.messages = {{101250, "#101250 %s %s"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kResultVar, t::VariableType::kInt, {}, int64_t{-7}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    game.extra_files = files_;
    if (!LoadGame(game)) return false;
    engine().windows.windows[0].width = 640;
    engine().windows.windows[0].height = 480;
    engine().media->theora.loader = library_.Loader();
    return AttachLayerRootRecords(engine());
  }

  static void Play(B& s, std::string_view file = "clip.ogv") {
    s.Cmd(t::kCmdOgvPlay).Arg("name", Expr::Str("movie")).Arg("file", Expr::Str(file));
  }

  // Moves the virtual clock on to `ms` after the movie's start and runs
  // the frame step's tick.
  void TickAt(uint32_t ms) {
    OgvState& state = engine().media->theora;
    const uint32_t now = engine().platform.clock->Milliseconds() - state.start_time;
    ASSERT_GE(ms, now);
    engine().platform.clock->SleepFrame(ms - now);
    TickTheoraMovie(engine());
  }

  const CgRecord& Target() {
    return *CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0/movie", FindMode::kLeaf));
  }

  void ExpectShows(int32_t frame) {
    const CgRecord& record = Target();
    ASSERT_EQ((std::array{record.width, record.height}), (std::array{kMovieWidth, kMovieHeight}));
    const t::YcbcrColour colour = FrameColour(frame);
    uint8_t expected[4];
    companion::YcbcrPixelReference(colour.y, colour.cb, colour.cr, expected);
    for (const auto& [x, y] : {std::pair{0, 0}, {kMovieWidth - 1, kMovieHeight - 1}, {20, 30}}) {
      const uint8_t* pixel = record.pixels + (static_cast<size_t>(y) * record.width + x) * 4;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c], 6) << "frame " << frame << " channel " << c;
      EXPECT_EQ(pixel[3], 255);
    }
  }

  size_t TranscriptCount(std::string_view utf8) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(utf8) != std::string::npos ? 1 : 0;
    return count;
  }

  OgvState& State() { return engine().media->theora; }

  RecordingLibrary library_;
  std::map<std::string, std::vector<uint8_t>> files_{{"clip.ogv", Movie(90)}};
};

TEST_F(OgvPlaybackTest, EachTickShowsTheFrameOfItsTimeAndSkipsTheFramesItWasLateFor) {
  ASSERT_TRUE(Load([](B& s) { Play(s, "CLIP.OGV"); }));
  Pass();
  ASSERT_TRUE(State().running);
  EXPECT_EQ(State().total_frames, 90);
  // The CG took the frame's size and shows frame 0 at once.
  ExpectShows(0);
  ASSERT_EQ(g_decodes.size(), 1u);
  EXPECT_EQ(g_decodes[0].frame, 0);

  struct Step {
    uint32_t ms;
    int32_t frame;
  };
  const Step steps[] = {{33, 0}, {34, 1}, {100, 3}, {1000, 30}, {1001, 30}, {1500, 45}, {2999, 89}};
  for (const Step& step : steps) {
    g_decodes.clear();
    TickAt(step.ms);
    EXPECT_EQ(State().frame_number, static_cast<uint32_t>(step.frame)) << step.ms;
    ExpectShows(step.frame);
    // One decode a tick, of that frame only: the frames between are never
    // asked for, and a frame already shown is no new picture.
    ASSERT_EQ(g_decodes.size(), 1u) << step.ms;
    EXPECT_EQ(g_decodes[0].frame, step.frame);
  }
  EXPECT_EQ(g_decodes[0].result, 1);
  g_decodes.clear();
  TickAt(2999);
  ASSERT_EQ(g_decodes.size(), 1u);
  EXPECT_EQ(g_decodes[0].result, 0);

  // Three seconds in, the 90 frames are over: the decoders are closed, the
  // target forgotten, and the CG keeps the last frame.
  TickAt(3000);
  EXPECT_FALSE(State().running);
  EXPECT_EQ(State().target, nullptr);
  EXPECT_EQ(State().video, nullptr);
  EXPECT_EQ(State().entries.library, nullptr);
  ExpectShows(89);
}

TEST_F(OgvPlaybackTest, TheFrameStepPlaysTheMovieAtThirtyFramesASecondOfElapsedTime) {
  ASSERT_TRUE(Load([](B& s) { Play(s); }));
  // The first frame's task pass starts the movie; at 60 frames a second
  // every frame step after it is 1/60 second later.
  ASSERT_FALSE(RunFrame(engine()));
  ASSERT_TRUE(State().running);
  // Frame periods of 1/60 second on the 16.16 clock: 60 of them make
  // 999 ms, still frame 29; the next tick is past one second.
  for (int frame = 1; frame <= 60; ++frame) ASSERT_FALSE(RunFrame(engine()));
  EXPECT_EQ(State().elapsed, 999u);
  EXPECT_EQ(State().frame_number, 29u);
  ExpectShows(29);
  ASSERT_FALSE(RunFrame(engine()));
  EXPECT_EQ(State().elapsed, 1016u);
  EXPECT_EQ(State().frame_number, 30u);
  ExpectShows(30);
  for (int frame = 62; frame <= 180; ++frame) ASSERT_FALSE(RunFrame(engine()));
  EXPECT_TRUE(State().running);
  ASSERT_FALSE(RunFrame(engine()));
  EXPECT_FALSE(State().running);
}

TEST_F(OgvPlaybackTest, OpeningShowsTheFrameBufferSizesAndTheQueryReportsTheSoundTrack) {
  files_["clip.ogv"] = Movie(90, 22050);
  ASSERT_TRUE(Load([](B& s) { Play(s); },
                   {{"SAMPLE", [](B& s) {
                       s.Cmd(t::kCmdOgvQuery).Arg("sample", Expr::Int(0)).Arg("result", Expr::Var(kResultVar));
                     }},
                    {"HEIGHT", [](B& s) {
                       s.Cmd(t::kCmdOgvQuery).Arg("height", Expr::Int(0)).Arg("result", Expr::Var(kResultVar));
                     }}}));
  Pass();
  ASSERT_TRUE(State().running);
  const std::vector<std::string> lines = fixture_.transcript();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("メモリ確保します. OGV_SX = 1, OGV_SY = 1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("メモリ確保します. OGV_SX = 64, OGV_SY = 48"), std::string::npos) << lines[1];

  struct Query {
    uint32_t ms;
    int64_t sample;
  };
  for (const Query& query : {Query{0, 0}, Query{500, 11025}, Query{1000, 22050}, Query{2990, 65929}}) {
    TickAt(query.ms);
    AddTask("q" + std::to_string(query.ms), 5, "SAMPLE");
    Pass();
    EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), query.sample) << query.ms;
  }
  // Keyword 2 answers the height stored with the movie: the main window's.
  AddTask("h", 5, "HEIGHT");
  Pass();
  EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), 480);
}

struct MovieRectCase {
  const char* name;
  std::function<void(B&)> body;
  std::array<int64_t, 4> rect;  // MOVIEINFO's x, y, width, height afterwards
};
class OgvMovieRectTest : public OgvPlaybackTest, public ::testing::WithParamInterface<MovieRectCase> {};

// The width and height of OGV are those of the movie rectangle, with their
// operators and 32 bits wide: MOVIEINFO reads them, OGVINFO answers the
// height; x and y stay as they were.
TEST_P(OgvMovieRectTest, SizesAreTheMovieRectangles) {
  const auto query = [](const char* keyword) {
    return [keyword](B& s) {
      s.Cmd(t::kCmdMovieQuery).Arg(keyword, Expr::Int(0)).Arg("result", Expr::Var(kResultVar));
    };
  };
  ASSERT_TRUE(Load(GetParam().body, {{"X", query("x")},
                                      {"Y", query("y")},
                                      {"W", query("width")},
                                      {"H", query("height")},
                                      {"OGV_H", [](B& s) {
                                         s.Cmd(t::kCmdOgvQuery).Arg("height", Expr::Int(0)).Arg(
                                             "result", Expr::Var(kResultVar));
                                       }}}));
  Pass();
  ASSERT_EQ(TakeReport(), "");
  const std::pair<const char*, int64_t> answers[] = {{"X", GetParam().rect[0]},
                                                     {"Y", GetParam().rect[1]},
                                                     {"W", GetParam().rect[2]},
                                                     {"H", GetParam().rect[3]},
                                                     {"OGV_H", GetParam().rect[3]}};
  for (const auto& [label, expected] : answers) {
    ASSERT_EQ(WriteNumberElement(engine(), kResultVar, 0, -7), 0);
    AddTask(std::string("q") + label, 5, label);
    Pass();
    EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), expected) << label;
  }
}

void MovieAt5678(B& s) {
  s.Cmd(t::kCmdMovie)
      .Arg("x", Expr::Int(5))
      .Arg("y", Expr::Int(6))
      .Arg("width", Expr::Int(7))
      .Arg("height", Expr::Int(8));
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, OgvMovieRectTest,
    ::testing::Values(
        MovieRectCase{"WidthAndHeight",
                      [](B& s) {
                        MovieAt5678(s);
                        s.Cmd(t::kCmdOgvPlay).Arg("width", Expr::Int(100)).Arg("height", Expr::Int(50));
                      },
                      {5, 6, 100, 50}},
        MovieRectCase{"WithTheirOperators",
                      [](B& s) {
                        MovieAt5678(s);
                        s.Cmd(t::kCmdOgvPlay)
                            .Arg("width", Expr::Int(100), t::AssignOp::kAdd)
                            .Arg("height", Expr::Int(3), t::AssignOp::kMultiply);
                      },
                      {5, 6, 107, 24}},
        MovieRectCase{"ThirtyTwoBitsWide",
                      [](B& s) {
                        s.Cmd(t::kCmdOgvPlay)
                            .Arg("width", Expr::Int((int64_t{1} << 32) + 5))
                            .Arg("height", Expr::Int(-(int64_t{1} << 32) - 2));
                      },
                      {0, 0, 5, -2}},
        MovieRectCase{"AFileWithoutThemTakesTheMainWindowsSize",
                      [](B& s) {
                        MovieAt5678(s);
                        s.Cmd(t::kCmdOgvPlay).Arg("name", Expr::Str("movie")).Arg("file", Expr::Str("clip.ogv"));
                      },
                      {5, 6, 640, 480}},
        MovieRectCase{"AFileWithAWidthOnly",
                      [](B& s) {
                        MovieAt5678(s);
                        s.Cmd(t::kCmdOgvPlay).Arg("name", Expr::Str("movie")).Arg("file", Expr::Str("clip.ogv")).Arg(
                            "width", Expr::Int(99));
                      },
                      {5, 6, 99, 480}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Keywords 0, 3 and 4 answer for the other movie player: its playing flag,
// the volume MOVIE set, and the probe of MOVIEINFO.
TEST_F(OgvPlaybackTest, TheQueryAnswersForTheOtherMoviePlayer) {
  files_["one.mpg"] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00};
  files_["two.mpg"] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00};
  const auto query = [](const char* keyword, Expr value) {
    return [keyword, value](B& s) { s.Cmd(t::kCmdOgvQuery).Arg(keyword, value).Arg("result", Expr::Var(kResultVar)); };
  };
  ASSERT_TRUE(Load([](B& s) { s.Cmd(t::kCmdMovie).Arg("volume", Expr::Int(123)); },
                   {{"PLAYING", query("playing", Expr::Int(0))},
                    {"VOLUME", query("volume", Expr::Int(0))},
                    {"ONE", query("mpeg_kind", Expr::Str("one.mpg"))},
                    {"TWO", query("mpeg_kind", Expr::Str("two.mpg"))},
                    {"NONE", query("mpeg_kind", Expr::Str("none.mpg"))}}));
  Pass();
  const std::pair<const char*, int64_t> answers[] = {
      {"VOLUME", 123}, {"PLAYING", 0}, {"ONE", 1}, {"TWO", 2}, {"NONE", 0}};
  for (const auto& [label, expected] : answers) {
    ASSERT_EQ(WriteNumberElement(engine(), kResultVar, 0, -1), 0);
    AddTask(std::string("q") + label, 5, label);
    Pass();
    EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), expected) << label;
  }
}

TEST_F(OgvPlaybackTest, AMovieWithoutASoundTrackReportsSampleZero) {
  ASSERT_TRUE(Load([](B& s) {
    Play(s);
    s.Cmd(t::kCmdOgvQuery).Arg("sample", Expr::Int(0)).Arg("result", Expr::Var(kResultVar));
  }));
  Pass();
  EXPECT_TRUE(State().running);
  EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), 0);
}

TEST_F(OgvPlaybackTest, StopEndsTheTicksAndALaterPlayStartsAgainAtFrameZero) {
  ASSERT_TRUE(Load([](B& s) { Play(s); }, {{"STOP", [](B& s) { s.Cmd(t::kCmdOgvStop); }},
                                            {"PLAY", [](B& s) { Play(s); }}}));
  Pass();
  TickAt(1000);
  ExpectShows(30);
  AddTask("stop", 5, "STOP");
  Pass();
  EXPECT_FALSE(State().running);
  EXPECT_EQ(State().video, nullptr);
  g_decodes.clear();
  TickAt(1500);
  EXPECT_TRUE(g_decodes.empty());
  ExpectShows(30);
  AddTask("play", 5, "PLAY");
  Pass();
  EXPECT_TRUE(State().running);
  ExpectShows(0);
  TickAt(100);
  ExpectShows(3);
}

TEST_F(OgvPlaybackTest, ATargetDeletedDuringPlaybackStopsTheMovie) {
  ASSERT_TRUE(Load([](B& s) { Play(s); },
                   {{"DELETE", [](B& s) { s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("movie")); }}}));
  Pass();
  TickAt(200);
  ASSERT_TRUE(State().running);
  AddTask("delete", 5, "DELETE");
  Pass();
  g_decodes.clear();
  TickAt(400);
  EXPECT_FALSE(State().running);
  EXPECT_EQ(State().target, nullptr);
  EXPECT_EQ(State().video, nullptr);
  EXPECT_TRUE(g_decodes.empty());
}

TEST_F(OgvPlaybackTest, ACgOfAnotherSizeIsGivenTheFrameSizeBeforeAnyRowIsWritten) {
  // A script shrinks the playing CG: the next frame makes it the frame's
  // size again rather than writing past its pixels.
  ASSERT_TRUE(Load([](B& s) { Play(s); }));
  Pass();
  CgRecord& record = *CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0/movie", FindMode::kLeaf));
  CgSetPixels(record, CgAllocPixels(engine(), 4, 2, nullptr), 4, 2);
  TickAt(500);
  ExpectShows(15);
}

// --- refusals -----------------------------------------------------------------

struct RefusalCase {
  const char* what;
  std::vector<uint8_t> file;   // "clip.ogv"; empty: no file
  bool run_ends;               // a message that ends the run
  std::vector<const char*> boxes;  // texts of boxes expected, in order
};

std::vector<RefusalCase> RefusalCases() {
  const std::vector<uint8_t> good = Movie(10);
  return {
      {"NoSuchFile", {}, false, {}},
      {"NotAMovie", std::vector<uint8_t>(4000, 'x'), true, {"OGV_SX = 1, OGV_SY = 1"}},
      {"HeadersCutShort", t::Truncated(good, 300), true, {"OGV_SX = 1, OGV_SY = 1"}},
      {"HugeFrame", t::WithOgvHeader(good, {.frame_width_blocks = 0xFFFF, .frame_height_blocks = 0xFFFF}), true,
       {"OGV_SX = 1, OGV_SY = 1"}},
      {"PictureOutsideItsFrame", t::WithOgvHeader(good, {.pic_x = 250}), true, {"OGV_SX = 1, OGV_SY = 1"}},
      // A picture within the decoder's limits but wider than any CG: the
      // frame buffer is refused with its box.
      {"PictureWiderThanACg",
       t::WithOgvHeader(good, {.frame_width_blocks = 640, .pic_width = 10000}),
       false,
       {"OGV_SX = 1, OGV_SY = 1", "メモリ確保します. OGV_SX = 10000, OGV_SY = 48",
        "メモリ確保失敗. OGV_SX = 10000, OGV_SY = 48"}},
  };
}

class OgvRefusalTest : public OgvPlaybackTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OgvRefusalTest, NothingPlaysAndTheTargetIsNotWritten) {
  const RefusalCase& c = GetParam();
  files_.clear();
  if (!c.file.empty()) files_["clip.ogv"] = c.file;
  ASSERT_TRUE(Load([](B& s) {
    Play(s);
    s.Cmd(t::kCmdAssign).Arg("target", Expr::Var(kResultVar)).Arg("value", Expr::Int(1));
  }));
  Pass();
  EXPECT_FALSE(State().running);
  EXPECT_EQ(State().video, nullptr);
  EXPECT_EQ(State().entries.library, nullptr);
  EXPECT_EQ(engine().run.flags.quit.load(), c.run_ends);
  if (c.run_ends) {
    EXPECT_EQ(TranscriptCount("[clip.ogv]ファイルを"), 1u);
  }
  // A refusal that does not end the run lets the script go on.
  EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), c.run_ends ? -7 : 1);
  size_t box = 0;
  for (const std::string& line : fixture_.transcript()) {
    if (box < c.boxes.size() && line.find(c.boxes[box]) != std::string::npos) ++box;
  }
  EXPECT_EQ(box, c.boxes.size());
  // The target keeps its size: nothing was written into it.
  EXPECT_EQ(Target().width, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, OgvRefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& test) { return test.param.what; });

// The library missing altogether (an empty name), or lacking an entry the
// engine calls: the box, and the script goes on.
class OgvLibraryTest : public OgvPlaybackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OgvLibraryTest, TheBoxIsShownAndNothingPlays) {
  const std::string missing = GetParam();
  ASSERT_TRUE(Load([](B& s) {
    Play(s);
    s.Cmd(t::kCmdAssign).Arg("target", Expr::Var(kResultVar)).Arg("value", Expr::Int(1));
  }));
  RecordingLibrary lacking(missing);
  State().loader = [&](std::string_view name, companion::LoadError* error) -> const companion::CompanionLibrary* {
    return missing.empty() ? nullptr : lacking.Loader()(name, error);
  };
  Pass();
  EXPECT_FALSE(State().running);
  EXPECT_EQ(State().entries.library, nullptr);
  EXPECT_EQ(TranscriptCount("DLLの読み込みに失敗しました。"), 1u);
  EXPECT_EQ(ReadIntElement(engine(), kResultVar, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, OgvLibraryTest,
                         ::testing::Values("", "theoralib_m_decodeframe", "theoralib_w_nowsample", "theoralib_m_load"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           return *test.param == '\0' ? std::string("NoLibrary") : std::string(test.param);
                         });

TEST_F(OgvPlaybackTest, AMissingTargetCgIsReportedAndNothingStarts) {
  ASSERT_TRUE(Load([](B& s) {
    s.Cmd(t::kCmdOgvPlay).Arg("name", Expr::Str("nothing")).Arg("file", Expr::Str("clip.ogv"));
  }));
  Pass();
  EXPECT_FALSE(State().running);
  EXPECT_EQ(State().entries.library, nullptr);
  EXPECT_EQ(TranscriptCount("#101250 OGV W0/nothing"), 1u);
}

}  // namespace
}  // namespace qv
