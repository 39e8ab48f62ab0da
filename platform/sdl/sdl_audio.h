// The sound device of the SDL back end: the software mixer feeds SDL's
// audio callback, 16-bit stereo at the rate the system's device prefers.
#pragma once

#include <memory>

#include "platform/audio.h"

namespace qv::platform {

std::unique_ptr<AudioDevice> CreateSdlAudioDevice();

}  // namespace qv::platform
