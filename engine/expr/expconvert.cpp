/*
 * Converts field values between types inside one caller-supplied buffer, and moves values between
 * expression nodes through that conversion. ConvertFieldValue settles equal types and sources
 * without rules itself; otherwise Convert picks a routine by source type. Source and result share
 * the same bytes, so a routine must read the value before it stores anything. Routines report an
 * outcome, and errors raised by the runtime helpers are turned into a failed one, so failure
 * values are written in one place. AssignConvertedValue copies the source into a scratch area,
 * converts there and then fills the target node.
 */
#include "engine/expr/expconvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldconv.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/convert/textformat.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsIntegral(uint8_t t) {
  return t == FLD_SMALLINT || t == FLD_INTEGER || t == FLD_WORD || t == FLD_LARGEINT;
}

bool IsByteType(uint8_t t) { return t == FLD_BYTES || t == FLD_VARBYTES; }

bool IsDateTimeType(uint8_t t) { return t == FLD_DATE || t == FLD_TIME || t == FLD_TIMESTAMP; }

// Types ConvertFieldValue has rules for as a source.
bool HasRules(uint8_t t) {
  // The list serves two checks: ConvertFieldValue returns a source outside it untouched, and
  // FromBytes refuses a target outside it.
  switch (t) {
    case FLD_STRING: case FLD_DATE: case FLD_BOOLEAN: case FLD_SMALLINT: case FLD_INTEGER:
    case FLD_FLOAT: case FLD_BCD: case FLD_BYTES: case FLD_TIME: case FLD_TIMESTAMP:
    case FLD_WORD: case FLD_VARBYTES: case FLD_LARGEINT:
      return true;
    default:
      return false;
  }
}

// Bytes of the value of a fixed-size type; 0 for the sized types.
size_t FixedSize(uint8_t t) {
  // Callers combine the result with a given size through max or min, so the 0 of a sized type
  // leaves a max to the given size.
  switch (t) {
    case FLD_BOOLEAN: case FLD_SMALLINT: case FLD_WORD: return 2;
    case FLD_DATE: case FLD_INTEGER: case FLD_TIME: return 4;
    case FLD_FLOAT: case FLD_TIMESTAMP: case FLD_LARGEINT: return 8;
    case FLD_BCD: return sizeof(TBcd);
    default: return 0;
  }
}

// Failed and NoRule both end as false but leave different bytes: Failed writes the target's
// failure value, NoRule zeroes targetSize bytes.
enum class TOutcome { Done, Failed, NoRule };

// An integral value into an integral target; Failed when it lies outside the target's range
// (a number that does not fit is never cut to its low bits).
TOutcome StoreIntegral(void* buffer, uint8_t targetType, int64_t v) {
  // The range is tested on the 64-bit value before it is narrowed: 70000 for a SmallInt fails,
  // where its low 16 bits would read as 4464.
  switch (targetType) {
    case FLD_SMALLINT:
      if (v < INT16_MIN || v > INT16_MAX) return TOutcome::Failed;
      StoreUnaligned<int16_t>(buffer, int16_t(v));
      return TOutcome::Done;
    case FLD_WORD:
      if (v < 0 || v > UINT16_MAX) return TOutcome::Failed;
      StoreUnaligned<uint16_t>(buffer, uint16_t(v));
      return TOutcome::Done;
    case FLD_INTEGER:
      if (v < INT32_MIN || v > INT32_MAX) return TOutcome::Failed;
      StoreUnaligned<int32_t>(buffer, int32_t(v));
      return TOutcome::Done;
    case FLD_LARGEINT:
      StoreUnaligned<int64_t>(buffer, v);
      return TOutcome::Done;
    // Several source routines send their remaining targets here, so a pair such as Integer to Date
    // gets its NoRule from this line.
    default:
      return TOutcome::NoRule;
  }
}

// The BCD is built in a local and then copied, because the buffer need not be aligned; an error
// raised while building leaves the buffer as it was.
void StoreBcd(void* buffer, uint8_t scale, Currency c) {
  TBcd bcd;
  CurrencyToBcd(scale, bcd, c);
  std::memcpy(buffer, &bcd, sizeof bcd);
}

