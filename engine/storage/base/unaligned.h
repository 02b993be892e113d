// Integers at unaligned offsets of file and record images.
//
// Images are read in place, and their integers often sit at odd offsets (a 2-byte size at
// offset 169 of a field definition). A TUnaligned<T> is T's bytes with alignment 1: it reads and
// writes through memcpy, so no reference or pointer to a misaligned T ever exists. The host is
// little-endian (checked where the images are declared), so the bytes are the file's bytes.
#pragma once

#include <cstring>
#include <type_traits>

namespace tb {

template <class T>
struct TUnaligned {
  static_assert(std::is_arithmetic_v<T>);
  unsigned char Bytes[sizeof(T)];

  operator T() const {
    T value;
    std::memcpy(&value, Bytes, sizeof value);
    return value;
  }
  TUnaligned& operator=(T value) {
    std::memcpy(Bytes, &value, sizeof value);
    return *this;
  }
  T Get() const { return *this; }
};

// A value of type T read from, or written to, any address (a record or key image).
template <class T>
T LoadUnaligned(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void StoreUnaligned(void* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

static_assert(alignof(TUnaligned<unsigned>) == 1 && sizeof(TUnaligned<unsigned>) == 4);
static_assert(std::is_trivially_copyable_v<TUnaligned<unsigned>>);

}  // namespace tb
