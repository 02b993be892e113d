/*
 * Three maintenance tools that work directly on the open company's tables and are reached by the
 * names given in RegisterDeveloperTools. UpdateReportList refills replist from file names.
 * IncrementDates chains AskNewYear, MoveDatesIntoYear and a closing message, and changes nothing
 * unless a year was confirmed. RecreateGlast checks directory, backup file and consent, in that
 * order, before its first update.
 */
#include "shell/devtools.h"

#include <array>
#include <filesystem>
#include <set>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/texthelp.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "shell/dispatch.h"

namespace tb::shell {

namespace {

namespace fs = std::filesystem;

constexpr int kFirstYear = 2018;

struct TDatedTable {
  const char* Table;
  const char* DateColumn;
};
// The tables whose dates move, each with its own date column; gltran alone names it trandate. A
// table added here needs the array size raised too.
constexpr std::array<TDatedTable, 10> kDatedTables{{{"gltran", "trandate"},
                                                    {"quote", "date"},
                                                    {"sales", "date"},
                                                    {"arcn", "date"},
                                                    {"ardn", "date"},
                                                    {"porder", "date"},
                                                    {"apinv", "date"},
                                                    {"apcn", "date"},
                                                    {"apdn", "date"},
                                                    {"stokadj", "date"}}};

// No is the default button, and only an explicit Yes counts as consent.
bool AskConfirm(const std::string& text, TMsgDlgType kind) {
  return MessageBox(text, "Confirm", kind, mbYesNo, TModalResult::No) == TModalResult::Yes;
}

// Moves the dates of one table, row by row, each change posted at once.
void MoveTableDates(TTabraTable& t, const TDatedTable& table, int year) {
  // The caller passes the same table object for each name, so it has to be closed before the next
  // one is set; TCloser does that even when a row raises an exception.
  t.SetTableName(table.Table);
  t.Open();
  struct TCloser {
    TTabraTable& t;
    ~TCloser() { t.Close(); }
  } closer{t};
  for (t.First(); !t.Eof(); t.Next()) {
    auto* field = t.FieldByName(table.DateColumn);
    const TDateTime date = field->AsDateTime();
    const int rowYear = SplitDate(date).Year;
    // Only earlier years move, each by its own distance. For 2025, 15 March 2020 gains five years
    // and 1 July 2019 gains six, while a date in 2026 stays.
    if (rowYear >= year) continue;
    t.Edit();
    field->SetAsDateTime(AddYears(date, year - rowYear));
    t.Post();
  }
}

bool IsReportTemplate(const std::string& name) {
  const std::string upper = UpperCase(name);
  return upper.size() >= 7 && upper.starts_with("REP") && upper.ends_with(".RTM");
}

}  // namespace

TYearAnswer ClassifyYearAnswer(std::string_view answer) {
  if (answer.empty()) return TYearAnswer::Empty;
  // Tested before the digit check, which would call this four-letter word Invalid. The match is
  // exact, so "None" is Invalid.
  if (answer == "none") return TYearAnswer::None;
  if (answer.size() != 4 || !IsDigitText(answer)) return TYearAnswer::Invalid;
  const int year = (answer[0] - '0') * 1000 + (answer[1] - '0') * 100 + (answer[2] - '0') * 10 +
                   (answer[3] - '0');
  return year >= kFirstYear ? TYearAnswer::Valid : TYearAnswer::Invalid;
}

void UpdateReportList() {
  RunSql("delete from replist ");
  // Upper-cased names in a set give one row per name, in sorted order, even where "rep001.rtm" and
  // "REP001.RTM" exist side by side.
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(DataPath)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (IsReportTemplate(name)) names.insert(UpperCase(name));
  }
  for (const std::string& name : names) {
    RunSql("insert into replist (repname) values (:cName)", {{"cName", Variant(name)}});
  }
  MessageDlg(SReplistUpdated, TMsgDlgType::Information, mbOK);
}

// Loops until a year is confirmed or the user gives up. An empty answer repeats the question
// silently, an invalid one asks whether to try again, and a valid year that is not confirmed leads
// back to the input box.
std::optional<int> AskNewYear() {
  for (;;) {
    const std::string answer =
        InputBox("Enter The Desired New Year", "Input Value From 2018 Onwards", "none");
    switch (ClassifyYearAnswer(answer)) {
      case TYearAnswer::Empty:
        continue;
      case TYearAnswer::None:
        return std::nullopt;
      case TYearAnswer::Invalid:
        if (!AskConfirm(SYearNotValid, TMsgDlgType::Confirmation)) return std::nullopt;
        continue;
      case TYearAnswer::Valid:
        if (AskConfirm("Do you confirm using this year " + answer + "?",
                       TMsgDlgType::Confirmation)) {
          // Cannot fail: a Valid answer is exactly four digits.
          return std::stoi(answer);
        }
        continue;
    }
  }
}

