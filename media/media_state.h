// The sound and video layer's part of the engine context: the sound
// system (device, request ring, sound thread), the movie, the Flash host
// and the Theora movie.
#pragma once

#include "media/flash/flash_host.h"
#include "media/movie/movie_state.h"
#include "media/sound/sound_system.h"
#include "media/theora/theora_state.h"

namespace qv {

struct Engine;

struct MediaState {
  SoundSystem sound;
  MovieState movie;
  FlashHost flash;
  OgvState theora;  // the Theora movie in a CG
};

// Makes the engine's media state. Freeing it stops a sound thread that is
// still running, so an engine never outlives its thread.
void AttachMediaState(Engine& engine);

}  // namespace qv
