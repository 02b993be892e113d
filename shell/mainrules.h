// The main window's rules that need no window: the last-backup indicator, the caption, the fiscal
// year start, the dating rules of the sample reminders, the version split and the first-use chart
// of accounts with its default account links. The main window (main.h) reads the company tables
// and hands the values to these functions; tests call them with tables of cases.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/ui/uitypes.h"

namespace tb::shell {

// --- Last-backup indicator -----------------------------------------------------------------

// The backup stamp as the preferences row holds it: null (no backup ever) or a date with the
// hour and minute of the backup (each null when the stamp has no time part).
struct TBackupStamp {
  std::optional<TDateTime> Date;  // the day of the backup; null: never
  std::optional<int> Hour;
  std::optional<int> Minute;
};

enum class TBackupAge : uint8_t { Today, Recent, Old };

struct TBackupIndicator {
  TBackupAge Age = TBackupAge::Old;
  std::string Text;         // "TODAY AT 9:05AM", "UNKNOWN", "3 DAYS AGO AT 2:30PM"
  std::string StatusText;   // "LAST BACKUP DONE: " + Text
  TColor FontColor = clRed; // lime, yellow or red
  std::string BannerColor;  // "#00FF00", "#FDD604" or "#FF0000"
};

// The indicator for a backup stamp seen on the day `today` (time part ignored). A stamp before
// 01/01/1900 or none reads "UNKNOWN"; a stamp later than today reads a negative day count, red.
TBackupIndicator LastBackupIndicator(const TBackupStamp& stamp, TDateTime today);

// The banner of the reminder area: an HTML text in the subset the HTML label shows.
std::string BackupBannerHtml(const TBackupIndicator& indicator);

// --- Caption and settings ------------------------------------------------------------------

// "<title> <version> - <COMPANY>", trimmed, with the company's first "&&" turned back into "&".
std::string MainCaption(std::string_view title, std::string_view version,
                        std::string_view companyName);

// The first day of the fiscal year: "01/" + two-digit month + "/" + year, read as dd/mm/yyyy.
// Nothing when the two do not form a valid date (the caller logs it and keeps the slot).
std::optional<TDateTime> FiscalYearStart(int32_t fiscalMonth1, std::string_view currentYear);

// --- Sample reminders ----------------------------------------------------------------------

struct TReminderChange {
  enum class TKind : uint8_t { None, SetExpiry, Retain } Kind = TKind::None;
  TDateTime ExpiryDate = 0;  // with SetExpiry
};

// What the dating rule `dodemo` of a sample reminder does on the day `today`: "dueN" (N days
// later), "pastN" (N days earlier), "today", "arc" (retain). Prefixes are case-sensitive; an
// empty or unknown rule changes nothing. A "due"/"past" whose rest is no whole number raises
// EConvertError (the caller skips and logs that row).
TReminderChange ReminderRuleChange(std::string_view rule, TDateTime today);

// --- Version -------------------------------------------------------------------------------

struct TVersionParts {
  std::string First, Second, Third;
};
// "2024.07.16" -> 2024, 07, 16; characters after the second dot all go to the third part and
// further dots are dropped ("1.2.3.4" -> 1, 2, 34).
TVersionParts SplitVersion(std::string_view version);

// --- First-use chart of accounts -------------------------------------------------------------

struct TDefaultAccount {
  const char* Glcode;
  const char* Glname;
  const char* Gltype;
  const char* Fincategory;
  int32_t Finorder;
};
// The 14 accounts inserted into an empty chart, in order.
std::span<const TDefaultAccount> DefaultChartOfAccounts();

struct TDefaultLink {
  const char* PreferColumn;  // integer column of prefer holding a glac record
  const char* FirstCode;     // looked up first
  const char* SecondCode;    // looked up when the first is missing
};
// The 14 default account links of the preferences row, in order.
std::span<const TDefaultLink> DefaultAccountLinks();

}  // namespace tb::shell
