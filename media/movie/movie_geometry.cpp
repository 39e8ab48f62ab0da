#include "media/movie/movie_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// A scaled coordinate as the 32-bit placement takes it: truncated, and
// held within 32 bits so that a hostile rectangle cannot overflow.
int32_t TruncTo32(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// value x numerator / denominator in 64-bit integers, the quotient kept to
// 32 bits as the placement stores it; a zero denominator leaves it alone.
int32_t ScaleSide(int32_t value, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return value;
  return static_cast<int32_t>(int64_t{value} * numerator / denominator);
}

double Factor(int32_t numerator, int32_t denominator) {
  return denominator == 0 ? 1.0 : static_cast<double>(numerator) / denominator;
}

}  // namespace

MovieRect MciMovieDestination(const MovieRect& movie, const MovieScreen& screen) {
  int64_t base_x = screen.image_offset_x, base_y = screen.image_offset_y;
  int64_t shown_width = screen.output_width, shown_height = screen.output_height;
  if (screen.fill_mode) {
    // A game width of 0 counts as 1, so that the ratio exists.
    const int64_t game_width = screen.game_width != 0 ? screen.game_width : 1;
    const int64_t fitted_height = int64_t{screen.client_width} * screen.game_height / game_width;
    if (screen.client_height > fitted_height) {
      shown_width = screen.client_width;
      shown_height = fitted_height;
    } else {
      shown_height = screen.client_height;
      shown_width = screen.game_height != 0 ? int64_t{screen.client_height} * screen.game_width / screen.game_height
                                            : screen.client_width;
    }
    base_x = (screen.client_width - shown_width) / 2;
    base_y = (screen.client_height - shown_height) / 2;
  }
  const auto scale = [](int32_t value, int64_t shown, int32_t game) {
    return game == 0 ? value : static_cast<int32_t>(value * shown / game);
  };
  // The position is scaled with the picture, as the size is, so that a
  // movie keeps its place on the game's picture in a scaled screen.
  return MovieRect{static_cast<int32_t>(base_x + scale(movie.x, shown_width, screen.game_width)),
                   static_cast<int32_t>(base_y + scale(movie.y, shown_height, screen.game_height)),
                   scale(movie.width, shown_width, screen.game_width),
                   scale(movie.height, shown_height, screen.game_height)};
}

MovieRect DirectShowMovieDestination(const MovieRect& movie, const MovieScreen& screen) {
  const double fx = Factor(screen.output_width, screen.game_width);
  const double fy = Factor(screen.output_height, screen.game_height);
  return MovieRect{TruncTo32(screen.image_offset_x + fx * movie.x), TruncTo32(screen.image_offset_y + fy * movie.y),
                   ScaleSide(movie.width, screen.output_width, screen.game_width),
                   ScaleSide(movie.height, screen.output_height, screen.game_height)};
}

MovieRect DirectShowMoviePlacement(const MovieRect& movie, const MovieScreen& screen) {
  // The position follows the picture's scale (output over game), not the
  // client's: in a letterboxed screen the client is wider than the picture.
  const double sx = Factor(screen.output_width, screen.game_width);
  const double sy = Factor(screen.output_height, screen.game_height);
  const int32_t ox = (screen.client_width - screen.output_width) / 2;
  const int32_t oy = (screen.client_height - screen.output_height) / 2;
  return MovieRect{TruncTo32(movie.x * sx + ox), TruncTo32(movie.y * sy + oy),
                   ScaleSide(movie.width, screen.output_width, screen.game_width),
                   ScaleSide(movie.height, screen.output_height, screen.game_height)};
}

}  // namespace qv
