/*
 * Joins 64-byte Whirlpool digests, each over the next counter value, until the wanted length is
 * reached; a length of 0 gives an empty key.
 */
#include "platform/crypto/kdfx.h"

#include <algorithm>

#include "platform/crypto/whirlpool.h"

namespace tb {

std::vector<uint8_t> KDFx(std::span<const uint8_t> data, std::span<const uint8_t> seed,
                          size_t length, uint32_t index) {
  std::vector<uint8_t> out;
  out.reserve(length);
  for (uint32_t counter = index; out.size() < length; ++counter) {
    const uint8_t be[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                           static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    const TWhirlpoolDigest block = Whirlpool({be, seed, data});
    // Cuts the last digest: for 100 bytes the first round takes 64 and the second 36.
    const size_t take = std::min(block.size(), length - out.size());
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

}  // namespace tb
