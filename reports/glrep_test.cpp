// The general-ledger reports of the ledger report dialog over a real company: postings made with
// the GL posting routine, each report's figures checked against the balances of the ledger, and
// the first page of each printed report kept as PNG (report_glrep_*.png).
#include "reports/glrep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <functional>
#include <random>
#include <set>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/ledgerrows.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/applookups.h"
#include "app/services/sqlrun.h"
#include "company/codirops.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/preview/previewdevice.h"
#include "platform/rtl/strutils.h"
#include "platform/report/testing/reporttest.h"
#include "reports/repcon.h"
#include "reports/repdlgr.h"
#include "reports/testing/dialogtest.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::MoneyOf;

// Gives each test helpers to build a small chart, post to it and read a report's rows back as text
// and money. Expected balances are summed straight from gledger, independently of the report's
// scratch tables.
class GlrepTest : public testing_reports::TDialogReportTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the template copy and the Company() calls below build on
    // what it sets up.
    TDialogReportTest::SetUp();
    PngPrefix = "glrep_";
    // Templates are needed by the tests that print; those that only call Produce read the query's
    // rows.
    CopyTemplates(TB_PROGRAM_DIR, {"repchart.rtm", "reptb.rtm", "repgrrep.rtm", "repglgr.rtm", "repglasm.rtm",
                                   "repgltax.rtm", "reptrend.rtm"});
    // The fiscal settings agree with the first fiscal date of 1 January 2024 that Run fills in.
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD', fiscalmonth1=1, currentyear=2024");
    // As the company's selection names it for the reports.
    SetCompanyDisplayName("TALLO TRADING SDN BHD");
  }

  // Inserts the account and reads its record back by code, so a code may be used once per test. A
  // group of 0 means the account belongs to none.
  int32_t Account(const std::string& code, const std::string& name, const std::string& type,
                  const std::string& category = "", int32_t group = 0) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into glac (glcode, glname, gltype, fincategory, grprecno) values (:c, :n, :t, :f, :g)",
                {{"c", Variant(code)},
                 {"n", Variant(name)},
                 {"t", Variant(type)},
                 {"f", Variant(category)},
                 {"g", Variant(group)}});
    q->ExecSQL();
    return testing_posting::IntOf("select record from glac where glcode=:c", {{"c", Variant(code)}});
  }
  // One balanced transaction: `cents` debited to `dr` and credited to `cr`.
  void Post(int32_t dr, int32_t cr, TDateTime date, int64_t cents, const std::string& no,
            const std::string& addref = "") {
    InCompanyTransaction({"gledger"}, [&] { PostPair(dr, cr, date, cents, no, addref); });
  }
  // Has to be called inside InCompanyTransaction. It is separate from Post so that a test can
  // write many pairs in one transaction.
  void PostPair(int32_t dr, int32_t cr, TDateTime date, int64_t cents, const std::string& no,
                const std::string& addref = "") {
    // Side 0 is the debit row and side 1 the credit row with the same amount, so each pair adds
    // nothing to the ledger's total.
    for (int side = 0; side < 2; ++side) {
      TGlRow g;
      g.Account = side == 0 ? dr : cr;
      g.Date = date;
      g.Number = no;
      g.AddRef = addref;
      g.Desc = "Transaction " + no;
      g.ShortDesc = no;
      g.Trantype = "GLTRAN";
      // Counts up for each row, so the two sides of a pair get different numbers as well.
      g.Tranrecno = ++record_;
      (side == 0 ? g.Debit : g.Credit) = Cents(cents);
      PostGlRow(g);
    }
  }
  // The closing date is included, matching the reports' treatment of their last date.
  Currency BalanceAt(int32_t account, TDateTime date) {
    return MoneyOf("select sum(debit-credit) from gledger where glrecno=:a and trandate<=:d",
                   {{"a", Variant(account)}, {"d", Variant::FromDate(date)}});
  }

  // The rows of a data step's result, each column as text, and the query put back afterwards.
  // Texts by lower-case column name (dates as yyyy-mm-dd), and the amounts.
  struct TRow {
    // Text holds every column, Amount only the numeric ones. Both accessors use map::at, so a
    // misspelt column, or money() on a text column, throws instead of returning an empty value.
    std::map<std::string, std::string> Text;
    std::map<std::string, Currency> Amount;
    const std::string& at(const std::string& column) const { return Text.at(column); }
    Currency money(const std::string& column) const { return Amount.at(column); }
  };
  using TRows = std::vector<TRow>;
  TRows Produce(const TGlReportRun& run, const std::string& query, TLedgerOutcome want = TLedgerOutcome::Ready) {
    TTabraQuery& q = dtaQry->Query(query);
    // The data step replaces the query's SQL, and the next run needs the original text to start
    // from, so it is kept here and restored at the end.
    const std::string design = q.SQLText();
    TRows rows;
    // A non-fatal check: after a wrong outcome the function still goes on to close the query and
    // put its text back.
    EXPECT_EQ(ProduceGlReportData(run, q), want);
    if (q.Active()) {
      for (q.First(); !q.Eof(); q.Next()) {
        TRow row;
        for (int i = 0; i < q.FieldCount(); ++i) {
          const TField* f = q.Fields()[i];
          const std::string name = LowerCase(f->FieldName());
          const TFieldType type = f->DataType();
          // Dates become yyyy-mm-dd so that the comparisons do not depend on a display format.
          row.Text[name] = type == ftDate ? DateToIso(f->AsDateTime()) : f->AsString();
          if (type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd || type == ftInteger)
            row.Amount[name] = f->AsCurrency();
        }
        rows.push_back(std::move(row));
      }
    }
    // Closed before its text is changed, and closed even when the result had no rows.
    q.Close();
    q.SetSQLText(design);
    return rows;
  }
  // The codes keep their defaults, which the titles show as "Beginning To End". Reports with a
  // single date leave d2 at zero.
  TGlReportRun Run(int code, TDateTime d1, TDateTime d2 = 0) {
    TGlReportRun run;
    run.Code = code;
    run.Date1 = d1;
    run.Date2 = d2;
    run.FirstFiscal = EncodeDate(2024, 1, 1);
    return run;
  }
  // The titles of the report's control row (one row per report name).
  std::string Title() {
    // Goes by the report name the last run left in ReportVariables, so it must be called before
    // another report runs. The two title lines are joined with a bar, which stays at the end when
    // the second is empty.
    const std::string name = ReportVariables[repvar::reportname].AsString();
    return Company().Scalar("select str1 from repctrl where reportname='" + name + "'") + "|" +
           Company().Scalar("select str2 from repctrl where reportname='" + name + "'");
  }
  // A small chart: bank, fixed assets and their depreciation, a creditor control, retained
  // earnings, sales and rent; two groups.
  void Chart() {
    // Groups are accounts themselves and are created first, because the accounts below store their
    // record numbers.
    grpAssets_ = Account("G100", "CURRENT ASSETS", "BS");
    grpIncome_ = Account("G400", "INCOME", "BS");
    bank_ = Account("1000", "BANK", "BS", "CA", grpAssets_);
    // No group is given here, nor for depreciation, rent and suspense, so these accounts show what
    // the group reports leave out.
    fa_ = Account("1500", "MOTOR VEHICLES", "BS", "FA");
    ad_ = Account("1510", "ACC. DEPN. MOTOR VEHICLES", "BS", "AD");
    // Retained earnings sits in the income group; without a group the carried balances would be
    // missing from the group report.
    re_ = Account("3000", "RETAINED EARNINGS", "RE", "RE", grpIncome_);
    sales_ = Account("4000", "SALES", "PL", "IN", grpIncome_);
    rent_ = Account("5000", "RENT", "PL", "EX");
    suspense_ = Account("9000", "SUSPENSE", "BS", "CL");
  }

  int32_t record_ = 5000;
  int32_t grpAssets_ = 0, grpIncome_ = 0, bank_ = 0, fa_ = 0, ad_ = 0, re_ = 0, sales_ = 0, rent_ = 0,
          suspense_ = 0;
};

