/*
 * Checks entry dates and derives their periods, builds number formats, remembers export files per
 * user and keeps the main window's texts. Most of the state is shared: the slots of SettingsBlock,
 * the current user and company globals, and ScratchQuery1, where the results of RunSql are read. A
 * function that reads ScratchQuery1 takes its values and closes it before it runs the next
 * statement, while other reads use a query made by NewQuery. Window texts are stored first and
 * then handed to the installed writers, so they can be read without a window.
 */
#include "app/services/entrydate.h"

#include <string_view>

#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/filehelp.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/fieldkinds.h"
#include "platform/os/osfile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// The date part of a date-time, for comparisons of whole days.
double DayOf(TDateTime d) { return static_cast<double>(static_cast<int64_t>(d)); }

// The preferences' entry range: from the open shared query, else from the table.
std::pair<TDateTime, TDateTime> EntryRange() {
  // The shared query is used only when it is open and holds a row, as its fields have no record to
  // read otherwise.
  TTabraQuery* prefer = FindSharedQuery("qryPrefer");
  if (prefer != nullptr && prefer->Active() && !prefer->IsEmpty()) {
    return {prefer->FieldByName("entrydate1")->AsDateTime(),
            prefer->FieldByName("entrydate2")->AsDateTime()};
  }
  auto query = NewQuery();
  SetQuerySql(*query, "select entrydate1, entrydate2 from prefer");
  query->Open();
  return {query->FieldByName("entrydate1")->AsDateTime(),
          query->FieldByName("entrydate2")->AsDateTime()};
}

// GL, debtors' and creditors' work: the transaction kinds whose managers choose a batch.
bool BatchWork() {
  // The comparison below is exact, so a kind must be listed here in the same case as in the
  // settings slot. Adding a kind puts its entries under the batch range in ValidateEntryDate.
  static constexpr std::string_view kKinds[] = {"GT", "GL", "ASSTRAN", "DI", "DC",
                                                "DD", "DN", "CI", "CC",  "CD"};
  const std::string kind = SettingsBlock[slot::CurrentTranType].AsString();
  for (std::string_view k : kKinds) {
    if (k == kind) return true;
  }
  return false;
}

}  // namespace

// Gathers the facts without judging them. Unlike ValidateEntryDate, it reads the preferences from
// the table even when the shared query is open.
TEntryDateFacts CurrentEntryDateFacts() {
  TEntryDateFacts f;
  auto query = NewQuery();
  SetQuerySql(*query, "select entrydate1, entrydate2 from prefer");
  query->Open();
  if (!query->Eof()) {
    // An empty date field gives 0, the same value the struct starts with, so a missing preferences
    // row and an empty field look alike to the caller.
    auto date = [&](const char* name) {
      return query->FieldByName(name)->IsNull() ? TDateTime(0) : query->FieldByName(name)->AsDateTime();
    };
    f.EntryFrom = date("entrydate1");
    f.EntryTo = date("entrydate2");
  }
  f.BatchesOn = SettingsBlock[slot::BatchesOn].AsBoolean();
  f.BatchStart = SettingsBlock[slot::CurrentBatchStart].AsDateTime();
  f.BatchEnd = SettingsBlock[slot::CurrentBatchEnd].AsDateTime();
  f.GstLockOn = SettingsBlock[slot::GstLockOn].AsBoolean();
  f.GstLockDate = SettingsBlock[slot::GstLockDate].AsDateTime();
  f.AllowPrevYearUpdates = SettingsBlock[slot::AllowPrevYearUpdates].AsBoolean();
  f.FiscalYearStart = SettingsBlock[slot::FiscalYearStart].AsDateTime();
  return f;
}

