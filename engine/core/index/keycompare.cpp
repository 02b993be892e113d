// Key comparison: the one order of every index B-tree (layout and rules in keydesc.h).
#include <algorithm>
#include <bit>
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

uint64_t ByteSwap(uint64_t value) { return __builtin_bswap64(value); }
uint32_t ByteSwap(uint32_t value) { return __builtin_bswap32(value); }

// -1, 0 or 1: the sizeof(TWord) bytes at a against those at b, as unsigned bytes in order.
template <class TWord>
int CompareWord(const uint8_t* a, const uint8_t* b) {
  TWord x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if (x == y) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    x = ByteSwap(x);
    y = ByteSwap(y);
  }
  return x < y ? -1 : 1;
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

int TKeyDescription::CompareKeyBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
  // Long spans (texts) go to memcmp; a key's usual few bytes are compared as big-endian words,
  // whose unsigned order is the bytes' order.
  if (count > 32) return CompareRaw(a, b, count);
  for (; count >= 8; count -= 8, a += 8, b += 8)
    if (const int result = CompareWord<uint64_t>(a, b); result != 0) return result;
  if (count >= 4) {
    if (const int result = CompareWord<uint32_t>(a, b); result != 0) return result;
    count -= 4;
    a += 4;
    b += 4;
  }
  for (; count > 0; --count, ++a, ++b)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

void TKeyDescription::BuildCompareRuns() {
  runCount_ = 0;
  plainBytes_ = false;
  if (fullText_ || !HasIndex()) return;
  auto add = [&](int32_t start, int32_t length, TRunKind kind) {
    if (length <= 0) return;
    const bool bytes = kind == TRunKind::Bytes || kind == TRunKind::BytesDescending;
    if (bytes && runCount_ > 0) {
      TCompareRun& last = runs_[size_t(runCount_ - 1)];
      if (last.Kind == kind && last.Start + last.Length == start) {
        last.Length = static_cast<uint16_t>(last.Length + length);
        return;
      }
    }
    runs_[size_t(runCount_++)] = {static_cast<uint16_t>(start), static_cast<uint16_t>(length),
                                  kind};
  };
  for (int32_t i = 0; i < fieldCount_; ++i) {
    const TKeyField& field = fields_[size_t(i)];
    const TRunKind kind =
        field.Collated ? (field.Descending ? TRunKind::CollatedDescending : TRunKind::Collated)
                       : (field.Descending ? TRunKind::BytesDescending : TRunKind::Bytes);
    add(field.KeyOffset, field.Width + 1, kind);
  }
  const int32_t suffix = FieldsLength(fieldCount_);
  add(suffix, keySize_ - suffix, TRunKind::Bytes);
  plainBytes_ = runCount_ == 1 && runs_[0].Kind == TRunKind::Bytes && runs_[0].Start == 0 &&
                runs_[0].Length == keySize_;
}

int TKeyDescription::CompareKeyRuns(const uint8_t* a, const uint8_t* b, int32_t n) const {
  if (fullText_) return CompareTextKeys(a, b);
  n = std::min(n, GetKeySize());
  int32_t position = 0;
  for (int32_t i = 0; i < runCount_; ++i) {
    const TCompareRun& run = runs_[size_t(i)];
    position = run.Start;
    if (position >= n) return 0;
    const int32_t count = std::min<int32_t>(run.Length, n - position);
    int result;
    switch (run.Kind) {
      case TRunKind::Bytes:
        result = CompareKeyBytes(a + position, b + position, count);
        break;
      case TRunKind::BytesDescending:
        result = -CompareKeyBytes(a + position, b + position, count);
        break;
      default: {
        // The flag, then the value by the locale. A compare length of 0 would make
        // LocaleCompareStr take the whole strings, so a key cut right after the flag compares
        // no value bytes at all.
        result = CompareRaw(a + position, b + position, 1);
        if (result == 0 && count > 1)
          result = Sign(LocaleCompareStr(localeId_, reinterpret_cast<const char*>(a + position + 1),
                                         reinterpret_cast<const char*>(b + position + 1), false,
                                         static_cast<size_t>(count - 1)));
        if (run.Kind == TRunKind::CollatedDescending) result = -result;
        break;
      }
    }
    if (result != 0) return result;
    position += run.Length;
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
