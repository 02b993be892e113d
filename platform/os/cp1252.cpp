/*
 * Converts text between Windows-1252, UTF-8 and UTF-16 one character at a time, with the Unicode
 * code point as the common form in between. Reading UTF-8 goes through NextUtf8, which advances
 * the caller's index itself, so the loops over UTF-8 have no increment of their own. Both
 * directions of the code page use the one table kHigh, so they cannot drift apart.
 */
#include "platform/os/cp1252.h"

namespace tb {

namespace {

// Indexed by byte minus 0x80. The order is by byte, not by code point, so the reverse lookup has
// to scan it.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ByteOf(char32_t u) {
  const int b = UnicodeToCp1252(u);
  return b < 0 ? '?' : static_cast<char>(b);
}

}  // namespace

char32_t NextUtf8(std::string_view s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  // Continuation bytes that must follow. 0x80..0xC1 cannot start a character, and 0xF5 and above
  // come out as 2 here, which the next line corrects.
  int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (lead >= 0xF5) more = -1;
  if (more < 0) return 0xFFFD;
  // Keeps the lead's payload bits: for E2 82 AC the mask is 0x0F, leaving 2, and the loop makes
  // 0x82, then 0x20AC.
  char32_t u = lead & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // The byte that breaks a sequence is not consumed; the next call reads it as a lead.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    u = (u << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (u < kMin[more] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0xFFFD;
  return u;
}

namespace {

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

char16_t Cp1252ToUnicode(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : char16_t(c);
}

int UnicodeToCp1252(char32_t u) {
  // 0x80..0x9F goes to the table: 0x81 is found there, 0x80 is not and gives -1.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == u) return 0x80 + i;
  }
  return -1;
}

std::string UnstorableCharacters(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    const char32_t u = NextUtf8(utf8, i);
    if (UnicodeToCp1252(u) >= 0) continue;
    // A malformed sequence is told as the replacement character the system would draw for it.
    const std::string_view one = u == 0xFFFD ? std::string_view("\xEF\xBF\xBD") : utf8.substr(start, i - start);
    if (out.find(one) == std::string::npos) out += one;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // U+FFFD stands for a malformed sequence unless the text spells it.
    if (NextUtf8(text, i) == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = Cp1252ToUnicode(static_cast<unsigned char>(text[i]));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A surrogate pair is one character outside the code page.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      ++i;
    // For a pair, c is still the high half, which has no byte, so the pair gives one '?'.
    out += ByteOf(c);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += ByteOf(NextUtf8(text, i));
  return out;
}

}  // namespace tb