void MoveDatesIntoYear(int year) {
  TTabraTable& t = dtaTemp->tblTemp;
  for (const TDatedTable& table : kDatedTables) MoveTableDates(t, table, year);
  // Leaves the shared temporary table without a name, not bound to the last table moved.
  t.SetTableName("");
  const Variant from = Variant::FromDate(EncodeDate(year, 1, 1));
  // The range covers two years: 2025 gives 1 January 2025 to 31 December 2026.
  const Variant to = Variant::FromDate(EncodeDate(year + 1, 12, 31));
  RunSql("update prefer set fiscalmonth1=1, currentyear=:nYear, entrydate1=:dFrom, "
         "entrydate2=:dTo, viewdate1=:dFrom, viewdate2=:dTo ",
         {{"nYear", Variant(int32_t(year))}, {"dFrom", from}, {"dTo", to}});
  RunSql("update batch set startdate=:dFrom, enddate=:dTo ", {{"dFrom", from}, {"dTo", to}});
}

void IncrementDates() {
  const std::optional<int> year = AskNewYear();
  if (!year) return;
  MoveDatesIntoYear(*year);
  MessageDlg(SDateIncrementDone, TMsgDlgType::Information, mbOK);
}

void RecreateGlast() {
  const std::string source = kGlastSourcePath;
  const std::string backup = source + ".KIP";
  // Only DataPath is upper-cased, so the constant must itself be in capitals to match.
  if (UpperCase(DataPath) != source) {
    MessageDlg("You need to be in the " + source + " directory to use this module",
               TMsgDlgType::Error, mbOK);
    return;
  }
  std::error_code ec;
  // The error_code overload makes a failed lookup count as a missing file instead of throwing.
  if (!fs::exists(backup + "/GLAC.DAT", ec)) {
    MessageDlg(std::string("File ") + "GLAC.DAT" + " does not exist in the " + backup +
                   " directory",
               TMsgDlgType::Error, mbOK);
    return;
  }
  if (!AskConfirm(std::string("Do you wish to proceed with the recreation of GLAST data for ") +
                      kGlastInstallationName + "?",
                  TMsgDlgType::Confirmation)) {
    return;
  }
  try {
    // Both paths are the program's own constants, never outside input.
    std::string zero = "update \"" + source + "/GLAC.DAT\" set glast=0";
    // Extends the statement to glast0 up to glast24, 25 columns besides glast. Zeroing first means
    // an account that is absent from the copy ends with no balances.
    for (int n = 0; n <= 24; ++n) zero += ", glast" + std::to_string(n) + "=0";
    RunSql(zero);
    auto copy = NewQuery();
    SetQuerySql(*copy, "select * from \"" + backup + "/GLAC.DAT\"");
    copy->Open();
    for (copy->First(); !copy->Eof(); copy->Next()) {
      // Each account gets its 25 columns from the copy, and glast becomes their sum, not the
      // copy's own glast: 100 in glast0 and 50 in glast1 with the rest zero give 150. The sum is
      // known only after the loop, so nTotal is added last and matched by name.
      std::string sql = "update glac set glast=:nTotal";
      TSqlArgs args{{"cGlcode", Variant(copy->FieldByName("glcode")->AsString())}};
      Currency total{};
      for (int n = 0; n <= 24; ++n) {
        const std::string column = "glast" + std::to_string(n);
        const Currency value = copy->FieldByName(column)->AsCurrency();
        total += value;
        sql += ", " + column + "=:n" + column;
        args.push_back({"n" + column, Variant(value)});
      }
      args.push_back({"nTotal", Variant(total)});
      RunSql(sql + " where glcode=:cGlcode", args);
    }
    copy->Close();
  } catch (const std::exception&) {
    MessageDlg(SGlastFailed, TMsgDlgType::Error, mbOK);
    return;
  }
  ShowMessage(SGlastRecreated);
}

void RegisterDeveloperTools() {
  // The tools take no argument, so the lambdas ignore the number a screen is given.
  RegisterScreen("tool:UpdateReplist", [](int32_t) { UpdateReportList(); });
  RegisterScreen("tool:IncrementDates", [](int32_t) { IncrementDates(); });
  RegisterScreen("tool:RecreateGlast", [](int32_t) { RecreateGlast(); });
}

}  // namespace tb::shell
