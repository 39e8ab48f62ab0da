// A fake E-mote wrapper for the tests: the "emotedriver.dll" and
// "ZORoviv.dll" a loader hands the engine, whose entries record every call
// with its values and whose players draw a known pattern (an opaque square)
// into the device's current render target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cg/gpu/emote_entry_points.h"
#include "companion/library_loader.h"
#include "platform/software_gpu/gpu_device.h"

namespace qv::test {

// One logged call. An entry fills in just what it was passed, so empty `values` or `text` and a
// zero `number` can also mean that the entry has no such argument.
struct FakeEmoteCall {
  int ordinal = 0;
  EmoteObject object = nullptr;
  std::vector<float> values;
  // LoadPlayer puts the whole image here, built with its explicit size, so zero bytes inside the
  // image do not cut it short.
  std::string text;
  int32_t number = 0;
};

// Where a player draws its square in its render target, and its colour.
inline constexpr int32_t kEmoteSquareLeft = 40, kEmoteSquareTop = 30, kEmoteSquareSide = 24;
inline constexpr uint32_t kEmoteSquareColour = 0xFF20C040;

// The state shared by the entries below. They are plain functions with no context argument, so
// they reach it through Get(), and a test reads the log or sets the answers on that same instance.
struct FakeEmoteWrapper {
  std::vector<FakeEmoteCall> calls;
  // Null until CreateShared runs, and again after Reset(). Borrowed, so the device must outlive
  // the draws.
  platform::gpu::GpuDevice* device = nullptr;  // from the shared object's arguments
  // Goes up on a successful load and down on a release. Reset() zeroes it without freeing players,
  // so one released after a Reset() takes it to -1.
  int players_alive = 0;
  // When set, LoadPlayer still logs the call but leaves the caller's player pointer as it was.
  bool refuse_players = false;
  int32_t changed_answer = 0;  // what ordinals 255 and 246 answer