// --- General ledger -----------------------------------------------------------------------------

TEST_F(GlrepTest, GeneralLedgerBringsForwardEveryAccountAndAddsUpToItsClosingBalance) {
  Chart();
  const TDateTime d1 = EncodeDate(2024, 3, 1), d2 = EncodeDate(2024, 3, 31);
  // Amounts are in cents, so this is 1,000.00. Everything up to 10 February lies before d1 and may
  // appear only within the brought-forward rows.
  Post(bank_, sales_, EncodeDate(2024, 1, 15), 100000, "JV0001");
  Post(rent_, bank_, EncodeDate(2024, 2, 1), 30000, "JV0002");
  Post(suspense_, bank_, EncodeDate(2024, 2, 2), 500, "JV0003");
  Post(bank_, suspense_, EncodeDate(2024, 2, 3), 500, "JV0004");  // suspense nets to zero before d1
  // The lowest number of all, yet dated before d1: it must be absorbed in the brought-forward
  // amount and not be listed.
  Post(fa_, bank_, EncodeDate(2024, 2, 10), 5000, "JV0000");
  // The same number twice, with the later date on reference A and the earlier on B, so that
  // sorting by date and sorting by additional reference give opposite orders.
  Post(fa_, bank_, EncodeDate(2024, 3, 5), 20000, "JV0006", "A");
  Post(fa_, bank_, EncodeDate(2024, 3, 4), 10000, "JV0006", "B");
  // Dated on d2 itself, to show that the last day belongs to the period; the posting of the next
  // day must stay out.
  Post(rent_, ad_, EncodeDate(2024, 3, 31), 1000, "JV0005");
  Post(bank_, sales_, EncodeDate(2024, 4, 1), 99900, "JV0007");  // after d2

  const TRows rows = Produce(Run(code::GeneralLedgerPrint, d1, d2), "qryGlgr");
  std::map<std::string, Currency> closing;
  std::map<std::string, std::vector<std::string>> numbers;
  for (const auto& r : rows) {
    // dcamt is signed, so adding it over an account's rows, brought forward included, gives the
    // closing balance.
    closing[r.at("glcode")] += r.money("dcamt");
    numbers[r.at("glcode")].push_back(r.at("tranno"));
    if (r.at("tranno") == "*B/F*") {
      EXPECT_EQ(r.at("trandate"), "2024-03-01");
      EXPECT_EQ(r.at("desc"), "Brought Forward");
      EXPECT_EQ(r.at("sortorder"), "A");
      // The brought-forward amount stands in dcamt alone; a value here would count it as a
      // movement of the period.
      EXPECT_EQ(r.money("debit"), Currency{});
    }
  }
  const std::pair<const char*, int32_t> accounts[] = {{"1000", bank_}, {"1500", fa_},   {"1510", ad_},
                                                       {"4000", sales_}, {"5000", rent_}, {"9000", suspense_}};
  // For the bank, 650.00 brought forward less 100.00 and 200.00 paid in March leaves 350.00.
  for (const auto& [code, account] : accounts) EXPECT_EQ(closing[code], BalanceAt(account, d2)) << code;
  // Postings only before d1, netting to zero: one brought-forward row all the same.
  EXPECT_EQ(numbers["9000"], std::vector<std::string>{"*B/F*"});
  EXPECT_EQ(closing["9000"], Currency{});
  // The sale of 1 April is after d2, so only the January sale remains, as a brought-forward row.
  EXPECT_EQ(numbers["4000"], std::vector<std::string>{"*B/F*"});
  EXPECT_EQ(closing["4000"], Cents(-100000));
  EXPECT_EQ(numbers["5000"], (std::vector<std::string>{"*B/F*", "JV0005"}));
  // Date order, then number: 04/03 before 05/03.
  EXPECT_EQ(numbers["1500"], (std::vector<std::string>{"*B/F*", "JV0006", "JV0006"}));
  std::vector<std::string> byDate;
  for (const auto& r : rows)
    if (r.at("glcode") == "1500") byDate.push_back(r.at("addref"));
  // The brought-forward row has no additional reference; B of 4 March then precedes A of 5 March.
  EXPECT_EQ(byDate, (std::vector<std::string>{"", "B", "A"}));
  EXPECT_EQ(Title(), "General Ledger From Codes Beginning To End|And Dates From 01/03/2024 To 31/03/2024");

  // Fixed assets and their depreciation only, in both kinds of row.
  TGlReportRun fa = Run(code::GeneralLedgerPrint, d1, d2);
  // The same query is run again with a filter, which works because Produce put its text back.
  fa.TypeKey = "FA";
  fa.Summary = true;
  fa.Unpaid = true;
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& r : Produce(fa, "qryGlgr")) kept.emplace_back(r.at("glcode"), r.at("tranno") + r.at("addref"));
  // Number and reference are joined to make the order visible: with Summary set, A now comes
  // before B. 1510 has no brought-forward row because it had no posting before d1.
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, std::string>>{
                      {"1500", "*B/F*"}, {"1500", "JV0006A"}, {"1500", "JV0006B"}, {"1510", "JV0005"}}));
  // The control row keeps the first 150 characters of a title.
  EXPECT_EQ(ReportVariables[repvar::str2].AsString(),
            "And Dates From 01/03/2024 To 31/03/2024 And Filtered By GL Categories Of FA and AD (With Full "
            "Descriptions) (Ordered By Tran. Ref. Followed By Additional Reference)");
  // Only the start is compared, as the saved title is shorter than the variable checked above.
  EXPECT_EQ(Title().substr(0, 60), "General Ledger From Codes Beginning To End|And Dates From 01");
  // A type filter keeps only the accounts of that type.
  TGlReportRun pl = Run(code::GeneralLedgerPrint, d1, d2);
  // Sales has only a brought-forward row and rent has both kinds, so the check covers the filter
  // in both statements.
  pl.TypeKey = "PL";
  std::set<std::string> codes;
  for (const auto& r : Produce(pl, "qryGlgr")) codes.insert(r.at("glcode"));
  EXPECT_EQ(codes, (std::set<std::string>{"4000", "5000"}));
  EXPECT_NE(Title().find(" And Filtered By GL Type Of PL"), std::string::npos);

  // Runs the whole way through the dialog to printed text, so the template has to work with the
  // result as well as the SQL.
  const std::string text = PrintThrough(code::GeneralLedgerPrint, "GLEDGER.PDF", d1, d2);
  for (const char* want : {"General Ledger From Codes Beginning To End", "*B/F*", "Brought Forward", "JV0006",
                           "MOTOR VEHICLES", "SUSPENSE"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// --- Trial balance and group report -------------------------------------------------------------

TEST_F(GlrepTest, TrialBalanceOfTheSecondYearCarriesProfitAndLossIntoRetainedEarnings) {
  Chart();
  // Two postings in 2023 become opening balances of the 2024 period: sales of -1000.00 and rent of
  // 400.00, together -600.00 for retained earnings.
  Post(bank_, sales_, EncodeDate(2023, 6, 1), 100000, "JV0001");
  Post(rent_, bank_, EncodeDate(2023, 7, 1), 40000, "JV0002");
  Post(rent_, bank_, EncodeDate(2024, 2, 1), 30000, "JV0003");
  // Suspense moves twice within the year and ends at zero, so it must not show in the result or in
  // print.
  Post(suspense_, bank_, EncodeDate(2024, 2, 2), 700, "JV0004");
  Post(bank_, suspense_, EncodeDate(2024, 2, 3), 700, "JV0005");
  const TDateTime d1 = EncodeDate(2024, 1, 1), d2 = EncodeDate(2024, 12, 31);
  std::map<std::string, std::pair<Currency, Currency>> lines;
  Currency debit, credit;
  for (const auto& r : Produce(Run(code::TrialBalancePrint, d1, d2), "qryTb")) {
    lines[r.at("glcode")] = {r.money("debit"), r.money("credit")};
    debit += r.money("debit");
    credit += r.money("credit");
  }
  using P = std::pair<Currency, Currency>;
  // Bank is 1000.00 - 400.00 - 300.00 = 300.00. Rent shows only the 300.00 of 2024, its earlier
  // 400.00 being part of the 600.00 credit on 3000.
  EXPECT_EQ(lines, (std::map<std::string, P>{{"1000", P{Cents(30000), {}}},
                                             {"3000", P{{}, Cents(60000)}},
                                             {"5000", P{Cents(30000), {}}}}));
  // Holds only when the full code range is reported; the narrower range below leaves out one side.
  EXPECT_EQ(debit, credit);
  EXPECT_EQ(Title(), "Trial Balance For Codes Beginning To End From 01/01/2024 To 31/12/2024|");

  // The range leaving out the retained-earnings account leaves out the carried balances too.
  TGlReportRun some = Run(code::TrialBalancePrint, d1, d2);
  // Starting at 4000 excludes account 3000. Sales had postings in 2023 only, and that balance has
  // moved away, so rent is the one account left.
  some.Code1 = "4000";
  std::set<std::string> codes;
  for (const auto& r : Produce(some, "qryTb")) codes.insert(r.at("glcode"));
  EXPECT_EQ(codes, std::set<std::string>{"5000"});

  // The group report: the year's movements plus the carried balances of the grouped accounts
  // (rent belongs to no group: neither its movements nor its carried balance appear).
  std::map<std::string, Currency> grouped;
  // Each account is keyed by its group, so a balance placed under the wrong group would fail the
  // comparison as well.
  for (const auto& r : Produce(Run(code::GroupReportPrint, EncodeDate(2024, 6, 30)), "qryGrprep"))
    grouped[r.at("grpcode") + "/" + r.at("glcode")] = r.money("bal");
  // Retained earnings is -1000.00 here against -600.00 in the trial balance, because the 400.00 of
  // ungrouped rent is not carried.
  EXPECT_EQ(grouped, (std::map<std::string, Currency>{{"G100/1000", Cents(30000)}, {"G400/3000", Cents(-100000)}}));
  EXPECT_EQ(Title(), "Group Report For Codes Beginning To End As At 30/06/2024 (First Fiscal Date: 01/01/2024)|");

  const std::string text = PrintThrough(code::TrialBalancePrint, "TBALANCE.PDF", d1, d2);
  for (const char* want : {"Trial Balance", "RETAINED EARNINGS", "600.00", "RENT", "300.00"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("SUSPENSE"), std::string::npos);
}

TEST_F(GlrepTest, TrialBalanceDebitsEqualCreditsOverRandomPostings) {
  Chart();
  const int32_t accounts[] = {bank_, fa_, ad_, re_, sales_, rent_, suspense_};
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(20240315);
  // Days 0 to 730 reach from 1 January 2023 to 31 December 2024, and amounts from 0.01 to
  // 50,000.00.
  std::uniform_int_distribution<int> pick(0, 6), day(0, 730), cents(1, 5000000);
  InCompanyTransaction({"gledger"}, [&] {
    for (int i = 0; i < 120; ++i) {
      const int a = pick(random);
      int b = pick(random);
      // Debit and credit must be different accounts; on a clash the next one is taken, with index
      // 6 wrapping round to 0.
      if (b == a) b = (a + 1) % 7;
      PostPair(accounts[a], accounts[b], EncodeDate(2023, 1, 1) + day(random), cents(random),
               "R" + std::to_string(i));
    }
  });
  for (int trial = 0; trial < 4; ++trial) {
    const TDateTime d1 = EncodeDate(2023, 1, 1) + day(random);
    // The period lasts between 1 and 200 days, so trials usually have postings before, within and
    // after it.
    const TDateTime d2 = d1 + day(random) % 200;
    Currency debit, credit;
    for (const auto& r : Produce(Run(code::TrialBalancePrint, d1, d2), "qryTb")) {
      debit += r.money("debit");
      credit += r.money("credit");
      // An account's net balance is on one side only; the other column must be zero.
      EXPECT_TRUE(r.money("debit") == Currency{} || r.money("credit") == Currency{});
    }
    // Each pair nets to zero and profit and loss is moved rather than dropped, so both columns
    // must agree whatever the dates.
    EXPECT_EQ(debit, credit) << trial;
  }
}

TEST_F(GlrepTest, WithoutARetainedEarningsAccountNothingIsPrinted) {
  // A chart of two accounts, neither of type RE, with a 2023 sale that would have to be carried.
  Account("1000", "BANK", "BS");
  const int32_t sales = Account("4000", "SALES", "PL");
  Post(testing_posting::IntOf("select record from glac where glcode='1000'"), sales, EncodeDate(2023, 5, 1), 5000,
       "JV0001");
  // These are the two codes for which NeedsRetainedEarnings is true.
  for (int code : {code::TrialBalancePrint, code::GroupReportPrint}) {
    SCOPED_TRACE(code);
    // Cleared for each code, so that the exact comparison below counts only the message of this
    // run.
    Ui().ClearMessages();
    // Goes through the dialog, since the data step itself gives no message when the account is
    // missing.
    const std::string text = PrintThrough(code, "NORE.PDF", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));
    EXPECT_EQ(text, "");
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoRetainedEarningsCode});
  }
}

