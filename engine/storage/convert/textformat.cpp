/*
 * Writes dates, times, Booleans, floats and Currency as text that ignores regional settings, and
 * reads them back. The date and time readers come in two layers: the Try functions split the text
 * at its separators and report failure as false, and the public readers turn that false into an
 * EConvertError quoting the whole input. Timestamps are built from the date and time routines in
 * both directions. The float and Currency routines hand their work to the runtime and share one
 * settings object, created on first use.
 */
#include "engine/storage/convert/textformat.h"

#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// A part of a date or time: the platform's integer conversion, never negative.
bool ReadPart(std::string_view text, int& value) {
  int32_t v;
  // The sign check matters for a text such as "2004-06--3", whose day part "-3" is a valid
  // integer. On failure `value` keeps its old content.
  if (!TryStrToInt(text, v) || v < 0) return false;
  value = v;
  return true;
}

std::string TwoDigits(int value) {
  std::string s = IntToStr(value);
  return s.size() < 2 ? "0" + s : s;
}

bool TryEngineTextToDate(std::string_view text, TDateTime& result) {
  // The text is cut at the first two dashes only, and the day takes everything behind them.
  // "2004-06-03 12:00" therefore fails on the day part "03 12:00", and a leading dash fails on an
  // empty year.
  const size_t first = text.find('-');
  if (first == std::string_view::npos) return false;
  const std::string_view rest = text.substr(first + 1);
  const size_t second = rest.find('-');
  if (second == std::string_view::npos) return false;
  int year, month, day;
  // The && chain stops at the first bad part, so TryEncodeDate never sees an unset number. It also
  // decides whether the day exists in that month and year.
  return ReadPart(text.substr(0, first), year) && ReadPart(rest.substr(0, second), month) &&
         ReadPart(rest.substr(second + 1), day) && TryEncodeDate(year, month, day, result);
}

bool TryEngineTextToTime(std::string_view text, TDateTime& result) {
  std::string s(text);
  // The marker is searched in an upper-case copy but erased from `s`, so both strings must have
  // the same length and positions.
  const std::string upper = UpperCase(s);
  bool twelveHour = false, pm = false;
  size_t marker = upper.find("AM");
  if (marker == std::string::npos) {
    marker = upper.find("PM");
    pm = marker != std::string::npos;
  }
  if (marker != std::string::npos) {
    twelveHour = true;
    s.erase(marker, 2);
  }
  // Erasing the marker leaves the blank beside it: "AM 9:15" becomes " 9:15" and "12:00 PM"
  // becomes "12:00 ".
  s = Trim(s);

  const size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  // Seconds and milliseconds start at 0 because the text may stop after the minutes.
  int hour, minute, second = 0, msec = 0;
  if (!ReadPart(std::string_view(s).substr(0, colon), hour)) return false;
  const std::string_view rest = std::string_view(s).substr(colon + 1);
  const size_t colon2 = rest.find(':');
  if (colon2 == std::string_view::npos) {
    if (!ReadPart(rest, minute)) return false;
  } else {
    if (!ReadPart(rest.substr(0, colon2), minute)) return false;
    const std::string_view seconds = rest.substr(colon2 + 1);
    // A dot is looked for only behind the second colon, so "12:30.5" fails on the minute part
    // "30.5".
    const size_t dot = seconds.find('.');
    if (dot == std::string_view::npos) {
      if (!ReadPart(seconds, second)) return false;
    } else if (!ReadPart(seconds.substr(0, dot), second) ||
               !ReadPart(seconds.substr(dot + 1), msec)) {
      return false;
    }
  }
  // 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13. "13:00 PM" becomes hour 25, which
  // the range check below refuses, so that check has to come after this step.
  if (twelveHour) {
    if (hour == 12)
      hour = pm ? 12 : 0;
    else if (pm)
      hour += 12;
  }
  return hour < 24 && minute < 60 && second < 60 && msec < 1000 &&
         TryEncodeTime(hour, minute, second, msec, result);
}

}  // namespace

void RaiseConvertError(const char* messageTemplate, std::string_view text) {
  throw EConvertError(MessageWithText(messageTemplate, std::string(text)));
}

