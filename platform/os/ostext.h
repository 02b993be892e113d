// Locale identifiers and locale-aware comparison and case mapping of engine text.
//
// Engine text is bytes in the Windows-1252 code page. Locale 0 means no locale: comparisons are
// bytewise and case mapping uses the fixed Windows-1252 case map. Any other locale id compares
// through an ICU collator for that locale (string sort, ignoring non-spacing marks, optionally
// ignoring case); the collators are created once per locale and shared, guarded internally.
// A locale id without a known name compares by the root collation. Windows-1252 has no lead
// bytes, so the double-byte paths of CompareMBChar and StepChar never apply to engine text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// Language id in the low 16 bits, sort id in the high 16 bits.
constexpr uint32_t MakeLocaleId(uint16_t language, uint16_t sort) {
  return (uint32_t(sort) << 16) | language;
}
constexpr uint16_t MakeLanguageId(uint8_t primary, uint8_t sub) {
  return uint16_t((uint16_t(sub) << 10) | primary);
}
constexpr uint16_t PrimaryLanguageId(uint16_t id) { return id & 0x3FF; }
constexpr uint16_t SubLanguageId(uint16_t id) { return (id >> 10) & 0x3F; }

// True when a collator for the locale id is available.
bool IsLocaleInstalled(uint32_t localeId);
// ICU locale name for a locale id ("" for unknown ids).
std::string IcuLocaleName(uint32_t localeId);

inline std::string BackslashStr() { return "\\"; }
inline std::string SlashStr() { return "/"; }
inline std::string ColonStr() { return ":"; }
inline std::string DotStr() { return "."; }

// Windows-1252 case map of one byte.
unsigned char AnsiUpperChar(unsigned char c);
unsigned char AnsiLowerChar(unsigned char c);

// Case-insensitive comparison under the fixed Windows-1252 case map; -1, 0 or 1.
int CompareTextShort(std::string_view a, std::string_view b);
// One character each; locale 0 compares the bytes.
int CompareChar(uint32_t locale, unsigned char c1, unsigned char c2);
// First characters of s1 and s2 (NUL-terminated), double-byte aware when language != 0.
int CompareMBChar(uint16_t language, const char* s1, const char* s2);
// Advances past one character (lead and trail byte in multi-byte mode, never past a NUL).
const char* StepChar(bool multiByte, const char* p);
// Up to count bytes; nil left gives 1; descending inverts non-zero results.
int CompareBytes(const void* left, const void* right, size_t count, bool descending);
// Locale-aware comparison of NUL-terminated texts; length 0 compares whole texts (for locale 0
// over strlen(s1) + 1 bytes, the terminator taking part).
int LocaleCompareStr(uint32_t locale, const char* s1, const char* s2, bool ignoreCase,
                     size_t length);
// In place.
void LocaleUpperCase(uint32_t locale, std::string& s);
void LocaleLowerCase(uint32_t locale, std::string& s);
inline unsigned char MaxOfBytes(unsigned char a, unsigned char b) { return a > b ? a : b; }

}  // namespace tb
