// The letters, labels and smaller ledger lists of the ledger report dialog over a real company:
// reminder letters by age and by amount (debtors who want none left out), the fastest and slowest
// payers, balances and outstanding invoices, the payment history, the creditors' GST verification
// status and the profit analysis of lines with no price or quantity.
#include "reports/ledgerlists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

using testing_posting::IntOf;

// The reminder tests date their ledger rows back from this day, so moving it leaves their ages
// unchanged.
const TDateTime kLetter = EncodeDate(2024, 6, 30);

// The limit itself counts as reached: 59 days against 60 gives bucket 1, and 60 days gives bucket
// 5.
TEST(ReminderBucketTest, DaysFromTheLimitAndAmountsToTheEvenWholeNumber) {
  EXPECT_EQ(ReminderBucket(true, 60, 59, 0), 1);
  EXPECT_EQ(ReminderBucket(true, 60, 60, 0), 5);
  // 499.50 lies halfway between 499 and 500, and the even one is 500, which meets the limit.
  EXPECT_EQ(ReminderBucket(false, 500, 1, 499.50), 5);
  EXPECT_EQ(ReminderBucket(false, 500, 1, 499.49), 1);
  EXPECT_EQ(ReminderBucket(false, 500, 1, 500.50), 5);
  // This case tells half-to-even from plain rounding up: 500.50 becomes 500 and misses 501, where
  // rounding up would give 501 and bucket 5. The 499.50 and 500.50 cases above pass under either
  // rule.
  EXPECT_EQ(ReminderBucket(false, 501, 1, 500.50), 1) << "half to the even 500";
}

class LedgerListsTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Made after the base set-up and only when no module exists yet; otherwise own3_ stays null
    // and the existing one is used and left to its owner.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
  }
  void TearDown() override {
    // Released before the base class tears down, the reverse of the order in SetUp.
    own3_.reset();
    TCompanyTest::TearDown();
  }
  // Adds a debtor or creditor and returns its record number, which Ledger takes as its party. The
  // number is looked up by code, so a test must use a code once per table.
  int32_t Party(const std::string& code, bool creditor = false, bool reminders = true) {
    const std::string table = creditor ? "apdata" : "ardata";
    RunSql("insert into " + table + " (arpcode, arpname, arprmd) values (:c, :n, :r)",
           {{"c", Variant(code)}, {"n", Variant("Party " + code)}, {"r", Variant(reminders)}});
    return IntOf("select record from " + table + " where arpcode=:c", {{"c", Variant(code)}});
  }
  // Writes one ledger row with a signed amount: a debtor's invoice is positive and its payment
  // negative, a creditor's invoice negative. The reference given fills both invref and ref, and
  // rows sharing an invref form one invoice's group.
  void Ledger(int32_t arp, TDateTime date, const std::string& invref, double debit,
              const std::string& trantype = "INV", int32_t tranrecno = -1, bool creditor = false) {
    RunSql(std::string("insert into ") + (creditor ? "apledger" : "arledger") +
               " (arprecno, trandate, invref, ref, debit, trantype, tranrecno) values (:a, :d, :i, :i, :m, :t, :r)",
           {{"a", Variant(arp)},
            {"d", Variant::FromDate(date)},
            {"i", Variant(invref)},
            {"m", Variant(debit)},
            {"t", Variant(trantype)},
            {"r", Variant(tranrecno)}});
  }
  // Covers the whole of 2024 unless told otherwise and leaves the remaining inputs, such as the
  // code range, at their defaults; a test changes what it needs on the returned copy.
  TLedgerListRun Run(int code, TDateTime d1 = EncodeDate(2024, 1, 1), TDateTime d2 = EncodeDate(2024, 12, 31)) {
    TLedgerListRun run;
    run.Code = code;
    run.Date1 = d1;
    run.Date2 = d2;
    run.RemindDate = kLetter;
    return run;
  }
  // The rows of a run's result: the columns named, joined by "|".
  std::vector<std::string> Produce(const TLedgerListRun& run, const std::string& query,
                                   const std::vector<std::string>& columns,
                                   TLedgerOutcome want = TLedgerOutcome::Ready) {
    TTabraQuery& q = query == "qryGlnon" ? dtaQry3->Query(query) : dtaQry->Query(query);
    // The query object outlives the run and several tests use it more than once, so its SQL is
    // kept here and put back at the end for the next run to start from the same text.
    const std::string design = q.SQLText();
    std::vector<std::string> rows;
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value; after a wrong outcome the rows are still collected and compared.
    EXPECT_EQ(ProduceLedgerListData(run, q), want);
    // A run that ends without data may leave the query closed, and the result is then an empty
    // list.
    if (q.Active())
      for (q.First(); !q.Eof(); q.Next()) {
        std::string row;
        for (const std::string& c : columns) row += (row.empty() ? "" : "|") + Text(*q.FieldByName(c));
        rows.push_back(row);
      }
    q.Close();
    q.SetSQLText(design);
    return rows;
  }
  // Decimals with two places, as the report prints them.
  static std::string Text(const TField& f) {
    // Other types are compared as trimmed text, so a whole number reads "60" while a decimal reads
    // "60.00"; the expected strings depend on that difference.
    if (f.DataType() != ftBCD && f.DataType() != ftFloat && f.DataType() != ftFMTBcd) return Trim(f.AsString());
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", f.AsFloat());
    return text;
  }
  // Reads back one report variable as text after a run; booleans come out as "True" or "False".
  std::string Repctrl(const std::string& name, const std::string& column) {
    return Trim(Company().Scalar("select " + column + " from repctrl where reportname='" + name + "'"));
  }
  std::unique_ptr<TdtaQry3> own3_;
};

