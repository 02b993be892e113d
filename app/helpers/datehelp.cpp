/*
 * Splits dates into calendar parts and turns dates, clock times and elapsed times into fixed
 * texts, with one reader for the way back. The date functions build on SplitDate, so a time of day
 * never reaches their results; DateTimeToIso decodes it separately and appends it. Nothing here
 * keeps state between calls.
 */
#include "app/helpers/datehelp.h"

#include "app/helpers/datearith.h"

#include "app/helpers/texthelp.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// "n Word" with an "s" unless n is 1.
std::string Counted(int64_t n, const char* word) {
  return IntToStr(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

TDateTime FirstOfMonth(TDateTime d) {
  TYmd p = SplitDate(d);
  return EncodeDate(p.Year, p.Month, 1);
}

TDateTime EndOfMonth(TDateTime d) {
  TYmd p = SplitDate(d);
  return EncodeDate(p.Year, p.Month, DaysInMonth(p.Year, p.Month));
}

int32_t YearOfDate(TDateTime d) { return SplitDate(d).Year; }
int32_t MonthOfDate(TDateTime d) { return SplitDate(d).Month; }
int32_t DayOfDate(TDateTime d) { return SplitDate(d).Day; }

int32_t DatePart(std::string_view part, TDateTime d) {
  TYmd p = SplitDate(d);
  if (part == "year") return p.Year;
  if (part == "month") return p.Month;
  if (part == "all") return p.Year * 10000 + p.Month * 100 + p.Day;
  return p.Day;
}

int32_t MonthSpan(TDateTime later, TDateTime earlier) {
  return MonthOfDate(later) - MonthOfDate(earlier) + 1;
}

std::string DmyText(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d, DefaultFormatSettings()); }

std::string DateToIso(TDateTime d) {
  TYmd p = SplitDate(d);
  return IntToStr(p.Year) + "-" + ZeroPad(p.Month, 2) + "-" + ZeroPad(p.Day, 2);
}

std::string DateTimeToIso(TDateTime d) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(d, hour, minute, second, msec);
  return DateToIso(d) + " " + ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2) + ":" +
         ZeroPad(second, 2);
}

TDateTime IsoOrDmyTextToDate(std::string_view text) {
  std::string dmy;
  // Positions count from 1: in "2024-03-05" the day starts at 9, the month at 6 and the year at 1.
  // Both forms are rebuilt as day/month/year, so a single StrToDate call decides whether the day
  // exists.
  if (text.find('-') != std::string_view::npos)
    dmy = Copy(text, 9, 2) + "/" + Copy(text, 6, 2) + "/" + Copy(text, 1, 4);
  else
    dmy = Copy(text, 1, 2) + "/" + Copy(text, 4, 2) + "/" + Copy(text, 7, 4);
  return StrToDate(dmy, DefaultFormatSettings());
}

std::string TimeTo12Hour(std::string_view text) {
  std::string lower = LowerCase(text);
  if (Pos("am", lower) > 0 || Pos("pm", lower) > 0) return lower;
  const int64_t colon = Pos(":", lower);
  if (colon == 0) return lower;
  const int32_t hours = StrToInt(Copy(lower, 1, colon - 1));
  std::string minutes = Copy(lower, colon + 1, int64_t(lower.size()));
  if (minutes.empty()) minutes = "00";
  // A single digit is taken as the minute number, so "13:5" means five past one and becomes
  // "1:05pm".
  if (minutes.size() == 1) minutes = "0" + minutes;
  if (hours >= 13) return IntToStr(hours - 12) + ":" + minutes + "pm";
  if (hours == 12) return std::string(text) + "pm";
  return IntToStr(hours) + ":" + minutes + "am";
}

std::string ElapsedTimeText(TDateTime start, TDateTime end) {
  // Whole milliseconds first: truncating the floating differences themselves loses a second
  // whenever the difference lands just below it (61 s read as 60.99999...).
  int64_t ms = 0;
  // The subtraction is done in Extended to keep its rounding error small. A span whose
  // milliseconds do not fit 64 bits raises EInvalidOp.
  if (!TryRoundToInt64((static_cast<Extended>(end) - start) * MSecsPerDay, ms)) throw EInvalidOp();
  // h, m and s are each the whole span in that unit, not remainders. For 3725 seconds they are 1,
  // 62 and 3725; taking off 3600 leaves 125, which splits into 2 minutes and 5 seconds.
  const int64_t h = ms / 3'600'000;
  const int64_t m = ms / 60'000;
  int64_t s = ms / 1000;
  // A negative span also ends here, so five seconds backwards reads "-5 Seconds".
  if (s < 60) return Counted(s, "Second");
  if (m >= 60) {
    s -= 3600 * h;
    int64_t m2 = 0;
    if (s >= 60) {
      m2 = s / 60;
      s -= 60 * m2;
    }
    return Counted(h, "Hour") + " " + Counted(m2, "Minute") + " " + Counted(s, "Second");
  }
  return Counted(m, "Minute") + " " + Counted(s - 60 * m, "Second");
}

}  // namespace tb
