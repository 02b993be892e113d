// MD5 message digests (RFC 1321): engine signature in file headers and frames, record hashes,
// compressed-copy tags and password keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tb {

using TDigest = std::array<uint8_t, 16>;

// Incremental MD5; Final() wipes the context.
class TMD5Context {
public:
  TMD5Context();
  void Update(const void* data, size_t count);
  TDigest Final();

private:
  void Transform(const uint8_t block[64]);
  uint32_t state_[4];
  uint32_t count_[2];  // bits processed, low word first
  uint8_t buffer_[64];
};

TDigest MD5DigestBuffer(const void* data, size_t count);
TDigest MD5DigestString(std::string_view text);
inline bool SameDigest(const TDigest& a, const TDigest& b) { return a == b; }

}  // namespace tb
