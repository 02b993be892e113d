/*
 * Folds a group's source values into one result in three steps. PrepareAggregateValue shapes a
 * value into a contribution, CombineAggregate merges it into the group's stored bytes, and
 * FinishAverage or FinishStdDev turns the stored total into the answer. No state is kept here: the
 * caller holds the bytes, the NULL flag and the count of values. Until it is finished, AVG is a
 * plain sum and STDDEV a sum of squares, so the caller must add up the plain STDDEV values itself.
 */
#include "engine/sql/sqlaggregate.h"

#include <cmath>
#include <cstring>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

template <class T>
T Load(const void* p) {
  return LoadUnaligned<T>(p);
}

template <class T>
void Store(void* p, T value) {
  StoreUnaligned<T>(p, value);
}

Currency LoadCurrency(const void* p) {
  TBcd bcd;
  std::memcpy(&bcd, p, sizeof bcd);
  return BcdToCurrency(bcd);
}

// `scale` cuts the decimals kept: 0.3333 written at scale 2 reads back as 0.33.
void StoreCurrency(void* p, Currency c, uint8_t scale) {
  TBcd bcd;
  CurrencyToBcd(scale, bcd, c);
  std::memcpy(p, &bcd, sizeof bcd);
}

template <class T>
T CheckedSum(T a, T b) {
  T r;
  // The check is made in T itself, so int16 32767 + 1 throws although an int could hold it.
  // Throwing before the caller stores leaves the old total intact.
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

// A numeric value as a double: integers exactly, BCD through its Currency value.
double AsFloat(uint8_t type, const void* value) {
  switch (type) {
    case FLD_SMALLINT: return Load<int16_t>(value);
    case FLD_WORD: return Load<uint16_t>(value);
    case FLD_BOOLEAN: return Load<uint16_t>(value) != 0 ? 1.0 : 0.0;
    case FLD_DATE:
    case FLD_INTEGER:
    case FLD_TIME: return Load<int32_t>(value);
    case FLD_LARGEINT: return double(Load<int64_t>(value));
    case FLD_FLOAT:
    case FLD_TIMESTAMP: return Load<double>(value);
    case FLD_BCD: return LoadCurrency(value).ToDouble();
    // A type with no numeric form counts as 0 instead of raising an error.
    default: return 0;
  }
}

// NaN gives 0 against any number, so MIN and MAX then keep the stored value.
template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Orders by 16-bit code unit and takes no account of the locale. `size` is in bytes; the `i + 1`
// test keeps an odd last byte from being read as half a unit.
int CompareWide(const void* a, const void* b, uint16_t size) {
  for (uint16_t i = 0; i + 1 < size; i += 2) {
    const uint16_t x = Load<uint16_t>(static_cast<const uint8_t*>(a) + i);
    const uint16_t y = Load<uint16_t>(static_cast<const uint8_t*>(b) + i);
    if (x != y) return x < y ? -1 : 1;
    // Both strings end here, so whatever lies after the terminators must not affect the order.
    if (x == 0) break;
  }
  return 0;
}

// -1, 0, 1 for new against stored; `ordered` false for a type without an order.
int CompareValues(uint8_t type, uint8_t subType, const void* a, const void* b, uint16_t size,
                  uint32_t locale, bool& ordered) {
  ordered = true;
  switch (type) {
    case FLD_STRING:
      if (subType == FLDSUB_WIDE) return CompareWide(a, b, size);
      return LocaleCompareStr(locale, static_cast<const char*>(a), static_cast<const char*>(b),
                              false, 0);
    case FLD_SMALLINT: return Compare(Load<int16_t>(a), Load<int16_t>(b));
    case FLD_WORD: return Compare(Load<uint16_t>(a), Load<uint16_t>(b));
    case FLD_DATE:
    case FLD_INTEGER:
    case FLD_TIME: return Compare(Load<int32_t>(a), Load<int32_t>(b));
    case FLD_FLOAT:
    case FLD_TIMESTAMP: return Compare(Load<double>(a), Load<double>(b));
    case FLD_LARGEINT: return Compare(Load<int64_t>(a), Load<int64_t>(b));
    case FLD_BCD: return Compare(LoadCurrency(a), LoadCurrency(b));
    default: ordered = false; return 0;
  }
}

// Copies a value of `size` bytes; a string stops after its terminator and stays terminated.
void CopyValue(uint8_t type, uint8_t subType, void* to, const void* from, uint16_t size) {
  // Also keeps `size - 1` below from wrapping round to a huge length.
  if (size == 0) return;
  if (type != FLD_STRING) {
    std::memmove(to, from, size);
    return;
  }
  // A wide string is copied whole, so its terminator must already be within the `size` bytes of
  // `from`.
  if (subType == FLDSUB_WIDE) {
    std::memmove(to, from, size);
    return;
  }
  // Stopping at size - 1 leaves room for at least one zero: with size 8, "a" is copied as one byte
  // and followed by seven zeros, and a longer text is cut to 7 bytes. The zero fill also wipes the
  // tail of a longer earlier value.
  const size_t length = strnlen(static_cast<const char*>(from), size_t(size) - 1);
  std::memmove(to, from, length);
  std::memset(static_cast<uint8_t*>(to) + length, 0, size_t(size) - length);
}

}  // namespace

