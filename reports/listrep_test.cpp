// The asset, expense-claim and warranty lists of the ledger report dialog over a real company:
// the expense limits' use within each limit's own period, the warranty lists by purchase or
// expiry date and the claims from the beginning, and an asset transaction list by type.
#include "reports/listrep.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "reports/repcon.h"
#include "reports/repdlgr.h"
#include "reports/testing/dialogtest.h"
#include "reports/repout.h"

namespace tb {
namespace {

using testing_posting::IntOf;

// Two routes lead to the same data steps. Produce calls ProduceListReportData directly and
// compares rows, while PrintShows goes through the dialog and compares the text of the PDF. Title
// then reads the report control row that either route wrote. Each test inserts its own master rows
// and looks up their record numbers, since the ledger and claim tables link by record and not by
// code.
class ListrepTest : public testing_reports::TDialogReportTest {
 protected:
  void SetUp() override {
    TDialogReportTest::SetUp();
    PngPrefix = "listrep_";
    // One template for each of the three lists that PrintShows prints. The tests that only call
    // Produce need none.
    CopyTemplates(TB_PROGRAM_DIR, {"repwlist.rtm", "repwclst.rtm", "repawar.rtm"});
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD'");
    // The name the company list gives the company, which the reports print.
    ReportVariables[repvar::coname] = Variant(std::string("TALLO TRADING SDN BHD"));
  }
  // Arguments are bound by name, so the order of the pairs need not follow the order of the
  // placeholders in the statement.
  void Sql(const std::string& sql, const TSqlArgs& args) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  }
  // The rows of a data step's result: the columns named, joined by "|".
  std::vector<std::string> Produce(const TListReportRun& run, const std::string& query,
                                   const std::vector<std::string>& columns,
                                   TLedgerOutcome want = TLedgerOutcome::Ready) {
    // This is the data module's own query object, not a copy, so what a run does to it is still
    // there for the next caller.
    TTabraQuery& q = dtaQry->Query(query);
    // The text is kept before the run and put back at the end, so that a second Produce on the
    // same query starts from the same SQL. Several tests run one query two or more times.
    const std::string design = q.SQLText();
    std::vector<std::string> rows;
    // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns
    // a value. After a wrong outcome the rows are still collected and the query is still restored.
    EXPECT_EQ(ProduceListReportData(run, q), want);
    // A run without a result may leave the query closed. The rows then stay empty and no field is
    // read.
    if (q.Active())
      for (q.First(); !q.Eof(); q.Next()) {
        std::string row;
        for (const std::string& c : columns) row += (row.empty() ? "" : "|") + Trim(q.FieldByName(c)->AsString());
        rows.push_back(row);
      }
    // The query is closed before its SQL text is replaced, and this also holds when the run left
    // it closed.
    q.Close();
    q.SetSQLText(design);
    return rows;
  }
  // Code1, Code2 and Zero keep the defaults of TListReportRun, which the titles print as
  // "Beginning To End". A test that needs a narrower code range or the other meaning of Zero sets
  // it on the returned value.
  TListReportRun Run(int code, TDateTime d1, TDateTime d2) const {
    TListReportRun run;
    run.Code = code;
    run.Date1 = d1;
    run.Date2 = d2;
    return run;
  }
  // Shows the title of the latest run under that report name, so call it after the Produce or
  // PrintShows it is meant to check.
  std::string Title(const std::string& name) {
    return Company().Scalar("select str1 from repctrl where reportname='" + name + "'");
  }
  // Prints the code through the dialog and finds `texts` in this order in the PDF's text.
  void PrintShows(int code, const std::string& file, TDateTime d1, TDateTime d2, const std::vector<std::string>& texts,
                  const std::function<void(TfrmRepdlgr&)>& set = {}) {
    SCOPED_TRACE(file);
    // Messages of an earlier print in the same test would otherwise add to the count checked
    // below.
    Ui().ClearMessages();
    const std::string text = PrintThrough(code, file, d1, d2, set);
    // The one message tells where the file went.
    ASSERT_EQ(Ui().MessageTexts().size(), 1u);
    // rfind with position 0 can match only at the start of the string, so this tests that the
    // message begins with the constant.
    EXPECT_EQ(Ui().MessageTexts()[0].rfind(SReportFileWritten, 0), 0u);
    EXPECT_TRUE(Ui().MessageTexts()[0].ends_with("/" + file)) << Ui().MessageTexts()[0];
    ExpectTextsInOrder(text, texts);
  }
};

// The limit of 1,000.00 runs through 2024. Claims of 120.00 and 80.50 fall inside it and give
// 200.50 used and 799.50 left. The 400.00 of December 2023 lies before the start date and must not
// count, or the use would be 600.50.
TEST_F(ListrepTest, AnExpenseLimitCountsOnlyTheClaimsOfItsOwnPeriod) {
  Company().Exec("insert into employee (eno, ename) values ('E01', 'AH CHONG')");
  Company().Exec("insert into glac (glcode, glname, gltype) values ('6100', 'TRAVELLING', 'PL')");
  const int32_t emp = IntOf("select record from employee where eno='E01'");
  const int32_t gl = IntOf("select record from glac where glcode='6100'");
  Sql("insert into exlimit (emprecno, glrecno, amt, startdate, enddate) values (:e, :g, 1000.00, :d1, :d2)",
      {{"e", Variant(emp)}, {"g", Variant(gl)},
       {"d1", Variant::FromDate(EncodeDate(2024, 1, 1))}, {"d2", Variant::FromDate(EncodeDate(2024, 12, 31))}});
  const std::pair<TDateTime, double> claims[] = {
      {EncodeDate(2023, 12, 20), 400.0}, {EncodeDate(2024, 2, 1), 120.0}, {EncodeDate(2024, 5, 9), 80.5}};
  // Numbers the claims EC1 to EC3 in the order of the array, so EC1 is the one before the limit's
  // period.
  int n = 0;
  for (const auto& [date, amount] : claims) {
    const std::string no = "EC" + std::to_string(++n);
    Sql("insert into exclaim (tranno, trandate, amt, emprecno) values (:t, :d, :a, :e)",
        {{"t", Variant(no)}, {"d", Variant::FromDate(date)}, {"a", Variant(amount)}, {"e", Variant(emp)}});
    // The claim's line carries the expense account and points to its header by record number, so
    // the header must be inserted first.
    Sql("insert into exclaim2 (exrecno, trandate, amt, glrecno) values (:x, :d, :a, :g)",
        {{"x", Variant(IntOf("select record from exclaim where tranno=:t", {{"t", Variant(no)}}))},
         {"d", Variant::FromDate(date)}, {"a", Variant(amount)}, {"g", Variant(gl)}});
  }
  // Both run dates are zero: the period that counts comes from the start and end dates of the
  // limit row, not from the run.
  EXPECT_EQ(Produce(Run(code::ExpenseLimitsListPrint, 0, 0), "qryExlimit", {"eno", "glcode", "usedamt", "balamt"}),
            std::vector<std::string>{"E01|6100|200.5|799.5"});
  EXPECT_EQ(Title("listexlimit"), "Expense Limits List For Employee Codes Beginning To End");
  // The analysis by expenses takes a range of expense accounts.
  TListReportRun byExpense = Run(code::ExpenseClaimsAnalysisByExpensesPrint, EncodeDate(2024, 1, 1),
                                 EncodeDate(2024, 12, 31));
  byExpense.Code1 = "6100";
  byExpense.Code2 = "6100";
  // Here the run's own dates decide. EC1 of 20 December 2023 is before 1 January 2024 and drops
  // out, although its account is in the range.
  EXPECT_EQ(Produce(byExpense, "qryExanly", {"col1", "col3", "tranno"}),
            (std::vector<std::string>{"TRAVELLING|AH CHONG|EC2", "TRAVELLING|AH CHONG|EC3"}));
}

// The two warranties are set so that the range January to June 2024 holds just one date of each:
// W001 expires in it (31 May 2024) and W002 is bought in it (1 February 2024). Whichever number is
// listed tells which date the query used.
TEST_F(ListrepTest, WarrantyListsByPurchaseOrExpiryAndClaimsFromTheBeginning) {
  Sql("insert into warranty (wno, pdate, enddate) values ('W001', :p, :e)",
      {{"p", Variant::FromDate(EncodeDate(2023, 6, 1))}, {"e", Variant::FromDate(EncodeDate(2024, 5, 31))}});
  Sql("insert into warranty (wno, pdate, enddate) values ('W002', :p, :e)",
      {{"p", Variant::FromDate(EncodeDate(2024, 2, 1))}, {"e", Variant::FromDate(EncodeDate(2025, 1, 31))}});
  const int32_t w1 = IntOf("select record from warranty where wno='W001'");
  // Both claims belong to W001, one before the first date of the range and one inside it.
  for (const TDateTime date : {EncodeDate(2023, 9, 1), EncodeDate(2024, 3, 1)})
    Sql("insert into wclaims (wrecno, trandate, unitcost) values (:w, :d, 50.00)",
        {{"w", Variant(w1)}, {"d", Variant::FromDate(date)}});
  const TDateTime d1 = EncodeDate(2024, 1, 1), d2 = EncodeDate(2024, 6, 30);
  TListReportRun byPurchase = Run(code::WarrantyListPrint, d1, d2);
  byPurchase.Zero = true;
  EXPECT_EQ(Produce(byPurchase, "qryWlist", {"wno"}), std::vector<std::string>{"W002"});
  EXPECT_EQ(Title("wlist"), "Warranty List For Warranty Numbers Beginning To End And Purchase Dates From "
                            "01/01/2024 To 30/06/2024");
  // With Zero left unset the same range is matched against the expiry dates, so the answer changes
  // from W002 to W001.
  EXPECT_EQ(Produce(Run(code::WarrantyListPrint, d1, d2), "qryWlist", {"wno"}), std::vector<std::string>{"W001"});

  EXPECT_EQ(Produce(Run(code::WarrantyClaimsListPrint, d1, d2), "qryWclist", {"wno"}).size(), 1u);
  TListReportRun all = Run(code::WarrantyClaimsListPrint, d1, d2);
  // For the claims list Zero drops the lower date limit. The claim of September 2023 joins that of
  // March 2024, and the title says "From Beginning" while the upper date stays.
  all.Zero = true;
  EXPECT_EQ(Produce(all, "qryWclist", {"wno"}).size(), 2u);
  EXPECT_EQ(Title("wclist"), "Warranty Claims List For Warranty Numbers Beginning To End And Transaction Dates "
                             "From Beginning To 30/06/2024");

  // Both lists print through their template.
  Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG TRADING')");
  Company().Exec("update warranty set witemname='WATER PUMP', serialno='SN-77', arprecno=" +
                 Company().Scalar("select record from ardata where arpcode='D001'") + " where wno='W002'");
  // No setter is passed, so the check box keeps the state the dialog gives it for this code. That
  // is checked, hence the purchase dates in the title and W002 in the list.
  PrintShows(code::WarrantyListPrint, "WARRLIST.PDF", d1, d2,
             {"TALLO TRADING SDN BHD", "Warranty List For Warranty Numbers Beginning To End And Purchase Dates",
              "W002", "WATER PUMP", "01/02/2024", "AH CHONG TRADING", "SN-77"});
  PrintShows(code::WarrantyListPrint, "WARRLSTX.PDF", d1, d2, {"And Expiry Dates", "W001"},
             [](TfrmRepdlgr& d) { d.chkZero.SetChecked(false); });
  // Two claims of quantity 2 and 100.00 each make the totals 4.00 and 200.00 looked for at the end
  // of the print.
  Company().Exec("update wclaims set tranno='WC' + cast(record as char(5)), qty=2, totalcost=100.00");
  PrintShows(code::WarrantyClaimsListPrint, "WARCLIST.PDF", d1, d2,
             {"Warranty Claims List For Warranty Numbers Beginning To End And Transaction Dates From Beginning",
              "W001", "01/09/2023", "01/03/2024", "4.00", "200.00"},
             [](TfrmRepdlgr& d) { d.chkZero.SetChecked(true); });

  TfrmRepdlgr d;
  // The tag holds the report code and is set before FormShow, after which the check box has the
  // caption and the initial state for that code.
  d.SetTag(code::WarrantyListPrint);
  d.FormShow();
  EXPECT_TRUE(d.chkZero.Checked());
  EXPECT_EQ(d.chkZero.Caption(), "&Use Purchase Dates (Alternative is Expiry Dates)");
  d.FormClose();
}

// Depreciation is posted as a negative debit of -833.33 and must be listed as 833.33.
TEST_F(ListrepTest, AssetTransactionListsTakeTheirOwnTypeAsPositiveAmounts) {
  Company().Exec("insert into assetcat (code, name) values ('MV', 'MOTOR VEHICLES')");
  Company().Exec("insert into asset (code, sname, catrecno) values ('A001', 'LORRY', " +
                 std::to_string(IntOf("select record from assetcat where code='MV'")) + ")");
  const int32_t asset = IntOf("select record from asset where code='A001'");
  // The types must exist before post is called, since it looks up their record numbers by code.
  for (const char* type : {"DEPN", "ADD"}) Sql("insert into atrntype (code) values (:c)", {{"c", Variant(std::string(type))}});
  const auto post = [&](const char* type, TDateTime date, double debit, const char* no) {
    Sql("insert into aledger (farecno, fatrnrecno, trandate, tranno, debit) values (:f, :t, :d, :n, :a)",
        {{"f", Variant(asset)},
         {"t", Variant(IntOf("select record from atrntype where code=:c", {{"c", Variant(std::string(type))}}))},
         {"d", Variant::FromDate(date)},
         {"a", Variant(debit)},
         {"n", Variant(std::string(no))}});
  };
  // The addition is dated inside January, so only its type can keep it out of the depreciation
  // list. DP002 has the right type but is dated 29 February, so only the date keeps it out.
  post("ADD", EncodeDate(2024, 1, 5), 50000.0, "AT001");
  post("DEPN", EncodeDate(2024, 1, 31), -833.33, "DP001");
  post("DEPN", EncodeDate(2024, 2, 29), -833.33, "DP002");
  EXPECT_EQ(Produce(Run(code::AssetDepreciationAmortisationListPrint, EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)),
                    "qryAssdepn", {"catname", "code", "tranno", "debit"}),
            std::vector<std::string>{"MOTOR VEHICLES|A001|DP001|833.33"});
  EXPECT_EQ(Title("assdepn"), "Asset Depreciation/Amortisation List From Codes Beginning To End And Dates From "
                              "01/01/2024 To 31/01/2024");
  // No scrap transaction was posted, so the year gives no data even though it holds three entries
  // of other types. The check is made inside Produce, and the returned rows are not needed.
  Produce(Run(code::AssetScrapListPrint, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)), "qryAssdepn", {"code"},
          TLedgerOutcome::NoData);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// The 12 month depreciation list from April: the month labels, and per asset the charges the
