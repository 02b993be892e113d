// Conversion of component text (Windows-1252 bytes) to and from UTF-8 at a front end's boundary.
// Every byte of Windows-1252 maps to one character; the five unassigned bytes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control of the same number so that text round-trips. Characters
// outside the code page become '?'.
#pragma once

#include <string>
#include <string_view>

namespace tb {

std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

}  // namespace tb
