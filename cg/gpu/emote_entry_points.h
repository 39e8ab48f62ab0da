// The E-mote wrapper "ZORoviv.dll" as the engine calls it: 80 entries taken
// by ordinal (1, 2, 3, 101 to 121, 201 to 256), each called through the
// signature below. Only the ordinals the engine calls have a signature; the
// others are bound and kept, never called. A missing entry stays null and
// its call is skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::platform::gpu {
class GpuDevice;
}

namespace qv {

// What ordinal 2 receives: the device the shared object draws with, then
// two zero words.
struct EmoteDeviceArgs {
  platform::gpu::GpuDevice* device = nullptr;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

// A player and the shared object are the wrapper's own objects.
using EmoteObject = void*;

namespace emote {
using CreateSharedFn = EmoteObject (*)(const EmoteDeviceArgs* args);                       // 2
using ReleaseSharedFn = void (*)(EmoteObject shared);                                       // 102
using AttachSharedFn = void (*)(EmoteObject shared, int32_t zero);                          // 110
using LoadPlayerFn = void (*)(EmoteObject shared, const uint8_t* image, size_t size, EmoteObject* player);  // 119
using PlayerFn = void (*)(EmoteObject player);                                              // 202 205 236 253 256
using PlayerFloatFn = void (*)(EmoteObject player, float value);                            // 214 216 218 254
using PlayerFloat4Fn = void (*)(EmoteObject player, float a, float b, float c, float d);    // 220
using PlayerFloat3Fn = void (*)(EmoteObject player, float a, float b, float c);             // 222 224
using SetVariableFn = void (*)(EmoteObject player, const char* name, float value, float time, float zero);  // 233
using PlayerFloat5Fn = void (*)(EmoteObject player, float a, float b, float c, float d, float e);  // 235
using PlayPathModeFn = void (*)(EmoteObject player, const char* utf8_path, int32_t mode);   // 245
using PlayPathFn = void (*)(EmoteObject player, const char* utf8_path);                     // 247
using ChangedFn = int32_t (*)(EmoteObject player);                                          // 255
using ChangedTextFn = int32_t (*)(EmoteObject player, const char* text);                    // 246
}  // namespace emote

// The ordinals the engine calls, by what they do.
enum EmoteOrdinal : int {
  kEmoteCreateShared = 2,
  kEmoteReleaseShared = 102,
  kEmoteAttachShared = 110,
  kEmoteLoadPlayer = 119,
  kEmoteReleasePlayer = 202,
  kEmoteStartPlayer = 205,
  kEmoteSetParam1 = 214,
  kEmoteSetParam3 = 216,
  kEmoteSetParam2 = 218,
  kEmoteSetPosition = 220,
  kEmoteSetScale = 222,
  kEmoteSetRotation = 224,
  kEmoteSetVariable = 233,
  kEmoteSetMotion = 235,
  kEmoteStopMotion = 236,
  kEmotePlayPathMode = 245,
  kEmoteChangedText = 246,
  kEmotePlayPath = 247,
  kEmoteReset = 253,
  kEmoteAdvance = 254,
  kEmoteChanged = 255,
  kEmoteDraw = 256,
};

inline constexpr int kEmoteHighestOrdinal = 256;

// Whether the wrapper exports `ordinal` to the engine: 1 to 3, 101 to 121,
// 201 to 256.
constexpr bool IsEmoteOrdinal(int ordinal) {
  return (ordinal >= 1 && ordinal <= 3) || (ordinal >= 101 && ordinal <= 121) || (ordinal >= 201 && ordinal <= 256);
}

struct EmoteEntryPoints {
  std::array<void*, kEmoteHighestOrdinal + 1> by_ordinal{};

  // The entry as its signature, or null when it is missing.
  template <typename Fn>
  Fn Get(int ordinal) const {
    return reinterpret_cast<Fn>(by_ordinal[static_cast<size_t>(ordinal)]);
  }
};

}  // namespace qv