TEST_F(LedgerListsTest, RemindersByDaysFromTheLimitAndOnlyToDebtorsWhoWantThem) {
  const int32_t d1 = Party("D1"), d2 = Party("D2"), d3 = Party("D3", false, false);
  // The first day counts, so 58 days back is an age of 59, one short of the limit.
  Ledger(d1, kLetter - 58, "I1", 300);  // 59 days: not yet
  Ledger(d2, kLetter - 59, "I2", 400);  // 60 days
  // The group's age comes from its first row, so this recent receipt still reduces the overdue
  // invoice: 400 - 150 = 250. I3 is a group of its own and its 80 stays out of the sum.
  Ledger(d2, kLetter - 10, "I2", -150);
  Ledger(d2, kLetter - 5, "I3", 80);    // recent: not overdue
  Ledger(d3, kLetter - 90, "I4", 500);  // wants no reminders
  TLedgerListRun run = Run(code::ReminderLettersPrint);
  run.LetterNo = 2;
  run.Letterhead = true;
  EXPECT_EQ(Produce(run, "qryRmd", {"arpcode", "odamt"}), std::vector<std::string>{"D2|250.00"});
  EXPECT_EQ(Repctrl("repremind", "sstr14"), "2");
  EXPECT_EQ(Repctrl("repremind", "bool1"), "True");
  // The test leaves Limit alone, so this is the default of 60.
  EXPECT_EQ(Repctrl("repremind", "int1"), "60");
}

TEST_F(LedgerListsTest, RemindersByAmountCountGroupsWhoseFirstRowReachesTheLimit) {
  const int32_t d1 = Party("D1"), d2 = Party("D2"), d3 = Party("D3");
  // The first row decides for the group, and then the whole group is summed: 499.50 + 1.00 =
  // 500.50.
  Ledger(d1, kLetter - 3, "I1", 499.50);  // counts: 500 under halves to even
  Ledger(d1, kLetter - 2, "I1", 1.00);
  // Rounds to 499, so the group stays out although its two rows add up to 500.49.
  Ledger(d2, kLetter - 3, "I2", 499.49);  // does not
  Ledger(d2, kLetter - 2, "I2", 1.00);
  Ledger(d3, kLetter - 3, "I4", 700);
  // The first row of 700 passes, but 700 - 300 = 400 is under the limit of 500, so D3 gets no
  // letter.
  Ledger(d3, kLetter - 1, "I4", -300);  // the group counts, its total is below the limit
  TLedgerListRun run = Run(code::ReminderLettersPrint);
  run.ByDays = false;
  run.Limit = 500;
  EXPECT_EQ(Produce(run, "qryRmd", {"arpcode", "odamt"}), std::vector<std::string>{"D1|500.50"});
}

