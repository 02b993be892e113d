/*
 * Carries the report variables into the `repctrl` row of their report's name, and keeps a user's
 * last date range per report in `repdate`. One column list drives both the reset and the save, so
 * a column added there is cleared, set in the open query and put into the SQL together. Both saves
 * look their row up first and then update or insert. The look-ups run through RunSql on
 * ScratchQuery1, so a result must be read and closed before the next statement replaces it.
 */
#include "app/services/repctrl.h"

#include <vector>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

enum class TVarKind : uint8_t { Text, UpperText, Date, Integer, Boolean, Float };

// Name serves as the field name in qryRepctrl and as the column name in the SQL text, Slot indexes
// ReportVariables, and Kind picks both the reset value and the conversion on saving.
struct TReportColumn {
  std::string Name;
  int Slot;
  TVarKind Kind;
};

// The columns SaveReportControl writes, in the order of its statements.
const std::vector<TReportColumn>& SavedColumns() {
  // Built once, on the first call, and shared by reference afterwards.
  static const std::vector<TReportColumn> columns = [] {
    std::vector<TReportColumn> c = {
        {"reportname", repvar::reportname, TVarKind::Text},
        {"coname", repvar::coname, TVarKind::UpperText},
        {"prgdate", repvar::prgdate, TVarKind::Date},
        {"repdate", repvar::repdate, TVarKind::Date},
        {"str1", repvar::str1, TVarKind::Text},
        {"str2", repvar::str2, TVarKind::Text},
        {"int1", repvar::int1, TVarKind::Integer},
        {"bool1", repvar::bool1, TVarKind::Boolean},
        {"bool2", repvar::bool2, TVarKind::Boolean},
    };
    // Both ends count: sstr0 to sstr24 make 25 columns.
    for (int i = 0; i <= 24; ++i) {
      c.push_back({"sstr" + std::to_string(i), repvar::sstr(i), TVarKind::Text});
    }
    c.push_back({"float1", repvar::float1, TVarKind::Float});
    c.push_back({"float2", repvar::float2, TVarKind::Float});
    c.push_back({"conumber", repvar::conumber, TVarKind::UpperText});
    c.push_back({"prgmodule", repvar::prgmodule, TVarKind::Text});
    c.push_back({"emailed", repvar::emailed, TVarKind::Boolean});
    return c;
  }();
  return columns;
}

// The company name every report heads its pages with and signs for: the name the company list
// gives the current company (the report variable), its "&" shown once where captions double it;
// while the variable holds no name, the preferences' company name.
std::string PrintedCompanyName() {
  // "Tan && Sons" becomes "Tan & Sons"; a name without a doubled "&" passes unchanged.
  std::string name = StringReplace(ReportVariables[repvar::coname].AsString(), "&&", "&", rfReplaceAll);
  if (!Trim(name).empty()) return name;
  // This replaces whatever ScratchQuery1 held, so a caller must have finished with its own result.
  // With no row in prefer, the blank name is returned as it is.
  RunSql("select coname from prefer");
  if (!ScratchQuery1->IsEmpty()) name = ScratchQuery1->FieldByName("coname")->AsString();
  ScratchQuery1->Close();
  return name;
}

// The variable as the value its column takes.
Variant ColumnValue(const TReportColumn& column) {
  // Chosen by slot before the kind is looked at, because coname may have to come from the
  // preferences rather than from its variable.
  if (column.Slot == repvar::coname) return Variant(UpperCase(PrintedCompanyName()));
  const Variant& v = ReportVariables[static_cast<size_t>(column.Slot)];
  switch (column.Kind) {
    case TVarKind::Text: return Variant(v.AsString());
    case TVarKind::UpperText: return Variant(UpperCase(v.AsString()));
    case TVarKind::Date: return Variant::FromDate(v.AsDateTime());
    case TVarKind::Integer: return Variant(v.AsInteger());
    case TVarKind::Boolean: return Variant(v.AsBoolean());
    case TVarKind::Float: return Variant(v.AsDouble());
  }
  return v;
}

// The prefix keeps column parameters apart from the key parameter: column coname binds as
// "pconame", which cannot collide with "cKey".
std::string ParamName(const TReportColumn& column) { return "p" + column.Name; }

}  // namespace

