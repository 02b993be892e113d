// Value conversion between field types, and the small readers of values that the operators and
// functions share.
//
// ConvertFieldValue is the engine's one conversion routine between field types: INSERT and
// UPDATE values, result columns, ALTER TABLE, import and export, and, through
// AssignConvertedValue, CAST, IF, IFNULL, COALESCE and CASE. Values are in the engine's value
// form (exptoken.h): strings zero-terminated, dates day numbers, times milliseconds of the day,
// timestamps doubles of milliseconds, Booleans 16 bits, BCD the 34-byte TBcd, handled through
// its Currency (scaled) value. Text forms are the engine's fixed ones (textformat.h), the same
// on every machine: dates yyyy-mm-dd, 24-hour times, "." decimals, True/False.
//
// A value that does not fit its target (a number out of the target's range, a text that does
// not read, a Float beyond the 64-bit range, an impossible date) is a failed conversion: never
// a wrapped or cut number reported as success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/expr/exptoken.h"
#include "platform/rtl/extended.h"

namespace tb {

// Room ConvertFieldValue needs besides the source and target values: the longest text of a
// non-string value (a timestamp, a float, a Currency) and its zero byte.
inline constexpr size_t CONVERT_TEXT_ROOM = 64;

// Converts the value at the start of `buffer`, of type `sourceType` and `sourceSize` bytes, in
// place to `targetType` of `targetSize` bytes (BCD at `targetScale` decimals). The buffer must
// hold at least max(sourceSize, targetSize, CONVERT_TEXT_ROOM) bytes; a String source must be
// readable over its sourceSize.
//
// True: the buffer holds the target value. A conversion to String writes its whole text and the
// zero byte whatever the target size (the caller cuts it); the same type is left as it is,
// except that a String cut to a smaller target gets a zero byte at targetSize - 1. A source
// without conversion rules (BLOB, the untyped 0, unused codes) is left unchanged.
// False: the value does not convert; the buffer then holds the target's failure value (0, 0.0,
// the zero BCD, or the day of date-time 0 for the date and time types read from text; zero bytes
// over targetSize for a pair without a rule). Never raises.
bool ConvertFieldValue(uint8_t sourceType, uint16_t sourceSize, void* buffer,
                       uint8_t targetScale, uint16_t targetSize, uint8_t targetType);

// Stores `source`'s value into `target` converted to target's DataType, ValueSize and Scale.
// A NULL source makes the target NULL (zero bytes; a BLOB target gets ValueSize 1). A BLOB on
// either side is copied as bytes (a String target cut and terminated at ValueSize - 1). A value
// that does not convert makes the target NULL with zero bytes. Success does not clear the
// target's IsNull (the evaluator does that). A Boolean target ends as 0 or 1 in every case,
// also when an error escapes. `target` and `source` must be different nodes.
void AssignConvertedValue(TExpToken& target, const TExpToken& source);

// 0 stays 0; any other value gives 1.
constexpr uint16_t NormalizeBool(uint16_t value) { return value != 0 ? 1 : 0; }
// -1, 0 or 1 by the sign; normalises three-way comparison results.
constexpr int32_t IntegerSign(int32_t value) { return (value > 0) - (value < 0); }

// A 32-bit integer from a value of the type: SmallInt sign-extended, Word zero-extended,
// Integer, and the low 32 bits of a LargeInt; 0 for any other type or a nil value.
int32_t IntegerValueOf(uint8_t dataType, const void* value);
// The value of an integral type as 64 bits (SmallInt, Word, Integer, LargeInt); 0 otherwise.
int64_t LargeIntValueOf(uint8_t dataType, const void* value);
// SmallInt, Word, Integer, LargeInt and Float by value, BCD as its scaled value / 10,000; 0 for
// any other type or a nil value. A malformed or out-of-range BCD raises (BcdToCurrency).
Extended FloatValueOf(uint8_t dataType, const void* value);

}  // namespace tb
