// The arithmetic of aggregate result columns: one source value turned into its contribution,
// contributions combined into a group's stored value, and the finishing of AVG, STDDEV and the
// running sums.
//
// Everything here works on value bytes as a record stores them (the bytes after a field's null
// flag): SMALLINT int16, WORD uint16, DATE int32 day number, INTEGER int32, TIME int32
// milliseconds, FLOAT and TIMESTAMP double, LARGEINT int64, BCD the 34-byte TBcd, strings
// zero-terminated bytes. Values may sit at any address (read and written unaligned).
//
// Result types (what `type` means below): SUM, RUNSUM and AVG of a SMALLINT or WORD are INTEGER,
// of an INTEGER LARGEINT, of anything else that type; COUNT is INTEGER; MIN and MAX keep the
// argument's type; STDDEV is FLOAT.
//
// Integer sums never wrap: a sum beyond its type raises EIntOverflow, a Currency sum beyond its
// range EOverflow (both platform/rtl/rtlerror.h). A BCD value goes through its Currency value
// (four decimals) and back at the column's scale.
#pragma once

#include <cstdint>

#include "engine/sql/sqlmodel.h"

namespace tb {

// Writes into `out` the contribution of one non-NULL `source` value of `sourceType` (holding
// `sourceSize` value bytes) to an aggregate of `kind`, in the aggregate's result type:
//  - SUM, RUNSUM, AVG: SMALLINT and WORD widen to INTEGER, INTEGER to LARGEINT; other types are
//    copied unchanged;
//  - MIN, MAX: copied unchanged;
//  - COUNT: the INTEGER 1;
//  - STDDEV: the value as a FLOAT (integers exactly, BCD through Currency) goes to `stdDevSum`
//    (required for STDDEV, else ignored) and its square to `out`.
// `out` must hold the result type's value size (`sourceSize` for the copies).
void PrepareAggregateValue(TAggregateKind kind, uint8_t sourceType, uint16_t sourceSize,
                           const void* source, void* out, void* stdDevSum = nullptr);

// Combines a new non-NULL contribution into a group's stored value of result type `type`
// (and `subType`, for strings); `storedIsNull` tells that the group has no value yet (the
// stored bytes are then ignored). The stored bytes are rewritten in place; `valueSize` is their
// capacity (a string is copied up to it, terminator included).
//  - SUM, RUNSUM, AVG: added (a NULL stored value counts as 0);
//  - MIN, MAX: the new value replaces a NULL or a larger (smaller) stored one; strings compare
//    case-sensitively under `locale`; types without an order (Boolean, bytes, BLOB) keep the
//    stored value;
//  - STDDEV: the new square is added to the stored sum of squares;
//  - COUNT: added.
void CombineAggregate(TAggregateKind kind, uint8_t type, uint8_t subType, bool storedIsNull,
                      void* stored, const void* newValue, uint16_t valueSize, uint8_t scale,
                      uint32_t locale);

// AVG of a group: the stored sum (not NULL) divided by the count of values, in place. DATE,
// INTEGER, TIME and LARGEINT take the integer quotient truncated toward zero; FLOAT and
// TIMESTAMP the float quotient; BCD the Currency quotient rounded to 0.0001 (ties to even),
// written back at `scale`. A count of 0 gives 0.
void FinishAverage(uint8_t type, void* sum, int32_t count, uint8_t scale);

// The sample standard deviation from the sum of squares q, the sum s and the count n:
// sqrt((q - s x s / n) / (n - 1)); 0 when n is at most 1. Rounding can leave q - s x s / n a
// hair below 0 for equal values: the deviation is then 0, never NaN.
double FinishStdDev(double sumOfSquares, double sum, int32_t count);

// total := total + value, both of result type `type` (a running sum's total). BCD at `scale`.
void AddAggregateTotal(uint8_t type, void* total, const void* value, uint8_t scale);

// The value bytes of a result type for an aggregate: what PrepareAggregateValue writes for
// `kind` over `sourceType` (0 when the bytes keep the source's size, i.e. strings and bytes).
uint16_t AggregateValueSize(TAggregateKind kind, uint8_t sourceType);

}  // namespace tb
