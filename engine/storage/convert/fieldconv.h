// Conversions between the text of a field value and its stored form.
//
// Two families:
//  - from the engine's fixed text forms (textformat.h) to the stored value of a date, time or
//    timestamp, in place (the expression verifier turns text constants compared with date and
//    time columns into such constants);
//  - between a field value and text under formats the caller chooses: a date format, a time
//    format and a decimal separator (table import and export).
//
// Stored forms: a date is an int32 day number (0001-01-01 = 1); a time an int32 of milliseconds
// since midnight; a timestamp a double of day number x 86,400,000 + milliseconds of the day; a
// float a double; a BCD value the 34-byte TBcd.
//
// Value buffers belong to the caller and hold at least 256 bytes. Text goes in and comes out
// zero-terminated at the start of the buffer: at most the first 255 characters of an input are
// read and an output has at most 255 characters plus the zero. The stored value is read from or
// written to the start of the same buffer. The buffer conversions never raise for bad text:
// they return false (the content of the buffer is then unspecified), and the caller reports.
//
// The "platform" settings of these conversions (decimal separator of the float and Currency
// readers and writers, two-digit-year window, date and time separators of the formatting
// language) come from the TFormatSettings the caller passes; nothing reads a global.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

inline constexpr size_t FIELD_TEXT_BUFFER_SIZE = 256;

// A date-time as the stored value of a date (2), time (10) or timestamp (11) field: day number,
// milliseconds of the day, or milliseconds since day 1 as a double.
void StoreDateTime(void* buffer, uint8_t dataType, TDateTime value);

// Engine text (yyyy-mm-dd, hh:nn[:ss[.z]], or both) of a date (2), time (10) or timestamp (11)
// to its stored value. Other types: true, buffer untouched.
bool EngineTextToStoredValue(void* buffer, uint8_t dataType);

// Import: the buffer's text read with ParseDateByFormat (2), ParseTimeByFormat (10) or
// ParseDateTimeByFormat (11) into the stored value. Other types: true, buffer untouched.
bool TextToDateTimeValue(void* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, const TFormatSettings& fs);
// Export: the stored date, time or timestamp written with the date format, the time format or
// both joined by one blank (FormatDateTime). False for a day number outside 1..9999-12-31, a
// negative or too large millisecond count or a formatting error. Other types: true, untouched.
bool DateTimeValueToText(void* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, const TFormatSettings& fs);
// Import of a float (7, a double) or BCD (8, Currency then `decimals` places) text written with
// `separator`. Other types: true, untouched.
bool TextToNumberValue(void* buffer, uint8_t dataType, uint8_t decimals, char separator,
                       const TFormatSettings& fs);
// Export of a float (general form, 15 digits) or BCD value (general Currency form, at most four
// decimals) with `separator`. A malformed or out-of-range BCD value raises (BcdToCurrency)
// instead of returning false. Other types: true, untouched.
bool NumberValueToText(void* buffer, uint8_t dataType, char separator, const TFormatSettings& fs);

// Date under a format of D, M and Y runs (either case) and one separator (the first character
// that is neither a letter of those nor a blank), e.g. dd/mm/yyyy, yyyy-mm-dd, d.m.yy. The text
// is split at the separator into three parts read as integers by their letters; text after the
// third part is not read. A year of at most 2 characters is placed with the two-digit-year
// window of fs. EConvertError "'%s' is not a valid date" quoting the text.
TDateTime ParseDateByFormat(std::string_view text, std::string_view dateFormat,
                            const TFormatSettings& fs);
// Time under a format of H, M, S and Z runs (hours, minutes, seconds, milliseconds), one
// separator, and "am"/"pm" switching to the 12-hour clock (hh:mm:ss.zzz, hh:mm am/pm). The text
// is split at the separator, or at "." when the rest holds no separator. A position named in
// the format is required. EConvertError "'%s' is not a valid time" quoting the text.
TDateTime ParseTimeByFormat(std::string_view text, std::string_view timeFormat);
// Date part before the first blank, time part after it; both must be there. EConvertError
// "'%s' is not a valid date and time", or the error of the part that failed.
TDateTime ParseDateTimeByFormat(std::string_view text, std::string_view dateFormat,
                                std::string_view timeFormat, const TFormatSettings& fs);

// The year of today's local date.
int CurrentCalendarYear();
// A year read from at most two digits, placed by the window: pivot = currentYear - window;
// year + (pivot div 100) * 100, plus 100 when window > 0 and that lies below the pivot.
int PlaceTwoDigitYear(int year, int currentYear, int window);

// The text with every `separator` replaced by fs.DecimalSeparator, read by the runtime's float
// reader (EConvertError when it is not a number or leaves the double range).
double TextToFloatWithSeparator(std::string_view text, char separator, const TFormatSettings& fs);
// As above with the Currency reader (rounded to the nearest ten-thousandth).
Currency TextToCurrencyWithSeparator(std::string_view text, char separator,
                                     const TFormatSettings& fs);
// FloatToStr / CurrToStr under fs with every fs.DecimalSeparator replaced by `separator`.
std::string FloatToTextWithSeparator(char separator, double value, const TFormatSettings& fs);
std::string CurrencyToTextWithSeparator(char separator, Currency value, const TFormatSettings& fs);

}  // namespace tb