  static FakeEmoteWrapper& Get() {
    static FakeEmoteWrapper wrapper;
    return wrapper;
  }
  // Clears the settings along with the log: `device`, `refuse_players` and `changed_answer` return
  // to their defaults.
  void Reset() { *this = FakeEmoteWrapper{}; }
  // Returns copies in call order, so the result stays valid when later calls make `calls` grow.
  std::vector<FakeEmoteCall> CallsOf(int ordinal) const {
    std::vector<FakeEmoteCall> found;
    for (const FakeEmoteCall& call : calls) {
      if (call.ordinal == ordinal) found.push_back(call);
    }
    return found;
  }
  std::vector<int> Ordinals() const {
    std::vector<int> ordinals;
    for (const FakeEmoteCall& call : calls) ordinals.push_back(call.ordinal);
    return ordinals;
  }
  void Record(int ordinal, EmoteObject object, std::vector<float> values = {}, std::string text = {},
              int32_t number = 0) {
    calls.push_back({ordinal, object, std::move(values), std::move(text), number});
  }
};

namespace fake_emote {

// Only its address matters: it serves as the non-null handle of the shared object, and there is
// nothing to free on release.
inline int shared_token = 0;

inline EmoteObject CreateShared(const EmoteDeviceArgs* args) {
  FakeEmoteWrapper& w = FakeEmoteWrapper::Get();
  w.device = args->device;
  // The two reserved arguments are logged as one sum in `number`.
  w.Record(kEmoteCreateShared, nullptr, {}, {}, static_cast<int32_t>(args->reserved1 + args->reserved2));
  return &shared_token;
}
inline void ReleaseShared(EmoteObject shared) { FakeEmoteWrapper::Get().Record(kEmoteReleaseShared, shared); }
inline void AttachShared(EmoteObject shared, int32_t zero) {
  FakeEmoteWrapper::Get().Record(kEmoteAttachShared, shared, {}, {}, zero);
}
inline void LoadPlayer(EmoteObject shared, const uint8_t* image, size_t size, EmoteObject* player) {
  FakeEmoteWrapper& w = FakeEmoteWrapper::Get();
  // Logged before the refusal check, so a test sees refused loads as well.
  w.Record(kEmoteLoadPlayer, shared, {}, std::string(reinterpret_cast<const char*>(image), size));
  if (w.refuse_players) return;
  *player = new int(0);
  ++w.players_alive;
}
// Takes a player made by LoadPlayer, which allocated it as an int, and frees it. The handle must
// not be used afterwards.
inline void ReleasePlayer(EmoteObject player) {
  FakeEmoteWrapper& w = FakeEmoteWrapper::Get();
  w.Record(kEmoteReleasePlayer, player);
  delete static_cast<int*>(player);
  --w.players_alive;
}
// The ordinal is a template argument because a called function cannot tell which table row it was
// reached through. Each instantiation logs its own.
template <int Ordinal>
void PlayerCall(EmoteObject player) {
  FakeEmoteWrapper::Get().Record(Ordinal, player);
}
template <int Ordinal>
void PlayerFloat(EmoteObject player, float value) {
  FakeEmoteWrapper::Get().Record(Ordinal, player, {value});
}
template <int Ordinal>
void PlayerFloat3(EmoteObject player, float a, float b, float c) {
  FakeEmoteWrapper::Get().Record(Ordinal, player, {a, b, c});
}
inline void SetPosition(EmoteObject player, float a, float b, float c, float d) {
  FakeEmoteWrapper::Get().Record(kEmoteSetPosition, player, {a, b, c, d});
}
// `name` becomes a std::string, so it must be a non-null, zero-terminated string. The floats are
// logged in argument order.
inline void SetVariable(EmoteObject player, const char* name, float value, float time, float zero) {
  FakeEmoteWrapper::Get().Record(kEmoteSetVariable, player, {value, time, zero}, name);
}
inline void SetMotion(EmoteObject player, float a, float b, float c, float d, float e) {
  FakeEmoteWrapper::Get().Record(kEmoteSetMotion, player, {a, b, c, d, e});
}
inline void PlayPathMode(EmoteObject player, const char* path, int32_t mode) {
  FakeEmoteWrapper::Get().Record(kEmotePlayPathMode, player, {}, path, mode);
}
inline void PlayPath(EmoteObject player, const char* path) {
  FakeEmoteWrapper::Get().Record(kEmotePlayPath, player, {}, path);
}
inline int32_t Changed(EmoteObject player) {
  FakeEmoteWrapper& w = FakeEmoteWrapper::Get();
  w.Record(kEmoteChanged, player);
  return w.changed_answer;
}
inline int32_t ChangedText(EmoteObject player, const char* text) {
  FakeEmoteWrapper& w = FakeEmoteWrapper::Get();
  w.Record(kEmoteChangedText, player, {}, text);
  return w.changed_answer;
}
// The player's picture: an opaque square in the current render target,
// the viewport left as it was.
inline void Draw(EmoteObject player) {
  FakeEmoteWrapper& w = FakeEmoteWrapper::Get();
  w.Record(kEmoteDraw, player);
  // Without a device the call is logged but nothing is painted.
  if (w.device == nullptr) return;
  platform::gpu::Viewport saved;
  w.device->GetViewport(&saved);
  // Starts from the saved viewport so that fields other than the position and size keep their
  // values.
  platform::gpu::Viewport square = saved;
  square.x = kEmoteSquareLeft;
  square.y = kEmoteSquareTop;
  square.width = kEmoteSquareSide;
  square.height = kEmoteSquareSide;
  w.device->SetViewport(square);
  // The clear is confined to the viewport set just above, which makes it a filled square: x 40 to
  // 63 and y 30 to 53.
  w.device->Clear(platform::gpu::kClearTarget, kEmoteSquareColour, 1.0f, 0);
  w.device->SetViewport(saved);
}

// The cast drops the signature, so the compiler cannot check a row against the type its caller
// uses. A parameter changed in a function above must be changed in that type too.
inline void* Fn(auto function) { return reinterpret_cast<void*>(function); }

// Each ordinal must agree with the one its function logs. The template rows name it twice, and a
// mismatch would file calls under another ordinal.
inline const companion::LibraryEntry kEntries[] = {
    {kEmoteCreateShared, "", Fn(CreateShared)},
    {kEmoteReleaseShared, "", Fn(ReleaseShared)},
    {kEmoteAttachShared, "", Fn(AttachShared)},
    {kEmoteLoadPlayer, "", Fn(LoadPlayer)},
    {kEmoteReleasePlayer, "", Fn(ReleasePlayer)},
    {kEmoteStartPlayer, "", Fn(PlayerCall<kEmoteStartPlayer>)},
    {kEmoteSetParam1, "", Fn(PlayerFloat<kEmoteSetParam1>)},
    {kEmoteSetParam2, "", Fn(PlayerFloat<kEmoteSetParam2>)},
    {kEmoteSetParam3, "", Fn(PlayerFloat<kEmoteSetParam3>)},
    {kEmoteSetPosition, "", Fn(SetPosition)},
    {kEmoteSetScale, "", Fn(PlayerFloat3<kEmoteSetScale>)},
    {kEmoteSetRotation, "", Fn(PlayerFloat3<kEmoteSetRotation>)},
    {kEmoteSetVariable, "", Fn(SetVariable)},
    {kEmoteSetMotion, "", Fn(SetMotion)},
    {kEmoteStopMotion, "", Fn(PlayerCall<kEmoteStopMotion>)},
    {kEmotePlayPathMode, "", Fn(PlayPathMode)},
    {kEmoteChangedText, "", Fn(ChangedText)},
    {kEmotePlayPath, "", Fn(PlayPath)},
    {kEmoteReset, "", Fn(PlayerCall<kEmoteReset>)},
    {kEmoteAdvance, "", Fn(PlayerFloat<kEmoteAdvance>)},
    {kEmoteChanged, "", Fn(Changed)},
    {kEmoteDraw, "", Fn(Draw)},
};
inline const companion::CompanionLibrary kDriver{"emotedriver.dll", {}};
inline const companion::CompanionLibrary kWrapper{"ZORoviv.dll", kEntries};

}  // namespace fake_emote

// The engine's own libraries, and the two E-mote libraries; `with_driver`
// false leaves the driver out (the binding then fails).
inline companion::LibraryLoader FakeEmoteLoader(bool with_driver = true) {
  // Runs when the loader is made, not when a library is loaded. Set `refuse_players` or
  // `changed_answer` after this call, and expect a second loader to wipe the first one's log.
  FakeEmoteWrapper::Get().Reset();
  return [with_driver, builtin = companion::BuiltinLibraryLoader()](
             std::string_view name, companion::LoadError* error) -> const companion::CompanionLibrary* {
    // A left-out driver is reported by the null result alone; `*error` is not written.
    if (name == "emotedriver.dll") return with_driver ? &fake_emote::kDriver : nullptr;
    if (name == "ZORoviv.dll") return &fake_emote::kWrapper;
    return builtin(name, error);
  };
}

}  // namespace qv::test