// Copies the text with its zero byte and does not look at the target size, so the buffer must have
// CONVERT_TEXT_ROOM even for a short target.
void StoreText(void* buffer, const std::string& text) {
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// Keeps the first min(valueSize, targetSize) bytes and zeroes the rest of the target, so a
// target longer than the value never shows stale bytes.
void KeepBytes(void* buffer, size_t valueSize, uint16_t targetSize) {
  // The value already stands at the start of the buffer, so keeping it takes no copy. With
  // valueSize 2 and targetSize 5, bytes 2 to 4 are zeroed.
  if (valueSize < targetSize)
    std::memset(static_cast<uint8_t*>(buffer) + valueSize, 0, targetSize - valueSize);
}

// The TTimeStamp fields are given time first, then day. A lone time is placed on DateDelta, the
// day of date-time 0, so that no other date enters the result.
TDateTime DayToDateTime(int32_t day) { return TimeStampToDateTime(TTimeStamp{0, day}); }
TDateTime TimeOfDayToDateTime(int32_t msecs) {
  return TimeStampToDateTime(TTimeStamp{msecs, DateDelta});
}

// A stored timestamp (milliseconds, a double) split into day and time of day, the
// milliseconds rounded to an integer first. Negative or non-finite counts do not convert.
TTimeStamp SplitTimestamp(double msecs) {
  // Rounding comes before the split so that a carry reaches the day: 86,399,999.6 becomes
  // 86,400,000, which is midnight of the next day. The errors raised here are caught in
  // ConvertFieldValue.
  int64_t whole;
  if (!TryRoundToInt64(msecs, whole)) throw EInvalidOp();
  if (whole < 0) RaiseConvertError(SInvalidDateTime, FloatToEngineText(msecs));
  return MSecsToTimeStamp(whole);
}

// The 64-bit parameter makes the product 64-bit; in 32 bits it would overflow from day 25 on (25 *
// 86,400,000 = 2,160,000,000).
double DayToMSecs(int64_t day) { return double(day * MSecsPerDay); }

// The target's failure value: 0, 0.0, the zero BCD or zero bytes, and date-time 0 for the
// date and time types read from text.
void WriteFailureValue(uint8_t sourceType, uint8_t* buffer, uint16_t targetSize,
                       uint8_t targetType) {
  // Taking the larger size clears the whole value of a fixed type even when the caller passes a
  // smaller targetSize.
  std::memset(buffer, 0, std::max<size_t>(targetSize, FixedSize(targetType)));
  // Only a text source gets the day of date-time 0. A Timestamp that fails to become a Date leaves
  // day 0, and a failed Time stays at zero, midnight.
  if (sourceType != FLD_STRING) return;
  if (targetType == FLD_DATE) StoreUnaligned<int32_t>(buffer, DateDelta);
  if (targetType == FLD_TIMESTAMP) StoreUnaligned<double>(buffer, DayToMSecs(DateDelta));
}

TOutcome FromString(uint16_t sourceSize, uint8_t* buffer, uint8_t targetScale,
                    uint16_t targetSize, uint8_t targetType) {
  // The text is copied out first because the result overwrites it. strnlen stops at sourceSize, so
  // a String that fills its field without a zero byte is still read within bounds.
  const char* chars = reinterpret_cast<const char*>(buffer);
  const size_t length = strnlen(chars, sourceSize);
  const std::string text(chars, length);
  if (IsDateTimeType(targetType)) {
    // Any date or time text is short; a longer one cannot read.
    char work[FIELD_TEXT_BUFFER_SIZE] = {};
    // A length equal to the array size is refused too: the zero byte after the text comes from the
    // cleared array and needs its place.
    if (length >= sizeof work) return TOutcome::Failed;
    std::memcpy(work, text.data(), length);
    // The conversion replaces the text in `work` by the stored value, so the caller's buffer
    // changes only after success.
    if (!EngineTextToStoredValue(work, targetType)) return TOutcome::Failed;
    std::memcpy(buffer, work, FixedSize(targetType));
    return TOutcome::Done;
  }
  switch (targetType) {
    case FLD_BOOLEAN:
      // Text that is no Boolean, such as "yes", is reported by an exception, not by the return
      // value. True is stored as 1 here, while numeric sources store 0xFFFF.
      StoreUnaligned<uint16_t>(buffer, EngineTextToBool(text) ? 1 : 0);
      return TOutcome::Done;
    case FLD_SMALLINT: case FLD_WORD: case FLD_INTEGER: {
      int32_t v;
      // There are two barriers: text beyond 32 bits ("2147483648") fails to read, and a number
      // that reads but is too large for SmallInt or Word fails in StoreIntegral.
      if (!TryStrToInt(text, v)) return TOutcome::Failed;
      return StoreIntegral(buffer, targetType, v);
    }
    case FLD_LARGEINT: {
      int64_t v;
      if (!TryStrToInt64(text, v)) return TOutcome::Failed;
      return StoreIntegral(buffer, targetType, v);
    }
    case FLD_FLOAT: {
      const double d = double(EngineTextToFloat(text));
      // A number such as 1e400 may exist in the wider type and turn infinite when narrowed to
      // double; this test makes that a failure.
      if (!std::isfinite(d)) return TOutcome::Failed;
      StoreUnaligned<double>(buffer, d);
      return TOutcome::Done;
    }
    case FLD_BCD:
      StoreBcd(buffer, targetScale, EngineTextToCurrency(text));
      return TOutcome::Done;
    case FLD_BYTES: case FLD_VARBYTES:
      // Clears what lies behind the text's end inside the source field, and KeepBytes then clears
      // up to the target size. For "ab" with sourceSize 3 and targetSize 5, byte 2 is zeroed here
      // and bytes 3 and 4 there.
      std::memset(buffer + length, 0, sourceSize - length);
      KeepBytes(buffer, sourceSize, targetSize);
      return TOutcome::Done;
    default:
      return TOutcome::NoRule;
  }
}

// Date, Time and Timestamp sources.
TOutcome FromDateTime(uint8_t sourceType, uint8_t* buffer, uint8_t targetType) {
  if (sourceType == FLD_DATE) {
    const int32_t day = LoadUnaligned<int32_t>(buffer);
    if (targetType == FLD_STRING) {
      StoreText(buffer, DateToEngineText(DayToDateTime(day)));
      return TOutcome::Done;
    }
    if (targetType == FLD_TIMESTAMP) {
      // The result is midnight of that day, since no time of day is added.
      StoreUnaligned<double>(buffer, DayToMSecs(day));
      return TOutcome::Done;
    }
    return TOutcome::NoRule;
  }
  if (sourceType == FLD_TIME) {
    const int32_t msecs = LoadUnaligned<int32_t>(buffer);
    if (targetType == FLD_STRING) {
      StoreText(buffer, TimeToEngineText(TimeOfDayToDateTime(msecs)));
      return TOutcome::Done;
    }
    if (targetType == FLD_TIMESTAMP) {
      // A time carries no date, so the current day is added; the same source value gives another
      // timestamp tomorrow.
      const int32_t today = DateTimeToTimeStamp(Date()).Date;
      StoreUnaligned<double>(buffer, DayToMSecs(today) + msecs);
      return TOutcome::Done;
    }
    return TOutcome::NoRule;
  }
  // What remains is the Timestamp source. Each of its conversions goes through SplitTimestamp, so
  // a negative or non-finite count fails for text, date and time alike.
  const double msecs = LoadUnaligned<double>(buffer);
  switch (targetType) {
    case FLD_STRING:
      StoreText(buffer, DateTimeToEngineText(TimeStampToDateTime(SplitTimestamp(msecs))));
      return TOutcome::Done;
    case FLD_DATE:
      StoreUnaligned<int32_t>(buffer, SplitTimestamp(msecs).Date);
      return TOutcome::Done;
    case FLD_TIME:
      StoreUnaligned<int32_t>(buffer, SplitTimestamp(msecs).Time);
      return TOutcome::Done;
    default:
      return TOutcome::NoRule;
  }
}

TOutcome FromBoolean(uint8_t* buffer, uint8_t targetScale, uint8_t targetType) {
  // Any nonzero pattern counts as true, so a stored 0xFFFF gives the number 1 and not 65535.
  const bool flag = LoadUnaligned<uint16_t>(buffer) != 0;
  switch (targetType) {
    case FLD_STRING:
      StoreText(buffer, BoolToEngineText(flag));
      return TOutcome::Done;
    case FLD_FLOAT:
      StoreUnaligned<double>(buffer, flag ? 1.0 : 0.0);
      return TOutcome::Done;
    case FLD_BCD:
      StoreBcd(buffer, targetScale, Currency::FromInt(flag ? 1 : 0));
      return TOutcome::Done;
    default:
      return StoreIntegral(buffer, targetType, flag ? 1 : 0);
  }
}

// SmallInt, Integer, Word and LargeInt sources.
TOutcome FromIntegral(uint8_t sourceType, uint8_t* buffer, uint8_t targetScale,
                      uint8_t targetType) {
  // Widening to 64 bits first (signed for SmallInt, unsigned for Word) lets a single range check
  // in StoreIntegral serve all the integral pairs.
  const int64_t v = LargeIntValueOf(sourceType, buffer);
  switch (targetType) {
    case FLD_STRING:
      StoreText(buffer, IntToStr(v));
      return TOutcome::Done;
    case FLD_BOOLEAN:
      // All 16 bits are set for true. AssignConvertedValue reduces this to 1 for nodes; a direct
      // caller of ConvertFieldValue sees 0xFFFF.
      StoreUnaligned<uint16_t>(buffer, v != 0 ? 0xFFFF : 0);
      return TOutcome::Done;
    case FLD_FLOAT:
      StoreUnaligned<double>(buffer, double(v));
      return TOutcome::Done;
    case FLD_BCD:
      // A value too large for Currency, for example 2^62 once scaled by 10,000, is reported by an
      // exception and so fails.
      StoreBcd(buffer, targetScale, Currency::FromInt(v));
      return TOutcome::Done;
    default:
      return StoreIntegral(buffer, targetType, v);
  }
}

TOutcome FromFloat(uint8_t* buffer, uint8_t targetScale, uint8_t targetType) {
  const double d = LoadUnaligned<double>(buffer);
  switch (targetType) {
    case FLD_STRING:
      StoreText(buffer, FloatToEngineText(d));
      return TOutcome::Done;
    case FLD_BOOLEAN:
      StoreUnaligned<uint16_t>(buffer, d != 0.0 ? 0xFFFF : 0);
      return TOutcome::Done;
    case FLD_BCD:
      StoreBcd(buffer, targetScale, Currency::FromExtended(d));
      return TOutcome::Done;
    default: {
      // Tested before the range, so that a Date or Time target answers NoRule whatever the number
      // is.
      if (!IsIntegral(targetType)) return TOutcome::NoRule;
      // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
      const Extended whole = std::trunc(Extended(d));
      // Casting an out-of-range float to int64_t is undefined, so the range is tested first. The
      // negated form also catches NaN, for which both comparisons are false. The upper bound is
      // exclusive because 2^63 itself does not fit.
      if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L))
        return TOutcome::Failed;
      return StoreIntegral(buffer, targetType, int64_t(whole));
    }
  }
}

