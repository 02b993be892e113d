// Bits of a 32-bit value and 256-bit character sets.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// Bit (n mod 32) of a 32-bit value.
constexpr bool IsBitSet(uint32_t value, uint32_t n) { return (value >> (n & 31u)) & 1u; }
// The value with bit (n mod 32) set or cleared.
constexpr uint32_t SetBitState(uint32_t value, uint32_t n, bool on) {
  return on ? value | (1u << (n & 31u)) : value & ~(1u << (n & 31u));
}

// A set of the 256 byte values; bit c stands for the character c.
using TCharSet = std::bitset<256>;

// The characters 1..255 of the set in ascending order (character 0 is never written).
std::string CharSetToString(const TCharSet& set);
// The set of the text's characters.
TCharSet StringToCharSet(std::string_view text);

}  // namespace tb
