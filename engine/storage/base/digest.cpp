// MD5 (RFC 1321). The digest is the four state words stored little-endian; the bit count is
// kept as two 32-bit words, low word first, and appended little-endian by Final.
#include "engine/storage/base/digest.h"

#include <cstring>
#include <utility>

namespace tb {

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Per-step shift amounts, four per round (RFC 1321, section 3.4).
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// T[i] = floor(2^32 * abs(sin(i + 1))), the RFC's table.
constexpr uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Step I of the 64 (RFC 1321, section 3.4): a = b + ((a + F(b, c, d) + X[k] + T[I]) <<< s).
template <int I>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* x) {
  constexpr int round = I / 16;
  constexpr int k = round == 0   ? I
                    : round == 1 ? (5 * I + 1) % 16
                    : round == 2 ? (3 * I + 5) % 16
                                 : (7 * I) % 16;
  uint32_t f;
  if constexpr (round == 0) {
    f = d ^ (b & (c ^ d));  // (b & c) | (~b & d)
  } else if constexpr (round == 1) {
    f = c ^ (d & (b ^ c));  // (b & d) | (c & ~d)
  } else if constexpr (round == 2) {
    f = b ^ c ^ d;
  } else {
    f = c ^ (b | ~d);
  }
  a = b + RotateLeft(a + f + x[k] + kT[I], kShift[round][I % 4]);
}

// Four steps from I on, the words taking their turns as a.
template <int I>
inline void FourSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x) {
  Step<I>(a, b, c, d, x);
  Step<I + 1>(d, a, b, c, x);
  Step<I + 2>(c, d, a, b, x);
  Step<I + 3>(b, c, d, a, x);
}

}  // namespace

TMD5Context::TMD5Context()
    : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}, count_{0, 0}, buffer_{} {}

void TMD5Context::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);

  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // The 64 steps written out by the compiler: constant word indexes, shifts and round
  // functions instead of a loop choosing them per step (journal commits digest megabytes).
  [&]<size_t... G>(std::index_sequence<G...>) {
    (FourSteps<int(G) * 4>(a, b, c, d, x), ...);
  }(std::make_index_sequence<16>{});
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void TMD5Context::Update(const void* data, size_t count) {
  const uint8_t* input = static_cast<const uint8_t*>(data);
  size_t index = (count_[0] >> 3) & 0x3F;

  // 64-bit bit count: 8 * count added with the carry into the high word.
  const uint64_t bits = (uint64_t(count_[1]) << 32 | count_[0]) + uint64_t(count) * 8;
  count_[0] = uint32_t(bits);
  count_[1] = uint32_t(bits >> 32);

  size_t done = 0;
  const size_t room = 64 - index;
  if (count >= room) {
    std::memcpy(buffer_ + index, input, room);
    Transform(buffer_);
    for (done = room; done + 63 < count; done += 64) Transform(input + done);
    index = 0;
  }
  if (count > done) std::memcpy(buffer_ + index, input + done, count - done);
}

TDigest TMD5Context::Final() {
  uint8_t length[8];
  StoreLE32(length, count_[0]);
  StoreLE32(length + 4, count_[1]);

  // One 0x80 byte, then zeros up to 56 bytes modulo 64.
  static const uint8_t kPadding[64] = {0x80};
  const size_t index = (count_[0] >> 3) & 0x3F;
  const size_t padLength = index < 56 ? 56 - index : 120 - index;
  Update(kPadding, padLength);
  Update(length, 8);

  TDigest digest;
  for (int i = 0; i < 4; ++i) StoreLE32(digest.data() + 4 * i, state_[i]);

  // The context may have held key material (password digests): leave nothing behind.
  std::memset(state_, 0, sizeof state_);
  std::memset(count_, 0, sizeof count_);
  std::memset(buffer_, 0, sizeof buffer_);
  return digest;
}

TDigest MD5DigestBuffer(const void* data, size_t count) {
  TMD5Context context;
  context.Update(data, count);
  return context.Final();
}

TDigest MD5DigestString(std::string_view text) { return MD5DigestBuffer(text.data(), text.size()); }

}  // namespace tb
