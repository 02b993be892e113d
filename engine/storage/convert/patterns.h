// The engine's two pattern matchers: SQL LIKE over field values, and wildcard matching of names.
#pragma once

#include <cstdint>
#include <string_view>

namespace tb {

// SQL LIKE: "%" matches any run of characters (also none), "_" exactly one character, and the
// escape character (when not 0) makes the next pattern character literal. Other characters
// compare one at a time with CompareMBChar under the locale's language (case-sensitive; a locale
// other than 0 ignores non-spacing marks). Runs in time proportional to text x pattern at worst.
bool LikeMatch(uint32_t locale, std::string_view text, std::string_view pattern, char escape);

// One character of a name against one of a pattern: bytewise when case-sensitive, else through
// the Windows-1252 case map. Returns -1, 0 or 1.
int CompareWildcardChar(unsigned char a, unsigned char b, bool caseSensitive);

// Wildcard matching of names. "*" style (sqlStyle false): "*" matches any run of characters.
// SQL style: "%" matches any run and "_" one character, "*" is ordinary. A pattern that starts
// with the escape text takes its next character literally; an empty escape disables escaping.
// Table file lists use "*" style, ignoring case, without escape.
bool WildcardMatch(std::string_view text, std::string_view pattern, bool sqlStyle,
                   bool caseSensitive, std::string_view escape);

}  // namespace tb
