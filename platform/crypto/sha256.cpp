/*
 * Hashes a byte string in one libgcrypt call and spells each digest byte as two hex digits.
 */
#include "platform/crypto/sha256.h"

#include <gcrypt.h>

#include <array>

#include "platform/crypto/gcryptinit.h"

namespace tb {

std::string Sha256Hex(std::string_view bytes) {
  EnsureGcryptReady();
  std::array<unsigned char, 32> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (const unsigned char b : digest) {
    // High nibble first: 0xAF gives "af".
    hex += kHex[b >> 4];
    hex += kHex[b & 0x0F];
  }
  return hex;
}

}  // namespace tb
