// The CBCx chaining mode over AES-256, and the message check value that goes with it.
//
// Each Encode or Decode handles one whole message, starting from the initial vector (16 bytes
// of 255); the cipher text is exactly as long as the plain text (no padding).
//
// Enciphering P of n bytes, F the 16-byte feedback register:
//   every full block P_i (i = 1 .. n div 16):   C_i = E(P_i xor F);  F := C_i
//   a final part R of r = n mod 16 bytes:        F := E(F);  C_R = R xor the first r bytes of F
// Deciphering keeps the same register: P_i = D(C_i) xor F, F := C_i; the final part as above
// with the roles of R and C_R swapped.
//
// Check value (16 bytes), read after a message: a CBC-MAC of the plain text under a second key,
// so that a wrong key, a damaged cipher text and a damaged check all show as a mismatch:
//   K' = E(0^15 || 1) || E(0^15 || 2)     (the message key enciphering two constant blocks)
//   M  = 0^16, then M := E'(M xor B) for each 16-byte block B of
//        BE64(n) || 0^8 || P || zero bytes up to a whole block
// The length block first keeps P and P followed by zero bytes apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/crypto/aes256.h"

namespace tb {

constexpr size_t CbcxCheckSize = TAes256::BlockSize;
using TCbcxCheck = std::array<uint8_t, CbcxCheckSize>;

class TCbcxCipher {
 public:
  static constexpr uint8_t InitialVectorFill = 255;

  // ECryptoError when the key is not 32 bytes.
  explicit TCbcxCipher(std::span<const uint8_t> key);
  TCbcxCipher(const TCbcxCipher&) = delete;
  TCbcxCipher& operator=(const TCbcxCipher&) = delete;

  std::vector<uint8_t> Encode(std::span<const uint8_t> plain);
  std::vector<uint8_t> Decode(std::span<const uint8_t> cipher);
  // The check value of the last message encoded or decoded (of the empty message before any).
  const TCbcxCheck& CheckValue() const { return check_; }

 private:
  // Runs the chaining over `in` into `out` (same length), enciphering or deciphering, and
  // leaves the check value of the plain text.
  void Run(std::span<const uint8_t> in, uint8_t* out, bool encipher);
  void ComputeCheck(std::span<const uint8_t> plain);

  TAes256 aes_;
  std::unique_ptr<TAes256> macAes_;  // keyed with K'; set once in the constructor
  TCbcxCheck check_{};
};

}  // namespace tb
