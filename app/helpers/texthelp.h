// Small text helpers the forms and reports share: padding and cutting, character tests, name
// capitalisation and clean-ups. Text is Windows-1252 bytes; positions are 1-based where a
// function returns one; case changes touch the ASCII letters only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tb {

// The pad put in front (PadLeft) or behind (PadRight) once per missing character until the
// text reaches width; a longer pad overshoots ("7", 3, "ab" -> "abab7"). An empty pad adds
// nothing.
std::string PadLeft(std::string_view text, int32_t width, std::string_view pad);
std::string PadRight(std::string_view text, int32_t width, std::string_view pad);
// The decimal text of value with "0" in front up to width.
std::string ZeroPad(int64_t value, int32_t width);
// text n times; n blanks.
std::string RepeatText(std::string_view text, int32_t n);
std::string Spaces(int32_t n);
// The last n characters (the whole text when n exceeds its length; "" when n <= 0).
std::string RightText(std::string_view text, int32_t n);
// The last n characters when n is below the length, else the whole text.
std::string TailText(std::string_view text, int32_t n);
// The name upper-cased with every occurrence of its extension (with its dot) removed, without
// regard to case: "c:\data\nc12.tmp" -> "C:\DATA\NC12".
std::string RemoveFileExt(std::string_view name);
// Equal after upper-casing both.
bool SameTextNoCase(std::string_view a, std::string_view b);
// Occurrences of c in text.
int32_t CountChar(std::string_view text, char c);
// Characters of text equal to the one-character text ch (0 when ch is not one character).
int32_t CountOfText(std::string_view ch, std::string_view text);
// text without the characters found in "," + items joined by "," + ","; a "," is therefore
// always removed.
std::string RemoveChars(std::string_view text, std::span<const std::string_view> items);
std::string RemoveChars(std::string_view text, std::initializer_list<std::string_view> items);
// Each blank-separated word capitalised, the rest lower case; then "Bcn " -> "BCN " and
// "Gl " -> "GL " (case-sensitive): "gl account bcn" -> "GL Account Bcn".
std::string ProperCaseName(std::string_view text);
// Every character followed by n blanks, then trimmed (cheque digits: "123", 1 -> "1 2 3").
std::string SpaceOutText(std::string_view text, int32_t n);
// The first "&&" back to "&".
std::string UndoubleAmpersand(std::string_view text);
// Every "<...>" segment removed; a "<" that no ">" follows cuts the text there.
std::string StripTags(std::string_view text);

// Character tests; an empty text is always False.
// Every character 0-9, A-Z or a-z.
bool IsAlnumText(std::string_view text);
// Every character A-Z or a-z.
bool IsAlphaText(std::string_view text);
// Every character 0-9.
bool IsDigitText(std::string_view text);
// Digits, "-" and "." only; "-" only first and not alone; any number of "." ("1..2" passes).
bool IsNumberText(std::string_view text);
// Alphanumeric, starting with a digit, with no digit after the first letter ("123AB").
bool IsDigitsThenLetters(std::string_view text);

}  // namespace tb
