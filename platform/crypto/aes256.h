// The AES block cipher with a 256-bit key, one 16-byte block at a time (libgcrypt underneath).
// Chaining is not done here: the modes of this layer (cbcx.h) chain blocks themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tb {

class TAes256 {
 public:
  static constexpr size_t KeySize = 32;
  static constexpr size_t BlockSize = 16;

  // ECryptoError when the key is not 32 bytes or the library refuses it.
  explicit TAes256(std::span<const uint8_t> key);
  ~TAes256();
  TAes256(const TAes256&) = delete;
  TAes256& operator=(const TAes256&) = delete;

  // One block; `in` and `out` may be the same 16 bytes.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;

 private:
  void* handle_ = nullptr;  // gcry_cipher_hd_t, owned
};

}  // namespace tb
