// The movie's life: started and stopped by command 70, closed by command
// 71, moved on by the frame step, ended by the window procedure when the
// player's notification arrives, placed again when the window is resized,
// released at shutdown.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;

// The window procedure's message numbers of the two players' notifications.
inline constexpr int64_t kMciNotifySuccessful = 1;

// Starts the file of the movie path with the current player; -1 after a
// reported DirectShow failure (the run goes on), else 0.
int StartMovie(Engine& engine);
// Keyword 1 = 0: stops where it is; the player stays open.
void StopMovie(Engine& engine);
// Command 71: releases the player.
void CloseMovie(Engine& engine);
void ApplyMovieVolume(Engine& engine);

// Whether the frame step must leave the windows alone: a DirectShow movie
// is playing, or the MCI device is open.
bool MovieCoversFrame(const Engine& engine);

// The frame step's share, after the windows were painted: the player moves
// on to its clock and its picture is put over the frame. True when a
// picture was drawn. At the movie's end it posts the player's notification.
bool StepMovie(Engine& engine);

// The current picture put over the main window again, after the window's
// frame was presented. True when a picture was drawn.
bool PresentMoviePicture(Engine& engine);

// The notifications, in the window procedure: the DirectShow player's
// graph event and the MCI device's notify code.
void OnMovieGraphEvent(Engine& engine);
void OnMciNotify(Engine& engine, int64_t code);

// The main window's size changed: the movie is placed again.
void PlaceMovieWindow(Engine& engine);

// Shutdown: the player is released and the device the movies opened closed.
void ReleaseMovies(Engine& engine);

}  // namespace qv