TOutcome FromBcd(uint8_t* buffer, uint8_t targetType) {
  TBcd bcd;
  std::memcpy(&bcd, buffer, sizeof bcd);
  // Malformed digits raise here, before anything is written to the buffer.
  const Currency c = BcdToCurrency(bcd);
  switch (targetType) {
    case FLD_STRING:
      StoreText(buffer, CurrencyToEngineText(c));
      return TOutcome::Done;
    case FLD_BOOLEAN:
      StoreUnaligned<uint16_t>(buffer, c.Value != 0 ? 0xFFFF : 0);
      return TOutcome::Done;
    case FLD_FLOAT:
      StoreUnaligned<double>(buffer, c.ToDouble());
      return TOutcome::Done;
    default:
      // Integer division drops the decimals toward zero: the scaled value -129000 (-12.9) gives
      // -12.
      return StoreIntegral(buffer, targetType, c.Value / Currency::Scale);
  }
}

// Bytes and VarBytes sources: the bytes as they are. Only a String target is cut with a zero
// byte; a number or another byte type keeps every byte it has room for.
TOutcome FromBytes(uint16_t sourceSize, uint8_t* buffer, uint16_t targetSize,
                   uint8_t targetType) {
  if (targetType == FLD_BLOB || !HasRules(targetType)) return TOutcome::NoRule;
  // Six bytes "abcdef" cut to a String of size 4 lose the fourth byte to the zero and read "abc".
  if (targetType == FLD_STRING && targetSize > 0 && targetSize < sourceSize)
    buffer[targetSize - 1] = 0;
  // FixedSize makes a short source fill the whole number: bytes 1, 2 for an Integer become 1, 2,
  // 0, 0.
  KeepBytes(buffer, sourceSize, std::max<size_t>(targetSize, FixedSize(targetType)));
  return TOutcome::Done;
}

