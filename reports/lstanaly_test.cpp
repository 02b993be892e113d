// The lists and analyses of the report dialog over a real company: titles and orders of the sales
// analyses, groups that total nothing, the debtors-and-stocks analysis in the order the codes
// were entered, the stock expiry report, the stock lists without non-stock items, the price list
// over overlapping periods and the asset sums per category; printed to PDF (read back with
// pdftotext) and to Excel (read back with openpyxl).
#include "reports/lstanaly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/report/testing/xlsxread.h"
#include "platform/rtl/strutils.h"
#include "reports/ledgerrep.h"
#include "reports/repcon.h"
#include "reports/reports.h"
#include "reports/repout.h"

namespace tb {
namespace {

// The period that Produce and Print enter wherever the dialog shows its date group. Seed's
// invoices are dated 1 to 9 March, so they all fall inside it, and a test that needs other dates
// sets them itself.
const TDateTime kMar1 = EncodeDate(2024, 3, 1), kMar31 = EncodeDate(2024, 3, 31);

using TRows = std::vector<std::map<std::string, std::string>>;

// ---- Rules without a dialog

TEST(SalesAnalysisTitle, EveryCodeWithItsWordsAndOrderMark) {
  // The three flags stand in the order of TSalesAnalysisChoice, so a row can be passed on as its
  // brace initialiser.
  struct Case {
    int Code;
    bool Summary, Ascending, ByCode;
    const char* Title;
  };
  // The rows fix three exceptions as well as the wording. By code wins over ascending: 4000020 has
  // both set and ends in "(C)". Invoice dates name no code range, and the credit-card title has
  // neither "Summary" nor an order mark although its flags are set.
  const Case cases[] = {
      {4000000, true, true, false,
       "Summary Sales Analysis Report By Debtors From Codes Beginning To End And Dates 01/03/2024 To 31/03/2024 (A)"},
      {4000005, false, true, false,
       "Detailed Sales Analysis Report By Stocks From Codes Beginning To End And Dates 01/03/2024 To 31/03/2024 (A)"},
      {4000010, true, false, false,
       "Summary Sales Analysis Report By States From Codes Beginning To End And Dates 01/03/2024 To 31/03/2024 (D)"},
      {4000015, true, false, true, "Summary Sales Analysis Report By Invoice Dates From 01/03/2024 To 31/03/2024 (C)"},
      {4000020, true, true, true,
       "Summary Sales Analysis Report By Salesmen From Codes Beginning To End And Dates 01/03/2024 To 31/03/2024 (C)"},
      {4000025, false, false, false,
       "Detailed Sales Analysis Report By MSIC Codes From Codes Beginning To End And Dates 01/03/2024 To 31/03/2024 "
       "(D)"},
      {4000030, true, true, false,
       "Sales Analysis Report By Credit Card Types From Codes Beginning To End And Dates 01/03/2024 To 31/03/2024"},
      {4000035, true, true, false,
       "Summary Sales Analysis Report By Payment Modes From Codes Beginning To End And Dates 01/03/2024 To "
       "31/03/2024 (A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(SalesAnalysisTitle({c.Code, c.Summary, c.Ascending, c.ByCode}, "!!", "zz", kMar1, kMar31), c.Title);
  }
  // The first 63 characters run as far as "An" of "And Dates", so this checks that real bounds
  // appear as typed while "!!" and "zz" turn into Beginning and End.
  EXPECT_EQ(SalesAnalysisTitle({4000000, true, true, false}, "D1", "D9", kMar1, kMar31).substr(0, 63),
            "Summary Sales Analysis Report By Debtors From Codes D1 To D9 An");
  EXPECT_TRUE(SalesAnalysisSummarySql({4000030, true, true, false}).empty());
}

// Each code gets its own pair of underscores, so a search for "_DR1_" finds nothing in "_DR100_".
// Two neighbouring codes leave "__" between them, which is what a blank code would look like when
// wrapped the same way.
TEST(DebtorCodeListTest, UnderscoresAroundEachListedCode) {
  EXPECT_EQ(DebtorCodeList({"D100", "D205"}), "_D100__D205_");
  EXPECT_EQ(DebtorCodeList({}), "");
}

TEST(ExpiryConsumption, IssuesUseUpTheEarliestExpiriesFirst) {
  // The receipts of an item must already stand earliest expiry first, because ConsumeIssues takes
  // them in the order given and TExpiryRow carries no date to sort by.
  std::vector<TExpiryRow> receipts = {{1, 5}, {1, 5}, {1, 3}, {2, 2}, {3, 4}};
  // Item 1 issues 7: the first receipt gives 5 and drops to 0, the second gives the other 2 and
  // keeps 3, the third is not reached. Item 2 issues 9 against 2 received, and the remaining 7 is
  // dropped instead of turning the quantity negative. Item 4 has no receipt to draw on.
  ConsumeIssues(receipts, {{1, 7}, {2, 9}, {4, 3}});
  EXPECT_EQ(receipts[0].Qty, 0);
  EXPECT_EQ(receipts[1].Qty, 3);
  EXPECT_EQ(receipts[2].Qty, 3);
  EXPECT_EQ(receipts[3].Qty, 0) << "more issued than received: nothing left";
  EXPECT_EQ(receipts[4].Qty, 4) << "an item without issues keeps its receipts";
}

TEST(PriceTableListTitleTest, TheRangesInTheNestingOrder) {
  // The arguments keep the order debtor, stock, salesman whatever the list order is; only the text
  // changes its nesting. Order 2 names salesmen, stocks, debtors, and order 1 names stocks,
  // debtors, salesmen.
  EXPECT_EQ(PriceTableListTitle(2, "!!", "zz", "A1", "A9", "S1", "zz"),
            "Price Table List By Salesmen Codes: S1 To End, Stock Codes: A1 To A9, Debtor Codes: Beginning To End");
  EXPECT_EQ(PriceTableListTitle(1, "D1", "D2", "!!", "zz", "!!", "zz"),
            "Price Table List By Stock Codes: Beginning To End, Debtor Codes: D1 To D2, Salesmen Codes: Beginning To "
            "End");
}

// ---- Through the dialog

class ListsAnalysesTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // A module is created only if the global dtaQry3 is null. Otherwise own3_ stays empty, so
    // TearDown cannot destroy a module that the fixture does not own.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    // The form is given both query modules, so it can only be built once dtaQry3 has been provided
    // for, and it has to go before that module does.
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
    RegisterListsAndAnalyses();
    // Printing takes its templates from the company's data directory. Without overwrite_existing,
    // copy_file would throw as soon as one of these files was already there.
    for (const char* name : {"repsaarp.rtm", "repsanly.rtm", "repsastk.rtm", "repsads.rtm", "repstpr.rtm",
                             "repreord.rtm", "repstexp.rtm", "repprtbl.rtm", "repcustl.rtm", "repalsts.rtm",
                             "repalstd.rtm", "repcostd.rtm", "repgainl.rtm"})
      std::filesystem::copy_file(std::string(TB_PROGRAM_DIR) + "/" + name, Company().DataDir() + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD'");
    Seed();
  }
  void TearDown() override {
    // Registering an empty producer takes back what RegisterListsAndAnalyses set up, so the codes
    // do not stay bound after this test.
    for (int code : ListsAndAnalysesCodes()) RegisterReportProducer(code, {});
    preview::UnregisterPreviewer();
    // The form goes before own3_, in reverse of SetUp, because it was built on the query module
    // that own3_ may hold.
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }
  // Record number as an integer for use as a foreign key. std::stoi throws on text that does not
  // start with a number, so a failed lookup stops the test instead of storing a wrong link.
  int32_t Rec(const std::string& sql) { return std::stoi(Company().Scalar(sql)); }

  // Four groups in every dimension: totals 300, 100, 200 and 50-50 (nothing), one "!?" invoice.
  void Seed() {
    // The MSIC row has to be inserted before the debtor, whose arpmsicrecno is looked up from it
    // in the same round.
    for (int k = 1; k <= 4; ++k) {
      const std::string n = std::to_string(k);
      Company().Exec("insert into indcode (code, name) values ('ZM" + n + "', 'MSIC " + n + "')");
      Company().Exec("insert into area (code, name) values ('ZA" + n + "', 'State " + n + "')");
      Company().Exec("insert into sp (code, name) values ('S" + n + "', 'Salesman " + n + "')");
      Company().Exec("insert into paytype (code, name) values ('P" + n + "', 'Pay " + n + "')");
      Company().Exec("insert into stokdat (code, name, ums) values ('I" + n + "', 'Item " + n + "', 'PCS')");
      Company().Exec("insert into ardata (arpcode, arpname, arpmsicrecno) values ('DR" + n + "', 'Debtor " + n +
                     "', " + Company().Scalar("select record from indcode where code='ZM" + n + "'") + ")");
    }
    // This debtor has no MSIC code. Its code begins with DR1 and sorts as text between DR1 and
    // DR2, which the range and whole-code tests depend on.
    Company().Exec("insert into ardata (arpcode, arpname) values ('DR100', 'Debtor Hundred')");
    // Capping the index at 4 puts the last two amounts in group 4 and on the same day, 4 March: i
    // = 3 gives 50 and i = 4 gives -50, so the group has two invoices but sums to 0.
    const double amounts[] = {300, 100, 200, 50, -50};
    for (int i = 0; i < 5; ++i) {
      const std::string g = std::to_string(std::min(i + 1, 4));
      Invoice("INV" + std::to_string(i + 1), "DR" + g, g, EncodeDate(2024, 3, std::min(i + 1, 4)), amounts[i]);
    }
    // The number "!?" marks an unfinished invoice that the detailed lists must leave out. Its date
    // is inside the period and its debtor is an ordinary one, so only the number sets it apart.
    Invoice("!?", "DR1", "1", EncodeDate(2024, 3, 9), 0);
    // Debtor and group differ here. The 70 counts for DR100 by debtor but for group 2 elsewhere,
    // making that group 170, still below the 200 of group 3, so the expected orders hold in every
    // dimension.
    Invoice("INV9", "DR100", "2", EncodeDate(2024, 3, 5), 70);
  }
  void Invoice(const std::string& no, const std::string& debtor, const std::string& g, TDateTime date, double amt) {
    // One amount serves as net and gross of the header and, below, as unit price, gross and total
    // of a single line of quantity 1. Analyses that sum headers and those that sum lines therefore
    // reach the same figures.
    RunSql("insert into sales (invno, date, arprecno, arearecno, sprecno, payrecno, netamt, grossamt) values "
           "(:cNo, :dDate, :nArp, :nArea, :nSp, :nPay, :nAmt, :nAmt)",
           {{"cNo", Variant(no)},
            {"dDate", Variant::FromDate(date)},
            {"nArp", Variant(Rec("select record from ardata where arpcode='" + debtor + "'"))},
            {"nArea", Variant(Rec("select record from area where code='ZA" + g + "'"))},
            {"nSp", Variant(Rec("select record from sp where code='S" + g + "'"))},
            {"nPay", Variant(Rec("select record from paytype where code='P" + g + "'"))},
            {"nAmt", Variant(amt)}});
    // Takes the header just inserted to be the one with the highest record number, so no other
    // sales row may be added between the two inserts.
    const int32_t sale = Rec("select max(record) from sales");
    RunSql("insert into salesdet (salerecno, stkrecno, qty, unitp, grossamt, total, taxamt) values (:nSale, :nItem, "
           "1, :nAmt, :nAmt, :nAmt, 0)",
           {{"nSale", Variant(sale)},
            {"nItem", Variant(Rec("select record from stokdat where code='I" + g + "'"))},
            {"nAmt", Variant(amt)}});
  }

  // Runs Print on the code and keeps the rows the production left open (nothing printed).
  TRows Produce(int code, const std::function<void(TfrmReports&)>& set = {}) {
    // The code goes into Tag before the form is shown, as the producer reads from there which
    // report to make.
    TfrmReports d;
    d.SetTag(code);
    d.FormShow();
    // Not every code works with dates, and whether the group is visible is only asked after
    // FormShow.
    if (d.grpDate.Visible()) {
      d.datStarting.SetDate(kMar1);
      d.datEnding.SetDate(kMar31);
    }
    // Runs after the default dates so that a test can replace them, as the expiry report does with
    // 30 June.
    if (set) set(d);
    TRows rows;
    // The hook calls the producer itself and copies the rows while the query is still open. It
    // returns false even on success, which keeps the dialog from going on to print.
    d.OnProduce = [&](TfrmReports& x) {
      // Without rows the producer has already told the user, and `rows` stays empty, which is how
      // a test recognises the no-data case.
      if (!ProduceListsAndAnalyses(x)) return false;
      TDataSet& q = *x.DataQuery;
      for (q.First(); !q.Eof(); q.Next()) {
        std::map<std::string, std::string> row;
        // Trailing blanks are cut so that values compare equal to plain literals. The map is keyed
        // by field name, so if a name occurred twice the later field would win.
        for (int i = 0; i < q.FieldCount(); ++i) row[q.Fields()[i]->FieldName()] = TrimRight(q.Fields()[i]->AsString());
        rows.push_back(row);
      }
      return false;
    };
    d.cmdOKClick();
    d.FormClose();
    return rows;
  }
  // Prints the code into `file` in the company directory; the path.
  std::string Print(int code, const std::string& file, const std::function<void(TfrmReports&)>& set = {}) {
    // Unlike Produce this sets no OnProduce, so the run goes through the producer registered in
    // SetUp and on to the output file.
    TfrmReports d;
    d.SetTag(code);
    d.FormShow();
    if (d.grpDate.Visible()) {
      d.datStarting.SetDate(kMar1);
      d.datEnding.SetDate(kMar31);
    }
    if (set) set(d);
    const std::string path = Company().DataDir() + "/" + file;
    d.rdbFile.SetChecked(true);
    d.edtFilename.SetText(path);
    // The exit handler is called by hand because setting the text from code does not move the
    // focus out of the box. The extension of the name is all that differs between the PDF and the
    // Excel tests.
    d.edtFilenameExit();
    d.cmdOKClick();
    d.FormClose();
    return path;
  }
  // The title the last run of the code stored.
  std::string Title(int code) {
    // Only codes whose title is read back here are listed. Any other, such as 4000030, makes at()
    // throw instead of returning an empty title.
    static const std::map<int, std::string> kNames = {
        {4000000, "repsabyarp"}, {4000005, "repsabystk"},     {4000010, "repsabyarea"},   {4000015, "repsabydate"},
        {4000020, "repsabysp"},  {4000025, "repsabyarptype"}, {4000035, "repsabypaytype"}};
    return Company().Scalar("select str1 from repctrl where reportname='" + kNames.at(code) + "'");
  }
  std::string Str(const std::string& column, const std::string& name) {
    return Company().Scalar("select " + column + " from repctrl where reportname='" + name + "'");
  }
  static std::vector<std::string> Column(const TRows& rows, const std::string& name) {
    std::vector<std::string> out;
    // at() throws when a column is missing from the result, so a renamed field fails the test
    // instead of yielding blanks.
    for (const auto& r : rows) out.push_back(r.at(name));
    return out;
  }

  // Declared before repcon_ because members are destroyed in reverse order: the form goes first
  // even if TearDown does not get to run its resets.
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(ListsAnalysesTest, SummaryAnalysesOrderByAmountOrCodeAndDropEmptyGroups) {
  struct Case {
    int Code;
    std::vector<std::string> Codes;  // groups 1, 2, 3 in code order
  };
  // Group 4 is missing from each list because its 50 and -50 cancel out. The date analysis has no
  // codes here, as only the number of its groups is checked.
  const Case cases[] = {
      {4000000, {"DR1", "DR2", "DR3"}},  {4000005, {"I1", "I2", "I3"}},     {4000010, {"ZA1", "ZA2", "ZA3"}},
      {4000015, {}},                  {4000020, {"S1", "S2", "S3"}},     {4000025, {"ZM1", "ZM2", "ZM3"}},
      {4000035, {"P1", "P2", "P3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    struct Order {
      bool Ascending, ByCode;
      std::vector<int> Groups;
      const char* Mark;
    };
    // Outside the debtors' analysis the groups total 300, 170 and 200, and DR2 alone has 100, so
    // descending gives 1, 3, 2 and ascending 2, 3, 1 in both cases. The third choice goes by code
    // and takes no account of the amounts.
    for (const Order& o : {Order{false, false, {1, 3, 2}, "(D)"}, Order{true, false, {2, 3, 1}, "(A)"},
                           Order{false, true, {1, 2, 3}, "(C)"}}) {
      // The analysis borrows general check boxes of the dialog: chkTaxformat carries ascending and
      // chkSimple carries by code or date.
      const TRows rows = Produce(c.Code, [&](TfrmReports& d) {
        d.chkSummary.SetChecked(true);
        d.chkTaxformat.SetChecked(o.Ascending);
        d.chkSimple.SetChecked(o.ByCode);
      });
      // The title can only be read after Produce, since the production is what stores it.
      const std::string str1 = Title(c.Code);
      EXPECT_EQ(str1.substr(str1.size() - 3), o.Mark);
      EXPECT_EQ(str1.rfind("Summary Sales Analysis Report By ", 0), 0u) << str1;
      // Whatever the dimension, the group's code comes back in the column arpcode, which lets one
      // check serve all the analyses.
      std::vector<std::string> got = Column(rows, "arpcode");
      if (c.Code == 4000015) {
        // Grouped by the date as text: the 4th, whose invoices cancel out, is gone; the 5th is DR100's.
        ASSERT_EQ(got.size(), 4u);
        // The four groups left are 1, 2, 3 and 5 March; the 9th has only the "!?" invoice of 0.
        // The codes below do not apply to dates.
        continue;
      }
      // DR100's invoice belongs to group 2 in every dimension but the debtors'.
      std::vector<std::string> want;
      // Groups are numbered from 1 and the vector from 0.
      for (int g : o.Groups) want.push_back(c.Codes[size_t(g - 1)]);
      // DR100 must be present but is then taken out, so that the other debtors can be compared
      // with the same group order as the remaining dimensions.
      if (c.Code == 4000000) {
        // DR100 (70) stands on its own.
        auto at = std::find(got.begin(), got.end(), "DR100");
        ASSERT_NE(at, got.end());
        got.erase(at);
      }
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(ListsAnalysesTest, DatesIgnoreTheCodeRangeAndAllZeroSaysNoData) {
  // DR4 alone would leave just 4 March, whose invoices cancel out. Getting four groups shows that
  // the range typed in is not applied to dates.
  const TRows byDate = Produce(4000015, [](TfrmReports& d) {
    d.edtStarting.SetText("DR4");
    d.edtEnding.SetText("DR4");
  });
  EXPECT_EQ(byDate.size(), 4u);
  // Cleared so that the comparison below sees only what the next run says.
  Ui().ClearMessages();
  // DR4 has two invoices that sum to 0, so its only group is dropped and the summary has no rows.
  // The test leaves chkSummary at its default; a detailed list would show both invoices.
  const TRows zero = Produce(4000000, [](TfrmReports& d) {
    d.edtStarting.SetText("DR4");
    d.edtEnding.SetText("DR4");
  });
  EXPECT_TRUE(zero.empty());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoDataInCriteria});
}

TEST_F(ListsAnalysesTest, DetailedAnalysesNeverShowTheUnfinishedInvoice) {
  for (int code : {4000000, 4000005, 4000010, 4000015, 4000020, 4000025, 4000035}) {
    SCOPED_TRACE(code);
    const TRows rows = Produce(code, [](TfrmReports& d) {
      d.chkSummary.SetChecked(false);
      // The handler is called after the box is set so that the dialog reacts as it would to a
      // user's click.
      d.chkSummaryClick();
    });
    // Collects the invoice numbers only to make a wrong count readable. The six expected are INV1
    // to INV5 and INV9.
    std::string seen;
    for (const auto& r : rows) seen += r.at("invno") + " ";
    // DR100 has no MSIC code: its invoice is outside the MSIC range.
    EXPECT_EQ(rows.size(), code == 4000025 ? 5u : 6u) << seen;
    for (const auto& r : rows) EXPECT_NE(r.at("invno"), "!?");
    EXPECT_EQ(Title(code).rfind("Detailed", 0), 0u);
  }
}

TEST_F(ListsAnalysesTest, DebtorsAndStocksFollowTheEnteredOrderAndMatchWholeCodes) {
  // An invoice without a debtor is no listed debtor's, though "__" stands between two codes.
  Company().Exec("insert into sales (invno, \"date\", arprecno, netamt) values ('NODR', '2024-03-10', 0, 50.00)");
  const TRows rows = Produce(4000003, [](TfrmReports& d) {
    // The list is built from the non-empty boxes in order, so all are emptied first to leave
    // exactly the two codes set below.
    for (auto& e : d.edtArpcode) e->SetText("");
    d.edtArpcode[0]->SetText("DR100");
    d.edtArpcode[1]->SetText("DR2");
  });
  EXPECT_EQ(Column(rows, "arpcode"), (std::vector<std::string>{"DR100", "DR2"})) << "DR1 is not taken for DR100";
  EXPECT_EQ(Str("str1", "repsabydrstk"),
            "Sales Analysis By Debtors And Stocks From 01/03/2024 To 31/03/2024");
}

TEST_F(ListsAnalysesTest, StockExpiryLeavesWhatIsNotIssuedAndDropsTheOverIssuedItem) {
  const int32_t x = Rec("select record from stokdat where code='I1'");
  const int32_t y = Rec("select record from stokdat where code='I2'");
  // Inserts one stock movement. An expiry date of 0 is stored as null, which is how the issues
  // below are entered, since they name no particular lot.
  auto move = [&](int32_t item, bool in, TDateTime date, TDateTime exp, double qty) {
    RunSql("insert into stokmove (stkrecno, isin, trandate, expdate, qty) values (:nItem, :lIn, :dDate, :dExp, :nQty)",
           {{"nItem", Variant(item)},
            {"lIn", Variant(in)},
            {"dDate", Variant::FromDate(date)},
            {"dExp", exp == 0 ? Variant() : Variant::FromDate(exp)},
            {"nQty", Variant(qty)}});
  };
  // The receipts are entered with the later expiry first, so the result depends on sorting by
  // expiry and not by entry: the 7 issued take all 5 of 1 April and 2 of 1 May, leaving 3.
  move(x, true, EncodeDate(2024, 1, 2), EncodeDate(2024, 5, 1), 5);
  move(x, true, EncodeDate(2024, 1, 3), EncodeDate(2024, 4, 1), 5);
  move(x, true, EncodeDate(2024, 1, 4), EncodeDate(2024, 9, 1), 3);  // expires after the date
  move(x, false, EncodeDate(2024, 2, 1), 0, 7);
  move(y, true, EncodeDate(2024, 1, 2), EncodeDate(2024, 4, 1), 2);
  // 5 issued against 2 received uses the lot up completely, so I2 must not appear at all.
  move(y, false, EncodeDate(2024, 2, 1), 0, 5);
  // The end date serves as the latest expiry to list. It is moved to 30 June so that the April and
  // May lots count and the September one does not.
  const TRows rows = Produce(4001130, [](TfrmReports& d) { d.datEnding.SetDate(EncodeDate(2024, 6, 30)); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("code"), "I1");
  // The expected date is read through the database as well, so the test does not depend on how a
  // date is written as text.
  EXPECT_EQ(rows[0].at("expdate"), Company().Scalar("select expdate from stokmove where expdate='2024-05-01'"));
  EXPECT_DOUBLE_EQ(std::stod(rows[0].at("qty")), 3.0);
}

TEST_F(ListsAnalysesTest, StockListsLeaveOutNonStockItems) {
  // With 1 on hand, a minimum of 5 and a maximum of 0, both items lie under the minimum and over
  // the maximum. I1 must turn up under all three codes, so a missing I2 can only be due to the
  // flag set next.
  Company().Exec("update stokdat set qtyonhand=1, minimum=5, maximum=0 where code in ('I1', 'I2')");
  Company().Exec("update stokdat set nonstock=True where code='I2'");
  for (int code : {4001105, 4001110, 4001125}) {
    SCOPED_TRACE(code);
    const std::vector<std::string> codes = Column(Produce(code), "code");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "I2"), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "I1"), 1);
  }
  const std::vector<std::string> all = Column(Produce(4000055), "code");
  EXPECT_EQ(std::count(all.begin(), all.end(), "I2"), 1) << "the price list keeps them";
}

TEST_F(ListsAnalysesTest, ThePriceListTakesPartlyOverlappingPeriodsAndGoesToExcel) {
  auto price = [&](const char* debtor, const char* item, TDateTime start, TDateTime end, double p) {
    RunSql("insert into price (arprecno, stkrecno, arpsprecno, startdate, enddate, price) values (:a, :b, :c, :d1, "
           ":d2, :p)",
           {{"a", Variant(Rec(std::string("select record from ardata where arpcode='") + debtor + "'"))},
            {"b", Variant(Rec(std::string("select record from stokdat where code='") + item + "'"))},
            {"c", Variant(Rec("select record from sp where code='S1'"))},
            {"d1", Variant::FromDate(start)},
            {"d2", Variant::FromDate(end)},
            {"p", Variant(p)}});
  };
  // Against March, the first period ends inside it, the second starts after it and the third
  // starts inside it and runs on. Neither of the two listed covers the whole month, so overlap is
  // enough.
  price("DR1", "I1", EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 10), 11.5);
  price("DR1", "I2", EncodeDate(2024, 4, 1), EncodeDate(2999, 12, 31), 12.5);
  price("DR2", "I1", EncodeDate(2024, 3, 15), EncodeDate(2024, 6, 30), 13.5);
  // Order 1 nests by stock first, which puts the item in grpcode and the debtor in subgrpcode.
  const TRows rows = Produce(4000045, [](TfrmReports& d) { d.rdgOrder.SetItemIndex(1); });
  EXPECT_EQ(Column(rows, "grpcode"), (std::vector<std::string>{"I1", "I1"}));
  EXPECT_EQ(Column(rows, "subgrpcode"), (std::vector<std::string>{"DR1", "DR2"}));
  EXPECT_EQ(Str("sstr7", "repprtbllst"), "salesman");
  EXPECT_EQ(Str("sstr9", "repprtbllst"), "stock");

  const std::string xls = Print(4000045, "PRTABLE.XLSX");
  ASSERT_TRUE(OSFileExists(xls));
  std::string all;
  // The separator keeps the text of neighbouring cells from running together into a match that no
  // single cell contains.
  for (const auto& c : report::testing::ReadXlsxCells(xls, true)) all += c.Value + "|";
  EXPECT_NE(all.find("Debtor 1"), std::string::npos) << all;
  EXPECT_NE(all.find("Debtor 2"), std::string::npos);
  EXPECT_NE(all.find("13.5"), std::string::npos);
  EXPECT_EQ(all.find("12.5"), std::string::npos) << "a period after the dates is not listed";
}

TEST_F(ListsAnalysesTest, TheDebtorListPrintsToPdf) {
  // Codes compare as text, so the range DR1 to DR4 also takes in DR100.
  const std::string pdf = Print(4000050, "CUSTLIST.PDF", [](TfrmReports& d) {
    d.edtStarting.SetText("DR1");
    d.edtEnding.SetText("DR4");
  });
  ASSERT_TRUE(OSFileExists(pdf));
  std::string all;
  for (const std::string& line : report::testing::PdfLines(pdf)) all += line + "\n";
  report::testing::KeepFirstPage(pdf, "lstanaly_custlist");
  EXPECT_NE(all.find("Debtor List From Codes DR1 To DR4"), std::string::npos) << all;
  EXPECT_NE(all.find("Debtor Hundred"), std::string::npos);
  EXPECT_NE(all.find("Debtor 4"), std::string::npos);
}

TEST_F(ListsAnalysesTest, AssetsSumPerCategory) {
  Company().Exec("insert into assetcat (code, name) values ('C1', 'Computers')");
  Company().Exec("insert into assetcat (code, name) values ('C2', 'Vehicles')");
  const std::string c1 = Company().Scalar("select record from assetcat where code='C1'");
  const std::string c2 = Company().Scalar("select record from assetcat where code='C2'");
  // The laptop gives C1 its cost of 1000 + 200 = 1200 and depreciation of 300 + 100 = 400, hence a
  // net book value of 800. The disposed server adds to neither figure.
  Company().Exec("insert into asset (code, name, sname, catrecno, pcost, addcost, dpnbf, dpncurr, disposed) values "
                 "('A1', 'Laptop', 'Laptop', " + c1 + ", 1000, 200, 300, 100, False)");
  Company().Exec("insert into asset (code, name, sname, catrecno, pcost, addcost, dpnbf, dpncurr, disposed, sold, "
                 "solddate) values ('A2', 'Server', 'Server', " + c1 +
                 ", 5000, 0, 2000, 500, True, 3000, '2024-03-10')");
  Company().Exec("insert into asset (code, name, sname, catrecno, pcost, addcost, dpnbf, dpncurr, disposed) values "
                 "('A3', 'Van', 'Van', " + c2 + ", 80000, 0, 16000, 8000, False)");
  const TRows cost = Produce(4001052);
  ASSERT_EQ(cost.size(), 2u);
  EXPECT_EQ(cost[0].at("catcode"), "C1");
  // The disposed server brings no cost; its 2,500 depreciation shows as disposed.
  EXPECT_DOUBLE_EQ(std::stod(cost[0].at("tcost")), 1200);
  EXPECT_DOUBLE_EQ(std::stod(cost[0].at("dpndisposed")), 2500);
  EXPECT_DOUBLE_EQ(std::stod(cost[0].at("dpncf")), 400);
  EXPECT_DOUBLE_EQ(std::stod(cost[0].at("nbv")), 800);
  // The van costs 80000 and has 16000 + 8000 = 24000 of depreciation, which leaves 56000.
  EXPECT_DOUBLE_EQ(std::stod(cost[1].at("nbv")), 56000);
  // Only the server is disposed of, and its sale on 10 March is inside the period, so one row is
  // expected.
  const TRows gain = Produce(4001054);
  ASSERT_EQ(gain.size(), 1u);
  // Sold for 3,000 against 5,000 less 2,500: a gain of 500.
  EXPECT_DOUBLE_EQ(std::stod(gain[0].at("gainloss")), 500);
  EXPECT_DOUBLE_EQ(std::stod(gain[0].at("dispnbv")), 2500);
  // The queries' design-time texts, which the template designer shows, give the same sums.
  TTabraQuery& design = *FindSharedQuery("qryCostdepn");
  // The query is shared and may still be open from the runs above, so it is closed before its
  // parameters change and again after the checks.
  design.Close();
  design.ParamByName("cCode1")->SetAsString("!!");
  design.ParamByName("cCode2")->SetAsString("zz");
  design.Open();
  EXPECT_EQ(design.FieldByName("catcode")->AsString(), "C1");
  EXPECT_DOUBLE_EQ(design.FieldByName("tcost")->AsFloat(), 1200);
  EXPECT_DOUBLE_EQ(design.FieldByName("dpndisposed")->AsFloat(), 2500);
  EXPECT_DOUBLE_EQ(design.FieldByName("nbv")->AsFloat(), 800);
  design.Close();
  TTabraQuery& designGain = *FindSharedQuery("qryGainloss");
  designGain.Close();
  designGain.ParamByName("cCode1")->SetAsString("!!");
  designGain.ParamByName("cCode2")->SetAsString("zz");
  // This query also needs the period, because it picks disposals by date; the one before takes
  // only the code range.
  designGain.ParamByName("dDate1")->SetAsDate(kMar1);
  designGain.ParamByName("dDate2")->SetAsDate(kMar31);
  designGain.Open();
  EXPECT_DOUBLE_EQ(designGain.FieldByName("gainloss")->AsFloat(), 500);
  designGain.Close();
}

TEST_F(ListsAnalysesTest, DebtorAndCreditorLists) {
  // Three debtors come back for a range of two codes, since DR100 sorts between DR1 and DR2.
  EXPECT_EQ(Column(Produce(4000050, [](TfrmReports& d) {
                     d.edtStarting.SetText("DR1");
                     d.edtEnding.SetText("DR2");
                   }),
                   "arpcode"),
            (std::vector<std::string>{"DR1", "DR100", "DR2"}));
  EXPECT_EQ(Str("str1", "repcustlst"), "Debtor List From Codes DR1 To DR2");
  Company().Exec("insert into apdata (arpcode, arpname) values ('CR9', 'Supplier 9')");
  // No range is entered, so all creditors are listed and the title says Beginning To End. The new
  // one is counted instead of comparing the whole list.
  const std::vector<std::string> creditors = Column(Produce(4001030), "arpcode");
  EXPECT_EQ(std::count(creditors.begin(), creditors.end(), "CR9"), 1);
  EXPECT_EQ(Str("str1", "repclist"), "Creditor List From Codes Beginning To End");
}


// Every analysis (the summaries share one template, the detailed lists one but for the stock
// items' own; each code once, both kinds of the first two), the stock expiry report and the asset
// sums print through the dialog's own template to PDF: the title, a group and its amount come back
// from the page.
TEST_F(ListsAnalysesTest, EachCodePrintsThroughItsTemplateToPdf) {
  Company().Exec("insert into assetcat (code, name) values ('C1', 'Computers')");
  const std::string c1 = Company().Scalar("select record from assetcat where code='C1'");
  Company().Exec("insert into asset (code, name, sname, catrecno, pcost, addcost, dpnbf, dpncurr, disposed) values "
                 "('A1', 'Laptop', 'Laptop', " + c1 + ", 1000, 200, 300, 100, False)");
  Company().Exec("insert into asset (code, name, sname, catrecno, pcost, addcost, dpnbf, dpncurr, disposed, sold, "
                 "solddate) values ('A2', 'Server', 'Server', " + c1 +
                 ", 5000, 0, 2000, 500, True, 3000, '2024-03-10')");
  // There is no issue against this receipt, so the report must show the full 5.00.
  RunSql("insert into stokmove (stkrecno, isin, trandate, expdate, qty, ref) values (:nItem, True, '2024-01-02', "
         "'2024-05-01', 5, 'GRN001')",
         {{"nItem", Variant(Rec("select record from stokdat where code='I1'"))}});
  struct Case {
    int Code;
    bool Summary;
    std::vector<std::string> Texts;  // in this order in the text of the PDF
  };
  const std::vector<Case> cases = {
      {4000000, true, {"Summary Sales Analysis Report By Debtors", "DR1", "Debtor 1", "300.00", "Grand Total"}},
      {4000000, false, {"Detailed Sales Analysis Report By Debtors", "DR1", "INV1", "300.00"}},
      {4000005, true, {"Summary Sales Analysis Report By Stocks", "I1", "Item 1", "300.00"}},
      {4000005, false, {"Detailed Sales Analysis Report By Stocks", "I1: Item 1", "INV1", "300.00"}},
      {4000010, true, {"Summary Sales Analysis Report By States", "ZA1", "State 1", "300.00"}},
      {4000015, false, {"Detailed Sales Analysis Report By Invoice Dates", "01/03/2024", "INV1", "300.00"}},
      {4000020, true, {"Summary Sales Analysis Report By Salesmen", "S1", "Salesman 1", "300.00"}},
      {4000025, false, {"Detailed Sales Analysis Report By MSIC Codes", "ZM1: MSIC 1", "INV1", "300.00"}},
      {4000035, true, {"Summary Sales Analysis Report By Payment Modes", "P1", "Pay 1", "300.00"}},
      {4001130, false, {"Stock Expiry Report For Expiry Dates As At 30/06/2024", "01/05/2024", "I1", "Item 1", "5.00"}},
      {4001052, false, {"Cost, Depreciation and Net Book Value Report", "C1", "Computers", "1,200.00", "2,500.00",
                        "800.00"}},
      {4001054, false, {"Gain/Loss On Disposal Of Assets", "Computers", "Server", "5,000.00", "3,000.00", "500.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + (c.Summary ? " summary" : " detailed"));
    // Each case expects exactly one message, so those of the case before must be gone.
    Ui().ClearMessages();
    // The suffix keeps the summary and the detailed file of one code apart, for instance
    // LA4000000S and LA4000000D.
    const std::string name = "LA" + std::to_string(c.Code) + (c.Summary ? "S" : "D");
    const std::string pdf = Print(c.Code, name + ".PDF", [&](TfrmReports& d) {
      // The summary box belongs to the analyses alone. For the other codes the flag only affects
      // the file name.
      if (IsSalesAnalysisCode(c.Code)) {
        d.chkSummary.SetChecked(c.Summary);
        d.chkSummaryClick();
      }
      if (c.Code == 4001130) d.datEnding.SetDate(EncodeDate(2024, 6, 30));
    });
    // The one message tells where the file went.
    ASSERT_EQ(Ui().MessageTexts().size(), 1u) << Ui().MessageTexts().front();
    EXPECT_EQ(Ui().MessageTexts()[0], SReportFileWritten + pdf);
    ASSERT_TRUE(OSFileExists(pdf));
    std::string all;
    for (const std::string& line : report::testing::PdfLines(pdf)) all += line + "\n";
    report::testing::KeepFirstPage(pdf, "lstanaly_" + name);
    // Each text is searched from the end of the match before it, so the order counts too: in the
    // first case "300.00" must come after "Debtor 1", and an amount printed earlier would not
    // satisfy it.
    size_t at = 0;
    for (const std::string& want : c.Texts) {
      const size_t found = all.find(want, at);
      ASSERT_NE(found, std::string::npos) << "'" << want << "' after offset " << at << " in\n" << all;
      at = found + want.size();
    }
  }
}

}  // namespace
}  // namespace tb
