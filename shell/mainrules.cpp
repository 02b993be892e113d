/*
 * Works out values for the main window and its start-up from plain arguments: the age, wording and
 * colours of the last backup, the caption, the start of the fiscal year, the change a reminder
 * rule asks for and the parts of a version. It also holds the tables of default accounts and their
 * links. The functions share no changing state, and today's date is passed in, so a given day can
 * be tested at will. One result feeds another: BackupBannerHtml shows what LastBackupIndicator
 * filled in. Unreadable input ends differently: FiscalYearStart returns no value, while a bad
 * number in a reminder rule throws.
 */
#include "shell/mainrules.h"

#include <array>
#include <cmath>

#include "app/helpers/datehelp.h"
#include "app/helpers/texthelp.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::shell {

// Counts days first, then derives colour and wording from the count. With a backup on 10 March and
// today 15 March the count is 6: yellow, "5 DAYS AGO".
TBackupIndicator LastBackupIndicator(const TBackupStamp& stamp, TDateTime today) {
  // A null stamp reads as 31/12/1899, which the age rule below treats as "never".
  const TDateTime firstDay = EncodeDate(1900, 1, 1);
  const TDateTime backupDay = stamp.Date ? std::floor(*stamp.Date) : EncodeDate(1899, 12, 31);
  const bool unknown = backupDay < firstDay;
  // Whole days from the backup to today, towards zero, plus one: today 1, yesterday 2.
  const int64_t count =
      unknown ? 0 : int64_t(std::trunc(std::floor(today) - backupDay)) + 1;

  TBackupIndicator out;
  if (count == 1) {
    out.Age = TBackupAge::Today;
    out.FontColor = clLime;
    out.BannerColor = "#00FF00";
  } else if (count >= 2 && count <= 7) {
    out.Age = TBackupAge::Recent;
    out.FontColor = clYellow;
    out.BannerColor = "#FDD604";
  } else {
    // An unknown date has count 0, misses both ranges above and so turns red along with backups of
    // a week or more: 7 days ago gives count 8.
    out.Age = TBackupAge::Old;
    out.FontColor = clRed;
    out.BannerColor = "#FF0000";
  }
  if (unknown) {
    out.Text = "UNKNOWN";
  } else {
    out.Text = count == 1 ? "TODAY" : count == 2 ? "YESTERDAY" : IntToStr(count - 1) + " DAYS AGO";
    // "h:mm", empty parts when null; only its first five characters count. The minutes are
    // padded here so that noon reads 12:00PM like every other hour.
    std::string time;
    if (stamp.Hour || stamp.Minute) {
      time = (stamp.Hour ? IntToStr(*stamp.Hour) : std::string()) + ":" +
             (stamp.Minute ? ZeroPad(*stamp.Minute, 2) : std::string());
    }
    out.Text += " AT " + UpperCase(TimeTo12Hour(Copy(time, 1, 5)));
  }
  out.StatusText = "LAST BACKUP DONE: " + out.Text;
  return out;
}

std::string BackupBannerHtml(const TBackupIndicator& indicator) {
  return "<FONT style=\"background-color: #0080C0\"></FONT><P align=\"center\">"
         "<FONT face=\"Arial\" size=\"30\"><B>LAST BACKUP</B>: </FONT>"
         "<FONT color=\"" + indicator.BannerColor + "\" face=\"Arial\" size=\"30\">" +
         indicator.Text + "</FONT></P>";
}

std::string MainCaption(std::string_view title, std::string_view version,
                        std::string_view companyName) {
  // The outer Trim removes the blank that an empty title or company name would leave at either
  // end.
  return Trim(std::string(title) + " " + Trim(version) + " - " +
              UpperCase(UndoubleAmpersand(companyName)));
}

// Month 4 and year "2024" make the text "01/04/2024"; the padding keeps the month at two digits.
std::optional<TDateTime> FiscalYearStart(int32_t fiscalMonth1, std::string_view currentYear) {
  const std::string text = "01/" + ZeroPad(fiscalMonth1, 2) + "/" + std::string(currentYear);
  TDateTime d = 0;
  if (!TryStrToDate(text, d, DefaultFormatSettings())) return std::nullopt;
  return d;
}

