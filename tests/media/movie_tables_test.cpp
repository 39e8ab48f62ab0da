// The movie's pure rules: where each player places the movie in the
// client, how loud each hears a volume, the MPEG kind of a file's first
// bytes, and which names are refused as network addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/movie/movie_geometry.h"
#include "media/movie/movie_paths.h"
#include "media/movie/movie_probe.h"
#include "media/movie/movie_volume.h"

namespace qv {
namespace {

// A 640 x 480 game in a screen: client, output and image offset.
MovieScreen Screen(int32_t client_width, int32_t client_height, int32_t output_width, int32_t output_height,
                   int32_t offset_x, int32_t offset_y, bool fill = false) {
  MovieScreen screen;
  screen.game_width = 640;
  screen.game_height = 480;
  screen.client_width = client_width;
  screen.client_height = client_height;
  screen.output_width = output_width;
  screen.output_height = output_height;
  screen.image_offset_x = offset_x;
  screen.image_offset_y = offset_y;
  screen.fill_mode = fill;
  return screen;
}

std::string Show(const MovieRect& rect) {
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
         std::to_string(rect.height);
}

TEST(MovieGeometryTest, EachPlayerPlacesTheMovieByItsOwnRule) {
  const struct {
    const char* name;
    MovieScreen screen;
    MovieRect movie;
    MovieRect mci, direct_show_start, direct_show_resized;
  } cases[] = {
      {"windowed, unscaled", Screen(640, 480, 640, 480, 0, 0), {10, 20, 320, 240},
       {10, 20, 320, 240}, {10, 20, 320, 240}, {10, 20, 320, 240}},
      {"scaled twice", Screen(1280, 960, 1280, 960, 0, 0), {10, 20, 320, 240},
       {20, 40, 640, 480}, {20, 40, 640, 480}, {20, 40, 640, 480}},
      // A letterboxed screen: the picture is 800 x 600 in the middle of a
      // 1000 x 600 client. The players agree on the picture's scale.
      {"letterboxed", Screen(1000, 600, 800, 600, 100, 0), {10, 20, 320, 240},
       {112, 25, 400, 300}, {112, 25, 400, 300}, {112, 25, 400, 300}},
      // Fill mode: the MCI player fits the game's aspect into the client
      // itself (here taller than wide), whatever the output.
      {"fill mode, tall client", Screen(640, 960, 640, 480, 0, 240, true), {0, 0, 640, 480},
       {0, 240, 640, 480}, {0, 240, 640, 480}, {0, 240, 640, 480}},
      {"fill mode, wide client", Screen(1600, 900, 1200, 900, 200, 0, true), {64, 48, 320, 240},
       {320, 90, 600, 450}, {320, 90, 600, 450}, {320, 90, 600, 450}},
      // The start of a DirectShow movie truncates a scaled real position.
      {"odd scale", Screen(1000, 750, 1000, 750, 0, 0), {3, 3, 3, 3},
       {4, 4, 4, 4}, {4, 4, 4, 4}, {4, 4, 4, 4}},
      // Negative places and sizes pass through as the script gave them.
      {"negative", Screen(640, 480, 640, 480, 0, 0), {-50, -60, -10, 0},
       {-50, -60, -10, 0}, {-50, -60, -10, 0}, {-50, -60, -10, 0}},
      // Far beyond any screen: no overflow, the values stay 32-bit.
      {"huge", Screen(1280, 960, 1280, 960, 0, 0), {INT32_MAX, INT32_MIN, INT32_MAX, 7},
       {-2, 0, -2, 14}, {INT32_MAX, INT32_MIN, -2, 14}, {INT32_MAX, INT32_MIN, -2, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Show(MciMovieDestination(c.movie, c.screen)), Show(c.mci));
    EXPECT_EQ(Show(DirectShowMovieDestination(c.movie, c.screen)), Show(c.direct_show_start));
    EXPECT_EQ(Show(DirectShowMoviePlacement(c.movie, c.screen)), Show(c.direct_show_resized));
  }
}

TEST(MovieGeometryTest, AGameWithoutSizeLeavesTheRectangleUnscaled) {
  MovieScreen screen = Screen(800, 600, 800, 600, 5, 7, true);
  screen.game_width = 0;
  screen.game_height = 0;
  const MovieRect movie{10, 20, 30, 40};
  // The MCI player's fill-mode ratio has no game width to divide by: it
  // counts as 1 and the rectangle is not scaled.
  const MovieRect mci = MciMovieDestination(movie, screen);
  EXPECT_EQ(mci.width, 30);
  EXPECT_EQ(mci.height, 40);
  screen.fill_mode = false;
  EXPECT_EQ(Show(MciMovieDestination(movie, screen)), Show({15, 27, 30, 40}));
  EXPECT_EQ(Show(DirectShowMovieDestination(movie, screen)), Show({15, 27, 30, 40}));
  EXPECT_EQ(Show(DirectShowMoviePlacement(movie, screen)), Show({10, 20, 30, 40}));
}

TEST(MovieVolumeTest, EachPlayerHearsTheVolumeOnItsOwnCurve) {
  const struct {
    int64_t volume;
    int32_t direct_show;  // hundredths of a decibel
    int32_t mci_level;    // "setaudio ... volume to"
    int32_t mci_heard;
  } cases[] = {
      {256, 0, 1000, 0},
      {128, -1204, 500, -602},
      {64, -2408, 250, -1204},
      {1, -9632, 3, -5045},
      {0, -10000, 0, -10000},
      // Out of range: louder than full is full, below silence is silent.
      {300, 0, 1000, 0},
      {-5, -10000, 0, -10000},
      {INT64_MIN, -10000, 0, -10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(DirectShowMovieVolume(c.volume), c.direct_show);
    EXPECT_EQ(MciMovieLevel(c.volume), c.mci_level);
    EXPECT_EQ(MciLevelAttenuation(MciMovieLevel(c.volume)), c.mci_heard);
  }
}

TEST(MovieProbeTest, ThePackHeaderTellsTheMpegKind) {
  const struct {
    std::vector<uint8_t> head;
    MpegKind kind;
  } cases[] = {
      {{0x00, 0x00, 0x01, 0xBA, 0x21}, kMpeg1ProgramStream},
      {{0x00, 0x00, 0x01, 0xBA, 0x2F}, kMpeg1ProgramStream},
      {{0x00, 0x00, 0x01, 0xBA, 0x44}, kMpeg2ProgramStream},
      {{0x00, 0x00, 0x01, 0xBA, 0x7F}, kMpeg2ProgramStream},
      {{0x00, 0x00, 0x01, 0xBA, 0x00}, kMpegOther},
      {{0x00, 0x00, 0x01, 0xBA, 0xC4}, kMpegOther},
      {{0x00, 0x00, 0x01, 0xB3, 0x21}, kMpegOther},  // a bare video stream
      {{0x30, 0x26, 0xB2, 0x75, 0x8E}, kMpegOther},  // WMV (ASF)
      {{0x00, 0x00, 0x01, 0xBA}, kMpegOther},        // too short
      {{}, kMpegOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    EXPECT_EQ(MpegKindOfHeader(c.head), c.kind);
  }
}

TEST(MoviePathsTest, NamesWithAUrlSchemeAreNotFiles) {
  const struct {
    const char* name;
    bool scheme;
  } cases[] = {
      {"http://example.com/a.mpg", true}, {"https:\\\\example.com\\a.mpg", true}, {"rtmp://host/live", true},
      {"mms+tcp://host/a", true},         {"file:movie.mpg", true},                {"udp:1234", true},
      {"c:\\movie\\a.mpg", false},        {"z:a.mpg", false},                      {"movie\\a.mpg", false},
      {"\\\\server\\share\\a.mpg", false}, {"1ab://x", false},                      {"a b:c", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasUrlScheme(c.name), c.scheme);
  }
  EXPECT_EQ(MovieEnginePath("Movie/OPENING.MPG"), "movie\\opening.mpg");
}

}  // namespace
}  // namespace qv