// depreciation run makes month by month (none before the purchase month, the last month leaving
// 1.00, none from the month of a disposal), their sum, the depreciation to date and the book value.
TEST_F(ListrepTest, TheTwelveMonthListChargesWhatTheDepreciationRunCharges) {
  // The expected charges follow each asset's own monthly amount, not this rate. For A2, 20% of
  // 1,200 over twelve months would be 20.00, yet 100.00 is charged.
  Company().Exec("insert into assetcat (code, name, depnrate) values ('PC', 'Computers', 20)");
  const int32_t cat = IntOf("select record from assetcat where code='PC'");
  const auto asset = [&](const char* code, TDateTime bought, double cost, double dpnbf, int nomonth, int nomonthbf,
                         double monthly, bool disposed, TDateTime sold) {
    Sql("insert into asset (catrecno, code, sname, pdate, pcost, addcost, dpnbf, nomonth, nomonthbf, dpnmonth, "
        "disposed) values (:c, :code, :code, :p, :cost, 0, :bf, :n, :nbf, :m, :d)",
        {{"c", Variant(cat)}, {"code", Variant(std::string(code))}, {"p", Variant::FromDate(bought)},
         {"cost", Variant(cost)}, {"bf", Variant(dpnbf)}, {"n", Variant(nomonth)}, {"nbf", Variant(nomonthbf)},
         {"m", Variant(monthly)}, {"d", Variant(disposed)}});
    // A zero date means not sold, and the sale date column is then left unset.
    if (sold != 0)
      Sql("update asset set solddate=:s where code=:code",
          {{"s", Variant::FromDate(sold)}, {"code", Variant(std::string(code))}});
  };
  // A full year at 100.00; bought in June (charged from June); 250.00 left of a 1,000.00 asset
  // at 100.00 a month (100 x 2, then 49.00 to leave 1.00); disposed in September.
  asset("A1", EncodeDate(2023, 1, 5), 6000, 1200, 60, 12, 100, false, 0);
  // Ten charges from June to March make 1,000.00, which leaves a book value of 200.00.
  asset("A2", EncodeDate(2024, 6, 20), 1200, 0, 12, 0, 100, false, 0);
  // The 750.00 brought forward and the 249.00 charged make 999.00, so the book value stops at
  // 1.00.
  asset("A3", EncodeDate(2020, 1, 1), 1000, 750, 0, 0, 100, false, 0);
  // April to August are charged, five times 100.00. September, the month of sale, is not, and the
  // book value stays at 2,400 - 500 = 1,900.00.
  asset("A4", EncodeDate(2022, 1, 1), 2400, 0, 24, 0, 100, true, EncodeDate(2024, 9, 15));
  const std::vector<std::string> rows =
      Produce(Run(code::TwelveMonthDepreciationListPrint, EncodeDate(2024, 4, 1), EncodeDate(2025, 3, 31)),
              "qry12ass",
              {"code", "dpn1", "dpn2", "dpn3", "dpn4", "dpn5", "dpn6", "dpn7", "dpn12", "dpnytd", "dpnttl", "nbv"});
  // For A1 the total to date is the 1,200.00 brought forward plus the year's 1,200.00, and 6,000 -
  // 2,400 leaves 3,600.00. Column dpn1 is the month of the run's first date, here April, not
  // January.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "A1|100|100|100|100|100|100|100|100|1200|2400|3600",
                      "A2|0|0|100|100|100|100|100|100|1000|1000|200",
                      "A3|100|100|49|0|0|0|0|0|249|999|1",
                      "A4|100|100|100|100|100|0|0|0|500|500|1900",
                  }));
  EXPECT_EQ(Title("12ass"), "12 Month Depreciation List From Codes Beginning To End And Dates From 01/04/2024 To 31/03/2025");
  std::vector<std::string> labels;
  for (int i = 1; i <= 12; ++i)
    labels.push_back(Company().Scalar("select sstr" + std::to_string(i) + " from repctrl where reportname='12ass'"));
  // The year in the labels changes at the tenth, January 2025. The first six labels end in a slash
  // and the last six do not.
  EXPECT_EQ(labels, (std::vector<std::string>{"Apr '24/", "May '24/", "Jun '24/", "Jul '24/", "Aug '24/", "Sep '24/",
                                              "Oct '24", "Nov '24", "Dec '24", "Jan '25", "Feb '25", "Mar '25"}));
}

