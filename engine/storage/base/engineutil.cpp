/*
 * Reads the platform's clocks, formats random GUIDs, resizes heap buffers and rounds integers. The
 * functions work independently of one another. A buffer's pointer and capacity stay with the
 * caller, who must pass the same pair to each resize because the capacity alone tells whether a
 * block exists.
 */
#include "engine/storage/base/engineutil.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "platform/os/osinfo.h"
#include "platform/rtl/strutils.h"

namespace tb {

uint32_t GetTicks() { return GetTickCountValue(); }

TDateTime UtcNow() {
  // Days from 0001-01-01 (day 1) to 1970-01-01, the system clock's epoch.
  constexpr int64_t kUnixEpochDay = 25569 + DateDelta;
  // Floor rounds down even for times before 1970, where a plain duration_cast would round toward
  // zero.
  const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return TimeStampToDateTime(
      MSecsToTimeStamp(kUnixEpochDay * MSecsPerDay + sinceEpoch.count()));
}

std::string NewGuidText() {
  std::random_device source;
  uint8_t bytes[16];
  for (size_t i = 0; i < sizeof bytes; i += 4) {
    const uint32_t word = source();
    std::memcpy(bytes + i, &word, 4);
  }
  // A random (version 4, RFC 4122 variant) GUID, as the system generator makes them.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);  // high byte of Data3
  // The top two bits become 10, so the fourth group starts with 8, 9, A or B: 0xFF turns into
  // 0xBF.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // Data4[0]

  uint32_t data1;
  uint16_t data2, data3;
  // These groups print as integers, so on a little-endian machine bytes[7] supplies the leading
  // digits of the third group.
  std::memcpy(&data1, bytes, 4);
  std::memcpy(&data2, bytes + 4, 2);
  std::memcpy(&data3, bytes + 6, 2);
  std::string text = "{";
  text += IntToHex(static_cast<int64_t>(data1), 8) + "-";
  text += IntToHex(static_cast<int64_t>(data2), 4) + "-";
  text += IntToHex(static_cast<int64_t>(data3), 4) + "-";
  for (int i = 8; i < 16; ++i) {
    if (i == 10) text += "-";
    text += IntToHex(static_cast<int64_t>(bytes[i]), 2);
  }
  text += "}";
  return text;
}

void ResizeBuffer(int32_t size, void*& block, int32_t& capacity, bool shrink) {
  if (size <= 0) {
    if (capacity > 0) {
      std::free(block);
      block = nullptr;
      capacity = 0;
    }
    return;
  }
  if (capacity < size) {
    void* grown = capacity == 0 ? std::calloc(static_cast<size_t>(size), 1)
                                : std::realloc(block, static_cast<size_t>(size));
    // A failed realloc leaves the old block allocated; throwing before the assignments keeps block
    // and capacity matching it.
    if (grown == nullptr) throw std::bad_alloc();
    if (capacity > 0)
      std::memset(static_cast<char*>(grown) + capacity, 0, static_cast<size_t>(size - capacity));
    block = grown;
    capacity = size;
  } else if (shrink && size < capacity) {
    void* shrunk = std::realloc(block, static_cast<size_t>(size));
    if (shrunk == nullptr) throw std::bad_alloc();
    block = shrunk;
    capacity = size;
  }
}

int32_t RoundUpToMultiple(int32_t value, int32_t unit) {
  const int64_t v = value;  // 64-bit so that INT32_MIN % -1 stays defined
  if (v % unit == 0) return value;
  // 13 by 8 gives (1 + 1) * 8 = 16, while -13 by 8 gives (-1 + 1) * 8 = 0.
  return static_cast<int32_t>((v / unit + 1) * unit);
}

}  // namespace tb
