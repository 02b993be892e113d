/*
 * Converts field values between text and stored numbers in the caller's buffer. The buffer
 * functions copy the text or value out first, convert it, and only then write the result over the
 * same bytes. The text parsers raise on bad input and the buffer functions around them turn that
 * into false; the BCD load on export stands outside that guard. Dates and times pass through
 * TDateTime and a time stamp, numbers through the double or Currency readers and writers, with the
 * separator swapped for the one in the settings. No state is kept between calls.
 */
#include "engine/storage/convert/fieldconv.h"

#include <cstring>
#include <exception>

#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/convert/textformat.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr size_t kMaxBufferText = FIELD_TEXT_BUFFER_SIZE - 1;
constexpr int32_t kMaxDayNumber = 3652059;  // 9999-12-31

// strnlen stops at 255 bytes, so text without a zero in that range is cut and not read further.
// The copy matters because the result later goes over the same bytes.
std::string ReadBufferText(const void* buffer) {
  const char* p = static_cast<const char*>(buffer);
  return std::string(p, strnlen(p, kMaxBufferText));
}

// Longer text is cut without an error; the zero then lands on index 255, the last byte of the
// smallest buffer allowed.
void WriteBufferText(void* buffer, const std::string& text) {
  const size_t n = text.size() < kMaxBufferText ? text.size() : kMaxBufferText;
  char* p = static_cast<char*>(buffer);
  std::memcpy(p, text.data(), n);
  p[n] = '\0';
}

bool IsDateTimeType(uint8_t dataType) {
  return dataType == FLD_DATE || dataType == FLD_TIME || dataType == FLD_TIMESTAMP;
}

[[noreturn]] void RaiseInvalid(const char* messageTemplate, std::string_view text) {
  RaiseConvertError(messageTemplate, text);
}

// The runtime's integer reading of one part of a date or time; false when it does not read.
bool ReadPart(const std::string& part, int& value) {
  int32_t v = 0;
  if (!TryStrToInt(part, v)) return false;
  value = v;
  return true;
}

// Cuts the part before the first `separator` off `rest`; without one the whole rest.
std::string CutPart(std::string& rest, char separator) {
  // "30/06/2004" gives "30" and leaves "06/2004". Once nothing is left, further calls return an
  // empty part, which is how a missing part comes to fail as a number. A separator of 0 takes the
  // whole rest.
  const size_t at = separator ? rest.find(separator) : std::string::npos;
  std::string part;
  if (at == std::string::npos) {
    part.swap(rest);
  } else {
    part = rest.substr(0, at);
    rest.erase(0, at + 1);
  }
  return part;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// One order letter of a date or time format: a run of the same letter (either case) fills one
// position; letters after the last position are ignored.
template <size_t N>
void AddOrderLetter(char (&letters)[N], int& position, char letter) {
  // `position` is the index of the last letter filled, -1 before the first. Only that letter is
  // compared, so "dd/mm/yyyy" gives D, M, Y, and a letter that returns after another takes a new
  // position.
  if (position >= 0 && letters[position] == letter) return;
  if (position + 1 < static_cast<int>(N)) letters[++position] = letter;
}

}  // namespace

// Splitting through the time stamp gives the right day for negative values too: -1.25 is day -1 at
// 06:00. Types other than date and time take the double branch, so callers test the type first.
// Writes 4 bytes for a date or time and 8 otherwise.
void StoreDateTime(void* buffer, uint8_t dataType, TDateTime value) {
  const TTimeStamp ts = DateTimeToTimeStamp(value);
  switch (dataType) {
    case FLD_DATE:
      StoreUnaligned<int32_t>(buffer, ts.Date);
      break;
    case FLD_TIME:
      StoreUnaligned<int32_t>(buffer, ts.Time);
      break;
    default:
      StoreUnaligned<double>(buffer, static_cast<double>(TimeStampToMSecs(ts)));
      break;
  }
}

// --- Engine text to stored values ----------------------------------------------------------------

