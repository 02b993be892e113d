// The Whirlpool hash (512-bit digest; libgcrypt underneath).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace tb {

constexpr size_t WhirlpoolDigestSize = 64;
using TWhirlpoolDigest = std::array<uint8_t, WhirlpoolDigestSize>;

// Digest of the parts' bytes taken one after the other, as if they were one buffer.
TWhirlpoolDigest Whirlpool(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace tb
