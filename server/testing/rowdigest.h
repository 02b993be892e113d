// Test support: the text by which the server tests compare rows read remotely and locally,
// "rows=N digest=D": the count and the MD5 of every record image in order without its 25-byte
// header (status, slot, RecordID and hash are the reading cursor's business).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/base/digest.h"

namespace tb {
namespace servertest {

inline std::string RowsDigest(const std::vector<std::vector<uint8_t>>& rows) {
  constexpr size_t header = 25;
  TMD5Context md5;
  for (const auto& r : rows) md5.Update(r.data() + header, r.size() - header);
  const TDigest d = md5.Final();
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : d) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return "rows=" + std::to_string(rows.size()) + " digest=" + hex;
}

}  // namespace servertest
}  // namespace tb
