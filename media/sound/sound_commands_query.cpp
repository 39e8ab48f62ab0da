// SOUNDINFO (91): one fact of a sound or group written into the variable
// element that keyword 23 names, and the output level at a sound's play
// cursor.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/engine.h"
#include "media/media_state.h"
#include "media/sound/sound_command_paths.h"
#include "media/sound/sound_commands.h"
#include "media/sound/sound_tree.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"

namespace qv {
namespace {

// These numbers are SOUNDINFO's own argument slots and differ from SOUND's: volume is 5 here and
// 10 there. Keywords 1 to 7 must stay consecutive, because FlagAnswer walks that range by number.
enum QueryKeyword : int {
  kPath = 0,
  kHasType = 1,
  kEnabled = 2,
  kPlaying = 3,
  kPaused = 4,
  kVolume = 5,
  kPan = 6,
  kFrequency = 7,
  kFileName = 8,
  kType = 9,
  kStartMs = 10,
  kLoopStartMs = 11,
  kLoopEndMs = 12,
  kLoopCount = 13,
  kPassesPlayed = 14,
  kPositionMs = 15,
  kLengthMs = 16,
  kChannels = 17,
  kBits = 18,
  kSampleRate = 19,
  kLevelLeft = 20,
  kLevelRight = 21,
  kDecodingKind = 22,
  kResult = 23,
};

// The facts that each write into the result, in the order they are written
// when several are given (the last one stays).
constexpr int kFactOrder[] = {kType,        kFileName,  kStartMs,  kLoopStartMs, kLoopEndMs, kLoopCount,
                              kPassesPlayed, kPositionMs, kLengthMs, kChannels,    kBits,      kSampleRate,
                              kLevelLeft,   kLevelRight, kDecodingKind};

// A number, a text, or "clear the element" (0 or an empty text as the
// variable's type asks).
struct Cleared {};
using Answer = std::variant<int64_t, std::string, Cleared>;

// The single answer of keywords 1 to 7 (the first given decides).
bool FlagAnswer(const Engine& engine, const SoundObject& sound, Answer& answer) {
  // The lowest keyword given wins and the rest are ignored: with both 3 and 5 present, the answer
  // is the playing flag and the volume is never read.
  for (int keyword = kHasType; keyword <= kFrequency; ++keyword) {
    if (!HasArg(engine, keyword)) continue;
    switch (keyword) {
      case kHasType: answer = int64_t{sound.type != kSoundTypeNone ? 1 : 0}; break;
      case kEnabled: answer = int64_t{sound.enabled}; break;
      // Fading in (2), playing (3) and fading out (4) all count as playing. The paused flag is
      // separate and does not change this answer.
      case kPlaying: answer = int64_t{sound.state >= kSoundFadingIn ? 1 : 0}; break;
      case kPaused: answer = int64_t{sound.paused}; break;
      case kVolume: answer = int64_t{sound.volume}; break;
      case kPan: answer = int64_t{sound.pan}; break;
      default: answer = int64_t{sound.frequency}; break;
    }
    return true;
  }
  // No flag keyword was given, so the answer is left untouched and the caller goes on to the facts
  // in kFactOrder.
  return false;
}

// The default case stands for kDecodingKind, so a keyword added to kFactOrder needs its own case
// here or it would answer with the decoding kind.
Answer Fact(Engine& engine, const SoundObject& sound, int keyword) {
  switch (keyword) {
    case kType: return int64_t{sound.type};
    case kFileName: return sound.file_name;
    case kStartMs: return int64_t{sound.start_ms};
    case kLoopStartMs: return int64_t{sound.loop_start_ms};
    case kLoopEndMs: return int64_t{sound.loop_end_ms};
    case kLoopCount: return int64_t{sound.loop_count_requested};
    case kPassesPlayed: return int64_t{sound.passes_played};
    case kPositionMs:
      // Guards the division below while no byte rate is set; the element is then cleared.
      if (sound.bytes_per_second <= 0) return Cleared{};
      // Multiplying before dividing keeps the milliseconds: 44100 bytes at 176400 bytes a second
      // give 250, where dividing first would give 0.
      return sound.played_bytes * 1000 / sound.bytes_per_second;
    case kLengthMs: return sound.length_ms;
    case kChannels: return int64_t{sound.format.channels};
    case kBits: return int64_t{sound.format.bits_per_sample};
    case kSampleRate: return int64_t{sound.format.sample_rate};
    case kLevelLeft: return int64_t{SoundOutputLevel(engine, sound, 0)};
    case kLevelRight: return int64_t{SoundOutputLevel(engine, sound, 1)};
    default: return int64_t{sound.decoding_kind};
  }
}

// Writes one answer into the result element: kNextInstruction, or kFailed
// after the variable store reported a mismatch.
int WriteAnswer(Engine& engine, const LastVariableRef& target, const Answer& answer) {
  int written;
  if (const int64_t* number = std::get_if<int64_t>(&answer)) {
    written = WriteNumberElement(engine, target.variable, target.element, *number);
  } else if (const std::string* text = std::get_if<std::string>(&answer)) {
    written = WriteStringElement(engine, target.variable, target.element, *text);
  } else {
    const VariableRecord* variable = FindVariable(engine, target.variable);
    // A cleared answer carries no type, so the variable has to be looked up; when it or its
    // element is missing, nothing is written and the script goes on.
    if (variable == nullptr || !HasElement(*variable, target.element)) return kNextInstruction;
    written = variable->type == VariableType::kString
                  ? WriteStringElement(engine, target.variable, target.element, "")
                  : WriteNumberElement(engine, target.variable, target.element, 0);
  }
  return written == 0 ? kNextInstruction : kFailed;
}

}  // namespace

int32_t SoundOutputLevel(Engine& engine, const SoundObject& sound, int channel) {
  platform::AudioDevice* device = engine.media->sound.device;
  const platform::PcmFormat& format = sound.format;
  if (device == nullptr || sound.buffer == platform::kNoSoundBuffer) return -1;
  // Besides refusing other formats, this keeps a frame within the 4 bytes of the local array
  // below: 16-bit stereo needs 16 / 8 x 2 = 4.
  if ((format.channels != 1 && format.channels != 2) || (format.bits_per_sample != 8 && format.bits_per_sample != 16)) {
    return -1;
  }
  platform::BufferCursors cursors;
  if (!device->GetCursors(sound.buffer, &cursors)) return -1;
  const uint32_t frame_bytes = format.bits_per_sample / 8u * format.channels;
  platform::LockedRegion region;
  if (!device->Lock(sound.buffer, cursors.play, frame_bytes, &region)) return -1;
  // The frame may wrap round the buffer's end; gather it whole.
  uint8_t frame[4] = {};
  // If only 2 bytes of a 4-byte frame lie before the buffer's end, these 2 come from the first
  // region and the other 2 from the second.
  const uint32_t first = std::min(region.first_bytes, frame_bytes);
  if (region.first != nullptr) std::memcpy(frame, region.first, first);
  const uint32_t second = std::min(region.second_bytes, frame_bytes - first);
  if (region.second != nullptr) std::memcpy(frame + first, region.second, second);
  // Unlocked before the short-frame check, so that no return after a successful Lock leaves the
  // region locked.
  device->Unlock(sound.buffer, region);
  if (first + second < frame_bytes) return -1;
  const int index = format.channels == 2 && channel == 1 ? 1 : 0;
  if (format.bits_per_sample == 16) {
    // The low byte comes first. Bytes 00 80 make -32768, whose absolute value does not fit 16
    // bits, hence the widening before std::abs.
    const int16_t sample = static_cast<int16_t>(frame[2 * index] | (frame[2 * index + 1] << 8));
    return std::abs(int32_t{sample});
  }
  // 8-bit samples are unsigned: 0 gives 128, 128 gives 0 and 255 gives 127.
  return std::abs(int32_t{frame[index]} - 128);
}

int CmdSoundQuery(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandSoundQuery) != 0) return kFailed;
  SoundName name;
  if (!ResolveSoundName(engine, ArgText(engine, kPath), name)) return kFailed;
  const ArgSlot* result = FindArg(engine, kResult);
  // Without a variable to write to, the command does nothing and is no error.
  if (result == nullptr) return kNextInstruction;
  const LastVariableRef target = result->variable;

  // Each answer holds its own copy of a value or text, so nothing here refers to the sound once
  // the lock is released.
  std::vector<Answer> answers;
  {
    // One hold covers both the lookup and the reads. FindSoundNode takes the same lock again, so
    // it must be one that a thread can take twice.
    std::lock_guard lock(engine.process_lock);
    ObjectNode* node = FindSoundNode(engine, name);
    const SoundObject* sound = SoundOf(node);
    if (sound == nullptr) {
      answers.emplace_back(Cleared{});
    } else if (Answer answer; FlagAnswer(engine, *sound, answer)) {
      answers.push_back(std::move(answer));
    } else {
      for (int keyword : kFactOrder) {
        // When no fact is asked for either, the list stays empty and the element keeps its value.
        if (HasArg(engine, keyword)) answers.push_back(Fact(engine, *sound, keyword));
      }
    }
  }
  // Written after the lock is left: a report of the variable store never
  // holds up the sound thread.
  for (const Answer& answer : answers) {
    // The first write that fails ends the command; answers after it are not tried, even if their
    // type would have fitted.
    if (WriteAnswer(engine, target, answer) != kNextInstruction) return kFailed;
  }
  return kNextInstruction;
}

}  // namespace qv
