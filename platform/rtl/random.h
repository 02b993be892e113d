// The runtime's pseudo-random generator: one program-wide 32-bit linear congruential sequence.
//
// RandSeed := RandSeed x 134,775,813 + 1 (mod 2^32) before every draw; Random(range) is the
// high 32 bits of the unsigned seed times range, so a seed gives the same sequence on every
// machine. The seed is shared by all threads and guarded by a mutex; it is no source of secrets.
#pragma once

#include <cstdint>

namespace tb {

// Seeds the generator from the clock.
void Randomize();
// The current seed, and setting it (a fixed seed repeats the sequence).
uint32_t GetRandSeed();
void SetRandSeed(uint32_t seed);
// A whole number from 0 to range - 1; 0 when range <= 0.
int32_t Random(int32_t range);

}  // namespace tb