// The rules run in order and the first one broken supplies the message; the batch rule is reached
// only by a date inside the preference range.
TDateCheck ValidateEntryDate(TDateTime date) {
  const auto [first, last] = EntryRange();
  if (date < first || date > last) {
    return {false, "Date is not within the preference's allowed date range of " + DmyText(first) +
                       " to " + DmyText(last)};
  }
  // All four conditions must hold before the batch range counts. BatchFormOpen lifts the rule
  // while the batch form is open, and the record number must be positive, so 0 stands for no
  // current batch.
  if (SettingsBlock[slot::BatchesOn].AsBoolean() && !BatchFormOpen &&
      SettingsBlock[slot::CurrentBatchRecord].AsInteger() > 0 && BatchWork()) {
    const TDateTime start = SettingsBlock[slot::CurrentBatchStart].AsDateTime();
    const TDateTime end = SettingsBlock[slot::CurrentBatchEnd].AsDateTime();
    // Whole days are compared, so an entry at 15:00 on the batch's last day is still inside the
    // range.
    if (DayOf(date) < DayOf(start) || DayOf(date) > DayOf(end)) {
      return {false, "Date is not within the batch's allowed date range of " + DmyText(start) +
                         " to " + DmyText(end) + " for batch"};
    }
  }
  // The default result is Ok with an empty message.
  return {};
}

std::string FiscalPeriodOfDate(int32_t firstMonth, int32_t firstYear, TDateTime date) {
  // Everything before this first day is answered here, so the month difference below cannot be
  // negative.
  const TDateTime start = EncodeDate(firstYear, firstMonth, 1);
  if (date < start) return "0";
  // Counts calendar months from the start, the day of the month playing no part. With a start in
  // 7/2023, a date in 3/2024 gives (2024 - 2023) * 12 + (3 - 7) = 8, which is period "9".
  const int32_t months = (YearOfDate(date) - firstYear) * 12 + (MonthOfDate(date) - firstMonth);
  // The 24th month has difference 23 and gives 24 by the addition; from difference 24 onwards the
  // result stays at 24.
  return std::to_string(months >= 24 ? 24 : months + 1);
}

std::pair<TDateTime, TDateTime> GstPeriodOfDate(TDateTime date) {
  // The time part is dropped so that a moment on the period's last day still matches taxdate2.
  const TDateTime day = DayOf(date);
  RunSql("select * from gstsub where :dDate1>=taxdate1 and :dDate2<=taxdate2",
         {{"dDate1", Variant::FromDate(day)}, {"dDate2", Variant::FromDate(day)}});
  if (!ScratchQuery1->IsEmpty()) {
    // The dates are copied out before the query is closed, since its fields belong to the open
    // result.
    std::pair<TDateTime, TDateTime> period{ScratchQuery1->FieldByName("taxdate1")->AsDateTime(),
                                           ScratchQuery1->FieldByName("taxdate2")->AsDateTime()};
    ScratchQuery1->Close();
    return period;
  }
  ScratchQuery1->Close();
  RunSql("select gstretnmonth from prefer ");
  // Without a preferences row the period is a single month.
  const int32_t months =
      ScratchQuery1->IsEmpty() ? 1 : ScratchQuery1->FieldByName("gstretnmonth")->AsInteger();
  ScratchQuery1->Close();
  // Months are added from the 15th, a day that each month has, so a date such as the 31st cannot
  // disturb the step. For 31/01/2024 and 3 months, 15/01 plus 2 months is 15/03, and the period
  // runs from 01/01 to 31/03.
  const TDateTime mid = EncodeDate(YearOfDate(date), MonthOfDate(date), 15);
  return {FirstOfMonth(date), EndOfMonth(AddMonths(mid, months - 1))};
}

// A minus sign anywhere in the text brings the brackets, not just a leading one, and all minus
// signs are dropped. The text is not parsed as a number.
std::string BracketNegative(const std::string& text) {
  if (text.find('-') == std::string::npos) return text;
  std::string out = "(";
  for (char c : text) {
    if (c != '-') out += c;
  }
  return out + ")";
}

// --- Display formats -------------------------------------------------------------------------