// Must stay in step with the widening in PrepareAggregateValue: SUM over INTEGER writes 8 bytes,
// while MIN over INTEGER stays at 4.
uint16_t AggregateValueSize(TAggregateKind kind, uint8_t sourceType) {
  switch (kind) {
    case TAggregateKind::Count: return 4;
    case TAggregateKind::StdDev: return 8;
    case TAggregateKind::Sum:
    case TAggregateKind::RunSum:
    case TAggregateKind::Avg:
      if (sourceType == FLD_SMALLINT || sourceType == FLD_WORD) return 4;
      if (sourceType == FLD_INTEGER) return 8;
      break;
    default: break;
  }
  return uint16_t(FixedTypeSize(sourceType));
}

void PrepareAggregateValue(TAggregateKind kind, uint8_t sourceType, uint16_t sourceSize,
                           const void* source, void* out, void* stdDevSum) {
  switch (kind) {
    case TAggregateKind::Sum:
    case TAggregateKind::RunSum:
    case TAggregateKind::Avg:
      switch (sourceType) {
        // Widening before the first addition makes room for the total: two SMALLINTs of 32767 make
        // 65534, which an int16 cannot hold.
        case FLD_SMALLINT: Store<int32_t>(out, Load<int16_t>(source)); return;
        case FLD_WORD: Store<int32_t>(out, Load<uint16_t>(source)); return;
        case FLD_INTEGER: Store<int64_t>(out, Load<int32_t>(source)); return;
        default: break;
      }
      break;
    case TAggregateKind::Count:
      // The source is not read for COUNT.
      Store<int32_t>(out, 1);
      return;
    case TAggregateKind::StdDev: {
      // The value is loaded before anything is written, so `out` may be the same buffer as
      // `source`.
      const double value = AsFloat(sourceType, source);
      if (stdDevSum != nullptr) Store<double>(stdDevSum, value);
      // A square too large for a double becomes infinity here and raises EOverflow once
      // CombineAggregate adds it.
      Store<double>(out, value * value);
      return;
    }
    default: break;
  }
  if (out != source) std::memmove(out, source, sourceSize);
}

