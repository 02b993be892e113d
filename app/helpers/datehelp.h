// Date parts and the program's fixed date texts.
//
// Dates are TDateTime values; the program's date format is "dd/mm/yyyy" and the texts here are
// always in that form or in ISO order, whatever the user's settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"

namespace tb {

// The first and the last day of d's month, at midnight.
TDateTime FirstOfMonth(TDateTime d);
TDateTime EndOfMonth(TDateTime d);
int32_t YearOfDate(TDateTime d);
int32_t MonthOfDate(TDateTime d);
int32_t DayOfDate(TDateTime d);
// "year": the year; "month": the month; "all": yyyymmdd as one integer; any other text: the day.
int32_t DatePart(std::string_view part, TDateTime d);
// Month of later - month of earlier + 1, years ignored.
int32_t MonthSpan(TDateTime later, TDateTime earlier);
// "2024-03-05" (the year unpadded); with the time: "2024-03-05 09:07:03".
std::string DateToIso(TDateTime d);
std::string DateTimeToIso(TDateTime d);
// "05/03/2024": the program's date format, whatever the user's settings.
std::string DmyText(TDateTime d);
// "yyyy-mm-dd" when the text holds "-", else "dd/mm/yyyy" by character positions; read with
// the program's date format. EConvertError "'%s' is not a valid date" otherwise.
TDateTime IsoOrDmyTextToDate(std::string_view text);
// "13:5" -> "1:05pm", "12:30" -> "12:30pm", "9:30" -> "9:30am"; a text that already holds "am"
// or "pm", or holds no ":", comes back lower-cased. EConvertError when the hours are no number.
std::string TimeTo12Hour(std::string_view text);
// The whole time from start to end, counted in whole milliseconds: "1 Second",
// "1 Minute 1 Second",
// "1 Hour 2 Minutes 5 Seconds", "0 Seconds".
std::string ElapsedTimeText(TDateTime start, TDateTime end);

}  // namespace tb
