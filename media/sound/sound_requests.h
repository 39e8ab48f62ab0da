// The requests through which the script side changes sounds: posted into
// the ring under the process-wide lock, executed in order by the sound
// thread through the opcode handler table.
#pragma once

#include <cstdint>
#include <string_view>

#include "media/sound/sound_system.h"

namespace qv {

struct Engine;

// The message a full ring reports (the request is dropped, the run goes on).
inline constexpr int32_t kSoundRingFullMessage = 110200;

// A posted request's number, by which a producer waits for it.
using SoundTicket = int64_t;
inline constexpr SoundTicket kSoundRequestDropped = -1;

// Empties the ring (start-up).
void InitSoundQueue(Engine& engine);

// Posts a request; kSoundRequestDropped after message 110200 when the ring
// is full. The message is shown after the lock is left, so the sound
// thread is not held up by the box.
SoundTicket PostSoundRequest(Engine& engine, ObjectNode* node, uint8_t opcode, int32_t argument,
                             std::string_view file_name);

// Waits until the sound thread has executed the request: true, or false
// when the run ended or the thread stopped first. Call without holding the
// process lock.
bool WaitForSoundRequest(Engine& engine, SoundTicket ticket);

// Runs the waiting requests in order (the thread's pass, under the lock):
// 0, or the first error code. A handler result of 0 keeps its request for
// the next pass and stops the drain there.
int32_t DrainSoundRequests(Engine& engine);

// One opcode's handler: below 0 an error code, 0 run again next pass,
// above 0 done.
using SoundOpHandler = int32_t (*)(Engine& engine, ObjectNode* node, SoundRequest& request);
// Indexed by opcode - 1.
extern const SoundOpHandler kSoundOpHandlers[kSoundOpcodeCount];

}  // namespace qv
