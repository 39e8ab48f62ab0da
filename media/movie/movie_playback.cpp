/*
 * Runs the single movie held in engine.media->movie, from start to release, for both kinds of
 * player. StartMovie opens a stream and sets the state flags; StepMovie then advances it, draws
 * its picture and posts an end message, which OnMovieGraphEvent or OnMciNotify later turns into a
 * state change. The functions that touch the player take movie.mutex, and the helpers that open or
 * release it expect the caller to hold that lock. MovieCoversFrame reads just the atomic flags.
 */
#include "media/movie/movie_playback.h"

#include <mutex>
#include <optional>
#include <string>

#include "core/engine.h"
#include "core/messages.h"
#include "media/media_state.h"
#include "media/movie/movie_paths.h"
#include "media/movie/movie_volume.h"
#include "platform/messages.h"
#include "shell/shell_state.h"

namespace qv {

namespace {

// The DirectShow player's failures: no file named, and a file that cannot
// be played.
constexpr MessageNumber kMovieNoFileMessage = 101510;
constexpr MessageNumber kMovieCannotPlayMessage = 101520;

MovieState& MovieOf(Engine& engine) { return engine.media->movie; }

// Every setting other than kMci counts as DirectShow, so a new MoviePlayer value would take the
// DirectShow branches below.
bool UsesDirectShow(const Engine& engine) { return engine.core.settings.movie_player != MoviePlayer::kMci; }

MovieScreen ScreenOf(const Engine& engine) {
  const WindowRecord& main_window = engine.windows.windows[0];
  MovieScreen screen;
  screen.game_width = main_window.width;
  screen.game_height = main_window.height;
  if (engine.shell == nullptr) {
    // Without the shell the client is the game's size, unscaled.
    screen.client_width = screen.output_width = main_window.width;
    screen.client_height = screen.output_height = main_window.height;
    // The image offsets and fill_mode keep MovieScreen's own defaults here.
    return screen;
  }
  const ScreenGeometry& geometry = engine.shell->screen;
  screen.client_width = geometry.client.width;
  screen.client_height = geometry.client.height;
  screen.output_width = geometry.output.width;
  screen.output_height = geometry.output.height;
  screen.image_offset_x = geometry.image_offset_x;
  screen.image_offset_y = geometry.image_offset_y;
  screen.fill_mode = geometry.scaling_mode == ScalingMode::kFill;
  return screen;
}

// The result is an attenuation in hundredths of a decibel, as the stream's sound buffer takes it.
// The same setting sounds different in the two players: half of full volume gives -1204 with
// DirectShow, but level 500 and so -602 with MCI.
int32_t HeardVolume(const Engine& engine, int64_t volume) {
  return UsesDirectShow(engine) ? DirectShowMovieVolume(volume) : MciLevelAttenuation(MciMovieLevel(volume));
}

// The sound device the movie plays through: the game's, or one opened for
// movies when the game has no sound (the movie's sound plays all the same).
platform::AudioDevice* SoundDevice(Engine& engine) {
  if (engine.media->sound.device != nullptr) return engine.media->sound.device;
  platform::AudioDevice* device = engine.platform.audio.get();
  if (device == nullptr) return nullptr;
  if (!device->IsOpen()) {
    if (device->Open() != platform::AudioOpenResult::kOpened) return nullptr;
    // Remembered so that ReleaseMovies closes the device only if it was opened here. CloseMovie
    // leaves it open for the next movie.
    MovieOf(engine).opened_device = true;
  }
  return device;
}

// The player for the movie path; null when the file cannot play.
MovieStreamPtr OpenPlayer(Engine& engine) {
  MovieState& movie = MovieOf(engine);
  // The scheme test comes before the path is resolved, so a name such as "http:..." is never
  // looked up as a file.
  if (movie.path.empty() || HasUrlScheme(movie.path)) return nullptr;
  const std::optional<std::string> host_path = engine.platform.files->ToHostPath(movie.path);
  if (!host_path) return nullptr;
  MovieOutput output;
  // A null device is no failure: the movie then plays silently.
  output.device = SoundDevice(engine);
  output.clock = engine.platform.clock.get();
  std::string why;
  return StartMovieStream(*host_path, output, HeardVolume(engine, movie.volume), &why);
}

// Clearing end_posted along with the player disarms an end message still queued from the old
// movie: both handlers ignore it until the next stream has posted its own.
void ReleasePlayer(MovieState& movie) {
  movie.player.reset();
  movie.end_posted = false;
}

}  // namespace

// An earlier player is released first, so two streams never hold sound buffers at once. With MCI a
// failed open still returns 0 and shows only in the playing and mci_in_use flags.
int StartMovie(Engine& engine) {
  MovieState& movie = MovieOf(engine);
  MessageNumber failure = 0;
  {
    std::lock_guard lock(movie.mutex);
    ReleasePlayer(movie);
    if (!UsesDirectShow(engine)) {
      movie.place = MciMovieDestination(movie.rect, ScreenOf(engine));
      movie.player = OpenPlayer(engine);
      movie.mci_in_use = movie.player != nullptr ? 1 : 0;
      // A device that did not open sends no notification: the movie is not
      // playing, or a script waiting for its end would wait for ever.
      movie.playing = movie.player != nullptr ? 1 : 0;
      return 0;
    }
    if (movie.path.empty()) {
      failure = kMovieNoFileMessage;
    } else {
      movie.place = DirectShowMovieDestination(movie.rect, ScreenOf(engine));
      movie.player = OpenPlayer(engine);
      if (movie.player == nullptr) failure = kMovieCannotPlayMessage;
    }
    if (failure == 0) movie.playing = 1;
  }
  if (failure == 0) return 0;
  // The message is shown outside the lock: its dialog may let the window
  // procedure run, which takes it.
  ShowScriptError(engine, failure, StopRun::kNo);
  return -1;
}

// A halted stream reports no end, so StepMovie posts no message for it but goes on drawing its
// last picture. With MCI mci_in_use stays set, so MovieCoversFrame remains true after the stop;
// with DirectShow it turns false.
void StopMovie(Engine& engine) {
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  if (movie.player != nullptr) HaltMovieStream(*movie.player);
  movie.playing = 0;
}

// The path is cleared too, so another start needs a new one. The rectangle is kept.
void CloseMovie(Engine& engine) {
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  ReleasePlayer(movie);
  movie.path.clear();
  movie.playing = 0;
  movie.volume = kFullMovieVolume;
  movie.mci_in_use = 0;
}

// Without a player there is nothing to change: OpenPlayer reads movie.volume when the next stream
// starts.
void ApplyMovieVolume(Engine& engine) {
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  if (movie.player != nullptr) SetMovieStreamVolume(*movie.player, HeardVolume(engine, movie.volume));
}

bool MovieCoversFrame(const Engine& engine) {
  if (engine.media == nullptr) return false;
  const MovieState& movie = engine.media->movie;
  return UsesDirectShow(engine) ? movie.playing.load() != 0 : movie.mci_in_use.load() != 0;
}

bool StepMovie(Engine& engine) {
  if (engine.media == nullptr) return false;
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  if (movie.player == nullptr) return false;
  // AdvanceMovieStream keeps returning true once the stream has ended, so end_posted limits the
  // message to one per player.
  if (AdvanceMovieStream(*movie.player) && !movie.end_posted) {
    movie.end_posted = true;
    engine.platform.messages->Post(UsesDirectShow(engine)
                                       ? platform::WindowMessage{platform::MessageKind::kMovieGraphEvent, 0}
                                       : platform::WindowMessage{platform::MessageKind::kMciNotify, 0,
                                                                 kMciNotifySuccessful});
  }
  // Drawing goes on after the end, which keeps the last picture up until the message is handled.
  return PresentMovieStream(*movie.player, *engine.platform.windows, movie.place);
}

bool PresentMoviePicture(Engine& engine) {
  if (engine.media == nullptr) return false;
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  return movie.player != nullptr && PresentMovieStream(*movie.player, *engine.platform.windows, movie.place);
}

void OnMovieGraphEvent(Engine& engine) {
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  // Only the end of the player that is open now counts.
  if (movie.player == nullptr || !movie.end_posted || !UsesDirectShow(engine)) return;
  ReleasePlayer(movie);
  movie.playing = 0;
}

void OnMciNotify(Engine& engine, int64_t code) {
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  if (movie.player == nullptr || !movie.end_posted || code != kMciNotifySuccessful) return;
  // The player, mci_in_use and end_posted stay as they are, so the last picture is still drawn and
  // no second end message follows.
  movie.playing = 0;
}

void PlaceMovieWindow(Engine& engine) {
  if (engine.media == nullptr) return;
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  if (movie.player == nullptr) return;
  // Only the place is stored here; the next StepMovie or PresentMoviePicture draws at it.
  // DirectShow uses another function than at the start, where StartMovie calls
  // DirectShowMovieDestination, while MCI uses the same one both times.
  movie.place = UsesDirectShow(engine) ? DirectShowMoviePlacement(movie.rect, ScreenOf(engine))
                                       : MciMovieDestination(movie.rect, ScreenOf(engine));
}

void ReleaseMovies(Engine& engine) {
  if (engine.media == nullptr) return;
  MovieState& movie = MovieOf(engine);
  std::lock_guard lock(movie.mutex);
  // The player goes before the device is closed, because destroying the stream gives its sound
  // buffer back to that device.
  ReleasePlayer(movie);
  movie.playing = 0;
  movie.mci_in_use = 0;
  if (movie.opened_device) {
    engine.platform.audio->Close();
    movie.opened_device = false;
  }
}

}  // namespace qv
