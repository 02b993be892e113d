// Fixed-width short strings inside file and record images.
//
// A short string of capacity N occupies N + 1 bytes: a length byte, then up to N characters,
// then whatever bytes the slot held before (writers zero them). The length byte comes from a
// file and is not trusted: a reader never takes more than N characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tb {

template <size_t N>
struct TShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 characters");
  uint8_t Length;
  char Chars[N];

  static constexpr size_t Capacity = N;

  // The text, at most N characters whatever the length byte claims.
  std::string Get() const { return std::string(Chars, Length <= N ? Length : N); }
  // Stores the text cut to N characters; the unused characters become zero.
  void Set(std::string_view text) {
    const size_t n = text.size() <= N ? text.size() : N;
    Length = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(Chars, text.data(), n);
    std::memset(Chars + n, 0, N - n);
  }
  bool Empty() const { return Length == 0; }
};

static_assert(sizeof(TShortString<60>) == 61 && alignof(TShortString<60>) == 1);

}  // namespace tb
