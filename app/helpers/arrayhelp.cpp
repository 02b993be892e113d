/*
 * Fills and searches the first part of an array, up to a highest index given by the caller. Every
 * function first passes that index through one helper that cuts it to the elements present, so the
 * loops need no bounds checks of their own.
 */
#include "app/helpers/arrayhelp.h"

#include <algorithm>

#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Number of elements 0..high that exist in an array of `size` elements.
size_t Count(size_t size, int32_t high) {
  // A negative high means no elements; without this the conversion to size_t would make it huge.
  if (high < 0) return 0;
  // Converted before adding 1, so the largest int32_t does not overflow.
  return std::min(size, size_t(high) + 1);
}

template <typename T, typename V>
void Fill(std::span<T> a, int32_t high, const V& value) {
  std::fill_n(a.begin(), Count(a.size(), high), value);
}

}  // namespace

void FillIntArray(std::span<int32_t> a, int32_t high, int32_t value) { Fill(a, high, value); }

void FillIntPairArray(std::span<TIntPair> a, int32_t high, int32_t value) {
  Fill(a, high, TIntPair{value, value});
}

void FillTextArray(std::span<std::string> a, int32_t high, std::string_view value) {
  // The text is copied before the fill starts, so value may even view an element of the array
  // being overwritten.
  Fill(a, high, std::string(value));
}

void SetTextArray(std::span<std::string> a, int32_t high, std::string_view value) {
  FillTextArray(a, high, value);
}

void FillCharArray(std::span<char> a, int32_t high, char value) { Fill(a, high, value); }

int32_t TextArrayIndex(std::string_view text, std::span<const std::string> a, int32_t high,
                       bool ignoreCase) {
  const size_t n = Count(a.size(), high);
  for (size_t i = 0; i < n; ++i)
    if (ignoreCase ? SameText(a[i], text) : a[i] == text) return int32_t(i);
  return -1;
}

int32_t TextArrayPos(std::string_view text, std::span<const std::string> a, int32_t high,
                     bool ignoreCase) {
  // Adding 1 also turns the -1 for absent into 0.
  return TextArrayIndex(text, a, high, ignoreCase) + 1;
}

int32_t IndexOfInt(int32_t value, std::span<const int32_t> a, int32_t high) {
  const size_t n = Count(a.size(), high);
  for (size_t i = 0; i < n; ++i)
    if (a[i] == value) return int32_t(i);
  return -1;
}

int32_t IndexOfText(std::span<const std::string> a, int32_t high, std::string_view text) {
  // Tests i before lowering it, so the body sees the last index down to 0 and an empty range ends
  // at once without wrapping.
  for (size_t i = Count(a.size(), high); i-- > 0;)
    if (a[i] == text) return int32_t(i);
  return -1;
}

}  // namespace tb
