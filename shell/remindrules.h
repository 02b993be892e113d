// The rules of the main window's reminder list that need no window: the colour of a row by its
// due date, the whole-entry test of a reminder's user list, and the per-user column widths kept
// in "rmdcfg.ini" (one section "U<record>" per user, one integer key per visible column).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb::shell {

// The style of a row from the display texts of its "Grace Days" and "Archived" cells and its days
// left: "" (no style) when the grace text is not a run of digits; AquaOnBlack2 when archived;
// YellowOnBlack2 within the grace period (0 < d <= g); RedOnBlack overdue; LimeOnBlack due
// today; WhiteOnBlack further out.
std::string ReminderRowStyle(std::string_view graceText, int32_t daysLeft, std::string_view archivedText);

// True when the list ("3 2 ": records each followed by one blank) holds the user's record as one
// whole entry, or is "all". Record 2 is not found in "12 ".
bool ForUserListHas(std::string_view forUserList, int32_t userRecord);

// The keys of the seven visible columns of the reminder grid, in grid order.
inline constexpr std::array<const char*, 7> kReminderWidthKeys = {
    "catname", "desc", "amt", "expdate", "grace", "daysleft", "createdby"};
inline constexpr const char* kReminderLayoutFile = "rmdcfg.ini";
using TReminderWidths = std::array<int, 7>;

// Writes the widths into the user's section of the INI file, keeping every other line.
void SaveReminderWidths(const std::string& iniPath, int32_t userRecord, const TReminderWidths& widths);
// The widths of the user's section; a missing or unreadable key keeps its value in `widths`.
void LoadReminderWidths(const std::string& iniPath, int32_t userRecord, TReminderWidths& widths);

}  // namespace tb::shell
