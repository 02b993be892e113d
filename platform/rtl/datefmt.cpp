/*
 * Turns date-time values into text by running a format string, and reads such text back. Writing
 * goes through one DateTimeWriter, whose Append walks the format, calls itself for formats named
 * inside it and adds to a single buffer. Reading moves a Scanner through ScanDate and ScanTime,
 * which share its position, so a time is read from where the date stopped. The Try functions
 * report failure by returning false, and their StrTo counterparts turn that into EConvertError.
 */
#include "platform/rtl/datefmt.h"

#include <cstring>

#include "platform/rtl/extended.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Changes ASCII letters alone; other bytes pass through as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The length test comes first, so a token cut off by the end of the format is a mismatch and not a
// read past the end.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view what) {
  if (at + what.size() > s.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Upper(s[at + i]) != Upper(what[i])) return false;
  return true;
}

// Pads but does not shorten: 5 with three digits gives "005", while 2004 with two digits stays
// "2004". Callers that want two digits of a year must reduce it first.
std::string Padded(int value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// One FormatDateTime run; formats named inside formats expand one level deep.
class DateTimeWriter {
 public:
  DateTimeWriter(TDateTime value, const TFormatSettings& fs) : value_(value), fs_(fs) {}

  // level_ is 1 while the caller's format runs and 2 inside a format it names; a third level
  // returns at once, which stops a setting that names itself from recursing without end. lastToken
  // and use12Hour are local, so a nested format starts with its own clock and its own reading of
  // m.
  void Append(std::string_view format) {
    if (level_ >= 2) return;
    ++level_;
    char lastToken = ' ';
    bool use12Hour = false;
    size_t i = 0;
    while (i < format.size()) {
      const char starter = format[i++];
      char token = Upper(starter);
      if (token >= 'A' && token <= 'Z') {
        // In "hh:mm:ss mm" the first mm follows H and becomes minutes, the second follows S and
        // stays the month. Separators and quoted text do not reach lastToken, so the colon does
        // not break the link.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // Consumes the rest of the run. It compares with the character as typed, so "dD" is two
      // tokens of length one.
      auto count = [&]() {
        int n = 1;
        while (i < format.size() && format[i] == starter) {
          ++i;
          ++n;
        }
        return n;
      };
      switch (token) {
        case 'Y': {
          int n = count();
          DecodeDateOnce();
          out_ += n <= 2 ? Padded(year_ % 100, 2) : Padded(year_, 4);
          break;
        }
        case 'M': {
          int n = count();
          DecodeDateOnce();
          // A month of 0, from a value outside the valid dates, still prints as zeros here, but
          // the names are skipped because the index would be -1.
          if (n <= 2) out_ += Padded(month_, n);
          else if (month_ >= 1) out_ += n == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
          break;
        }
        case 'D': {
          int n = count();
          if (n <= 2) {
            DecodeDateOnce();
            out_ += Padded(day_, n);
          } else if (n <= 4) {
            DecodeDateOnce();
            if (dayOfWeek_ >= 1) out_ += n == 3 ? fs_.ShortDayNames[dayOfWeek_ - 1] : fs_.LongDayNames[dayOfWeek_ - 1];
          } else {
            Append(n == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat);
          }
          break;
        }
        case 'H': {
          int n = count();
          DecodeTimeOnce();
          // Once set, the flag holds for the rest of this format, so an hour written after the
          // marker is on the 12-hour clock too.
          if (AmPmFollows(format, i)) use12Hour = true;
          int h = hour_;
          // Hour 0 becomes 12, 12 stays and 13 becomes 1.
          if (use12Hour) {
            if (h == 0) h = 12;
            else if (h > 12) h -= 12;
          }
          out_ += Padded(h, n > 2 ? 2 : n);
          break;
        }
        case 'N': {
          int n = count();
          DecodeTimeOnce();
          out_ += Padded(minute_, n > 2 ? 2 : n);
          break;
        }
        case 'S': {
          int n = count();
          DecodeTimeOnce();
          out_ += Padded(second_, n > 2 ? 2 : n);
          break;
        }
        case 'Z': {
          int n = count();
          DecodeTimeOnce();
          out_ += Padded(msec_, n > 3 ? 3 : n);
          break;
        }
        case 'T': {
          int n = count();
          Append(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat);
          break;
        }
        case 'A': {
          DecodeTimeOnce();
          // i already stands past the starter, so the token begins one character back. The marker
          // is copied out of the format itself, which keeps the case typed: for "AM/PM" at 13:05
          // the two characters from at + 3 give "PM".
          size_t at = i - 1;
          if (StartsWithNoCase(format, at, "am/pm")) {
            out_.append(format.substr(hour_ >= 12 ? at + 3 : at, 2));
            i = at + 5;
            use12Hour = true;
          } else if (StartsWithNoCase(format, at, "a/p")) {
            out_.append(format.substr(hour_ >= 12 ? at + 2 : at, 1));
            i = at + 3;
            use12Hour = true;
          } else if (StartsWithNoCase(format, at, "ampm")) {
            out_ += hour_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
            i = at + 4;
            use12Hour = true;
          } else {
            out_ += starter;
          }
          break;
        }
        case 'C': {
          // Run for its effect on i: "ccc" acts as a single c.
          count();
          Append(fs_.ShortDateFormat);
          DecodeTimeOnce();
          // Milliseconds are not looked at, so a value 45 ms past midnight prints as a date alone.
          if (hour_ != 0 || minute_ != 0 || second_ != 0) {
            out_ += ' ';
            Append(fs_.LongTimeFormat);
          }
          break;
        }
        case '/':
          if (fs_.DateSeparator != '\0') out_ += fs_.DateSeparator;
          break;
        case ':':
          if (fs_.TimeSeparator != '\0') out_ += fs_.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // The closing quote must be the same character as the opening one, so the other kind can
          // stand inside. Without a closing quote the literal runs to the end of the format.
          size_t close = format.find(starter, i);
          if (close == std::string_view::npos) close = format.size();
          out_.append(format.substr(i, close - i));
          i = close < format.size() ? close + 1 : close;
          break;
        }
        default:
          out_ += starter;
          break;
      }
    }
    --level_;
  }

  // Callable on an rvalue only, since it moves the buffer out and leaves the writer spent.
  std::string Result() && { return std::move(out_); }

 private:
  // True when, before the next h (outside quotes), an am/pm, a/p or ampm token follows.
  static bool AmPmFollows(std::string_view format, size_t from) {
    // Holds the quote character while inside a literal, whose letters must not count as an hour or
    // a marker.
    char quote = 0;
    for (size_t p = from; p < format.size(); ++p) {
      char c = format[p];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == 'a' || c == 'A') {
        // The first unquoted a settles the answer: in "h a am/pm" the lone a gives false and the
        // hour stays on the 24-hour clock.
        return StartsWithNoCase(format, p, "am/pm") || StartsWithNoCase(format, p, "a/p") ||
               StartsWithNoCase(format, p, "ampm");
      } else if (c == 'h' || c == 'H') {
        return false;
      }
    }
    return false;
  }

  // Decodes on first need and keeps the fields, so nested formats reuse them and a format with
  // time tokens alone does no date work.
  void DecodeDateOnce() {
    if (dateDecoded_) return;
    DecodeDateFully(value_, year_, month_, day_, dayOfWeek_);
    dateDecoded_ = true;
  }
  void DecodeTimeOnce() {
    if (timeDecoded_) return;
    DecodeTime(value_, hour_, minute_, second_, msec_);
    timeDecoded_ = true;
  }

  TDateTime value_;
  // Held by reference: the settings must outlive the writer.
  const TFormatSettings& fs_;
  std::string out_;
  int level_ = 0;
  bool dateDecoded_ = false, timeDecoded_ = false;
  int year_ = 0, month_ = 0, day_ = 0, dayOfWeek_ = 0;
  int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

// ---- Readers --------------------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first of these letters decides, with E counting as a year letter like Y. "dd/mm/yyyy" gives
// DMY at its first character.
DateOrder GetDateOrder(std::string_view format) {
  for (char c : format) {
    switch (Upper(c)) {
      case 'E':
      case 'Y':
        return DateOrder::YMD;
      case 'M':
        return DateOrder::MDY;
      case 'D':
        return DateOrder::DMY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

// A cursor over text it does not own. Number, Char and Text skip blanks first and move past their
// item on success only, so a caller can try one optional part after another.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  bool AtEnd() const { return pos_ >= s_.size(); }
  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  // Up to four digits' worth (the reading stops once the number reaches 1000).
  bool Number(int& value, int& length) {
    Blanks();
    size_t i = pos_;
    // n is below 1000 before each step, so it cannot exceed 9,999. From "12345" it takes 1234 and
    // leaves the 5, which the caller's end check then rejects.
    int n = 0;
    while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9' && n < 1000) n = n * 10 + (s_[i++] - '0');
    if (i == pos_) return false;
    // Counts leading zeros too, which is how a year written 005 is told from 5.
    length = static_cast<int>(i - pos_);
    pos_ = i;
    value = n;
    return true;
  }
  bool Char(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Text(std::string_view symbol) {
    // An empty marker string would otherwise match everywhere and turn plain times into AM ones.
    if (symbol.empty()) return false;
    Blanks();
    if (pos_ + symbol.size() <= s_.size() && AnsiSameText(s_.substr(pos_, symbol.size()), symbol)) {
      pos_ += symbol.size();
      return true;
    }
    return false;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool ScanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs) {
  DateOrder order = GetDateOrder(fs.ShortDateFormat);
  int n1, n2, n3, l1, l2, l3;
  if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2))) return false;
  int y, m, d;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    int yearLength;
    switch (order) {
      case DateOrder::MDY: y = n3; yearLength = l3; m = n1; d = n2; break;
      case DateOrder::DMY: y = n3; yearLength = l3; m = n2; d = n1; break;
      default:             y = n1; yearLength = l1; m = n2; d = n3; break;
    }
    // The window starts at pivot. With a current year of 2030 and a window of 50, pivot is 1980
    // and the base 1900: 80 gives 1980, while 79 gives 1979, which is below pivot and becomes
    // 2079. With a window of 0 the year simply takes the current century.
    if (yearLength <= 2) {
      int pivot = CurrentYear() - fs.TwoDigitYearCenturyWindow;
      y += pivot / 100 * 100;
      if (fs.TwoDigitYearCenturyWindow > 0 && y < pivot) y += 100;
    }
  } else {
    y = CurrentYear();
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  // The result is ignored because this separator is optional. Dropping the blanks after it lets
  // AtEnd hold, or leaves the scanner at the start of a time.
  sc.Char(fs.DateSeparator);
  sc.Blanks();
  // Range checks are left to the encoder, so 31/06 fails here and not during scanning.
  return TryEncodeDate(y, m, d, date);
}

bool ScanTime(Scanner& sc, TDateTime& time, const TFormatSettings& fs) {
  // -1 means no marker yet; otherwise this is the number of hours to add, 0 or 12.
  int baseHour = -1;
  if (sc.Text(fs.TimeAMString) || sc.Text("AM")) baseHour = 0;
  else if (sc.Text(fs.TimePMString) || sc.Text("PM")) baseHour = 12;
  if (baseHour >= 0) sc.Blanks();
  int hour, minute = 0, second = 0, msec = 0, length;
  if (!sc.Number(hour, length)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(minute, length)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(second, length)) return false;
      // The digits are a plain count of milliseconds, not a decimal fraction: ".5" means 5 ms, not
      // half a second.
      if (sc.Char(fs.DecimalSeparator) && !sc.Number(msec, length)) return false;
    }
  }
  // Looked for only when none came first, so in "AM 1:05 PM" the PM stays unread and the end check
  // fails.
  if (baseHour < 0) {
    if (sc.Text(fs.TimeAMString) || sc.Text("AM")) baseHour = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text("PM")) baseHour = 12;
  }
  if (baseHour >= 0) {
    if (hour == 0 || hour > 12) return false;
    // Taking 12 as 0 before adding makes 12 AM hour 0 and 12 PM hour 12, while 1 PM becomes 13.
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  sc.Blanks();
  return TryEncodeTime(hour, minute, second, msec, time);
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  DateTimeWriter writer(value, fs);
  writer.Append(format.empty() ? std::string_view("C") : format);
  return std::move(writer).Result();
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
  Scanner sc(text);
  // Scanned into a local, so result keeps its old value on failure.
  TDateTime date;
  if (!ScanDate(sc, date, fs) || !sc.AtEnd()) return false;
  result = date;
  return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
  TDateTime result;
  if (!TryStrToDate(text, result, fs)) throw EConvertError(MessageWithText(SInvalidDate, std::string(text)));
  return result;
}

bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime time;
  if (!ScanTime(sc, time, fs) || !sc.AtEnd()) return false;
  result = time;
  return true;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime result;
  if (!TryStrToTime(text, result, fs)) throw EConvertError(MessageWithText(SInvalidTime, std::string(text)));
  return result;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime date, time = 0;
  if (ScanDate(sc, date, fs) && (sc.AtEnd() || (ScanTime(sc, time, fs) && sc.AtEnd()))) {
    // In a negative value the time part counts away from zero: 29/12/1899 06:00 is day -1 with
    // 0.25, giving -1.25 and not -0.75. The sum is formed in Extended and then converted to
    // double.
    result = static_cast<double>(date >= 0 ? static_cast<Extended>(date) + time
                                           : static_cast<Extended>(date) - time);
    return true;
  }
  // Starts again from the beginning of the text, since the scanner above may have moved before
  // failing.
  return TryStrToTime(text, result, fs);
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime result;
  if (!TryStrToDateTime(text, result, fs))
    throw EConvertError(MessageWithText(SInvalidDateTime, std::string(text)));
  return result;
}

}  // namespace tb
