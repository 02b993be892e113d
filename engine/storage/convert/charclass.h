// Character classes of the engine's identifiers and of the full-text index's default word
// separators, and the wrap-around counter shared by record ids, auto-increment values and the
// lock file's change counter.
//
// Characters are Windows-1252 bytes; every class is decided by the byte value alone, so the
// results are the same under every locale.
#pragma once

#include <cstdint>

namespace tb {

// n + 1, except that the largest 32-bit value wraps to 1: counters stored in file headers must
// never turn negative or 0 (0 means "none" there). Values below 0 simply count up.
constexpr int32_t IncWrapToOne(int32_t n) { return n == INT32_MAX ? 1 : n + 1; }

// "A".."Z", "a".."z", "_" or a byte 128..254 (255 is not).
constexpr bool IsIdentStartChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}
constexpr bool IsDigitChar(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsIdentChar(unsigned char c) { return IsIdentStartChar(c) || IsDigitChar(c); }
// Further characters allowed inside an identifier after its first.
constexpr bool IsIdentSymbolChar(unsigned char c) { return c == '!' || c == '$' || c == '@'; }
// With the bytes 1..32 these make the full-text index's default word separators.
constexpr bool IsTextIndexSpaceSymbol(unsigned char c) {
  switch (c) {
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace tb
