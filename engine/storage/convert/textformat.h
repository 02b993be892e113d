// The engine's fixed text forms of dates, times, timestamps, Booleans, floats and Currency.
//
// These forms are the same on every machine, whatever its regional settings: SQL and filter
// literals, imported and exported text, default values and conversions between field types all
// use them.
//
//   Date       yyyy-mm-dd, year padded to 4 digits, month and day to 2 (2004-06-30).
//              Read: year "-" month "-" day, each a decimal integer (2004-6-3 is fine).
//   Time       hh:nn on the 24-hour clock; then ":ss" when the seconds or the milliseconds are
//              not 0, and ".zzz" (three digits) when the milliseconds are not 0.
//              Read: h ":" n [":" s ["." z]] with an optional AM or PM anywhere; z is read as a
//              plain integer of milliseconds (".5" and ".005" are both 5 ms).
//   Timestamp  date text, one blank, time text. Read: date blank time, a time alone (the text
//              holds ":"), or a date alone.
//   Boolean    "True" / "False". Read: TRUE or FALSE in any case.
//   Float      general form, at most 15 significant digits, "." as decimal separator.
//   Currency   general Currency form (at most 4 decimals), "." as decimal separator.
//
// Readers raise EConvertError with the message callers show (for example
// "'2004/06/03' is not a valid date"); callers converting field values catch it and report
// their own engine error.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/extended.h"

namespace tb {

std::string DateToEngineText(TDateTime value);
std::string TimeToEngineText(TDateTime value);
std::string DateTimeToEngineText(TDateTime value);
// The date with time 0; "'%s' is not a valid date".
TDateTime EngineTextToDate(std::string_view text);
// The time with date 0; "'%s' is not a valid time".
TDateTime EngineTextToTime(std::string_view text);
// Date plus time, a time alone or a date alone; "'%s' is not a valid date and time". A time
// written with a blank before AM or PM ("10:30 PM") is taken as a date and a time and fails.
TDateTime EngineTextToDateTime(std::string_view text);

std::string BoolToEngineText(bool flag);
// True for "TRUE", false for "FALSE", ignoring case; "'%s' is not a valid boolean".
bool EngineTextToBool(std::string_view text);

std::string FloatToEngineText(Extended value);
// The platform's float conversion with "." as decimal separator (and its own message,
// "'%s' is not a valid floating point value"); no thousands separators.
Extended EngineTextToFloat(std::string_view text);
std::string CurrencyToEngineText(Currency value);
Currency EngineTextToCurrency(std::string_view text);

// "'%s' is not a valid boolean" (the other messages are the runtime's, rtlerror.h).
inline constexpr const char* SInvalidBoolean = "'%s' is not a valid boolean";

// Raises EConvertError with the message template in which "%s" stands for `text`.
[[noreturn]] void RaiseConvertError(const char* messageTemplate, std::string_view text);

// The format settings of the fixed forms: "." decimals, no thousands separator in what is
// written, "-" dates "yyyy-mm-dd", ":" times (the formats of locale 0).
const TFormatSettings& EngineFormatSettings();

}  // namespace tb
