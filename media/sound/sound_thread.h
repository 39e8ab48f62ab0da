// The sound device's set-up and release, and the sound thread: one pass
// after another it follows the engine pause, executes the waiting
// requests, moves fades, follows play positions and refills the stream
// buffers, all under the process-wide lock, until the run ends or a sound
// operation fails (then it shows the failure and ends the run).
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

struct Engine;
struct SoundSystem;

// Opens the sound device: 1 ready, 0 failed (the failures the user can act
// on are shown in a box titled "サウンド初期化エラー").
int InitDirectSound(Engine& engine);
// Closes the device after the sound thread has ended.
void ReleaseDirectSound(Engine& engine);

// The request ring and the sound thread (also without sound) and, with
// sound on, the silent "ROOT" sound: 0, or -1 when "ROOT" cannot be made.
int StartSound(Engine& engine);
void StartSoundThread(Engine& engine);
// Creates "ROOT" below the sound tree's root: a built-in silent WAV that
// loops from start-up on at volume 2 and keeps the device playing.
int CreateSoundRoot(Engine& engine);

// One pass of the sound thread: true when the thread ends after it.
bool SoundThreadPass(Engine& engine);

// On the virtual clock: has the thread run one pass and waits for it; false
// on the real clock (the thread passes on its own) or without a thread.
// Call without holding the process lock.
bool RunSteppedSoundPass(Engine& engine);
// The frame step's share: one pass per frame on the virtual clock.
void StepSoundThread(Engine& engine);

// The shutdown's wait: the run is ending; waits (serving the main thread's
// calls) until the thread has ended, then joins it.
void StopSoundThread(Engine& engine);
// Stops and joins a thread still running when its engine goes away.
void JoinSoundThread(SoundSystem& sound);

// The text (UTF-8, a printf format taking the code without its sign) that
// the sound thread shows for an error code.
std::string_view SoundErrorText(int32_t code);
inline constexpr char kSoundErrorTitle[] = "DEBUG Message";

}  // namespace qv
