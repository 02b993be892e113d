/*
 * Feeds the parts in order into one Whirlpool context, so how the bytes are split does not change
 * the digest.
 */
#include "platform/crypto/whirlpool.h"

#include <gcrypt.h>

#include <algorithm>

#include "platform/crypto/gcryptinit.h"

namespace tb {

TWhirlpoolDigest Whirlpool(std::initializer_list<std::span<const uint8_t>> parts) {
  EnsureGcryptReady();
  gcry_md_hd_t h = nullptr;
  CheckGcrypt(gcry_md_open(&h, GCRY_MD_WHIRLPOOL, 0));
  for (const auto& part : parts) gcry_md_write(h, part.data(), part.size());
  TWhirlpoolDigest digest{};
  // The returned pointer is into h's own memory, so copy before gcry_md_close.
  const unsigned char* result = gcry_md_read(h, GCRY_MD_WHIRLPOOL);
  if (result != nullptr) std::copy(result, result + WhirlpoolDigestSize, digest.begin());
  gcry_md_close(h);
  if (result == nullptr) CheckGcrypt(GPG_ERR_DIGEST_ALGO);
  return digest;
}

}  // namespace tb
