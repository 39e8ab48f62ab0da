/*
 * Runs the game's sound work on a thread of its own, from opening the device to the final join.
 * Callers post requests or ask for a pass; the thread sleeps, runs a pass, reports it and checks
 * whether to end. The process-wide lock covers the sound tree and the ring, control.mutex the
 * wake-up flags and pass counters, and the code here never takes one inside the other.
 * InitDirectSound comes before StartSound, because the stored device decides whether "ROOT" is
 * made.
 */
#include "media/sound/sound_thread.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_playback.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_tree.h"
#include "script/script_state.h"

namespace qv {

namespace {

// The pass rhythm: quick while requests wait, relaxed otherwise; both far
// below the half second each half of a stream buffer holds.
constexpr auto kBusyPassSleep = std::chrono::milliseconds(3);
constexpr auto kIdlePassSleep = std::chrono::milliseconds(20);

// Must equal kSilentSoundPriority in sound_stream.h: the node's priority, not the file name,
// selects the built-in silent WAV.
constexpr int64_t kRootSoundPriority = 999999999;
constexpr int32_t kRootSoundVolume = 2;
constexpr char kRootSoundName[] = "ROOT";

constexpr char kInitErrorTitle[] = "サウンド初期化エラー";

std::string_view OpenFailureText(platform::AudioOpenResult result) {
  switch (result) {
    case platform::AudioOpenResult::kDeviceBusy:
      return "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。";
    case platform::AudioOpenResult::kNoDriver:
      return "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。";
    case platform::AudioOpenResult::kOutOfMemory: return "メモリ不足です。";
    default: return {};
  }
}

SoundSystem& SystemOf(Engine& engine) { return engine.media->sound; }

// The engine pause: the sounds pause with the engine and resume with it.
// The never-pause option leaves only the pause flag to decide.
int32_t FollowEnginePause(Engine& engine, ObjectNode* first) {
  if (engine.script == nullptr) return 0;
  const PauseState& pause = engine.script->pause;
  SoundSystem& sound = SystemOf(engine);
  const bool flag = pause.inactive_pause.load();
  const bool active = engine.windows.windows[0].active != 0;
  // With never_pause set, an inactive window alone gives false; without it, the same window gives
  // true even when the flag is clear.
  const bool pause_now = pause.never_pause.load() ? flag : flag || !active;
  // While the flag is set, the pause is applied again on every pass; for a merely inactive window,
  // engine_paused limits it to the pass that enters the pause.
  if (pause_now && (flag || !sound.engine_paused)) {
    sound.engine_paused = true;
    return PauseAllSounds(engine, first, 1);
  }
  if (!pause_now && sound.engine_paused) {
    sound.engine_paused = false;
    return PauseAllSounds(engine, first, 0);
  }
  return 0;
}

// Under the lock: the pass's steps; 0 or the first error code.
int32_t RunPassSteps(Engine& engine, ObjectNode* first) {
  // The pause comes first because the fade, position and refill steps read engine_paused. Draining
  // comes before those steps so that they already work on the state the requests leave. An error
  // skips the remaining steps.
  if (const int32_t result = FollowEnginePause(engine, first); result < 0) return result;
  if (const int32_t result = DrainSoundRequests(engine); result < 0) return result;
  UpdateSoundFades(engine, first);
  if (const int32_t result = UpdateSoundPositions(engine, first); result < 0) return result;
  return RefillSoundStreams(engine, first);
}

void ShowSoundError(Engine& engine, int32_t code) {
  const int64_t number = std::llabs(int64_t{code});
  ShowFailureMessageF(engine, std::string_view(kSoundErrorTitle), BuiltinText(SoundErrorText(code)), number);
}

// Catches up to passes_asked instead of adding one, so a single pass can answer several askers:
// with 5 run and 7 asked, the waiters for 6 and 7 both return.
void MarkPassRun(SoundThreadControl& control) {
  {
    std::lock_guard lock(control.mutex);
    control.passes_run = control.passes_asked;
  }
  control.pass_done.notify_all();
}

// False when the thread was abandoned (its engine is going away).
bool SoundThreadLoop(Engine& engine) {
  SoundThreadControl& control = SystemOf(engine).thread;
  for (;;) {
    {
      std::unique_lock lock(control.mutex);
      if (control.stepped) {
        control.wake.wait(lock, [&] {
          return control.passes_asked > control.passes_run || control.stop || control.abandon;
        });
      } else {
        const SoundRequestRing& ring = SystemOf(engine).ring;
        // Read without the process-wide lock, since it only picks the sleep: read 5 and write 7
        // give 3 ms, equal indexes 20 ms. A new post does not cut a sleep short, as the predicate
        // below looks only at stop and abandon.
        const bool waiting = ring.read.load() != ring.write.load();
        control.wake.wait_for(lock, waiting ? kBusyPassSleep : kIdlePassSleep,
                              [&] { return control.stop || control.abandon; });
      }
      if (control.abandon) return false;
    }
    const bool end = SoundThreadPass(engine);
    // After a failed pass this is the second call; it releases those who asked while the error box
    // was open.
    MarkPassRun(control);
    bool stop;
    {
      std::lock_guard lock(control.mutex);
      stop = control.stop;
    }
    if (end || stop) return true;
  }
}

void SoundThreadProc(Engine& engine) {
  if (!SoundThreadLoop(engine)) return;
  ReleaseAllSounds(engine);
  {
    std::lock_guard lock(engine.process_lock);
    engine.run.flags.sound_thread_state.store(kSoundThreadEnded);
  }
  SoundThreadControl& control = SystemOf(engine).thread;
  {
    std::lock_guard lock(control.mutex);
    // Frees an asker who came after the last pass: passes_run will not rise again, so without this
    // flag the wait would not end.
    control.ended = true;
  }
  control.pass_done.notify_all();
}

}  // namespace

// An unlisted code gets the internal error text. The text for -1045 is the one without a %d, so
// its number is not shown.
std::string_view SoundErrorText(int32_t code) {
  switch (code) {
    case -1: case -310: case -330: case -410: case -430: case -1010:
      return "エラー番号：%d\n\nサウンドバッファがありませんでした。";
    case -110: case -120: case -440: return "エラー番号：%d\n\nサウンド再生エラーです。";
    case -320: case -340: case -420: return "エラー番号：%d\n\nサウンド再生位置取得エラーです。";
    case -1020: return "エラー番号：%d\n\nファイルが開けませんでした。";
    case -1030: return "エラー番号：%d\n\noggファイルとして正しく認識できませんでした。";
    case -1040: return "エラー番号：%d\n\nシークできないoggファイルでした。";
    case -1045: return "複数曲連結OGGには対応していません。";
    case -1050: return "エラー番号：%d\n\noggファイルの詳細を取得できませんでした。";
    case -1060: case -1080: return "エラー番号：%d\n\nDirectSoundバッファエラーです。";
    case -1070: case -1090: return "エラー番号：%d\n\nDirectSoundバッファが確保できませんでした。";
    case -1120: return "エラー番号：%d\n\nDirectSoundバッファ作成エラーです。";
    case -2020: case -3020: return "エラー番号：%d\n\noggファイルをシークできませんでした。";
    case -2010: case -3010: return "エラー番号：%d\n\noggファイルを正しく開けませんでした。";
    case -3030: return "エラー番号：%d\n\nサウンドバッファに書き込みできませんでした。";
    case -3040: return "エラー番号：%d\n\nサウンドバッファをロックできませんでした。";
    case -3050: return "エラー番号：%d\n\nサウンドバッファをアンロックできませんでした。";
    case -90002: case -90001: return "エラー番号：%d\n\noggデコードエラーです。";
    default:
      return "エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
             "このエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。";
  }
}

int InitDirectSound(Engine& engine) {
  platform::AudioDevice* device = engine.platform.audio.get();
  const platform::AudioOpenResult result =
      device != nullptr ? device->Open() : platform::AudioOpenResult::kNoDriver;
  if (result == platform::AudioOpenResult::kOpened) {
    SystemOf(engine).device = device;
    return 1;
  }
  if (const std::string_view text = OpenFailureText(result); !text.empty()) {
    ShowMessageText(engine, BuiltinText(kInitErrorTitle), BuiltinText(text));
  }
  return 0;
}

void ReleaseDirectSound(Engine& engine) {
  if (engine.media == nullptr) return;
  SoundSystem& sound = SystemOf(engine);
  if (sound.device == nullptr) return;
  sound.device->Close();
  sound.device = nullptr;
}

int StartSound(Engine& engine) {
  // The ring has to be ready before the thread starts, since on the real clock the loop reads its
  // indexes before the first pass.
  InitSoundQueue(engine);
  StartSoundThread(engine);
  if (SystemOf(engine).device == nullptr) return 0;
  return CreateSoundRoot(engine);
}

void StartSoundThread(Engine& engine) {
  SoundThreadControl& control = SystemOf(engine).thread;
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (control.thread.joinable()) return;
  {
    std::lock_guard lock(control.mutex);
    control.stepped = engine.platform.clock->IsVirtual();
    control.stop = control.ended = false;
  }
  {
    // Running from here on, so that a producer waiting right after
    // start-up does not take the thread for ended.
    std::lock_guard lock(engine.process_lock);
    engine.run.flags.sound_thread_state.store(kThreadRunning);
  }
  // The thread keeps a reference, so the engine must stay alive until StopSoundThread or
  // JoinSoundThread has joined it.
  control.thread = std::thread(SoundThreadProc, std::ref(engine));
}

int CreateSoundRoot(Engine& engine) {
  ObjectNode* node;
  {
    std::lock_guard lock(engine.process_lock);
    node = CreateObjectAtPath(engine, engine.core.objects.sound, kRootSoundName, false, kRootSoundPriority);
    SoundObject* sound = AttachSoundObject(engine, node);
    if (sound == nullptr) return -1;
    sound->file_name.assign(1, ' ');
    sound->type = kSoundTypeWav;
  }
  // Requests are consumed in this order, so the volume and the load are handled before play.
  PostSoundRequest(engine, node, kSoundOpVolume, kRootSoundVolume, {});
  PostSoundRequest(engine, node, kSoundOpLoad, 0, " ");
  PostSoundRequest(engine, node, kSoundOpPlay, 0, {});
  return 0;
}

bool SoundThreadPass(Engine& engine) {
  std::unique_lock lock(engine.process_lock);
  ObjectNode* first = FirstSoundNode(engine);
  // Until the sound tree exists there is nothing to do.
  if (first == nullptr) return engine.run.flags.quit.load();
  const int32_t result = RunPassSteps(engine, first);
  const bool quit = engine.run.flags.quit.load();
  // Let go before the error path: StopSoundThread needs this lock on each turn of its loop, where
  // it also serves the main thread's calls that the box may wait for.
  lock.unlock();
  if (result >= 0) return quit;
  // The run ends: askers are let go before the box, which may need the
  // main thread.
  engine.run.flags.quit.store(true);
  MarkPassRun(SystemOf(engine).thread);
  ShowSoundError(engine, result);
  return true;
}

bool RunSteppedSoundPass(Engine& engine) {
  if (engine.media == nullptr) return false;
  SoundThreadControl& control = SystemOf(engine).thread;
  std::unique_lock lock(control.mutex);
  if (!control.stepped || control.ended || engine.run.flags.sound_thread_state.load() != kThreadRunning) {
    return false;
  }
  // This asker's ticket: with 4 asked so far it gets 5 and waits until passes_run reaches 5 or the
  // thread has ended.
  const uint64_t pass = ++control.passes_asked;
  control.wake.notify_one();
  // Waiting lets go of control.mutex, which the thread needs to wake and to mark the pass. The
  // process-wide lock must be free too, because the pass takes it.
  control.pass_done.wait(lock, [&] { return control.passes_run >= pass || control.ended; });
  return true;
}

void StepSoundThread(Engine& engine) { RunSteppedSoundPass(engine); }

void StopSoundThread(Engine& engine) {
  if (engine.media == nullptr) return;
  SoundThreadControl& control = SystemOf(engine).thread;
  if (!control.thread.joinable()) return;
  engine.run.flags.quit.store(true);
  {
    std::lock_guard lock(control.mutex);
    control.stop = true;
  }
  control.wake.notify_one();
  for (;;) {
    {
      // Held only for the check, because the thread needs this lock for its last pass and for
      // setting the ended state.
      std::lock_guard lock(engine.process_lock);
      if (engine.run.flags.sound_thread_state.load() != kThreadRunning) break;
    }
    // An error box of the thread's may wait for the main thread.
    if (engine.platform.main_thread) engine.platform.main_thread->Serve();
    engine.platform.clock->Sleep(1);
  }
  control.thread.join();
}

// Unlike StopSoundThread, this neither sets quit nor serves the main thread. A sleeping thread
// leaves without a pass and without releasing the sounds; one in the middle of a pass finishes it
// first.
void JoinSoundThread(SoundSystem& sound) {
  SoundThreadControl& control = sound.thread;
  if (!control.thread.joinable()) return;
  {
    std::lock_guard lock(control.mutex);
    control.abandon = true;
  }
  control.wake.notify_one();
  control.thread.join();
}

}  // namespace qv
