/*
 * Fills the whole span with strong random bytes once libgcrypt is ready.
 */
#include "platform/crypto/randombytes.h"

#include <gcrypt.h>

#include "platform/crypto/gcryptinit.h"

namespace tb {

void RandomBytes(std::span<uint8_t> out) {
  EnsureGcryptReady();
  gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
}

}  // namespace tb
