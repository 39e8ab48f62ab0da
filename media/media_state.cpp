/*
 * Gives the engine its media state once, with a deleter that joins the sound thread before the
 * sound state is deleted.
 */
#include "media/media_state.h"

#include "core/engine.h"
#include "media/sound/sound_thread.h"
#include "media/theora/theora_player.h"

namespace qv {

void AttachMediaState(Engine& engine) {
  if (engine.media != nullptr) return;
  engine.media = UpperLayerState<MediaState>(new MediaState, [](MediaState* state) {
    JoinSoundThread(state->sound);
    ReleaseTheoraHandles(state->theora);
    delete state;
  });
}

}  // namespace qv
