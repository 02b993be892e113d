// Windows-1252, the code page of all text inside the program, and Unicode.
//
// Every byte maps to one character: 0x80..0x9F to the code page's punctuation and letters, the
// five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1 control of the same number so
// that any byte string round-trips, every other byte to its own code point. A character the code
// page has no byte for becomes '?'; so does a malformed UTF-8 or UTF-16 sequence.
#pragma once

#include <string>
#include <string_view>

namespace tb {

char16_t Cp1252ToUnicode(unsigned char c);
// The byte of a code point, or -1 when the code page has none.
int UnicodeToCp1252(char32_t u);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

// The characters of UTF-8 text that the code page has no byte for, each once, in the order first
// met, as UTF-8 (a malformed sequence as U+FFFD, the replacement character); "" when the code page
// holds the whole text. What a user types passes this test before it is stored (the edits refuse
// such text rather than keep '?' in its place).
std::string UnstorableCharacters(std::string_view utf8);

// The code point of UTF-8 text at i, which is advanced past it; U+FFFD for a malformed sequence
// (i then stands after the bytes it spans). i must be below the text's size.
char32_t NextUtf8(std::string_view text, size_t& i);

// True when the text is well-formed UTF-8 (ASCII alone is).
bool IsValidUtf8(std::string_view text);

}  // namespace tb
