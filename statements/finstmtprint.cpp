/*
 * Turns the current financial statement format into stored rows that the report dialog can print.
 * RegisterFinancialStatementReports ties the producer to its module code, and the producer works
 * on the dialog it is given. It refuses early, before anything is written; after that it saves the
 * report variables, writes the statement's rows, opens the report query on just those rows and
 * leaves a clean-up callback in AfterOutput. The record range returned by the row writer links the
 * query with the clean-up.
 */
#include "statements/finstmtprint.h"

#include <stdexcept>
#include <string>

#include "app/data/dtaqry.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/ui/frontend.h"
#include "reports/ledgerrep.h"
#include "reports/reports.h"
#include "statements/bsplcalc.h"
#include "statements/finstmtgen.h"

namespace tb::statements {

namespace {

// A missing shared query is a set-up error of the program, so it throws instead of showing the
// user a message.
TTabraQuery& SharedQuery(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("the financial statement needs the query modules (") + name + ")");
  return *q;
}

TStatementDates DatesOf(TfrmReports& d) {
  auto q = NewQuery();
  SetQuerySql(*q, "select fiscalmonth1, currentyear from prefer");
  q->Open();
  TStatementDates dates;
  dates.Date = d.datEnding.Date();
  dates.Second = d.datStarting.Date();
  dates.FiscalMonth1 = q->FieldByName("fiscalmonth1")->AsInteger();
  dates.CurrentYear = q->FieldByName("currentyear")->AsInteger();
  return dates;
}

// With one column, col1 and amt1 are also returned as col2 and amt2, so both forms of the query
// offer the same field names to the template.
std::string StatementSql(bool oneColumn) {
  return std::string("select record, glformrecno, subgroup, linedesc, col1, ") + (oneColumn ? "col1 as col2" : "col2") +
         ", col3, col4, col5, col6, eject, cols, amt1, " + (oneColumn ? "amt1 as amt2" : "amt2") +
         ", amt3, amt4, amt5, amt6, cpramt, amtrow from finstmt where glformrecno=:nRecord and record between "
         ":nFirst and :nLast order by record";
}

}  // namespace

bool ProduceFinancialStatement(TfrmReports& d) {
  TTabraQuery& format = SharedQuery("qryGlformat");
  // Without a format standing in the format list there is nothing to print: said like any other
  // empty statement.
  if (!format.Active() || format.IsEmpty()) {
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  const int32_t record = format.FieldByName("record")->AsInteger();
  const std::string text = format.FieldByName("formcontent")->AsString();
  const TStatementDates dates = DatesOf(d);
  if (const std::string refusal = StatementDateMessage(dates); !refusal.empty()) {
    ShowWarning(refusal);
    return false;
  }
  d.staBar.SetPanelText(0, "Preparing Data...");
  TCompanyAmounts amounts;
  TPageGroups pages;
  d.staBar.SetPanelText(0, "Parsing...");
  const TStatement statement = GenerateStatement(text, amounts, dates, pages);
  // Three rows or fewer count as an empty statement; past this point Rows[0] is known to exist.
  if (statement.Rows.size() <= 3) {
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.staBar.SetPanelText(0, "Updating...");
  // The dialog reset the variables before the run; the statement's are written once, here.
  ReportVariables[repvar::reportname] = Variant(std::string("printformat"));
  ReportVariables[repvar::str1] = Variant(statement.Heading1);
  ReportVariables[repvar::str2] = Variant(statement.Heading2);
  ReportVariables[repvar::int1] = Variant(statement.LastHeadingColumn);
  ReportVariables[repvar::bool1] = Variant(statement.Flag);
  SaveReportControl();
  const TStatementRecords records = WriteStatementRows(record, statement);
  // The report module's query, which the template's pipeline reads.
  if (dtaQry == nullptr) throw std::logic_error("the financial statement needs the report query module");
  TTabraQuery& rows = dtaQry->Query("qryFinstmt");
  // The record range keeps out rows that another run wrote for the same format; glformrecno alone
  // would let them in.
  SetQuerySql(rows, StatementSql(statement.LastHeadingColumn == 1),
              {{"nRecord", Variant(record)}, {"nFirst", Variant(records.First)}, {"nLast", Variant(records.Last)}});
  rows.Open();
  d.DataQuery = &rows;
  // The first row's Cols picks the template: 2 gives repFinst.rtm, 3 gives repfins2.rtm.
  d.SetTemplateName(statement.Rows[0].Cols < 3 ? SFinstmtTemplate : SFinstmtWideTemplate);
  // The range is captured by value because the callback runs after this function has returned.
  d.AfterOutput = [records] { DeleteStatementRows(records); };
  return true;
}

void RegisterFinancialStatementReports() {
  RegisterReportProducer(code::FinancialStatementPrint, ProduceFinancialStatement);
}

}  // namespace tb::statements