// --- Trend analysis -----------------------------------------------------------------------------

TEST_F(GlrepTest, TrendWindowOfTwentyFourMonthsAsAtMidMarch) {
  // A day in mid-month shows that the window is built from whole months and not from the day
  // itself.
  const TTrendWindow w = TrendWindow(EncodeDate(2024, 3, 15));
  EXPECT_EQ(w.M1, EncodeDate(2022, 4, 1));
  EXPECT_EQ(w.Keys[0], "2022/03");
  EXPECT_EQ(w.Keys[1], "2022/04");
  EXPECT_EQ(w.Keys[24], "2024/03");
  EXPECT_EQ(w.Labels[0], "OB");
  EXPECT_EQ(w.Labels[1], "Apr '22");
  EXPECT_EQ(w.Labels[24], "Mar '24");
  // The pairs sit on the edges: 31 March 2022 is still opening balance, 1 April 2022 starts column
  // 1, and the as-at date falls in column 24.
  const std::pair<TDateTime, int> columns[] = {{EncodeDate(2019, 7, 1), 0},   {EncodeDate(2022, 3, 31), 0},
                                               {EncodeDate(2022, 4, 1), 1},   {EncodeDate(2023, 1, 9), 10},
                                               {EncodeDate(2024, 3, 15), 24}};
  for (const auto& [date, column] : columns) EXPECT_EQ(TrendColumn(w, date), column);
}

