/*
 * Enciphers or deciphers a whole message in one pass and leaves its check value behind. Encode and
 * Decode both go through Run, which chains the blocks, treats a short tail as a stream, and then
 * hands the plain text to ComputeCheck. The check is shared state, so the next message overwrites
 * it.
 */
#include "platform/crypto/cbcx.h"

#include <algorithm>
#include <cstring>

namespace tb {

namespace {

constexpr size_t kBlock = TAes256::BlockSize;

void XorInto(uint8_t* target, const uint8_t* source, size_t n) {
  for (size_t i = 0; i < n; ++i) target[i] ^= source[i];
}

std::array<uint8_t, TAes256::KeySize> CheckKey(const TAes256& aes) {
  std::array<uint8_t, TAes256::KeySize> key{};
  uint8_t constant[kBlock] = {};
  constant[kBlock - 1] = 1;
  aes.EncryptBlock(constant, key.data());
  constant[kBlock - 1] = 2;
  aes.EncryptBlock(constant, key.data() + kBlock);
  return key;
}

}  // namespace

// The member order matters: aes_ is declared first, so it is already keyed when CheckKey uses it.
TCbcxCipher::TCbcxCipher(std::span<const uint8_t> key)
    : aes_(key), macAes_(std::make_unique<TAes256>(CheckKey(aes_))) {
  ComputeCheck({});
}

std::vector<uint8_t> TCbcxCipher::Encode(std::span<const uint8_t> plain) {
  std::vector<uint8_t> out(plain.size());
  Run(plain, out.data(), true);
  return out;
}

std::vector<uint8_t> TCbcxCipher::Decode(std::span<const uint8_t> cipher) {
  std::vector<uint8_t> out(cipher.size());
  Run(cipher, out.data(), false);
  return out;
}

void TCbcxCipher::Run(std::span<const uint8_t> in, uint8_t* out, bool encipher) {
  uint8_t feedback[kBlock];
  std::memset(feedback, InitialVectorFill, kBlock);
  const size_t whole = in.size() / kBlock * kBlock;
  for (size_t pos = 0; pos < whole; pos += kBlock) {
    if (encipher) {
      uint8_t block[kBlock];
      std::memcpy(block, in.data() + pos, kBlock);
      XorInto(block, feedback, kBlock);
      aes_.EncryptBlock(block, out + pos);
      std::memcpy(feedback, out + pos, kBlock);
    } else {
      aes_.DecryptBlock(in.data() + pos, out + pos);
      XorInto(out + pos, feedback, kBlock);
      // The cipher block is read again after out was written, so in and out must not overlap.
      std::memcpy(feedback, in.data() + pos, kBlock);
    }
  }
  const size_t rest = in.size() - whole;
  if (rest > 0) {
    // Both directions encipher the register, because the same XOR undoes itself; 21 bytes give one
    // whole block and a rest of 5.
    aes_.EncryptBlock(feedback, feedback);
    std::memcpy(out + whole, in.data() + whole, rest);
    XorInto(out + whole, feedback, rest);
  }
  ComputeCheck(encipher ? in : std::span<const uint8_t>(out, in.size()));
}

void TCbcxCipher::ComputeCheck(std::span<const uint8_t> plain) {
  uint8_t mac[kBlock] = {};
  uint8_t block[kBlock] = {};
  const uint64_t n = plain.size();
  // Big-endian length in the first eight bytes: for n = 21 only block[7] is set, to 0x15.
  for (size_t i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(n >> (56 - 8 * i));
  macAes_->EncryptBlock(block, mac);
  for (size_t pos = 0; pos < plain.size(); pos += kBlock) {
    const size_t take = std::min(kBlock, plain.size() - pos);
    std::memset(block, 0, kBlock);
    std::memcpy(block, plain.data() + pos, take);
    XorInto(mac, block, kBlock);
    macAes_->EncryptBlock(mac, mac);
  }
  std::memcpy(check_.data(), mac, kBlock);
}

}  // namespace tb
