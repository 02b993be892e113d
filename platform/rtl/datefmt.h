// Dates and times as text: the runtime's format language and its date and time readers.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

// Writes value by a format; letters are case-insensitive, repeats are counted on the same
// character as typed:
//  d dd       day 1..31 / 01..31        ddd dddd   fs.ShortDayNames / fs.LongDayNames
//  ddddd      fs.ShortDateFormat        dddddd     fs.LongDateFormat
//  m mm       month 1..12 / 01..12      mmm mmmm   fs.ShortMonthNames / fs.LongMonthNames
//             (m or mm right after an h or hh token, letters only counted, means minutes)
//  yy yyyy    year mod 100, 2 digits / year, 4 digits (y and yyy act as yy and yyyy)
//  h hh       hour 0..23 / 00..23 (1..12 when an am/pm token follows before the next h)
//  n nn       minute 0..59 / 00..59     s ss       second
//  z zzz      millisecond 0..999 / 000..999
//  am/pm a/p  "am"/"pm" or "a"/"p" in the case written, 12-hour clock
//  ampm       fs.TimeAMString / fs.TimePMString, 12-hour clock
//  c          ddddd, then " " and tt unless hours, minutes and seconds are all 0
//  t tt       fs.ShortTimeFormat / fs.LongTimeFormat
//  /  :       fs.DateSeparator / fs.TimeSeparator
//  "..." '...'  literal text; any other character is copied.
// Formats named inside formats (c, ddddd, t...) expand one level deep only. An empty format
// means "c". Date parts of a value outside the valid dates write as zeros.
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);
// FormatDateTime("ddddd"), ("tt") and ("c").
std::string DateToStr(TDateTime value, const TFormatSettings& fs);
std::string TimeToStr(TDateTime value, const TFormatSettings& fs);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Date readers. The order of the numbers is that of the first D, M or Y letter of
// fs.ShortDateFormat (D: day-month-year, Y: year-month-day, M or none: month-day-year); the
// numbers are separated by fs.DateSeparator with spaces allowed around them. Two numbers are a
// day and month of the current year (month-day unless the order is day-month-year). A year of
// one or two digits is placed with fs.TwoDigitYearCenturyWindow (see formatsettings.h); three or
// more digits are taken as written. One separator may follow the date. The whole text must be
// used.
bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs);
// EConvertError "'%s' is not a valid date".
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs);
// h[:n[:s[<fs.DecimalSeparator>z]]] separated by fs.TimeSeparator, spaces allowed between parts,
// an optional fs.TimeAMString / fs.TimePMString or "AM" / "PM" (any case) before or after; with
// a marker the hour must be 1..12 (12 AM is midnight). The whole text must be used.
bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& fs);
// EConvertError "'%s' is not a valid time".
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs);
// A date, optionally followed by a time (the time added, or subtracted from a negative date),
// or else a time alone. The whole text must be used.
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs);
// EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs);

}  // namespace tb
