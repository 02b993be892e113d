/*
 * Holds one libgcrypt AES-256 handle in ECB mode: the constructor opens and keys it, the two block
 * calls pass single blocks through it, and the destructor closes it.
 */
#include "platform/crypto/aes256.h"

#include <gcrypt.h>

#include "platform/crypto/cryptoerror.h"
#include "platform/crypto/gcryptinit.h"

namespace tb {

namespace {
gcry_cipher_hd_t Handle(void* h) { return static_cast<gcry_cipher_hd_t>(h); }
}  // namespace

TAes256::TAes256(std::span<const uint8_t> key) {
  if (key.size() != KeySize) throw ECryptoError("AES-256 needs a key of 32 bytes");
  EnsureGcryptReady();
  gcry_cipher_hd_t h = nullptr;
  CheckGcrypt(gcry_cipher_open(&h, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB, 0));
  const gcry_error_t err = gcry_cipher_setkey(h, key.data(), key.size());
  // A constructor that throws never reaches the destructor, so the handle has to be closed here
  // before CheckGcrypt raises the error.
  if (err != 0) {
    gcry_cipher_close(h);
    CheckGcrypt(err);
  }
  handle_ = h;
}

TAes256::~TAes256() { gcry_cipher_close(Handle(handle_)); }

void TAes256::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  CheckGcrypt(gcry_cipher_encrypt(Handle(handle_), out, BlockSize, in, BlockSize));
}

void TAes256::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  CheckGcrypt(gcry_cipher_decrypt(Handle(handle_), out, BlockSize, in, BlockSize));
}

}  // namespace tb
