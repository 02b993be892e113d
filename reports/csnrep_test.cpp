// The consignment status report and consignment lists on a real company: uninvoiced sales,
// "Omit Completed", number ranges and the receipts list.
#include "reports/csnrep.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

const TDateTime kDay1 = 46023;  // 01/01/2026

// Builds a fresh company for each test with one debtor, one creditor and two stock items. Header
// and Line then write documents straight into the tables, and Produce runs a report and returns
// its rows as text.
class CsnrepTest : public TCompanyTest {
 protected:
  // Record numbers of the two parties and of the stock items A1 and B1, filled in by SetUp. The
  // documents refer to these, while the reports are checked by code.
  int32_t debtor = 0, creditor = 0, a = 0, b = 0;

  void SetUp() override {
    TCompanyTest::SetUp();
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG')");
    Exec("insert into apdata (arpcode, arpname) values ('C001', 'CAHAYA')");
    debtor = testing_posting::IntOf("select record from ardata where arpcode='D001'");
    creditor = testing_posting::IntOf("select record from apdata where arpcode='C001'");
    a = testing_posting::AddItem("A1");
    b = testing_posting::AddItem("B1");
  }
  static void Exec(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  }
  // Inserts one document header and returns its record number, which Line needs to attach stock
  // lines. The day is an offset from kDay1, so day 1 is 02/01/2026. With invrecno left at 0 the
  // header carries no invoice, which is how a test makes an uninvoiced sale.
  int32_t Header(const std::string& table, const std::string& numberColumn, const std::string& number, int day,
                 int32_t party, int32_t invrecno = 0) {
    Exec("insert into " + table + " (arprecno, date, " + numberColumn + ") values (:p, :d, :n)",
         {{"p", Variant(party)}, {"d", Variant::FromDate(kDay1 + day)}, {"n", Variant(number)}});
    // Read straight after the insert, before another insert into the same table could change the
    // last record number.
    const int32_t r = LastAutoIncRecord(table);
    if (invrecno > 0) Exec("update " + table + " set invrecno=:i where record=:r", {{"i", Variant(invrecno)}, {"r", Variant(r)}});
    return r;
  }
  // Adds a stock line under a header. The csn argument is the record of the consignment header
  // that a sale or return draws on. At 0 the column is left out of the insert, as for the
  // consignments' own lines and for receipts.
  void Line(const std::string& table, int32_t header, int32_t item, int64_t qty, int32_t csn = 0) {
    TSqlArgs args = {{"s", Variant(header)}, {"k", Variant(item)}, {"q", Variant(Currency::FromInt(qty))}};
    if (csn == 0) {
      Exec("insert into " + table + " (salerecno, stkrecno, maindesc, qty) values (:s, :k, 'ITEM', :q)", args);
      return;
    }
    args.emplace_back("c", Variant(csn));
    Exec("insert into " + table + " (salerecno, stkrecno, maindesc, qty, csnrecno) values (:s, :k, 'ITEM', :q, :c)",
         args);
  }
  // Runs the report and copies its result into maps keyed by lower-case column name, with trimmed
  // values. An outcome other than Ready and a result without rows both come back as an empty
  // vector. Indexing a row by a column it lacks yields an empty string.
  std::vector<std::map<std::string, std::string>> Produce(const TCsnReportRun& run) {
    auto q = NewQuery();
    std::vector<std::map<std::string, std::string>> rows;
    if (ProduceConsignmentReportData(run, *q) != TLedgerOutcome::Ready) return rows;
    for (; !q->Eof(); q->Next()) {
      std::map<std::string, std::string> row;
      for (int i = 0; i < q->FieldCount(); ++i) {
        const TField* f = q->Fields()[i];
        row[LowerCase(f->FieldName())] = Trim(f->AsString());
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

// DN1 is half settled and DN2 fully settled. The same documents are reported as a full summary, as
// a summary without completed consignments, and in detail.
TEST_F(CsnrepTest, StatusCountsOnlyInvoicedSalesAndOmitsOnlyConsignmentsWithEveryLineSettled) {
  const int32_t d1 = Header("consign", "invno", "DN1", 1, debtor);
  Line("consign2", d1, a, 5);
  Line("consign2", d1, b, 3);
  const int32_t d2 = Header("consign", "invno", "DN2", 2, debtor);
  Line("consign2", d2, a, 4);
  // DN1: A fully sold (invoiced), B open; DN2 fully sold and returned; an uninvoiced sale of B.
  Line("csnsale2", Header("csnsale", "tranno", "CS1", 3, debtor, 77), a, 5, d1);
  // This sale equals the 3 of B1 delivered on DN1 but has no invoice. If it counted, DN1 would be
  // settled and would vanish from the "Omit Completed" runs below.
  Line("csnsale2", Header("csnsale", "tranno", "CS2", 3, debtor), b, 3, d1);
  // Sold 3 plus returned 1 equals the 4 delivered, so DN2 is settled only when the return is
  // counted with the sale.
  Line("csnsale2", Header("csnsale", "tranno", "CS3", 3, debtor, 78), a, 3, d2);
  Line("csnretn2", Header("csnretn", "tranno", "CR1", 4, debtor), a, 1, d2);
  TCsnReportRun run;
  run.Code = code::DebtorConsignmentStatusReportPrint;
  run.OmitCompleted = false;
  auto rows = Produce(run);
  // One summary row for each consignment and stock code: DN1 with A1, DN1 with B1, DN2 with A1.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["docno"], "DN1");
  EXPECT_EQ(rows[1]["docno"], "DN1");
  EXPECT_EQ(rows[1]["code"], "B1");
  EXPECT_EQ(std::stod(rows[1]["qtysold"]), 0.0) << "the uninvoiced sale does not count";
  EXPECT_EQ(std::stod(rows[2]["qtyretn"]), 1.0);
  EXPECT_EQ(Trim(ReportVariables[repvar::str1].AsString()), "Summary Debtor Consignment Status Report");
  // DN1 stays because B1 has 0 of 3 settled, and its A1 row stays with it although 5 of 5 are
  // sold.
  run.OmitCompleted = true;
  rows = Produce(run);
  ASSERT_EQ(rows.size(), 2u) << "DN1 printed whole, DN2 left out";
  EXPECT_EQ(rows[0]["docno"], "DN1");
  EXPECT_EQ(rows[1]["docno"], "DN1");
  // In detail DN1 gives three rows: the A1 delivery, its invoiced sale CS1 marked "B", then the B1
  // delivery. The uninvoiced CS2 adds no row.
  run.Summary = false;
  rows = Produce(run);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]["sortorder"], "B");
  // Neither item has this code, so a range that matches no stock must produce no rows.
  run.Stock1 = run.Stock2 = "ZZZ";
  EXPECT_TRUE(Produce(run).empty());
}

// Shows when the dates of a list apply. They are ignored once a number range is given and take
// effect when the numbers run from "!!" to "zz".
TEST_F(CsnrepTest, ListsByNumberTakeLaterDatesAndTheReceiptsListHasNoConsignmentNumber) {
  const int32_t d1 = Header("consign", "invno", "DN1", 1, debtor);
  Line("consign2", d1, a, 5);
  Line("csnsale2", Header("csnsale", "tranno", "CS1", 3, debtor), a, 1, d1);
  // Day 400 falls on 05/02/2027, far beyond the end date of 31/01/2026 set below, so this sale
  // tells the two kinds of range apart. Neither sale has an invoice, which the lists do not ask
  // for.
  Line("csnsale2", Header("csnsale", "tranno", "CS2", 400, debtor), a, 1, d1);
  TCsnReportRun run;
  run.Code = code::DebtorsConsignmentSalesListPrint;
  run.Start = "CS1";
  run.End = "CS9";
  run.Date1 = kDay1;
  run.Date2 = kDay1 + 30;
  auto rows = Produce(run);
  ASSERT_EQ(rows.size(), 2u) << "a number range takes every date";
  EXPECT_EQ(rows[1]["tranno"], "CS2");
  EXPECT_EQ(rows[1]["csnno"], "DN1");
  // With the numbers open at both ends the dates decide, and only CS1 of 04/01/2026 remains.
  run.Start = "!!";
  run.End = "zz";
  EXPECT_EQ(Produce(run).size(), 1u);
  // The open bounds are printed as "Beginning" and "End" rather than as "!!" and "zz".
  EXPECT_EQ(Trim(ReportVariables[repvar::str2].AsString()),
            "From Tran. Number Beginning To End And Dates From 01/01/2026 To 31/01/2026 (Ordered By Tran. Number)");
  Line("csncrct2", Header("csncrct", "tranno", "RC1", 2, creditor), a, 8);
  // The run keeps its open numbers and its January dates, and the receipt of 03/01/2026 lies
  // within them.
  run.Code = code::CreditorsConsignmentReceiptsListPrint;
  rows = Produce(run);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["csnno"], "");
  EXPECT_EQ(rows[0]["arpcode"], "C001");
  EXPECT_EQ(Trim(ReportVariables[repvar::str1].AsString()), "Creditors' Consignment Receipt List");
}

}  // namespace
}  // namespace tb