// A001's warranty ends on 30 April 2024, inside the range, while A002's ends in 2026. Dates are
// inserted as year-month-day text and expected in print as day/month/year.
TEST_F(ListrepTest, TheAssetWarrantyExpiryListPrints) {
  Company().Exec("insert into asset (code, sname, pdate, invoice, serialno, location, warranty, pcost) values "
                 "('A001', 'SERVER RACK', '2022-05-01', 'PI-88', 'SR-1234', 'HQ ROOM 2', '2024-04-30', 8000)");
  Company().Exec("insert into asset (code, sname, pdate, warranty) values ('A002', 'LAPTOP', '2023-01-01', "
                 "'2026-01-01')");
  PrintShows(code::AssetWarrantyExpiryListPrint, "WARRANTY.PDF", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31),
             {"TALLO TRADING SDN BHD", "Asset Warranty Expiry List From Dates 01/01/2024 To 31/12/2024", "A001",
              "SERVER RACK", "01/05/2022", "30/04/2024", "SR-1234", "HQ ROOM 2"});
  // The print through the dialog has written the control row, so the title can be read without a
  // separate Produce.
  EXPECT_EQ(Title("asswarranty"), "Asset Warranty Expiry List From Dates 01/01/2024 To 31/12/2024");
}

}  // namespace
}  // namespace tb