void AddAggregateTotal(uint8_t type, void* total, const void* value, uint8_t scale) {
  switch (type) {
    case FLD_SMALLINT:
      Store<int16_t>(total, CheckedSum(Load<int16_t>(total), Load<int16_t>(value)));
      return;
    case FLD_WORD:
      Store<uint16_t>(total, CheckedSum(Load<uint16_t>(total), Load<uint16_t>(value)));
      return;
    case FLD_DATE:
    case FLD_INTEGER:
    case FLD_TIME:
      Store<int32_t>(total, CheckedSum(Load<int32_t>(total), Load<int32_t>(value)));
      return;
    case FLD_LARGEINT:
      Store<int64_t>(total, CheckedSum(Load<int64_t>(total), Load<int64_t>(value)));
      return;
    case FLD_FLOAT:
    case FLD_TIMESTAMP: {
      const double sum = Load<double>(total) + Load<double>(value);
      // Tested before the store, so a failed addition leaves the total as it was. NaN is not
      // caught by this test.
      if (std::isinf(sum)) throw EOverflow();
      Store<double>(total, sum);
      return;
    }
    case FLD_BCD:
      StoreCurrency(total, LoadCurrency(total) + LoadCurrency(value), scale);
      return;
    default: return;
  }
}

void CombineAggregate(TAggregateKind kind, uint8_t type, uint8_t subType, bool storedIsNull,
                      void* stored, const void* newValue, uint16_t valueSize, uint8_t scale,
                      uint32_t locale) {
  switch (kind) {
    case TAggregateKind::Sum:
    case TAggregateKind::RunSum:
    case TAggregateKind::Avg:
    case TAggregateKind::Count:
      // The first contribution is copied, not added to zero, so the stored bytes need no initial
      // value. For types other than strings, `newValue` must have `valueSize` readable bytes.
      if (storedIsNull) {
        CopyValue(type, subType, stored, newValue, valueSize);
        return;
      }
      AddAggregateTotal(type, stored, newValue, scale);
      return;
    case TAggregateKind::StdDev: {
      // An empty group starts from 0.0 and takes the same path, so even a first square that is
      // infinite raises. `type` is not consulted: the stored value is a double whatever the source
      // was.
      const double sum = (storedIsNull ? 0.0 : Load<double>(stored)) + Load<double>(newValue);
      if (std::isinf(sum)) throw EOverflow();
      Store<double>(stored, sum);
      return;
    }
    case TAggregateKind::Min:
    case TAggregateKind::Max: {
      if (storedIsNull) {
        CopyValue(type, subType, stored, newValue, valueSize);
        return;
      }
      bool ordered = false;
      const int c = CompareValues(type, subType, newValue, stored, valueSize, locale, ordered);
      if (!ordered) return;
      // The comparisons are strict, so on a tie the value that came first stays.
      if ((kind == TAggregateKind::Min && c < 0) || (kind == TAggregateKind::Max && c > 0))
        CopyValue(type, subType, stored, newValue, valueSize);
      return;
    }
    default: return;
  }
}

// SMALLINT and WORD have no case because their sums are already INTEGER. Each division tests
// `count` first, since an integer division by 0 is undefined.
void FinishAverage(uint8_t type, void* sum, int32_t count, uint8_t scale) {
  switch (type) {
    case FLD_DATE:
    case FLD_INTEGER:
    case FLD_TIME:
      Store<int32_t>(sum, count == 0 ? 0 : Load<int32_t>(sum) / count);
      return;
    case FLD_LARGEINT:
      Store<int64_t>(sum, count == 0 ? 0 : Load<int64_t>(sum) / count);
      return;
    case FLD_FLOAT:
    case FLD_TIMESTAMP:
      Store<double>(sum, count == 0 ? 0.0 : Load<double>(sum) / count);
      return;
    case FLD_BCD:
      StoreCurrency(sum, count == 0 ? Currency{} : LoadCurrency(sum) / int64_t(count), scale);
      return;
    default: return;
  }
}

double FinishStdDev(double sumOfSquares, double sum, int32_t count) {
  // With one value, n - 1 below would be a division by 0.
  if (count <= 1) return 0;
  const Extended n = count;
  const Extended s = sum;
  // For 2, 4, 4, 4, 5, 5, 7, 9 the sums are q = 232 and s = 40, so (232 - 1600 / 8) / 7 = 4.571,
  // whose root is 2.138.
  const Extended variance = (Extended(sumOfSquares) - s * s / n) / (n - 1);
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(variance > 0)) return 0;
  return double(std::sqrt(variance));
}

}  // namespace tb