std::string DisplayFormatFor(int32_t decimals) {
  // Each format has two sections, for positive and for negative numbers, separated by a semicolon.
  // A negative count of decimals also falls to the default.
  switch (decimals) {
    case 0: return "#,0;-#,0";
    case 1: return "#,0.0;-#,0.0";
    case 2: return "#,0.00;-#,0.00";
    case 3: return "#,0.000;-#,0.000";
    default: return "#,0.0000;-#,0.0000";
  }
}

std::string EditFormatFor(const std::string& displayFormat) {
  // Without the thousands separators: "#,0.00;-#,0.00" edits as "0.00;-0.00".
  std::string out;
  for (size_t i = 0; i < displayFormat.size(); ++i) {
    // The pair "#," goes as a whole: this step skips the "#" and the loop's own increment the
    // comma. Any other comma is dropped by the next branch, while a "#" without a comma after it
    // is kept.
    if (displayFormat.compare(i, 2, "#,") == 0) {
      ++i;
    } else if (displayFormat[i] != ',') {
      out += displayFormat[i];
    }
  }
  return out;
}

namespace {

struct TFormatTarget {
  std::string_view Component;  // a table of the data module or a shared query
  std::string_view Field;
};

// Sets both formats on each listed field. Targets that cannot be found are passed over silently,
// so a misspelt name in the lists below shows only as a field that keeps its old format.
void ApplyFormat(std::initializer_list<TFormatTarget> targets, const std::string& format) {
  TCursorGuard hourglass(TCursor::HourGlass);
  const std::string edit = EditFormatFor(format);
  for (const TFormatTarget& t : targets) {
    TDataSet* dataSet = nullptr;
    // The data module is asked first and the shared queries only when it has no such table, so a
    // name known to both means the table. Without a data module the shared queries are still
    // tried.
    if (dtaMod != nullptr) dataSet = dtaMod->FindTable(t.Component);
    if (dataSet == nullptr) dataSet = FindSharedQuery(t.Component);
    if (dataSet == nullptr) continue;
    // Persistent fields only: a query without them makes its fields when it opens.
    if (auto* field = dynamic_cast<TNumericField*>(dataSet->FindField(t.Field))) {
      field->SetDisplayFormat(format);
      field->SetEditFormat(edit);
    }
  }
}

}  // namespace

// A new price or cost field must be added to this list to follow the setting; nothing is found by
// field type. Several fields appear twice, once for the table and once for the shared query, as
// these are separate field objects.
std::string ApplyPriceDisplayFormat(int32_t decimals) {
  const std::string format = DisplayFormatFor(decimals);
  ApplyFormat(
      {{"tblStokdat", "baseprice"}, {"tblStokdat", "baseprice1"}, {"tblStokdat", "baseprice2"},
       {"tblStokdat", "baseprice3"}, {"tblStokdat", "baseprice4"}, {"tblStokdat", "baseprice5"},
       {"tblStokdat", "lastcost"}, {"tblStokdat", "avgcost"}, {"tblStokdat", "stdcost"},
       {"tblStokdat", "cost1"}, {"tblStokdat", "cost2"}, {"tblStokdat", "cost3"},
       {"tblStokdat", "cost4"}, {"tblStokdat", "cost5"}, {"tblStokdat", "cost6"},
       {"tblStokdat", "cost7"}, {"tblStokdat", "cost8"}, {"tblStokdat", "cost9"},
       {"tblStokdat", "cost10"}, {"qryStokdat", "baseprice"}, {"qryStokdat", "baseprice1"},
       {"qryStokdat", "baseprice2"}, {"qryStokdat", "baseprice3"}, {"qryStokdat", "baseprice4"},
       {"qryStokdat", "baseprice5"}, {"qryStokdat", "lastcost"}, {"qryStokdat", "avgcost"},
       {"qryStokdat", "stdcost"}, {"qryStokdat", "cost1"}, {"qryStokdat", "cost2"},
       {"qryStokdat", "cost3"}, {"qryStokdat", "cost4"}, {"qryStokdat", "cost5"},
       {"qryStokdat", "cost6"}, {"qryStokdat", "cost7"}, {"qryStokdat", "cost8"},
       {"qryStokdat", "cost9"}, {"qryStokdat", "cost10"}, {"tblStokrct2", "unitamt"},
       {"qryStokrct2", "unitamt"}, {"tblStokadj2", "unitamt"}, {"tblStokmove", "unitamt"},
       {"tblStokob", "unitamt"}, {"tblStokmove", "avgunitcost"}, {"tblApinv2", "unitp"},
       {"tblApdn2", "unitp"}, {"tblArcn2", "unitp"}, {"tblItem2inv", "unitp"},
       {"qryStokadjdet", "unitamt"}, {"qrySalesdet", "unitp"}},
      format);
  return format;
}

