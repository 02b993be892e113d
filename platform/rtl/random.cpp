/*
 * Keeps one seed behind a mutex; each draw advances and reads it under a single lock, so
 * concurrent draws never lose a step.
 */
#include "platform/rtl/random.h"

#include <chrono>
#include <mutex>

namespace tb {

namespace {

// The program-wide seed; guarded by gSeedMutex.
std::mutex gSeedMutex;
uint32_t gSeed = 0;

}  // namespace

void Randomize() {
  auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  std::lock_guard<std::mutex> guard(gSeedMutex);
  gSeed =
      static_cast<uint32_t>(static_cast<uint64_t>(ticks) ^ (static_cast<uint64_t>(ticks) >> 32));
}

uint32_t GetRandSeed() {
  std::lock_guard<std::mutex> guard(gSeedMutex);
  return gSeed;
}

void SetRandSeed(uint32_t seed) {
  std::lock_guard<std::mutex> guard(gSeedMutex);
  gSeed = seed;
}

int32_t Random(int32_t range) {
  std::lock_guard<std::mutex> guard(gSeedMutex);
  gSeed = gSeed * 134775813u + 1u;
  // Tested after the seed has moved, so a call with an empty range still uses up one draw.
  if (range <= 0) return 0;
  // The seed is below 2^32, so the shifted product stays below range.
  return static_cast<int32_t>((uint64_t(gSeed) * uint64_t(range)) >> 32);
}

}  // namespace tb
