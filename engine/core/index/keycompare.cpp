// Key comparison: the one order of every index B-tree (layout and rules in keydesc.h).
#include <algorithm>
#include <cstring>

#include "engine/core/index/keydesc.h"
#include "platform/os/ostext.h"

namespace tb {

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Unsigned bytes in order, as the engine's byte comparison without case folding: memcmp, which
// the compiler and the C library make fast, since every key comparison of a B-tree passes here.
int CompareRaw(const uint8_t* a, const uint8_t* b, int32_t count) {
  return count > 0 ? Sign(std::memcmp(a, b, static_cast<size_t>(count))) : 0;
}

}  // namespace

int TKeyDescription::CompareTextKeys(const uint8_t* a, const uint8_t* b) const {
  constexpr int32_t wordStart = 3, wordLength = 61, idStart = 64;
  int result = CompareRaw(a, b, wordStart);
  if (result != 0) return result;
  result = Sign(LocaleCompareStr(localeId_, reinterpret_cast<const char*>(a + wordStart),
                                 reinterpret_cast<const char*>(b + wordStart), false,
                                 wordLength));
  if (result != 0) return result;
  return CompareRaw(a + idStart, b + idStart, TEXT_INDEX_KEY_SIZE - idStart);
}

int TKeyDescription::CompareKeys(const uint8_t* a, const uint8_t* b, int32_t n) const {
  if (fullText_) return CompareTextKeys(a, b);
  n = std::min(n, GetKeySize());
  int32_t position = 0;
  for (int32_t i = 0; i < fieldCount_ && position < n; ++i) {
    const TKeyField& field = fields_[static_cast<size_t>(i)];
    int result;
    if (field.Collated) {
      result = CompareRaw(a + position, b + position, 1);
      // A compare length of 0 would make LocaleCompareStr take the whole strings, so a key cut
      // right after the flag compares no value bytes at all.
      const int32_t count = std::min(field.Width, n - position - 1);
      if (result == 0 && count > 0)
        result = Sign(LocaleCompareStr(localeId_, reinterpret_cast<const char*>(a + position + 1),
                                       reinterpret_cast<const char*>(b + position + 1), false,
                                       static_cast<size_t>(count)));
    } else {
      result = CompareRaw(a + position, b + position, std::min(field.Width + 1, n - position));
    }
    if (result != 0) return field.Descending ? -result : result;
    position += field.Width + 1;
  }
  return CompareRaw(a + position, b + position, n - position);
}

int TKeyDescription::CompareLeadingFields(const uint8_t* a, const uint8_t* b, int32_t fieldCount,
                                          bool loose) const {
  fieldCount = std::min(fieldCount, fieldCount_);
  for (int32_t i = 0; i < fieldCount; ++i) {
    const TKeyField& field = fields_[static_cast<size_t>(i)];
    const int32_t at = field.KeyOffset;
    int result = CompareRaw(a + at, b + at, 1);
    if (result == 0 && b[at] != 0) {
      result = field.Collated
                   ? Sign(LocaleCompareStr(localeId_, reinterpret_cast<const char*>(a + at + 1),
                                           reinterpret_cast<const char*>(b + at + 1), loose,
                                           static_cast<size_t>(field.Width)))
                   : CompareRaw(a + at + 1, b + at + 1, field.Width);
    }
    if (result != 0) return field.Descending ? -result : result;
  }
  return 0;
}

}  // namespace tb
