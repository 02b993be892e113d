// Fills and searches of the fixed arrays the forms keep (column widths, code lists, flags).
//
// Each takes the array and its highest index, as the callers hold them; only elements 0..high
// that exist in the span are touched or searched, so a high index beyond the array is harmless.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tb {

using TIntPair = std::array<int32_t, 2>;

// Every element 0..high set to the value (a pair: both integers).
void FillIntArray(std::span<int32_t> a, int32_t high, int32_t value);
void FillIntPairArray(std::span<TIntPair> a, int32_t high, int32_t value);
void FillTextArray(std::span<std::string> a, int32_t high, std::string_view value);
void SetTextArray(std::span<std::string> a, int32_t high, std::string_view value);
void FillCharArray(std::span<char> a, int32_t high, char value);

// 1-based position of the first element equal to text (ignoreCase: ASCII letters), 0 when
// absent.
int32_t TextArrayPos(std::string_view text, std::span<const std::string> a, int32_t high,
                     bool ignoreCase);
// 0-based index of the first element equal to text, -1 when absent.
int32_t TextArrayIndex(std::string_view text, std::span<const std::string> a, int32_t high,
                       bool ignoreCase);
// 0-based index of the first element equal to value, -1 when absent.
int32_t IndexOfInt(int32_t value, std::span<const int32_t> a, int32_t high);
// 0-based index of the LAST element exactly equal to text, -1 when absent.
int32_t IndexOfText(std::span<const std::string> a, int32_t high, std::string_view text);

}  // namespace tb
