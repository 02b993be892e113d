// The date and time functions of the expression language: EXTRACT of the ten parts, the six
// ...FROMMSECS splits of a millisecond count, and CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP.
//
// Values are in the engine's value form: a Date is a day number (0001-01-01 = 1), a Time the
// milliseconds of the day, a Timestamp a double of milliseconds since the start of day 0.
#include <cmath>
#include <cstdint>

#include "engine/expr/expconvert.h"
#include "engine/expr/expscalarimpl.h"
#include "engine/storage/convert/datecalc.h"
#include "engine/storage/convert/fieldtypes.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/rtlerror.h"

namespace tb::scalar {

namespace {

// Day numbers of 0001-01-01 and 9999-12-31: the dates the calendar routines decode.
constexpr int32_t kFirstDay = 1;
constexpr int32_t kLastDay = 3652059;

// The parts of a date, a time or both. Parts a value does not have stay 0.
struct TDateParts {
  int32_t Day = 0;  // day number; 0 when the value has no date part
  int32_t MSecs = 0;
  bool HasDate = false;
  bool HasTime = false;
};

int32_t DatePart(uint8_t code, int32_t dayNumber) {
  // A day outside the calendar (a value that failed to convert) has no parts.
  if (dayNumber < kFirstDay || dayNumber > kLastDay) return 0;
  const TDateTime date = TDateTime(int64_t(dayNumber) - DateDelta);
  int year, month, day;
  switch (code) {
    case FN_EXTRACT_WEEK: return ISOWeekNumber(date);
    case FN_EXTRACT_DAYOFWEEK: return ISODayOfWeek(date);
    case FN_EXTRACT_DAYOFYEAR: return DayOfYear(date);
    default: break;
  }
  DecodeDate(date, year, month, day);
  switch (code) {
    case FN_EXTRACT_YEAR: return year;
    case FN_EXTRACT_MONTH: return month;
    default: return day;
  }
}

int32_t TimePart(uint8_t code, int32_t msecs) {
  switch (code) {
    case FN_EXTRACT_HOUR: return msecs / 3600000;
    case FN_EXTRACT_MINUTE: return msecs / 60000 % 60;
    case FN_EXTRACT_SECOND: return msecs / 1000 % 60;
    default: return msecs % 1000;
  }
}

bool IsTimeCode(uint8_t code) { return code >= FN_EXTRACT_HOUR && code <= FN_EXTRACT_MSECOND; }

void Extract(TExpToken& node, const TEvalContext& eval) {
  const TExpToken& value = EvaluatedArgument(node, 0, eval);
  TDateParts parts;
  switch (value.IsNull ? uint8_t(FLD_UNKNOWN) : value.DataType) {
    case FLD_DATE:
      parts.Day = ReadValue<int32_t>(value);
      parts.HasDate = true;
      break;
    case FLD_TIME:
      parts.MSecs = ReadValue<int32_t>(value);
      parts.HasTime = true;
      break;
    case FLD_TIMESTAMP: {
      int64_t msecs = 0;
      if (!TryRoundToInt64(Extended(ReadValue<double>(value)), msecs)) throw EInvalidOp();
      const TTimeStamp stamp = MSecsToTimeStamp(msecs);
      parts.Day = stamp.Date;
      parts.MSecs = stamp.Time;
      parts.HasDate = parts.HasTime = true;
      break;
    }
    default:
      return WriteNull(node);
  }
  const uint8_t code = node.Operator;
  int32_t result = 0;
  if (IsTimeCode(code)) {
    if (parts.HasTime) result = TimePart(code, parts.MSecs);
  } else if (parts.HasDate) {
    result = DatePart(code, parts.Day);
  }
  WriteInteger(node, result);
}

// The ...FROMMSECS functions: the count read as a number and truncated toward zero.
void SplitMSecs(TExpToken& node, const TEvalContext& eval) {
  const TExpToken& value = EvaluatedArgument(node, 0, eval);
  if (value.IsNull) return WriteNull(node);
  const Extended whole = std::trunc(FloatValueOf(value.DataType, value.ValueData()));
  // Trunc of a number outside the 64-bit range is an invalid operation, as for every truncation.
  if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L)) throw EInvalidOp();
  const int64_t m = int64_t(whole);
  int32_t result = 0;
  switch (node.Operator) {
    case FN_YEARSFROMMSECS: result = MsecsToYears(m); break;
    case FN_DAYSFROMMSECS: result = MsecsToDays(m); break;
    case FN_HOURSFROMMSECS: result = MsecsToHours(m); break;
    case FN_MINSFROMMSECS: result = MsecsToMinutes(m); break;
    case FN_SECSFROMMSECS: result = MsecsToSeconds(m); break;
    default: result = MsecsToMsecs(m); break;
  }
  WriteInteger(node, result);
}

}  // namespace

bool EvaluateDateFunction(TExpToken& node, const TEvalContext& eval) {
  switch (node.Operator) {
    case FN_EXTRACT_YEAR: case FN_EXTRACT_MONTH: case FN_EXTRACT_WEEK: case FN_EXTRACT_DAY:
    case FN_EXTRACT_DAYOFWEEK: case FN_EXTRACT_DAYOFYEAR: case FN_EXTRACT_HOUR:
    case FN_EXTRACT_MINUTE: case FN_EXTRACT_SECOND: case FN_EXTRACT_MSECOND:
      Extract(node, eval);
      return true;
    case FN_YEARSFROMMSECS: case FN_DAYSFROMMSECS: case FN_HOURSFROMMSECS:
    case FN_MINSFROMMSECS: case FN_SECSFROMMSECS: case FN_MSECSFROMMSECS:
      SplitMSecs(node, eval);
      return true;
    // The clock is read at every evaluation: each value is of the moment it is computed.
    case FN_CURRENT_DATE:
      WriteValue<int32_t>(node, DateTimeToTimeStamp(Date()).Date);
      return true;
    case FN_CURRENT_TIME:
      WriteValue<int32_t>(node, DateTimeToTimeStamp(Now()).Time);
      return true;
    case FN_CURRENT_TIMESTAMP:
      WriteValue<double>(node, double(TimeStampToMSecs(DateTimeToTimeStamp(Now()))));
      return true;
    default:
      return false;
  }
}

}  // namespace tb::scalar
