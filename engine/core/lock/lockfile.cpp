// The lock file's image and lock regions; the layout is in lockfile.h.
#include "engine/core/lock/lockfile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/storage/engine/dataengine.h"

namespace tb {

static_assert(std::endian::native == std::endian::little, "the lock file is little-endian");

TLockRegion DirectoryLockRegion(const TDataEngine& engine) {
  return {engine.TransLockBase, engine.DirectoryLockSize};
}

TLockRegion TransByteRegion(const TDataEngine& engine, int32_t slot) {
  return {engine.TransLockBase - slot, 1};
}

// Slot bytes count down from TransLockBase, so the region starts at the byte of the highest slot,
// 4,096 below it, and ends just before TransLockBase.
TLockRegion AllTransBytesRegion(const TDataEngine& engine) {
  return {engine.TableLockBase, engine.TableSlotCount};
}

TLockRegion TableLockRegion(const TDataEngine& engine, int32_t slot) {
  return {engine.TableLockBase - slot * engine.TableLockSize, engine.TableLockSize};
}

TLockRegion AllTablesLockRegion(const TDataEngine& engine) {
  return {engine.TableLockBase - engine.AllTablesLockSize, engine.AllTablesLockSize};
}

// The first pass sizes the image and the second fills it, so both must cut names at 255 bytes or
// the copy would overrun. For the single name "ab", length is 4 + 1 + 2 = 7 and the image has 11
// bytes.
std::vector<uint8_t> EncodeLockFile(int32_t counter, const std::vector<std::string>& names) {
  int32_t length = 4;
  for (const std::string& name : names) {
    length += 1 + static_cast<int32_t>(std::min<size_t>(name.size(), 255));
  }
  std::vector<uint8_t> image(static_cast<size_t>(4 + length));
  std::memcpy(image.data(), &counter, 4);
  std::memcpy(image.data() + 4, &length, 4);
  size_t at = kLockFileHeaderSize;
  for (const std::string& name : names) {
    const size_t n = std::min<size_t>(name.size(), 255);
    image[at++] = static_cast<uint8_t>(n);
    std::memcpy(image.data() + at, name.data(), n);
    at += n;
  }
  return image;
}

bool DecodeLockFileNames(const uint8_t* data, size_t size, std::vector<std::string>& names) {
  names.clear();
  size_t at = 0;
  while (at < size) {
    if (names.size() == kMaxLockFileSlots) return false;
    const size_t n = data[at++];
    // Since at never exceeds size, the subtraction cannot wrap. For the bytes 05 41 42, n is 5
    // with only 2 left, so the entry is refused before it is read.
    if (n > size - at) return false;
    names.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  return true;
}

}  // namespace tb