TEST_F(GlrepTest, TrendSumsEachMonthAndConsolidates) {
  Chart();
  // Five years back, far before the window, so it belongs to the opening column c0.
  Post(bank_, sales_, EncodeDate(2019, 5, 1), 10000, "JV0001");
  Post(bank_, sales_, EncodeDate(2022, 4, 30), 2000, "JV0002");
  Post(rent_, bank_, EncodeDate(2024, 3, 15), 500, "JV0003");
  // One day after the as-at date but in the same month: column 24 must go by the date and not take
  // in all of March.
  Post(rent_, bank_, EncodeDate(2024, 3, 16), 99900, "JV0004");  // after the as-at date
  // The two postings fill columns 10 and 11 but cancel out, so both accounts must vanish although
  // single months are not zero.
  Post(suspense_, ad_, EncodeDate(2023, 1, 1), 300, "JV0005");
  Post(ad_, suspense_, EncodeDate(2023, 2, 1), 300, "JV0006");  // zero at the as-at date
  const TDateTime asAt = EncodeDate(2024, 3, 15);
  std::map<std::string, TRow> byCode;
  for (auto& r : Produce(Run(code::TrendAnalysisReportPrint, asAt), "qryTrend")) byCode[r.at("glcode")] = r;
  // Fatal on purpose, because indexing a missing code below would add an empty row and then throw
  // in money().
  ASSERT_EQ(byCode.size(), 3u);  // bank, sales, rent
  EXPECT_EQ(byCode["1000"].money("c0"), Cents(10000));
  EXPECT_EQ(byCode["1000"].money("c1"), Cents(2000));
  EXPECT_EQ(byCode["1000"].money("c24"), Cents(-500));
  // The opening 100.00 plus 20.00 in April 2022 less 5.00 in March 2024.
  EXPECT_EQ(byCode["1000"].money("cbalance"), Cents(11500));
  EXPECT_EQ(byCode["1000"].money("cbalance"), BalanceAt(bank_, asAt));
  EXPECT_EQ(byCode["5000"].money("c24"), Cents(500));
  EXPECT_EQ(byCode["5000"].at("ttype"), "SC");
  // The labels are read from the saved control row, which shows that they were set before it was
  // written.
  EXPECT_EQ(Company().Scalar("select sstr1 from repctrl where reportname='reptrend'"), "Apr '22");
  EXPECT_EQ(Company().Scalar("select sstr24 from repctrl where reportname='reptrend'"), "Mar '24");
  EXPECT_EQ(Company().Scalar("select sstr0 from repctrl where reportname='reptrend'"), "OB");
  EXPECT_EQ(Title(), "Individual Trend Analysis Report From GL Code Beginning To End As At 15/03/2024|");

  TGlReportRun combined = Run(code::TrendAnalysisReportPrint, asAt);
  combined.Zero = true;
  combined.Code1 = "1000";
  // The range stops short of rent; with every account included the combined balance would be zero
  // and nothing would be left to check.
  combined.Code2 = "4999";
  const TRows one = Produce(combined, "qryTrend");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].at("glcode"), "COMBINED");
  EXPECT_EQ(one[0].at("glname"), "CODES");
  EXPECT_EQ(one[0].money("cbalance"), Cents(-500));  // bank 115.00, sales -120.00
  // The 2019 sale stands at 100.00 on bank and -100.00 on sales, which cancel out in the combined
  // column.
  EXPECT_EQ(one[0].money("c0"), Cents(0));
  EXPECT_EQ(one[0].money("c24"), Cents(-500));
  // Balances that sum to zero: nothing to print.
  TGlReportRun zero = Run(code::TrendAnalysisReportPrint, EncodeDate(2022, 4, 30));
  // At 30 April 2022 bank holds 120.00 and sales -120.00. Each is listed on its own, so the report
  // gets as far as the combined row before finding nothing to print.
  zero.Zero = true;
  Produce(zero, "qryTrend", TLedgerOutcome::NoData);

  const std::string text = PrintThrough(code::TrendAnalysisReportPrint, "TREND.PDF", asAt, asAt);
  for (const char* want : {"TALLO TRADING SDN BHD", "Trend Analysis Report", "BANK", "Fiscal Periods", "Amounts"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// --- Account balances, transactions with tax codes, chart of accounts ---------------------------

TEST_F(GlrepTest, AccountBalancesByGroupAndTransactionsWithTaxCodes) {
  Chart();
  Post(bank_, sales_, EncodeDate(2024, 1, 10), 10000, "JV0001");
  Post(rent_, bank_, EncodeDate(2024, 1, 11), 4000, "JV0002");  // rent has no group
  std::map<std::string, Currency> all;
  for (const auto& r : Produce(Run(code::ListOfGlAccountBalancesPrint, EncodeDate(2024, 1, 31)), "qryGlacsum"))
    all[r.at("grpcode") + "/" + r.at("glcode")] = r.money("nbalance");
  // Bank is 100.00 less the 40.00 rent payment. Rent itself is missing because it belongs to no
  // group.
  EXPECT_EQ(all, (std::map<std::string, Currency>{{"G100/1000", Cents(6000)}, {"G400/4000", Cents(-10000)}}));
  TGlReportRun one = Run(code::ListOfGlAccountBalancesPrint, EncodeDate(2024, 1, 31));
  // Code2 is left at its default; the title checked below shows that the report narrows the range
  // to this one group.
  one.Code1 = "G400";
  const TRows income = Produce(one, "qryGlacsum");
  ASSERT_EQ(income.size(), 1u);
  EXPECT_EQ(income[0].at("glcode"), "4000");
  EXPECT_EQ(Title(), "For Group Codes G400 To G400 And Date As At 31/01/2024|");

  // A creditors' invoice of three lines on one account and tax code, and one line without a code.
  Company().Exec("insert into taxcode (code) values ('TX')");
  const int32_t tax = testing_posting::IntOf("select record from taxcode where code='TX'");
  Company().Exec("insert into apdata (arpcode, arpname) values ('C001', 'SUPPLIER ONE')");
  const int32_t supplier = testing_posting::IntOf("select record from apdata where arpcode='C001'");
  {
    auto q = NewQuery();
    SetQuerySql(*q, "insert into apinv (date, invno, othrref, arprecno) values (:d, 'PI0001', 'SUPP-9', :p)",
                {{"d", Variant::FromDate(EncodeDate(2024, 1, 20))}, {"p", Variant(supplier)}});
    q->ExecSQL();
  }
  const int32_t inv = testing_posting::IntOf("select record from apinv where invno='PI0001'");
  // Totals include 6 percent tax, so the tax share is total * 6 / 106: 600 cents of 10600, 300 of
  // 5300 and 120 of 2120. The last line has tax code 0 and must be left out.
  const std::pair<int32_t, int64_t> lines[] = {{tax, 10600}, {tax, 5300}, {tax, 2120}, {0, 5000}};
  for (const auto& [code, total] : lines) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into apinv2 (salerecno, glrecno, taxrecno, total, taxamt) values (:s, :g, :t, :a, :x)",
                {{"s", Variant(inv)},
                 {"g", Variant(rent_)},
                 {"t", Variant(code)},
                 {"a", Variant(Cents(total))},
                 {"x", Variant(Cents(total * 6 / 106))}});
    q->ExecSQL();
  }
  // A single ledger row instead of a pair is enough here, as this report lists postings and does
  // not need the ledger to balance.
  InCompanyTransaction({"gledger"}, [&] {
    TGlRow g;
    g.Account = suspense_;
    g.Date = EncodeDate(2024, 1, 21);
    g.Number = "JV0009";
    g.ShortDesc = "WITH TAX";
    g.Trantype = "GLTRAN";
    g.TaxCode = tax;
    g.Debit = Cents(1234);
    PostGlRow(g);
    // The same row again without a tax code; only JV0009 may appear in the result.
    g.TaxCode = 0;
    g.Number = "JV0010";
    PostGlRow(g);
  });
  const TRows taxed =
      Produce(Run(code::GlTransactionsWithTaxCodesPrint, EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)),
              "qryGltrantax");
  // Three invoice lines merge into one row and the tax-coded posting makes the second. Account
  // 5000 sorts ahead of 9000, which fixes the indexes used below.
  ASSERT_EQ(taxed.size(), 2u);
  EXPECT_EQ(taxed[0].at("glcode"), "5000");
  EXPECT_EQ(taxed[0].at("tranno"), "PI0001");
  EXPECT_EQ(taxed[0].at("desc"), "SUPPLIER ONE");
  EXPECT_EQ(taxed[0].at("taxcode"), "TX");
  // 180.20 less 10.20 of tax is 170.00, so the line without a tax code has not been added.
  EXPECT_EQ(taxed[0].money("debit"), Cents(18020 - 600 - 300 - 120));
  EXPECT_EQ(taxed[1].at("tranno"), "JV0009");
  EXPECT_EQ(taxed[1].money("debit"), Cents(1234));

  // The chart has no period, so the date is zero.
  const TRows chart = Produce(Run(code::ChartOfAccountsPrint, 0), "qryChartac");
  // The two group accounts count as well: seven accounts and two groups.
  ASSERT_EQ(chart.size(), 9u);
  EXPECT_EQ(chart[0].at("glcode"), "1000");
  EXPECT_EQ(chart[0].at("grpcode"), "G100");

  std::string text = PrintThrough(code::GlTransactionsWithTaxCodesPrint, "GLTRNTAX.PDF", EncodeDate(2024, 1, 1),
                                  EncodeDate(2024, 1, 31));
  EXPECT_NE(text.find("PI0001"), std::string::npos) << text;
  text = PrintThrough(code::ListOfGlAccountBalancesPrint, "GLACSUM.PDF", EncodeDate(2024, 1, 31), 0);
  EXPECT_NE(text.find("INCOME"), std::string::npos) << text;
  // The callback fills in the dialog's fields before printing, so the codes reach the run the way
  // a user would enter them.
  text = PrintThrough(code::ChartOfAccountsPrint, "CHARTACS.PDF", 0, 0, [](TfrmRepdlgr& d) {
    d.edtStarting.SetText("1000");
    d.edtEnding.SetText("1599");
  });
  EXPECT_NE(text.find("Chart Of Accounts For Codes 1000 To 1599"), std::string::npos) << text;
  EXPECT_NE(text.find("MOTOR VEHICLES"), std::string::npos) << text;
  EXPECT_EQ(text.find("SALES"), std::string::npos) << text;

  // The balances' group code must be a code of the chart; put right, the list prints that group.
  text = PrintThrough(code::ListOfGlAccountBalancesPrint, "GLACGRP.PDF", EncodeDate(2024, 1, 31), 0,
                      [](TfrmRepdlgr& d) {
                        // The exit handler is called by hand because setting the text does not
                        // stand for leaving the field.
                        d.edtStarting.SetText("G999");
                        d.edtStartingExit(d.edtStarting);
                        EXPECT_EQ(d.edtStarting.Hint(), "Group code is not valid");
                        EXPECT_EQ(d.InvalidFieldCount(), 1);
                        EXPECT_FALSE(d.cmdOK.Enabled());
                        // Emptying the field counts as correct, since a report without a starting
                        // code covers every group.
                        d.edtStarting.SetText("");
                        d.edtStartingExit(d.edtStarting);
                        EXPECT_EQ(d.InvalidFieldCount(), 0);
                        // Going from a wrong code straight to a right one must take back the
                        // single count it added, or OK would stay disabled.
                        d.edtStarting.SetText("G999");
                        d.edtStartingExit(d.edtStarting);
                        d.edtStarting.SetText("G400");
                        d.edtStartingExit(d.edtStarting);
                        EXPECT_EQ(d.edtStarting.Hint(), "");
                        EXPECT_TRUE(d.cmdOK.Enabled());
                      });
  EXPECT_NE(text.find("For Group Codes G400 To G400 And Date As At 31/01/2024"), std::string::npos) << text;
  EXPECT_NE(text.find("SALES"), std::string::npos) << text;
  // Bank belongs to the other group, so its absence shows that the corrected code limited the
  // list.
  EXPECT_EQ(text.find("BANK"), std::string::npos) << text;
  // Account 1000 is used as a group by no account here, yet it passes, because the check looks
  // only for the code in glac.
  EXPECT_EQ(GroupCodeFieldCheck("1000"), "") << "any code of the chart";
}