bool EngineTextToStoredValue(void* buffer, uint8_t dataType) {
  if (!IsDateTimeType(dataType)) return true;
  try {
    const std::string text = ReadBufferText(buffer);
    TDateTime value;
    if (dataType == FLD_DATE)
      value = EngineTextToDate(text);
    else if (dataType == FLD_TIME)
      value = EngineTextToTime(text);
    else
      value = EngineTextToDateTime(text);
    StoreDateTime(buffer, dataType, value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Dates and times under formats -----------------------------------------------------------------

int CurrentCalendarYear() { return CurrentYear(); }

int PlaceTwoDigitYear(int year, int currentYear, int window) {
  // With 2024 and a window of 50 the pivot is 1974. Year 74 becomes 1974 and stays; 73 becomes
  // 1973, lies below the pivot and moves to 2073.
  const int pivot = currentYear - window;
  year += (pivot / 100) * 100;
  if (window > 0 && year < pivot) year += 100;
  return year;
}

// Works in two passes: the format gives the order of the letters and the separator, then the text
// is cut into parts that are read in that order. A letter the format does not name leaves its
// value at 0.
TDateTime ParseDateByFormat(std::string_view text, std::string_view dateFormat,
                            const TFormatSettings& fs) {
  char letters[3] = {0, 0, 0};
  int position = -1;
  char separator = 0;
  for (char c : dateFormat) {
    const char u = UpperAscii(c);
    if (u == 'D' || u == 'M' || u == 'Y')
      AddOrderLetter(letters, position, u);
    else if (c != ' ' && separator == 0)
      separator = c;
  }

  int day = 0, month = 0, year = 0;
  size_t yearLength = 4;
  std::string rest(text);
  for (char letter : letters) {
    const std::string part = CutPart(rest, separator);
    int value = 0;
    if (letter == 0) continue;
    if (!ReadPart(part, value)) RaiseInvalid(SInvalidDate, text);
    if (letter == 'D') day = value;
    if (letter == 'M') month = value;
    if (letter == 'Y') {
      year = value;
      yearLength = part.size();
    }
  }
  // The length of the written part decides, not its value: "74" is placed by the window, "0074"
  // stays year 74.
  if (yearLength <= 2)
    year = PlaceTwoDigitYear(year, CurrentCalendarYear(), fs.TwoDigitYearCenturyWindow);
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) RaiseInvalid(SInvalidDate, text);
  return result;
}

TDateTime ParseTimeByFormat(std::string_view text, std::string_view timeFormat) {
  char letters[4] = {0, 0, 0, 0};
  int position = -1;
  char separator = 0;
  bool twelveHour = false;
  for (size_t i = 0; i < timeFormat.size(); ++i) {
    const char c = timeFormat[i];
    const char u = UpperAscii(c);
    if (u == 'A' || u == 'P') {
      if (i + 1 < timeFormat.size() && UpperAscii(timeFormat[i + 1]) == 'M') {
        twelveHour = true;
        ++i;  // the M of AM/PM is no order letter
      }
    } else if (u == 'H' || u == 'M' || u == 'S' || u == 'Z') {
      AddOrderLetter(letters, position, u);
    } else if (c != ' ' && separator == 0) {
      separator = c;
    }
  }

  bool pm = false;
  int hour = 0, minute = 0, second = 0, msec = 0;
  std::string rest(text);
  for (char letter : letters) {
    // Tested anew for each part. Under hh:mm:ss:zzz the text "10:30:15.5" gives 10 and 30 at the
    // colon; the rest "15.5" holds none and splits at the point into 15 and 5, read as 5
    // milliseconds.
    const bool hasSeparator = separator != 0 && rest.find(separator) != std::string::npos;
    std::string part = CutPart(rest, hasSeparator ? separator : '.');
    // The marker is taken out before the number is read, so "05 pm" becomes "05". This stands
    // before the test for an unused position, so a marker in a part the format does not name still
    // counts: "1:05:00 pm" under hh:mm am/pm is 13:05.
    if (twelveHour) {
      const std::string upper = UpperCase(part);
      size_t at = upper.find("AM");
      if (at != std::string::npos) {
        pm = false;
      } else {
        at = upper.find("PM");
        if (at != std::string::npos) pm = true;
      }
      if (at != std::string::npos) part = Trim(part.erase(at, 2));
    }
    if (letter == 0) continue;
    int value = 0;
    if (!ReadPart(part, value)) RaiseInvalid(SInvalidTime, text);
    if (letter == 'H') hour = value;
    if (letter == 'M') minute = value;
    if (letter == 'S') second = value;
    if (letter == 'Z') msec = value;
  }
  if (twelveHour) {
    // 12 AM is hour 0 and 12 PM hour 12. Without a marker `pm` stays false, so "12:15" reads as
    // 00:15. 13 PM becomes 25, which TryEncodeTime turns down.
    if (hour == 12)
      hour = pm ? 12 : 0;
    else if (pm)
      hour += 12;
  }
  TDateTime result;
  if (hour < 0 || minute < 0 || second < 0 || msec < 0 ||
      !TryEncodeTime(hour, minute, second, msec, result))
    RaiseInvalid(SInvalidTime, text);
  return result;
}

TDateTime ParseDateTimeByFormat(std::string_view text, std::string_view dateFormat,
                                std::string_view timeFormat, const TFormatSettings& fs) {
  // Only the first blank splits, so "1:05 pm" keeps its own blank in the time part. A leading
  // blank leaves the date part empty and fails.
  const size_t blank = text.find(' ');
  const std::string_view datePart = text.substr(0, blank);
  const std::string_view timePart =
      blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  if (datePart.empty() || timePart.empty() || dateFormat.empty() || timeFormat.empty())
    RaiseInvalid(SInvalidDateTime, text);
  // A date before 1899-12-30 is negative and carries its time of day by magnitude, so the time
  // is put on the date rather than added to it.
  TDateTime result = ParseDateByFormat(datePart, dateFormat, fs);
  ReplaceTime(result, ParseTimeByFormat(timePart, timeFormat));
  return result;
}

bool TextToDateTimeValue(void* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, const TFormatSettings& fs) {
  if (!IsDateTimeType(dataType)) return true;
  try {
    const std::string text = ReadBufferText(buffer);
    TDateTime value;
    if (dataType == FLD_DATE)
      value = ParseDateByFormat(text, dateFormat, fs);
    else if (dataType == FLD_TIME)
      value = ParseTimeByFormat(text, timeFormat);
    else
      value = ParseDateTimeByFormat(text, dateFormat, timeFormat, fs);
    StoreDateTime(buffer, dataType, value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool DateTimeValueToText(void* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, const TFormatSettings& fs) {
  if (!IsDateTimeType(dataType)) return true;
  try {
    TTimeStamp ts;
    std::string format;
    if (dataType == FLD_DATE) {
      ts.Date = LoadUnaligned<int32_t>(buffer);
      format = dateFormat;
    } else if (dataType == FLD_TIME) {
      // A stored time has no day; 1 is the smallest that passes the range check below.
      ts.Date = 1;
      ts.Time = LoadUnaligned<int32_t>(buffer);
      format = timeFormat;
    } else {
      int64_t msecs = 0;
      if (!TryRoundToInt64(LoadUnaligned<double>(buffer), msecs) || msecs < 0) return false;
      ts = MSecsToTimeStamp(msecs);
      format = std::string(dateFormat) + " " + std::string(timeFormat);
    }
    // Milliseconds of 86,400,000 would be midnight of the next day and are refused. A timestamp
    // smaller than one day's milliseconds, such as 1000, gives day 0 and fails here too.
    if (ts.Date < 1 || ts.Date > kMaxDayNumber || ts.Time < 0 || ts.Time >= MSecsPerDay)
      return false;
    WriteBufferText(buffer, FormatDateTime(format, TimeStampToDateTime(ts), fs));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Numbers under a separator ---------------------------------------------------------------------

namespace {

std::string ReplaceChar(std::string_view text, char from, char to) {
  std::string result(text);
  if (from != to)
    for (char& c : result)
      if (c == from) c = to;
  return result;
}

}  // namespace

double TextToFloatWithSeparator(std::string_view text, char separator, const TFormatSettings& fs) {
  // With separator ',' and a '.' in the settings, "1,5" becomes "1.5", while "1.234,5" becomes
  // "1.234.5" and does not read.
  const std::string local = ReplaceChar(text, separator, fs.DecimalSeparator);
  double value = 0;
  if (!TryStrToFloat(local, value, fs)) RaiseConvertError(SInvalidFloat, local);
  return value;
}

Currency TextToCurrencyWithSeparator(std::string_view text, char separator,
                                     const TFormatSettings& fs) {
  return StrToCurr(ReplaceChar(text, separator, fs.DecimalSeparator), fs);
}

std::string FloatToTextWithSeparator(char separator, double value, const TFormatSettings& fs) {
  return ReplaceChar(FloatToStr(value, fs), fs.DecimalSeparator, separator);
}

std::string CurrencyToTextWithSeparator(char separator, Currency value,
                                        const TFormatSettings& fs) {
  return ReplaceChar(CurrToStr(value, fs), fs.DecimalSeparator, separator);
}

bool TextToNumberValue(void* buffer, uint8_t dataType, uint8_t decimals, char separator,
                       const TFormatSettings& fs) {
  if (dataType != FLD_FLOAT && dataType != FLD_BCD) return true;
  try {
    const std::string text = ReadBufferText(buffer);
    if (dataType == FLD_FLOAT) {
      StoreUnaligned<double>(buffer, TextToFloatWithSeparator(text, separator, fs));
    } else {
      TBcd bcd;
      // Two steps round here: first the Currency reader to four decimals, then this call to
      // `decimals`, so 12.345 with 2 decimals is stored as 12.34.
      CurrencyToBcd(decimals, bcd, TextToCurrencyWithSeparator(text, separator, fs));
      StoreUnaligned<TBcd>(buffer, bcd);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool NumberValueToText(void* buffer, uint8_t dataType, char separator,
                       const TFormatSettings& fs) {
  if (dataType != FLD_FLOAT && dataType != FLD_BCD) return true;
  // A BCD value that does not convert is a fault of the stored value, not of the text: it is
  // reported to the caller as raised.
  Currency money;
  if (dataType == FLD_BCD) money = BcdToCurrency(LoadUnaligned<TBcd>(buffer));
  try {
    const std::string text = dataType == FLD_FLOAT
                                 ? FloatToTextWithSeparator(separator, LoadUnaligned<double>(buffer), fs)
                                 : CurrencyToTextWithSeparator(separator, money, fs);
    WriteBufferText(buffer, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tb
