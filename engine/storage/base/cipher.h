// Blowfish in CBC mode (encrypted tables, passwords, remote traffic) and the byte scrambler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tb {

// The cipher context, 4,184 bytes, laid out as the engine has always reported its size.
struct TBlowfishContext {
  uint8_t InitialChain[8];  // set by the key schedule; all zero for every engine use
  uint8_t Chain[8];         // CBC state; reset to InitialChain after every buffer
  uint32_t S[4][256];
  uint32_t P[18];
};
static_assert(sizeof(TBlowfishContext) == 4184);

void BlowfishInit(TBlowfishContext& ctx, const void* key, size_t keyLength,
                  const uint8_t* initialChain = nullptr);
void BlowfishEncryptBlock(const TBlowfishContext& ctx, const uint8_t in[8], uint8_t out[8]);
void BlowfishDecryptBlock(const TBlowfishContext& ctx, const uint8_t in[8], uint8_t out[8]);
void BlowfishEncryptCBC(TBlowfishContext& ctx, uint8_t block[8]);
void BlowfishDecryptCBC(TBlowfishContext& ctx, uint8_t block[8]);
void BlowfishResetCBC(TBlowfishContext& ctx);

// XOR with two stepping seeds; applying it twice with the same seeds restores the bytes.
void ScrambleBytes(void* buffer, size_t count, uint8_t lowSeed, uint8_t highSeed);

}  // namespace tb
