// Small services shared across the engine: the millisecond tick counter, the current UTC time,
// new GUID texts, a resizable heap buffer and rounding up to a multiple.
//
// None of these keeps state; all may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/rtl/datetime.h"

namespace tb {

// The 32-bit millisecond tick counter; it wraps after about 49.7 days.
uint32_t GetTicks();
// Milliseconds from `earlier` to `later` in wrap-around arithmetic, so that one wrap of the
// counter between the two readings still gives the elapsed time.
constexpr uint32_t TickDiff(uint32_t earlier, uint32_t later) { return later - earlier; }

// The current UTC date and time, milliseconds included.
TDateTime UtcNow();

// A new random GUID as 38 characters: "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}", upper-case hex digits.
std::string NewGuidText();

// Resizes a caller-owned heap block whose allocated size is `capacity` (0: no block):
//  - size > capacity: allocates or grows the block to size bytes, the new bytes zero;
//  - 0 < size < capacity: shrinks to size only when `shrink` is set, else keeps the block;
//  - size <= 0: frees the block (block := nullptr, capacity := 0).
// The block is allocated with malloc and must be freed only through this routine (size 0).
// Allocation failure throws std::bad_alloc and leaves block and capacity as they were.
void ResizeBuffer(int32_t size, void*& block, int32_t& capacity, bool shrink);
template <class T>
  requires(!std::is_void_v<T> && std::is_trivially_copyable_v<T>)
void ResizeBuffer(int32_t size, T*& block, int32_t& capacity, bool shrink) {
  void* p = block;
  ResizeBuffer(size, p, capacity, shrink);
  block = static_cast<T*>(p);
}

// value when unit divides it, else (value div unit + 1) * unit, in 32-bit arithmetic (div
// truncates toward zero). unit must not be 0.
int32_t RoundUpToMultiple(int32_t value, int32_t unit);

}  // namespace tb
