// Format settings: the value that decides how numbers, money and dates are written and read.
//
// A plain value type, passed explicitly to every conversion; there is no process-wide mutable
// copy. Text fields are Windows-1252 bytes. DefaultFormatSettings() is fixed and the same on every
// machine: it is the program's own setting (day/month/year dates with "/", 24-hour times with
// ":", "." decimals, "," thousands, English month and day names), not the machine's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tb {

struct TFormatSettings {
  std::string CurrencyString = "$";     // symbol placed by CurrencyFormat / NegCurrFormat
  uint8_t CurrencyFormat = 0;           // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;            // 0..15, the classic negative money layouts ("($1)" = 0)
  char ThousandSeparator = ',';         // '\0' = none
  char DecimalSeparator = '.';
  int32_t CurrencyDecimals = 2;
  char DateSeparator = '/';             // what "/" in a date format writes and StrToDate expects
  char TimeSeparator = ':';             // what ":" in a time format writes and StrToTime expects
  char ListSeparator = ',';
  std::string ShortDateFormat = "dd/mm/yyyy";       // "ddddd" and "c"; decides StrToDate's order
  std::string LongDateFormat = "dddd, mmmm dd, yyyy";  // "dddddd"
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:mm";            // "t" (m after h means minutes)
  std::string LongTimeFormat = "hh:nn:ss";          // "tt" and the time of "c"
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January", "February", "March",
                                                "April",   "May",      "June",
                                                "July",    "August",   "September",
                                                "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
  // Placing of two-digit years by StrToDate: pivot = current year - window; year += pivot div
  // 100 * 100; then, when window > 0 and year < pivot, year += 100 (window 50 in 2024: 74 is
  // 1974, 73 is 2073). Window 0 puts every two-digit year in the pivot's century.
  int32_t TwoDigitYearCenturyWindow = 50;

  bool operator==(const TFormatSettings&) const = default;
};

// The fixed program default described at the top. One shared constant: conversions take it as
// their default argument on every call, so it must not be built anew each time. Copy it to change
// a setting.
inline const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings settings{};
  return settings;
}

}  // namespace tb
