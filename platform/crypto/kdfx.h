// KDFx: a key of any length from a passphrase and a seed (salt), with the Whirlpool hash.
//
// Definition (this system's own; every record it writes is read back with the same):
//
//   output = H(c) || H(c + 1) || ...   cut to `length` bytes, c = index
//   H(c)   = Whirlpool(BE32(c) || seed || data)
//
// BE32 is the counter as four big-endian bytes. The counter goes first so that no seed or
// passphrase can pose as another's prefix of a block; index 1 is the first block of the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tb {

std::vector<uint8_t> KDFx(std::span<const uint8_t> data, std::span<const uint8_t> seed,
                          size_t length, uint32_t index);

}  // namespace tb