TOutcome Convert(uint8_t sourceType, uint16_t sourceSize, uint8_t* buffer, uint8_t targetScale,
                 uint16_t targetSize, uint8_t targetType) {
  // The order matters. String and byte sources have their own ways to byte targets and leave
  // first; the next test takes byte targets for the other sources, so the routines below it need
  // no case for them.
  if (sourceType == FLD_STRING)
    return FromString(sourceSize, buffer, targetScale, targetSize, targetType);
  if (IsByteType(sourceType)) return FromBytes(sourceSize, buffer, targetSize, targetType);
  if (IsByteType(targetType)) {
    // The raw value bytes, as many as both sizes allow.
    KeepBytes(buffer, std::min<size_t>(FixedSize(sourceType), targetSize), targetSize);
    return TOutcome::Done;
  }
  if (IsDateTimeType(sourceType)) return FromDateTime(sourceType, buffer, targetType);
  if (sourceType == FLD_BOOLEAN) return FromBoolean(buffer, targetScale, targetType);
  if (IsIntegral(sourceType)) return FromIntegral(sourceType, buffer, targetScale, targetType);
  if (sourceType == FLD_FLOAT) return FromFloat(buffer, targetScale, targetType);
  if (sourceType == FLD_BCD) return FromBcd(buffer, targetType);
  return TOutcome::NoRule;
}

}  // namespace

