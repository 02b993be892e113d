/*
 * Carries the laid-out rows through a database table into the report. The functions do not hand
 * the rows to one another; they meet in scratch table 1, the query qryBspl and the report
 * variables. WriteStatementTable must therefore run first; SuppressZeroRows, when used, reads what
 * it wrote and leaves the query on a reduced copy. SaveStatementControl stores the headings, and
 * PrintStatement then loads the template and prints.
 */
#include "statements/bsplout.h"

#include <array>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/helpers/datearith.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"

namespace tb::statements {

namespace {

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

TTabraQuery& StatementQuery() {
  TTabraQuery* q = FindSharedQuery("qryBspl");
  if (q == nullptr) throw std::logic_error("the statement needs the query modules (qryBspl)");
  return *q;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string ScratchName(int n) {
  const std::string name = SettingsBlock[slot::TempTable(n)].AsString();
  if (name.empty()) throw std::logic_error("this workstation has no scratch tables");
  return name;
}

std::string ColumnName(int index) {
  return index == kColTotal ? "coltotal" : "col" + std::to_string(index + 2);
}

// Runs a statement that writes (a "select ... into" included) and lets the table go.
void Execute(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->ExecSQL();
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string WriteStatementTable(const TStatementLayout& layout) {
  const std::string name = ScratchName(1);
  TTabraQuery& q = StatementQuery();
  // Closed first, since the query may still be open on the table about to be dropped.
  q.Close();
  DropScratchTable(name);
  // The condition is never true: the new table takes the columns of bspltemp and no rows, plus a
  // boolean column from the literal.
  Execute("select *, True as required into " + Quoted(name) + " from bspltemp where 1=2 ");
  std::string insert = "insert into " + Quoted(name) + " (col1";
  std::string values = ") values (:cCol1";
  // Names and placeholders are added in one loop so that they stay in step: col2 takes :c0,
  // coltotal takes :c12.
  for (int c = 0; c < kAmountColumns; ++c) {
    insert += ", " + ColumnName(c);
    values += ", :c" + std::to_string(c);
  }
  insert += ", required" + values + ", :lRequired)";
  {
    auto ins = NewQuery();
    for (const TStatementRow& row : layout.Rows) {
      TSqlArgs args{{"cCol1", Variant(row.Col1)}};
      for (int c = 0; c < kAmountColumns; ++c) args.emplace_back("c" + std::to_string(c), Variant(row.Amounts[c]));
      args.emplace_back("lRequired", Variant(row.Required));
      SetQuerySql(*ins, insert, args);
      ins->ExecSQL();
    }
  }
  q.SetSQLText("select * from " + Quoted(name) + " order by record ");
  q.Open();
  return name;
}

bool SuppressZeroRows(TStatementKind kind) {
  const std::string table = ScratchName(1), copy = ScratchName(3);
  TTabraQuery& q = StatementQuery();
  // On a repeated run the query may still stand on the copy, so it lets go before the drop.
  q.Close();
  q.SetSQLText("");
  DropScratchTable(copy);
  Execute("select * into " + Quoted(copy) + " from " + Quoted(table) + " ");
  const bool twelve = IsTwelveMonths(kind);
  std::string condition;
  if (twelve) {
    // Drops an account row only if all 13 texts are 0. The test is on text, so an empty cell
    // counts as different and keeps the row.
    condition = " where required or ((";
    for (int c = 0; c < kAmountColumns; ++c) {
      if (c > 0) condition += " or ";
      condition += "trim(both ' ' from " + ColumnName(c) + ")<>'0'";
    }
    condition += ") and (not required)); ";
  } else {
    // Only col4 and col5 decide here. A row of 0.00 in both goes even if col2 or col3 holds an
    // amount, while (0.00) is other text and stays.
    condition =
        " where required or ((trim(both ' ' from col4)<>'0.00' or trim(both ' ' from col5)<>'0.00') "
        "and (not required)); ";
  }
  q.SetSQLText("select * from " + Quoted(copy) + condition);
  q.Open();
  std::array<Currency, kAmountColumns> sums{};
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string col4 = Trimmed(q.FieldByName("col4")->AsString());
    if (col4.starts_with("--") || col4.starts_with("==")) continue;
    // Subtotals are added in along with the account rows, so the sums tell only whether there is
    // something to print, not an amount.
    for (int c = 0; c < kAmountColumns; ++c) sums[c] += AmountOfText(q.FieldByName(ColumnName(c))->AsString());
  }
  // The loop ended past the last row; this lets the next reader start from the top.
  q.First();
  if (twelve) {
    for (const Currency& s : sums)
      if (s != Currency{}) return true;
    return false;
  }
  return sums[Col(4)] != Currency{} || sums[Col(5)] != Currency{};
}

std::string ReportName(TStatementKind kind) {
  switch (kind) {
    case TStatementKind::ProfitLoss: return "pl";
    case TStatementKind::ProfitLossCompare: return "plcyly";
    case TStatementKind::ProfitLoss12: return "pl12";
    case TStatementKind::BalanceSheet: return "bs";
    case TStatementKind::BalanceSheet12: return "bs12";
  }
  return "pl";
}

std::string TemplateName(TStatementKind kind) {
  return IsTwelveMonths(kind) ? "repBspl2.rtm" : "repBspl.rtm";
}

void SaveStatementControl(const TStatementSource& source, const TStatementLayout& layout,
                          const TLayoutOptions& options) {
  const TStatementKind kind = source.Options.Kind;
  ResetReportVariables();
  ReportVariables[repvar::reportname] = Variant(ReportName(kind));
  ReportVariables[repvar::str1] = Variant(layout.Title);
  ReportVariables[repvar::str2] = Variant(layout.Subtitle);
  ReportVariables[repvar::bool1] = Variant(layout.DepreciationColumns);
  ReportVariables[repvar::bool2] = Variant(IsBalanceSheet(kind));
  ReportVariables[repvar::int1] =
      Variant(kind == TStatementKind::ProfitLossCompare ? source.Options.CompareMonths : source.Windows.N);
  // Kept only for the two-column kinds: with 12 months the first heading below overwrites it.
  ReportVariables[repvar::sstr(1)] = Variant(std::string(options.CurrYearOnly ? "ytdonly" : ""));
  if (IsTwelveMonths(kind)) {
    const bool bs = IsBalanceSheet(kind);
    if (bs) ReportVariables[repvar::sstr(1)] = Variant(std::string("O/B"));
    const TYmd first = SplitDate(source.Windows.F);
    for (int m = 0; m < 12; ++m) {
      // With a window from April 2023, m = 0 gives index 3, Apr, and 3 / 12 = 0 years on; m = 9
      // gives 12 % 12 = 0, Jan, and 12 / 12 = 1 year on, 2024.
      const int month = (first.Month - 1 + m) % 12;
      const int year = first.Year + (first.Month - 1 + m) / 12;
      // A balance sheet has O/B in the first heading, so its months take 2 to 13 instead of 1 to
      // 12.
      ReportVariables[repvar::sstr(m + (bs ? 2 : 1))] =
          Variant(std::string(kShortMonths[month]) + " " + std::to_string(year));
    }
  }
  SaveReportControl();
}

bool PrintStatement(report::Report& report, report::PipelineRegistry& pipelines, TStatementKind kind,
                    const OutputChoice& choice) {
  if (!LoadDialogTemplate(report, TemplateName(kind), DataPath)) return false;
  report.SetPipelines(&pipelines);
  SetReportOutput(report, choice);
  report.Reset();
  const bool printed = report.Print();
  if (printed) TellFileWritten(choice);
  return printed;
}

}  // namespace tb::statements