namespace {

// The whole number after a rule's prefix; EConvertError when there is none.
int32_t RuleDays(std::string_view rule, size_t prefix) {
  return StrToInt(rule.substr(prefix));
}

}  // namespace

// Counts from midnight of today, so the time of day has no effect: "due7" sets the expiry to today
// plus 7, "past3" to today minus 3. A rule matching no branch returns the default change.
TReminderChange ReminderRuleChange(std::string_view rule, TDateTime today) {
  const TDateTime day = std::floor(today);
  TReminderChange out;
  if (rule.substr(0, 3) == "due") {
    out.Kind = TReminderChange::TKind::SetExpiry;
    out.ExpiryDate = day + RuleDays(rule, 3);
  } else if (rule.substr(0, 4) == "past") {
    out.Kind = TReminderChange::TKind::SetExpiry;
    out.ExpiryDate = day - RuleDays(rule, 4);
  } else if (rule == "today") {
    out.Kind = TReminderChange::TKind::SetExpiry;
    out.ExpiryDate = day;
  } else if (rule == "arc") {
    out.Kind = TReminderChange::TKind::Retain;
  }
  return out;
}

TVersionParts SplitVersion(std::string_view version) {
  TVersionParts out;
  int part = 0;
  for (char c : version) {
    if (c == '.') {
      if (part < 2) ++part;
      continue;
    }
    (part == 0 ? out.First : part == 1 ? out.Second : out.Third) += c;
  }
  return out;
}

namespace {

// The size is part of the type: a fifteenth row does not compile until 14 is raised, and a removed
// row leaves an empty entry unless it is lowered.
constexpr std::array<TDefaultAccount, 14> kChart = {{
    {"SALES", "Sales", "PL", "IN", 1},
    {"SALESRETN", "Sales Returns", "PL", "IN", 2},
    {"BCHARGE", "Bank Charges", "PL", "SM", 1},
    {"RCVBANK", "Receiving Bank", "BS", "CA", 1},
    {"PAYBANK", "Paying Bank", "BS", "CA", 2},
    {"CASH", "Cash In Hand", "BS", "CA", 3},
    {"PURCHASES", "Purchases", "PL", "CG", 1},
    {"PURRETN", "Purchases Returns", "PL", "CG", 2},
    {"DISCALL", "Discount Allowed", "PL", "SM", 2},
    {"DISCRCV", "Discount Received", "PL", "SM", 3},
    {"ROUNDADJ", "Rounding Adjustments", "PL", "SM", 3},
    {"DL", "Debtors' Control", "DL", "CA", 1},
    {"CL", "Creditors' Control", "CL", "CL", 1},
    {"PLAC", "Profit And Loss Account", "RE", "SF", 1},
}};

// Several settings may share an account: RCVBANK serves defrcvbank and defcashsale. Renaming a
// code in kChart means changing each row here that uses it.
constexpr std::array<TDefaultLink, 14> kLinks = {{
    {"defsales", "SALES", "07000"},
    {"defsalesretn", "SALESRETN", "07000"},
    {"defbcharge", "BCHARGE", "10150"},
    {"defrcvbank", "RCVBANK", "03100"},
    {"defpaybank", "PAYBANK", "03100"},
    {"defpurchases", "PURCHASES", "09050"},
    {"defpurchasesretn", "PURRETN", "09050"},
    {"defdiscallowed", "DISCALL", "10355"},
    {"defdiscrcv", "DISCRCV", "10360"},
    {"defcashsale", "RCVBANK", "03100"},
    {"defcashpur", "PAYBANK", "03100"},
    {"defdrctrl", "DRCTRL", "DL"},
    {"defroundingadj", "ROUNDADJ", "10365"},
    {"defcrctrl", "CRCTRL", "CL"},
}};

}  // namespace

// The span views a constant table that lasts as long as the program, so callers may keep it.
std::span<const TDefaultAccount> DefaultChartOfAccounts() { return kChart; }
std::span<const TDefaultLink> DefaultAccountLinks() { return kLinks; }

}  // namespace tb::shell