void ResetReportVariables() {
  for (const TReportColumn& c : SavedColumns()) {
    // These two describe the company and not a single report, so they stay valid from one dialog
    // to the next.
    if (c.Slot == repvar::coname || c.Slot == repvar::conumber) continue;
    Variant& v = ReportVariables[static_cast<size_t>(c.Slot)];
    switch (c.Kind) {
      case TVarKind::Text:
      case TVarKind::UpperText: v = Variant(std::string()); break;
      case TVarKind::Date: v = Variant::FromDate(ProgramDate); break;
      case TVarKind::Integer: v = Variant(int32_t{0}); break;
      case TVarKind::Boolean: v = Variant(false); break;
      case TVarKind::Float: v = Variant(Currency()); break;
    }
  }
  // Set after the loop, which has just emptied both slots as Text columns; set earlier, they would
  // be lost.
  ReportVariables[repvar::sstr(10)] = Variant(CurrentUserName);
  ReportVariables[repvar::prgmodule] = Variant(SettingsBlock[slot::ModuleList].AsString());
}

void SaveReportControl() {
  const std::string reportName = ReportVariables[repvar::reportname].AsString();
  // The open result first, so that the report printed next reads the new values at once.
  if (TTabraQuery* shown = FindSharedQuery("qryRepctrl"); shown != nullptr && shown->Active()) {
    // Locate decides between editing the row of this name and appending one, so the open result
    // also keeps a single row per name.
    if (shown->Locate("reportname", Variant(reportName), TLocateOptions())) {
      shown->Edit();
    } else {
      shown->Append();
      shown->FieldByName("reportname")->SetAsString(reportName);
    }
    for (const TReportColumn& c : SavedColumns()) {
      // The name is left out because it is already right: it was either the key just located or
      // set on the appended row.
      if (c.Slot != repvar::reportname) shown->FieldByName(c.Name)->SetAsVariant(ColumnValue(c));
    }
    shown->Post();
  }
  // The table: the row of that name is updated, or added when the table has none (decided on
  // the table itself, so that two workstations never add the same name twice).
  RunSql("select record from repctrl where reportname=:cKey", {{"cKey", Variant(reportName)}});
  // Kept in a variable because the result must be closed here: ColumnValue below may run its own
  // statement on ScratchQuery1 for the company name.
  const bool exists = !ScratchQuery1->IsEmpty();
  ScratchQuery1->Close();
  TSqlArgs args;
  std::string names, values, sets;
  for (const TReportColumn& c : SavedColumns()) {
    args.emplace_back(ParamName(c), ColumnValue(c));
    // All three lists grow in step, so names alone tells whether this is the first column. After
    // two columns they read "reportname, coname", ":preportname, :pconame" and
    // "reportname=:preportname, coname=:pconame".
    const std::string sep = names.empty() ? "" : ", ";
    names += sep + c.Name;
    values += sep + ":" + ParamName(c);
    sets += sep + c.Name + "=:" + ParamName(c);
  }
  if (exists) {
    // Bound only for the update, since the insert text has no :cKey.
    args.emplace_back("cKey", Variant(reportName));
    RunSql("update repctrl set " + sets + " where reportname=:cKey", args);
  } else {
    RunSql("insert into repctrl (" + names + ") values (" + values + ") ", args);
  }
}

void SaveReportDates(const std::string& user, const std::string& module, TDateTime first,
                     TDateTime last) {
  RunSql("select record from repdate where user=:cUser and module=:cModule",
         {{"cUser", Variant(user)}, {"cModule", Variant(module)}});
  // 0 stands for "no row yet" and leads to the insert below; a found row is updated by its record
  // number.
  const int32_t record =
      ScratchQuery1->IsEmpty() ? 0 : ScratchQuery1->FieldByName("record")->AsInteger();
  ScratchQuery1->Close();
  if (record <= 0) {
    RunSql("insert into repdate (user, module, repdate1, repdate2) values "
           "(:cUser, :cModule, :dDate1, :dDate2)",
           {{"cUser", Variant(user)},
            {"cModule", Variant(module)},
            {"dDate1", Variant::FromDate(first)},
            {"dDate2", Variant::FromDate(last)}});
  } else {
    RunSql("update repdate set repdate1=:dDate1, repdate2=:dDate2 where record=:nRecord",
           {{"dDate1", Variant::FromDate(first)},
            {"dDate2", Variant::FromDate(last)},
            {"nRecord", Variant(record)}});
  }
}

std::pair<TDateTime, TDateTime> LoadReportDates(const std::string& user,
                                                const std::string& module) {
  RunSql("select repdate1, repdate2 from repdate where user=:cUser and module=:cModule",
         {{"cUser", Variant(user)}, {"cModule", Variant(module)}});
  // The defaults stand unless a row is found. With a program date of 17 May 2024 they are 1 May
  // and 17 May 2024.
  std::pair<TDateTime, TDateTime> dates{FirstOfMonth(ProgramDate), ProgramDate};
  if (!ScratchQuery1->IsEmpty()) {
    dates = {ScratchQuery1->FieldByName("repdate1")->AsDateTime(),
             ScratchQuery1->FieldByName("repdate2")->AsDateTime()};
  }
  ScratchQuery1->Close();
  return dates;
}

}  // namespace tb