bool ConvertFieldValue(uint8_t sourceType, uint16_t sourceSize, void* buffer,
                       uint8_t targetScale, uint16_t targetSize, uint8_t targetType) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  if (sourceType == targetType) {
    // A String is cut in place; other equal types pass without a check, so a BCD keeps the scale
    // it was written with, whatever targetScale says.
    if (sourceType == FLD_STRING && targetSize > 0 && targetSize < sourceSize)
      bytes[targetSize - 1] = 0;
    return true;
  }
  if (sourceType == FLD_BLOB || !HasRules(sourceType)) return true;

  TOutcome outcome;
  // Helpers for text, Currency and BCD report bad values by raising; catching std::exception here
  // is what lets the callers rely on the bool alone.
  try {
    outcome = Convert(sourceType, sourceSize, bytes, targetScale, targetSize, targetType);
  } catch (const std::exception&) {
    outcome = TOutcome::Failed;
  }
  switch (outcome) {
    case TOutcome::Done:
      return true;
    case TOutcome::Failed:
      WriteFailureValue(sourceType, bytes, targetSize, targetType);
      return false;
    case TOutcome::NoRule:
    default:
      // Unlike a failed value, this clears just targetSize bytes and leaves no date-time day for
      // text sources.
      std::memset(bytes, 0, targetSize);
      return false;
  }
}

namespace {

// Makes sure the node's buffer holds its ValueSize bytes.
uint8_t* ValueRoom(TExpToken& node) {
  // At least one byte is reserved, so the result can be written to even when ValueSize is 0 or
  // negative.
  const int32_t size = std::max(node.ValueSize, 1);
  if (!node.ValueData() || node.ValueCapacity < uint32_t(size)) node.ReserveValue(size);
  return node.ValueData();
}

// Limits a copy to what the buffer holds when ValueSize claims more than the capacity; a nil
// buffer or a size of 0 or less gives 0.
size_t ReadableSize(const TExpToken& node) {
  if (!node.ValueData() || node.ValueSize <= 0) return 0;
  return std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
}

// A Boolean target ends as 0 or 1 whatever way the assignment is left.
struct TBooleanNormaliser {
  // The work is done in the destructor, which runs on each return and also when an exception
  // passes through. The capacity test keeps the 16-bit access inside the buffer.
  TExpToken& Target;
  ~TBooleanNormaliser() {
    if (Target.DataType != FLD_BOOLEAN || !Target.ValueData() || Target.ValueCapacity < 2) return;
    StoreUnaligned<uint16_t>(Target.ValueData(), NormalizeBool(LoadUnaligned<uint16_t>(Target.ValueData())));
  }
};

// ConvertFieldValue takes 16-bit sizes. A size of 70,000 is passed as 65,535, where a plain cast
// would make it 4,464.
uint16_t ClampSize(int32_t size) { return uint16_t(std::clamp<int32_t>(size, 0, UINT16_MAX)); }

}  // namespace