const TFormatSettings& EngineFormatSettings() {
  // The lambda runs once, on the first call, and C++ guards that initialization between threads.
  // The returned reference stays valid until the program ends.
  static const TFormatSettings settings = [] {
    TFormatSettings fs;
    fs.CurrencyString.clear();
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.ThousandSeparator = ',';
    fs.DecimalSeparator = '.';
    fs.CurrencyDecimals = 2;
    fs.DateSeparator = '-';
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongDateFormat = "dddd, mmmm dd, yyyy";
    fs.TimeAMString = "AM";
    fs.TimePMString = "PM";
    fs.TimeSeparator = ':';
    fs.ShortTimeFormat = "hh:mm";
    fs.LongTimeFormat = "hh:mm:ss";
    return fs;
  }();
  return settings;
}

std::string DateToEngineText(TDateTime value) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  std::string y = IntToStr(year);
  // The size test also keeps the unsigned subtraction from wrapping. Year 99 gets two zeros and
  // becomes "0099".
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  return y + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string TimeToEngineText(TDateTime value) {
  int hour, minute, second, msec;
  DecodeTime(value, hour, minute, second, msec);
  std::string result = TwoDigits(hour) + ":" + TwoDigits(minute);
  // Seconds are written whenever milliseconds follow, so that no part of the time is lost.
  if (second != 0 || msec != 0) result += ":" + TwoDigits(second);
  if (msec != 0) {
    // Milliseconds run from 0 to 999, so `z` has at most three digits and the padding count cannot
    // wrap: 5 is written as ".005".
    std::string z = IntToStr(msec);
    result += "." + std::string(3 - z.size(), '0') + z;
  }
  return result;
}

std::string DateTimeToEngineText(TDateTime value) {
  return DateToEngineText(value) + " " + TimeToEngineText(value);
}

TDateTime EngineTextToDate(std::string_view text) {
  TDateTime result;
  // `result` is unset until the Try function succeeds; RaiseConvertError does not return, so an
  // unset value is never handed out.
  if (!TryEngineTextToDate(text, result)) RaiseConvertError(SInvalidDate, text);
  return result;
}

TDateTime EngineTextToTime(std::string_view text) {
  TDateTime result;
  if (!TryEngineTextToTime(text, result)) RaiseConvertError(SInvalidTime, text);
  return result;
}

TDateTime EngineTextToDateTime(std::string_view text) {
  // Both halves start at 0, so a half that the text leaves out adds nothing to the sum.
  TDateTime date = 0, time = 0;
  bool ok;
  // The split is at the first blank, so "2004-06-30 10:30 PM" passes "10:30 PM" whole to the time
  // reader. A trailing blank after a date leaves an empty time, which fails.
  const size_t blank = text.find(' ');
  if (blank != std::string_view::npos)
    ok = TryEngineTextToDate(text.substr(0, blank), date) &&
         TryEngineTextToTime(text.substr(blank + 1), time);
  else if (text.find(':') != std::string_view::npos)
    ok = TryEngineTextToTime(text, time);
  else
    ok = TryEngineTextToDate(text, date);
  if (!ok) RaiseConvertError(SInvalidDateTime, text);
  // A date before 1899-12-30 is negative and its time counts by magnitude.
  return date < 0 ? date - time : date + time;
}

std::string BoolToEngineText(bool flag) { return flag ? "True" : "False"; }

bool EngineTextToBool(std::string_view text) {
  if (SameText(text, "TRUE")) return true;
  if (SameText(text, "FALSE")) return false;
  // No return follows because RaiseConvertError is declared [[noreturn]].
  RaiseConvertError(SInvalidBoolean, text);
}

std::string FloatToEngineText(Extended value) { return FloatToStr(value, EngineFormatSettings()); }

Extended EngineTextToFloat(std::string_view text) {
  return StrToFloat(text, EngineFormatSettings());
}

std::string CurrencyToEngineText(Currency value) {
  return CurrToStr(value, EngineFormatSettings());
}

Currency EngineTextToCurrency(std::string_view text) {
  return StrToCurr(text, EngineFormatSettings());
}

}  // namespace tb