TEST_F(GlrepTest, TheDialogShowsTheFilterAndTheOptionsOfEachCode) {
  TfrmRepdlgr gl;
  // The tag carries the report code and is set before FormShow, which arranges the controls for
  // it.
  gl.SetTag(code::GeneralLedgerPrint);
  gl.FormShow();
  EXPECT_TRUE(gl.cboGltype.Visible());
  EXPECT_EQ(gl.cboGltype.Text(), "None");
  EXPECT_EQ(gl.chkUnpaid.Caption(), "Print F&ull Descriptions");
  EXPECT_EQ(gl.chkSummary.Caption(), "Order B&y Tran. Ref. Followed By Additional Ref.");
  // The general ledger has no use for this option, which belongs to the trend and the tax-code
  // list.
  EXPECT_FALSE(gl.chkZero.Visible());
  gl.FormClose();
  TfrmRepdlgr balances;
  balances.SetTag(code::ListOfGlAccountBalancesPrint);
  balances.FormShow();
  // The balances take one group code only, so there is no ending code to enter.
  EXPECT_FALSE(balances.edtEnding.Visible());
  EXPECT_FALSE(balances.grpCriteria.Visible());
  balances.FormClose();
  // Checks both kinds of entry: one that carries its key as a prefix, and "None", whose key comes
  // from the word itself.
  EXPECT_EQ(GlTypeFilterKey("FA - Fixed Assets/Acc. Depn."), "FA");
  EXPECT_EQ(GlTypeFilterKey("None"), "NO");
}

}  // namespace
}  // namespace tb