TEST_F(LedgerListsTest, FastestAndSlowestPayersFromPaymentsOfKnownInvoices) {
  // 52 debtors paying after 1..52 days; one payment matches no invoice; one invref has an apostrophe.
  for (int i = 1; i <= 52; ++i) {
    // Codes run from D101 to D152, all of one length, so the number in a code minus 100 is the
    // debtor's days to pay.
    const int32_t arp = Party("D" + std::to_string(100 + i));
    const std::string inv = i == 7 ? "O'NEIL-7" : "INV" + std::to_string(i);
    Ledger(arp, EncodeDate(2024, 1, 1), inv, 100);
    // Both end days count: paying i - 1 days after the invoice gives i days, and payment on the
    // invoice day gives 1.
    Ledger(arp, EncodeDate(2024, 1, 1) + i - 1, inv, -100, "GLTRAN");
  }
  const int32_t lost = Party("D999");
  Ledger(lost, EncodeDate(2024, 6, 1), "NOSUCH", -10, "GLTRAN");
  const auto fastest = Produce(Run(code::FastestPayingDebtorsListPrint), "qryFastpay", {"arpcode", "days2pay"});
  // Stops the test here on a wrong size, since front() and [6] below would read outside a shorter
  // list.
  ASSERT_EQ(fastest.size(), 50u);
  EXPECT_EQ(fastest.front(), "D101|1.00");
  EXPECT_EQ(fastest[6], "D107|7.00") << "the invref with an apostrophe";
  const auto slowest = Produce(Run(code::SlowestPayingDebtorsListPrint), "qryFastpay",
                               {"arpcode"});
  ASSERT_EQ(slowest.size(), 50u);
  EXPECT_EQ(slowest.front(), "D152");
  // Fifty debtors down from D152 end at D103; the two quickest, D101 and D102, fall off.
  EXPECT_EQ(slowest.back(), "D103");
  EXPECT_EQ(Repctrl("repslowpay", "str1"),
            "50 Slowest Paying Debtors' List From Payment Dates 01/01/2024 To 31/12/2024");
  // Only the unknown payment in the period: nothing left after processing.
  EXPECT_TRUE(Produce(Run(code::FastestPayingDebtorsListPrint, EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 1)),
                      "qryFastpay", {"arpcode"}, TLedgerOutcome::NoDataAfter)
                  .empty());
  // No ledger row at all lies in this period, hence NoData; the case above finds a payment first
  // and loses it in processing, hence NoDataAfter.
  EXPECT_TRUE(Produce(Run(code::FastestPayingDebtorsListPrint, EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 1)),
                      "qryFastpay", {"arpcode"}, TLedgerOutcome::NoData)
                  .empty());
}

TEST_F(LedgerListsTest, BalancesListEveryNonZeroPartyAndOutstandingCreditorsInvoicesOldestFirst) {
  const int32_t d1 = Party("D1"), d2 = Party("D2"), d3 = Party("D3");
  Ledger(d1, EncodeDate(2024, 3, 1), "I1", 100);
  Ledger(d2, EncodeDate(2024, 3, 1), "I2", 100);
  Ledger(d2, EncodeDate(2024, 3, 2), "I2", -100);
  // A credit balance is listed as well; D2, whose rows cancel out, is not.
  Ledger(d3, EncodeDate(2024, 3, 1), "C3", -40);
  Ledger(d3, EncodeDate(2024, 7, 1), "I9", 500);  // after the date
  // Date1 is the as-at date here. Date2 stays at the end of 2024, yet the July row is not counted,
  // so D3 stands at -40 and not 460.
  TLedgerListRun run = Run(code::ListOfDebtorsAccountBalancesPrint, EncodeDate(2024, 3, 31));
  EXPECT_EQ(Produce(run, "qryDracsum", {"arpcode", "nBalance"}), (std::vector<std::string>{"D1|100.00", "D3|-40.00"}));
  EXPECT_EQ(Repctrl("repdracsum", "str1"), "For Codes Beginning To End And Date As At 31/03/2024");

  const int32_t c1 = Party("C1", true), c2 = Party("C2", true);
  Ledger(c1, EncodeDate(2024, 3, 10), "P1", -200, "INV", -1, true);
  Ledger(c1, EncodeDate(2024, 2, 1), "P0", -50, "INV", -1, true);
  // Creditors' invoices are owed as negative sums, so a group totalling +30 is left out, as is P3,
  // which nets to zero.
  Ledger(c1, EncodeDate(2024, 3, 5), "P2", 30, "INV", -1, true);  // a debit group: not outstanding
  Ledger(c2, EncodeDate(2024, 3, 1), "P3", -80, "INV", -1, true);
  Ledger(c2, EncodeDate(2024, 3, 2), "P3", 80, "INV", -1, true);
  run = Run(code::ListOfOutstandingCreditorsInvoicesPrint, EncodeDate(2024, 3, 31));
  // Ages count the first day too: 1 February to 31 March is 59 days apart and gives 60, 10 March
  // gives 22. P0 comes first by its date although it was entered after P1.
  EXPECT_EQ(Produce(run, "qryOutdrinv", {"arpcode", "invref", "daysold", "nBalance"}),
            (std::vector<std::string>{"C1|P0|60|-50.00", "C1|P1|22|-200.00"}));
  EXPECT_EQ(Repctrl("repoutcr", "bool1"), "False");
}