// Works like the price version, on quantities. The two lists share no field, so the calls may come
// in either order.
std::string ApplyQtyDisplayFormat(int32_t decimals) {
  const std::string format = DisplayFormatFor(decimals);
  ApplyFormat({{"tblStokdat", "reorder"}, {"tblStokdat", "minimum"}, {"tblStokdat", "maximum"},
               {"tblStokdat", "qtyonhand"}, {"qryStokdat", "reorder"}, {"qryStokdat", "minimum"},
               {"qryStokdat", "maximum"}, {"qryStokdat", "qtyonhand"}, {"tblStokrct2", "qty"},
               {"qryStokrct2", "qty"}, {"tblStokadj2", "qty"}, {"tblStokmove", "qty"},
               {"tblStokob", "qty"}, {"tblApinv2", "qty"}, {"tblApdn2", "qty"},
               {"tblArcn2", "qty"}, {"tblItem2inv", "qty"}, {"qryStokadjdet", "qty"},
               {"qryStokadjdet", "oldqty"}, {"qrySalesdet", "qty"}},
              format);
  return format;
}

// --- Export files and owners -----------------------------------------------------------------

void SaveDefaultExportFile(const std::string& module, const std::string& fileName) {
  if (CurrentUserRecord <= 0) return;
  // The same two values identify the row in the look-up and in the update, so a user has one file
  // name per module.
  const TSqlArgs key = {{"nUser", Variant(CurrentUserRecord)}, {"cModule", Variant(module)}};
  RunSql("select record from defefile where userrecno=:nUser and module=:cModule", key);
  const bool exists = !ScratchQuery1->IsEmpty();
  ScratchQuery1->Close();
  // The order is now user, module, file, as the insert names them. The update names the file
  // first, hence its rearranged list.
  TSqlArgs args = key;
  args.emplace_back("cFile", Variant(fileName));
  if (exists) {
    RunSql("update defefile set expfilename=:cFile where userrecno=:nUser and module=:cModule",
           {args[2], args[0], args[1]});
  } else {
    RunSql("insert into defefile (userrecno, module, expfilename) values (:nUser, :cModule, "
           ":cFile)",
           args);
  }
}

namespace {

// A folder holds a company when the company list names it or it holds a company's preferences
// (a company copied from another installation is in no list here).
bool IsCompanyFolder(const std::string& folder) {
  // A preferences file in the folder settles the matter without opening the company list.
  if (OSFileExists(folder + "/prefer.dat")) return true;
  if (!OSFileExists(ProgramDir + "/colist.dat")) return false;
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select dirname, altdirname from colist");
  q->Open();
  // The folder and both listed directories go through CompanyDirectoryKey, so they are compared in
  // one common form.
  const std::string key = CompanyDirectoryKey(folder);
  for (; !q->Eof(); q->Next()) {
    if (CompanyDirectoryKey(q->FieldByName("dirname")->AsString()) == key ||
        CompanyDirectoryKey(q->FieldByName("altdirname")->AsString()) == key)
      return true;
  }
  return false;
}

}  // namespace

