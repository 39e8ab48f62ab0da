// One budget, for the whole process, of the memory that pixels take: every
// image buffer and every decoded frame of an animation is charged to it
// while it lives. An allocation that would pass it is refused as a memory
// shortage, so that a hostile file or script ends with the engine's
// message instead of with the system's out-of-memory killer.
//
// The budget is half the machine's physical memory; QV_PIXEL_BUDGET (MiB,
// decimal) sets it instead.
#pragma once

#include <cstdint>

namespace qv {

// The budget in bytes, read once.
uint64_t PixelMemoryBudget();
// The bytes charged now.
uint64_t PixelMemoryInUse();

// Charges `bytes`; false, charging nothing, when the budget cannot hold them.
bool ChargePixelMemory(uint64_t bytes);
void ReleasePixelMemory(uint64_t bytes);

// A charge given back when it goes; moves with its owner.
class PixelMemoryCharge {
 public:
  PixelMemoryCharge() = default;
  PixelMemoryCharge(PixelMemoryCharge&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  PixelMemoryCharge& operator=(PixelMemoryCharge&& other) noexcept;
  PixelMemoryCharge(const PixelMemoryCharge&) = delete;
  PixelMemoryCharge& operator=(const PixelMemoryCharge&) = delete;
  ~PixelMemoryCharge() { ReleasePixelMemory(bytes_); }

  // Replaces the charge by one of `bytes`; false (the old charge given back,
  // nothing charged) when the budget cannot hold them.
  bool Reset(uint64_t bytes);
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t bytes_ = 0;
};

}  // namespace qv