TEST_F(LedgerListsTest, PaymentHistoryLeavesOutReceiptsOfInvoicesWithOnlyGlRows) {
  // The receipts' ledger rows reach their source document through two links: tranrecno to this
  // gltran row, and its trantype to the gltype row with srcdoc 'RT'.
  Company().Exec("insert into gltype (typeno, srcdoc) values ('Z', 'RT')");
  Company().Exec("insert into gltran (tranno, trantype) values ('R1', 'Z')");
  const int32_t tran = IntOf("select max(record) from gltran");
  const int32_t d1 = Party("D1");
  Ledger(d1, EncodeDate(2024, 3, 1), "I1", 100);
  Ledger(d1, EncodeDate(2024, 3, 11), "I1", -100, "GLTRAN", tran);
  Ledger(d1, EncodeDate(2024, 3, 2), "J1", 60, "GLTRAN", tran);  // an invoice of GL rows only
  Ledger(d1, EncodeDate(2024, 3, 12), "J1", -60, "GLTRAN", tran);
  // The age here is the plain difference, 1 to 11 March = 10, without the extra day that the
  // paying and outstanding lists count. J1 has no invoice row and so is missing.
  EXPECT_EQ(Produce(Run(code::PaymentHistoryStatementPrint), "qryPayhist", {"invref", "debit", "age"}),
            std::vector<std::string>{"I1|100.00|10"});
  EXPECT_EQ(Repctrl("reppayhist", "sstr1"), "01/01/2024");
}

TEST_F(LedgerListsTest, CreditorsGstVerificationReadsTheCreditors) {
  Party("D1");
  Party("C1", true);
  Party("C2", true);
  // Gives the debtor a date too, so a run reading ardata by mistake would return D1; C1 keeps no
  // date and must not appear.
  Company().Exec("update ardata set arpgstdate=current_date");
  Company().Exec("update apdata set arpgstdate=current_date where arpcode='C2'");
  EXPECT_EQ(Produce(Run(code::CreditorsGstVerificationStatusReportPrint), "qryGstvstat", {"arpcode"}),
            std::vector<std::string>{"C2"});
}

TEST_F(LedgerListsTest, ProfitAnalysisOfNoPriceOrNoQuantityIsZeroAndSortsByDateText) {
  const int32_t d1 = Party("D1");
  const int32_t item = testing_posting::AddItem("S1");
  struct Line {
    const char* Invno;
    TDateTime Date;
    double Qty, Sellprice;
  };
  for (const Line& l : {Line{"INV2", EncodeDate(2024, 3, 1), 2, 10}, Line{"INV1", EncodeDate(2024, 3, 5), 0, 10},
                        Line{"INV3", EncodeDate(2024, 2, 1), 1, 0}}) {
    RunSql("insert into sales (invno, date, arprecno) values (:n, :d, :a)",
           {{"n", Variant(l.Invno)}, {"d", Variant::FromDate(l.Date)}, {"a", Variant(d1)}});
    // The newest record number is the row just inserted; it ties the sale to its line, and the
    // line in turn to the stock movement through tranrecno2.
    const int32_t sale = IntOf("select max(record) from sales");
    RunSql("insert into salesdet (salerecno, stkrecno, qty, total) values (:s, :i, :q, :t)",
           {{"s", Variant(sale)}, {"i", Variant(item)}, {"q", Variant(l.Qty)}, {"t", Variant(l.Qty * l.Sellprice)}});
    const int32_t line = IntOf("select max(record) from salesdet");
    RunSql("insert into stokmove (stkrecno, tranrecno2, ref, trantype, unitamt, sellprice) values (:i, :l, :n, "
           "'INV', 6, :p)",
           {{"i", Variant(item)}, {"l", Variant(line)}, {"n", Variant(l.Invno)}, {"p", Variant(l.Sellprice)}});
  }
  TLedgerListRun run = Run(code::ProfitAnalysisByInvoiceReportPrint);
  // INV2 earns (10 - 6) * 2 = 8, which is 40% of its 20. INV3 has no price and shows 0 rather than
  // a loss of 6, and its percentage avoids a division by zero.
  EXPECT_EQ(Produce(run, "qryProfit", {"invno", "smgpamt", "smgpprct"}),
            (std::vector<std::string>{"INV1|0.00|0.00", "INV2|8.00|40.00", "INV3|0.00|0.00"}));
  // For this report Zero selects the order by invoice date, 1 February, 1 March, 5 March, in place
  // of the order by invoice number, and the title says so.
  run.Zero = true;
  EXPECT_EQ(Produce(run, "qryProfit", {"invno"}), (std::vector<std::string>{"INV3", "INV2", "INV1"}));
  EXPECT_EQ(Repctrl("repprofit", "str1"), "Profit Analysis Report By Invoice From Beginning To End (Sorted By Invoice Date)");
}

}  // namespace
}  // namespace tb