std::string LoadDefaultExportFile(const std::string& module) {
  if (CurrentUserRecord <= 0) return {};
  RunSql("select expfilename from defefile where userrecno=:nUser and module=:cModule",
         {{"nUser", Variant(CurrentUserRecord)}, {"cModule", Variant(module)}});
  // A module without a saved row gives an empty name, which still passes through the adjustment
  // below.
  const std::string name = ScratchQuery1->IsEmpty()
                               ? std::string()
                               : ScratchQuery1->FieldByName("expfilename")->AsString();
  ScratchQuery1->Close();
  // A name kept in the company this one was restored or copied from goes into this one's folder.
  return NameInCurrentCompany(name, SettingsBlock[slot::DataDir].AsString(), IsCompanyFolder);
}

// The owner is accepted without a query. For anyone else the answer is False when the logged-in
// user has no row in mnpsmain.
bool CanOverrideOwner(int32_t ownerUserRecord) {
  if (ownerUserRecord == CurrentUserRecord) return true;
  auto query = NewQuery();
  SetQuerySql(*query, "select override from mnpsmain where record=:nRecord",
              {{"nRecord", Variant(CurrentUserRecord)}});
  query->Open();
  return !query->IsEmpty() && query->FieldByName("override")->AsBoolean();
}

// --- The main window's texts -----------------------------------------------------------------

namespace {

// A static inside the function is created at the first call, so the writers can be installed or
// used at any point of the program's start. The texts below are held the same way.
TMainWindowAccess& WindowAccess() {
  static TMainWindowAccess access;
  return access;
}
TMainWindowTexts& WindowTexts() {
  static TMainWindowTexts texts;
  return texts;
}

// Panel 0 is the status text; any other number writes to Panel1. The writer is tested first
// because calling an empty std::function throws.
void SetPanel(int panel, const std::string& text) {
  (panel == 0 ? WindowTexts().Panel0 : WindowTexts().Panel1) = text;
  if (WindowAccess().SetPanelText) WindowAccess().SetPanelText(panel, text);
}

std::string StatusText(const std::string& directory, const std::string& user) {
  // The folder as the system spells it: on this system another case names another folder.
  return "Current Directory: " + directory + ". User: " + user + ". E-Invoicing: " +
         (SettingsBlock[slot::EinvoiceOn].AsBoolean() ? "Enabled" : "Disabled");
}

}  // namespace

// Replaces both writers together. Texts set earlier are not sent to the new ones, so a window
// installed later has to read MainWindowTexts or wait for the next update.
void SetMainWindowAccess(TMainWindowAccess access) { WindowAccess() = std::move(access); }
const TMainWindowTexts& MainWindowTexts() { return WindowTexts(); }

// The caption shows the userName passed in, but panel 0 shows CurrentUserName, so the global must
// be up to date before the call.
void UpdateMainTitle(const std::string& userName) {
  Application().Title = "TALLO BREMO";
  WindowTexts().Caption =
      Application().Title + " " + Trim(CompanyDisplayName) + " - " + UpperCase(userName);
  if (WindowAccess().SetCaption) WindowAccess().SetCaption(WindowTexts().Caption);
  // The folder comes from the open data module's database when there is one, and from DataPath
  // before that module exists.
  const std::string directory = dtaTemp != nullptr ? dtaTemp->dbaData.Directory() : DataPath;
  SetPanel(0, StatusText(directory, CurrentUserName));
}

void UpdateMainStatusBar(const std::string& userText) { SetPanel(0, StatusText(DataPath, userText)); }

void ShowProgramDate() { SetPanel(1, DmyText(ProgramDate)); }

void OpenQueryList(const std::vector<std::string>& names, int lastIndex, bool open) {
  // lastIndex is itself included: 2 handles up to three names and -1 none. An index past the end
  // of the list stops at its last name.
  for (int i = 0; i <= lastIndex && i < static_cast<int>(names.size()); ++i) {
    if (!names[static_cast<size_t>(i)].empty()) OpenQueries(names[static_cast<size_t>(i)], open);
  }
}

}  // namespace tb
