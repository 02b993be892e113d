// CRC-32 by carry-less multiplication: four 128-bit lanes are folded forward 512 bits a step
// (x^(512+64) and x^512 mod P), merged into one, folded 128 bits a step, reduced to 64 and to
// 32 bits and finished by a Barrett reduction (the method of the processor maker's paper on
// CRC folding; constants for the bit-reflected polynomial 0xEDB88320).
#include "engine/storage/engine/crc32.h"

#include <zlib.h>

#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TB_CRC_FOLDING 1
#endif

namespace tb {

namespace {

uint32_t ByTable(uint32_t crc, const uint8_t* data, size_t size) {
  // zlib takes a 32-bit length; longer buffers go in pieces.
  constexpr size_t kMaxPiece = std::numeric_limits<uInt>::max() & ~size_t(0xFFFF);
  while (size > 0) {
    const size_t n = size < kMaxPiece ? size : kMaxPiece;
    crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
    data += n;
    size -= n;
  }
  return crc;
}

#ifdef TB_CRC_FOLDING

#define TB_CLMUL __attribute__((target("pclmul,sse4.1")))

TB_CLMUL inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// `a` carried forward by the distances in `k` (x^(d+64) and x^d mod P) onto the next 128 bits.
TB_CLMUL inline __m128i FoldOnto(__m128i a, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(a, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(a, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folds `size` bytes (a multiple of 16, at least 64) into `crc`, taken and given without the
// inversion zlib applies around it.
TB_CLMUL uint32_t Fold(uint32_t crc, const uint8_t* p, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = FoldOnto(x1, k1k2, Load(p));
    x2 = FoldOnto(x2, k1k2, Load(p + 16));
    x3 = FoldOnto(x3, k1k2, Load(p + 32));
    x4 = FoldOnto(x4, k1k2, Load(p + 48));
  }
  x1 = FoldOnto(x1, k3k4, x2);
  x1 = FoldOnto(x1, k3k4, x3);
  x1 = FoldOnto(x1, k3k4, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = FoldOnto(x1, k3k4, Load(p));

  // 128 bits to 64 (and 32 zero bits appended).
  __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 64 bits to 32.
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
  x1 = _mm_xor_si128(x1, t);
  // Barrett reduction.
  t = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}

#endif

}  // namespace

uint32_t Crc32ByTable(uint32_t crc, const void* data, size_t size) {
  return ByTable(crc, static_cast<const uint8_t*>(data), size);
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
#ifdef TB_CRC_FOLDING
  // Below a few lanes' worth the table is as quick.
  constexpr size_t kFoldFrom = 256;
  if (size >= kFoldFrom && CanFold()) {
    const size_t bulk = size & ~size_t(15);
    crc = ~Fold(~crc, p, bulk);
    return ByTable(crc, p + bulk, size - bulk);
  }
#endif
  return ByTable(crc, p, size);
}

}  // namespace tb