void AssignConvertedValue(TExpToken& target, const TExpToken& source) {
  TBooleanNormaliser normaliser{target};
  if (source.IsNull) {
    target.IsNull = 1;
    // The size is set before the clearing below, so that just the one remaining byte is reserved
    // and zeroed.
    if (target.DataType == FLD_BLOB) target.SetValueSize(1);
    std::memset(ValueRoom(target), 0, size_t(std::max(target.ValueSize, 0)));
    return;
  }

  const size_t sourceBytes = ReadableSize(source);
  if (source.DataType == FLD_BLOB || target.DataType == FLD_BLOB) {
    if (target.DataType == FLD_STRING) {
      uint8_t* out = ValueRoom(target);
      const size_t size = size_t(std::max(target.ValueSize, 0));
      // Clearing first ends a short text with zeros, and the last byte is forced to zero for a
      // long one: "memo text" into size 5 copies "memo " and then cuts it to "memo".
      std::memset(out, 0, size);
      const size_t count = std::min(sourceBytes, size);
      if (count > 0) std::memcpy(out, source.ValueData(), count);
      if (size > 0) out[size - 1] = 0;
    } else {
      // The target takes over the source's size, so the String "abc" becomes a BLOB of 4 bytes,
      // its zero byte included.
      target.SetValueSize(source.ValueSize);
      uint8_t* out = ValueRoom(target);
      if (sourceBytes > 0) std::memcpy(out, source.ValueData(), sourceBytes);
    }
    return;
  }

  // The scratch holds the whole source, the whole target and any text of a value.
  const size_t targetBytes = size_t(std::max(target.ValueSize, 0));
  // Values of up to 960 bytes stay in the local array (960 + 64 = 1024); a String of 1002 bytes
  // needs 1066 and goes to the heap.
  const size_t need = std::max({sourceBytes, targetBytes, size_t(513)}) + CONVERT_TEXT_ROOM;
  uint8_t local[1024];
  std::vector<uint8_t> heap;
  uint8_t* scratch = local;
  if (need > sizeof local) {
    heap.resize(need);
    scratch = heap.data();
  }
  // The zeros behind a short source become the padding of a longer target, since targetBytes are
  // copied out below whatever the length of the value.
  std::memset(scratch, 0, need);
  if (sourceBytes > 0) std::memcpy(scratch, source.ValueData(), sourceBytes);

  const bool converted =
      ConvertFieldValue(source.DataType, ClampSize(source.ValueSize), scratch, target.Scale,
                        ClampSize(target.ValueSize), target.DataType);
  uint8_t* out = ValueRoom(target);
  if (!converted) {
    // The failure value left in the scratch is not used: a node shows failure by being NULL, with
    // zero bytes.
    std::memset(out, 0, targetBytes);
    target.IsNull = 1;
    return;
  }
  std::memcpy(out, scratch, targetBytes);
  // A number's text is written whole into the scratch and cut here: "1234.5" into size 5 becomes
  // "1234".
  if (target.DataType == FLD_STRING && targetBytes > 0) out[targetBytes - 1] = 0;
}

int32_t IntegerValueOf(uint8_t dataType, const void* value) {
  if (!value) return 0;
  switch (dataType) {
    case FLD_SMALLINT: return LoadUnaligned<int16_t>(value);
    case FLD_WORD: return LoadUnaligned<uint16_t>(value);
    case FLD_INTEGER: return LoadUnaligned<int32_t>(value);
    // The casts through unsigned types keep the low 32 bits: (7 << 32) + 5 gives 5. Code that
    // needs the full number uses LargeIntValueOf.
    case FLD_LARGEINT: return int32_t(uint32_t(uint64_t(LoadUnaligned<int64_t>(value))));
    default: return 0;
  }
}

int64_t LargeIntValueOf(uint8_t dataType, const void* value) {
  if (!value) return 0;
  // LargeInt is read here because IntegerValueOf would cut it; the narrower types fit in 32 bits
  // and lose nothing there.
  if (dataType == FLD_LARGEINT) return LoadUnaligned<int64_t>(value);
  return IntegerValueOf(dataType, value);
}

Extended FloatValueOf(uint8_t dataType, const void* value) {
  if (!value) return 0;
  switch (dataType) {
    case FLD_SMALLINT: case FLD_WORD: case FLD_INTEGER: case FLD_LARGEINT:
      return Extended(LargeIntValueOf(dataType, value));
    case FLD_FLOAT:
      return LoadUnaligned<double>(value);
    case FLD_BCD: {
      TBcd bcd;
      // Copied to a local first, since the value pointer need not be aligned for a TBcd.
      std::memcpy(&bcd, value, sizeof bcd);
      return BcdToCurrency(bcd).ToExtended();
    }
    default:
      return 0;
  }
}

}  // namespace tb
