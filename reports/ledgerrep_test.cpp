// The statement's data step on ledger rows written straight into arledger: the grouped rows of
// receipts and notes (one per kind, party and document reference) are the rows of the period
// the engine's GROUP BY of the working set makes, value for value, null for null and in the same
// order, and the statement prints one row per group.
#include "reports/ledgerrep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb {
namespace {

class LedgerrepTest : public TCompanyTest {};

std::string Scratch(int n) { return "\"" + SettingsBlock[slot::TempTable(n)].AsString() + "\""; }

// Every row of a table in its stored order, each column as text with nulls marked.
std::vector<std::string> StoredRows(const std::string& table) {
  std::vector<std::string> rows;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from " + table + " ");
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) {
    std::string row;
    for (int i = 0; i < q->FieldCount(); ++i) {
      const TField* f = q->Fields()[i];
      row += f->FieldName() + "=" + (f->IsNull() ? "<null>" : f->AsString()) + "|";
    }
    rows.push_back(row);
  }
  q->Close();
  return rows;
}

TEST_F(LedgerrepTest, GroupedRowsOfTheStatementAreThoseOfTheEnginesGrouping) {
  for (const char* code : {"D2", "D1"})
    Company().Exec(std::string("insert into ardata (arpcode, arpname, arpterms) values ('") + code +
                   "', 'DEBTOR " + code + "', 30)");
  const std::string d1 = Company().Scalar("select record from ardata where arpcode='D1'");
  const std::string d2 = Company().Scalar("select record from ardata where arpcode='D2'");
  // Rows of one group stored out of date order, with different references, customer
  // references and missing amounts; invoice references differing by case and punctuation, or
  // missing; kinds that sort apart from their order of entry.
  struct TRow {
    std::string Party, Type, Date, Invref, Ref, Ckoref, Debit, Disc;
  };
  const std::vector<TRow> rows = {
      {d1, "INV", "2024-01-05", "'I1'", "'I1'", "'PO1'", "500.00", "0.00"},
      {d1, "RT", "2024-03-20", "'I1'", "'R9'", "'C9'", "-100.00", "-1.50"},
      {d2, "RT", "2024-03-02", "'b-1'", "'R5'", "null", "-20.00", "0.00"},
      {d1, "RT", "2024-02-10", "'I1'", "'R3'", "'C3'", "-50.00", "null"},
      {d1, "CN", "2024-03-15", "'I1'", "'CN1'", "''", "-10.00", "0.00"},
      {d2, "INV", "2023-12-01", "'a1'", "'a1'", "null", "300.00", "0.00"},
      {d2, "RT", "2024-03-01", "'a1'", "'R4'", "'X'", "null", "-2.00"},
      {d2, "RT", "2024-03-03", "'B1'", "'R6'", "'Y'", "-30.00", "0.00"},
      {d2, "RT", "2024-03-04", "null", "'R7'", "'Z'", "-5.00", "0.00"},
      {d1, "CN", "2024-01-31", "'I1'", "'CN0'", "'Q'", "-7.00", "-0.25"},
      {d2, "DN", "2024-03-05", "'a1'", "'DN1'", "null", "15.00", "0.00"},
      {d2, "RT", "2024-03-06", "'a1'", "'R8'", "'W'", "-40.00", "null"},
      {d1, "RT", "2024-03-21", "'I1'", "'R10'", "null", "null", "null"},
      // One receipt applied to two invoices (the later row stored first), another against the
      // same invoice under a reference differing only by case, one without a reference.
      {d1, "INV", "2024-01-06", "'I2'", "'I2'", "null", "80.00", "0.00"},
      {d1, "RT", "2024-03-25", "'I2'", "'R20'", "'LATE'", "-30.00", "0.00"},
      {d1, "RT", "2024-03-22", "'I1'", "'R20'", "'EARLY'", "-60.00", "-0.50"},
      {d1, "RT", "2024-03-23", "'I2'", "'r20'", "null", "-1.00", "0.00"},
      {d1, "RT", "2024-03-24", "'I2'", "null", "'N'", "-2.00", "0.00"},
      {d2, "CN", "2024-03-26", "'a1'", "'R-1'", "null", "-3.00", "0.00"},
  };
  for (const TRow& r : rows)
    Company().Exec("insert into arledger (arprecno, trantype, trandate, invref, ref, ckoref, debit, discamt) "
                   "values (" + r.Party + ", '" + r.Type + "', '" + r.Date + "', " + r.Invref + ", " + r.Ref +
                   ", " + r.Ckoref + ", " + r.Debit + ", " + r.Disc + ")");

  TLedgerRun run;
  run.Code = code::DebtorsStatementOfAccountsPrint;
  run.Date1 = EncodeDate(2024, 3, 1);
  run.Date2 = EncodeDate(2024, 3, 31);
  auto lock = TStatementRunLock::TryAcquire(Company().DataDir());
  ASSERT_NE(lock, nullptr);
  auto statement = NewQuery();
  ASSERT_EQ(ProduceLedgerData(run, *statement), TLedgerOutcome::Ready);

  // The same rows by the engine's own grouping over the same working set.
  Company().Exec("select trantype, arprecno, trandate, ref as invref, cast('' as char(15)) as ref, ckoref, "
                 "sum(debit) as debit, sum(discamt) as discamt, sum(debit+discamt) as runbal, 'B' as "
                 "sorder into " + Scratch(5) + " from " + Scratch(7) +
                 " where trantype<>'INV' group by trantype, arprecno, invref");
  // Of those the statement keeps the groups dated in the period, the only ones it prints.
  Company().Exec("delete from " + Scratch(5) + " where trandate<'2024-03-01' or trandate is null");
  const std::vector<std::string> grouped = StoredRows(Scratch(2));
  EXPECT_EQ(grouped.size(), 13u);
  EXPECT_EQ(grouped, StoredRows(Scratch(5)));

  // The statement prints one row per group dated in the period with a reference: a receipt
  // applied to two invoices is one row dated as the row stored first, summing both.
  std::vector<std::string> printed;
  for (statement->First(); !statement->Eof(); statement->Next())
    if (statement->FieldByName("arpcode")->AsString() == "D1")
      printed.push_back(statement->FieldByName("trantype")->AsString() + " " +
                        statement->FieldByName("runbal")->AsString());
  statement->Close();
  EXPECT_EQ(printed, (std::vector<std::string>{" 522.75", "CN -10", "RT -101.5", "RT ", "RT -1", "RT -90.5"}));
  EXPECT_NE(std::find(grouped.begin(), grouped.end(),
                      "trantype=RT|arprecno=" + d1 + "|trandate=25/03/2024|invref=R20|ref=<null>|ckoref=LATE|"
                      "debit=-90|discamt=-0.5|runbal=-90.5|sorder=B|"),
            grouped.end());
}

}  // namespace
}  // namespace tb
