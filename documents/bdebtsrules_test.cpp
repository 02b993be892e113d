// The GST bad-debt records' rules: the checks as tables of cases, the periods, the maximum
// claimable, and the figures read from the debtors' ledger of a real company.
#include "documents/bdebtsrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/helpers/datearith.h"
#include "documents/salesdetrules.h"
#include "documents/testing/bdebtworld.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/formatsettings.h"

namespace tb::documents {
namespace {

// Turns literal text into exact Currency, so no expected amount passes through floating point.
// Text that does not parse fails the test and is named in its output, but the run goes on, because
// EXPECT_TRUE does not stop it.
Currency M(const char* text) {
  Currency c{};
  EXPECT_TRUE(TryStrToCurr(text, c, DefaultFormatSettings())) << text;
  return c;
}
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// The allowed claim is the GST times the unpaid share. With 60.00 GST on 1060.00 and 530.00 paid,
// that is 60 x 530 / 1060 = 30.00. The 33.33 case needs rounding: 6 x 72.67 / 106 = 4.1134, kept
// as 4.11. The last case has an invoice amount of 0.00, which must give 0.00 instead of dividing
// by zero.
TEST(BdebtsRulesTest, MaxGstClaimableIsTheGstOfTheOutstandingPart) {
  struct Case {
    const char *gst, *amt, *paid, *max;
  };
  for (const Case& c : std::vector<Case>{{"60.00", "1060.00", "530.00", "30.00"},
                                          {"60.00", "1060.00", "0.00", "60.00"},
                                          {"60.00", "1060.00", "1060.00", "0.00"},
                                          {"6.00", "106.00", "33.33", "4.11"},
                                          {"60.00", "0.00", "0.00", "0.00"}})
    EXPECT_EQ(MaxGstClaimable(M(c.gst), M(c.amt), M(c.paid)), M(c.max)) << c.gst << " " << c.amt << " " << c.paid;
}

TEST(BdebtsRulesTest, AmountChecks) {
  EXPECT_EQ(BdebtInvamtMessage(M("0.00")), SBdebtAmountNotPositive);
  EXPECT_EQ(BdebtInvamtMessage(M("0.01")), "");
  struct Case {
    const char *gst, *amt;
    std::string message;
  };
  // The GST must be strictly below the invoice amount: 100.00 of 100.00 is refused and 99.99
  // passes. While the invoice amount is 0.00 the comparison is skipped, so 5.00 passes here and
  // the amount's own check reports the zero.
  for (const Case& c : std::vector<Case>{{"0.00", "100.00", SBdebtAmountNotPositive},
                                          {"100.00", "100.00", SBdebtGstAboveInvoice},
                                          {"99.99", "100.00", ""},
                                          {"5.00", "0.00", ""}})
    EXPECT_EQ(BdebtGstpaidMessage(M(c.gst), M(c.amt)), c.message) << c.gst << " of " << c.amt;
  EXPECT_EQ(BdebtInvpaidMessage(M("-0.01"), M("100.00")), SBdebtAmountNegative);
  EXPECT_EQ(BdebtInvpaidMessage(M("100.01"), M("100.00")), SBdebtPaidAboveInvoice);
  // Unlike the GST, a payment may equal the invoice amount, as a fully paid invoice does.
  EXPECT_EQ(BdebtInvpaidMessage(M("100.00"), M("100.00")), "");
}

TEST(BdebtsRulesTest, GstClaimedChecks) {
  struct Case {
    bool claim;
    const char *claimed, *amt, *gst, *paid, *bal;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {true, "0.00", "1060.00", "60.00", "530.00", "530.00", SBdebtAmountNotPositive},
           {true, "60.01", "1060.00", "60.00", "530.00", "530.00", SBdebtClaimAboveGst},
           {false, "60.01", "1060.00", "60.00", "530.00", "0.00", SBdebtRecoveryAboveGst},
           {true, "30.01", "1060.00", "60.00", "530.00", "530.00", SBdebtClaimAboveMax},
           {true, "30.00", "1060.00", "60.00", "530.00", "530.00", ""},
           {true, "1.00", "1060.00", "60.00", "1060.00", "0.00", SBdebtNoOutstanding},
           {false, "60.00", "1060.00", "60.00", "1060.00", "0.00", ""}})
    EXPECT_EQ(BdebtGstclaimedMessage(c.claim, M(c.claimed), M(c.amt), M(c.gst), M(c.paid), M(c.bal)), c.message)
        << c.claimed << (c.claim ? " claimed" : " recovered");
}

TEST(BdebtsRulesTest, DateChecks) {
  EXPECT_EQ(BdebtPaid1Message(0, D(2026, 3, 15), 0), SLineDateBlank);
  EXPECT_EQ(BdebtPaid1Message(D(2026, 3, 14), D(2026, 3, 15), 0), SBdebtBeforeInvoice);
  EXPECT_EQ(BdebtPaid1Message(D(2026, 3, 14), 0, 0), "");  // the invoice date marked wrong: not tested
  // The start lies after the invoice date, so only its order against the end, 30/06, can fail. The
  // cases above pass 0 as the end, which leaves that comparison out.
  EXPECT_EQ(BdebtPaid1Message(D(2026, 7, 1), D(2026, 3, 15), D(2026, 6, 30)), SBdebtAfterLater);
  EXPECT_EQ(BdebtPaid2Message(D(2026, 4, 1), 0), SLineDateBlank);
  EXPECT_EQ(BdebtPaid2Message(D(2026, 4, 1), D(2026, 3, 31)), SBdebtBeforePrior);
  // A period may start and end on the same day.
  EXPECT_EQ(BdebtPaid2Message(D(2026, 4, 1), D(2026, 4, 1)), "");
  // An empty receipt date is an error only when a payment is recorded.
  EXPECT_EQ(BdebtRcvdateMessage(0, M("0.00"), D(2026, 3, 15)), "");
  EXPECT_EQ(BdebtRcvdateMessage(0, M("10.00"), D(2026, 3, 15)), SLineDateBlank);
  // The receipt must fall after the invoice date: the same day is refused, the next day passes.
  EXPECT_EQ(BdebtRcvdateMessage(D(2026, 3, 15), M("10.00"), D(2026, 3, 15)), SBdebtReceiptBeforeInvoice);
  EXPECT_EQ(BdebtRcvdateMessage(D(2026, 3, 16), M("10.00"), D(2026, 3, 15)), "");
}

// A month counts only once it is complete. From 31/01 to 01/04 gives 2, so 2 passes and 3 is
// refused with the limit named; from 01/03 the limit is 1 and the message uses the singular. With
// no invoice date there is no upper limit, so 9 passes.
TEST(BdebtsRulesTest, AgeCountsWholeMonthsToToday) {
  const TDateTime today = D(2026, 4, 1);
  EXPECT_EQ(BdebtInvageMessage(-1, D(2026, 1, 31), today), SBdebtAmountNegative);
  EXPECT_EQ(BdebtInvageMessage(2, D(2026, 1, 31), today), "");
  EXPECT_EQ(BdebtInvageMessage(3, D(2026, 1, 31), today), "The number of months entered exceeds 2 months");
  EXPECT_EQ(BdebtInvageMessage(2, D(2026, 3, 1), today), "The number of months entered exceeds 1 month");
  EXPECT_EQ(BdebtInvageMessage(9, 0, today), "");
}

// The period ends (length - 1) months after its first month: an invoice of 15/03 with a
// three-month return starts in April and ends in June. The December case checks the step into the
// next year.
TEST(BdebtsRulesTest, TheTaxPeriodStartsTheMonthAfterTheInvoice) {
  const TBdebtPeriod p = BdebtPeriodAfter(D(2026, 3, 15), 3);
  EXPECT_EQ(p.First, D(2026, 4, 1));
  EXPECT_EQ(p.Last, D(2026, 6, 30));
  const TBdebtPeriod monthly = BdebtPeriodAfter(D(2026, 12, 31), 1);
  EXPECT_EQ(monthly.First, D(2027, 1, 1));
  EXPECT_EQ(monthly.Last, D(2027, 1, 31));
}

// One record goes through both layouts. As a recovery with 10.00 paid and no receipt date it takes
// the program date and loses its balance and age; switched to a claim it must drop that date
// again.
TEST(BdebtsRulesTest, ClaimOrRecovery) {
  TBdebtRecord r;
  r.Claim = false;
  r.Invpaid = M("10.00");
  r.Invbal = M("90.00");
  r.Invage = 4;
  ApplyClaimOrRecovery(r, D(2026, 4, 15));
  EXPECT_EQ(r.Rcvdate, D(2026, 4, 15));
  EXPECT_EQ(r.Invbal, Currency{});
  EXPECT_EQ(r.Invage, 0);
  r.Claim = true;
  ApplyClaimOrRecovery(r, D(2026, 4, 15));
  EXPECT_EQ(r.Rcvdate, 0);
}

// The age the ledger fills is the one the age field's check allows: an invoice of 31/01 seen on
// 01/04 is two whole months old, not three calendar months.
TEST(BdebtsRulesTest, TheLedgerFillsTheAgeTheAgeCheckAllows) {
  TBdebtLedger ledger;
  // The receipt comes in as a negative debit, so it counts as a payment of 530.00 and leaves
  // 1060.00 - 530.00 = 530.00 outstanding.
  ledger.Sums = SumBdebtLedger({{D(2026, 1, 31), M("1060.00"), "INV", 1}, {D(2026, 2, 10), M("-530.00"), "RCT", -1}},
                               D(2026, 4, 1));
  ledger.Gstpaid = M("60.00");
  TBdebtRecord r;
  FillBdebtFromLedger(r, ledger, D(2026, 4, 1), D(2026, 4, 1));
  EXPECT_EQ(r.Invdate, D(2026, 1, 31));
  EXPECT_EQ(r.Invamt, M("1060.00"));
  EXPECT_EQ(r.Invpaid, M("530.00"));
  EXPECT_EQ(r.Invbal, M("530.00"));
  EXPECT_EQ(r.Gstclaimed, M("60.00"));
  EXPECT_EQ(r.Invage, 2);
  EXPECT_EQ(BdebtInvageMessage(r.Invage, r.Invdate, D(2026, 4, 1)), "");
}

// Adds nothing to its base but a suite name of its own, for the tests that need a company
// database; the pure rules above use plain TEST. The debtors d1_ and d2_ and the posting helpers
// come from the base.
class BdebtsLedgerTest : public testing_documents::TBdebtWorldTest {};

// Both documents count towards the totals: 1060 + 212 = 1272 invoiced, 60 + 12 = 72 GST, and 1272
// - 500 = 772 net. The earliest date is the invoice's, not the debit note's.
TEST_F(BdebtsLedgerTest, AnInvoiceAndADebitNoteOfOneNumberAreSummed) {
  Invoice(d1_, "INV-1", D(2026, 1, 10), 1060, 60);
  Document("ardn", "ARDN", d1_, "INV-1", D(2026, 2, 5), 212, 12);
  Payment(d1_, "INV-1", D(2026, 3, 1), 500);
  const TBdebtLedger l = ReadBdebtLedger(d1_, "INV-1", ProgramDate);
  EXPECT_EQ(l.Message, "");
  EXPECT_EQ(l.Sums.Earliest, D(2026, 1, 10));
  EXPECT_EQ(l.Sums.Invoice, M("1272.00"));
  EXPECT_EQ(l.Gstpaid, M("72.00"));
  EXPECT_EQ(l.Sums.Payments, M("500.00"));
  EXPECT_EQ(l.Sums.Net, M("772.00"));
  // Another debtor's ledger does not count.
  EXPECT_FALSE(ReadBdebtLedger(d2_, "INV-1", ProgramDate).Sums.Found);
}

// A positive row is noted as a document whatever its kind, so the opening balance is summed first
// and refused only when its kind is looked at.
TEST_F(BdebtsLedgerTest, AnOpeningBalanceIsNotAnInvoice) {
  Ledger(d1_, "OB-1", D(2025, 12, 31), 500, "OB", -1);
  EXPECT_EQ(ReadBdebtLedger(d1_, "OB-1", ProgramDate).Message, SBdebtNotInvoice);
}

TEST_F(BdebtsLedgerTest, LookUpsTakeTheCodeAsAValue) {
  // Pasted into the SQL text, these quotes would make the condition true for other rows. Bound as
  // a value, the whole string is just a code that no row has.
  EXPECT_FALSE(FindBdebtDebtor("D001' or 'x'='x").has_value());
  EXPECT_EQ(FindBdebtDebtor("D002")->Name, "Bintang Sdn Bhd");
  EXPECT_EQ(CheckBdebtTaxCode("AJS' or code<>'").Message, SDocCodeInvalid);
  EXPECT_EQ(CheckBdebtTaxCode("").Message, SDocFieldBlank);
  EXPECT_EQ(CheckBdebtTaxCode("HID").Message, SBdebtTaxNotSelectable);
  EXPECT_EQ(CheckBdebtTaxCode("AJS").Message, "");
  EXPECT_EQ(CheckBdebtTaxCode("AJS").Desc, "Bad debt relief");
  // The same code passed just before, so the changed result also shows that each check reads the
  // table afresh.
  Run("update taxcode set glrecno=-5 where code='AJS'");
  EXPECT_EQ(CheckBdebtTaxCode("AJS").Message, SGstamtTaxGlInvalid);
}

TEST_F(BdebtsLedgerTest, ANewRecordTakesTheDefaults) {
  const TBdebtPrefer p = ReadBdebtPrefer();
  EXPECT_EQ(p.RetnMonths, 3);
  EXPECT_EQ(p.GstFraction, M("0.06"));
  const TBdebtRecord r = NewBdebtRecord(ProgramDate, p.GstFraction);
  EXPECT_TRUE(r.Claim);
  EXPECT_EQ(r.Invref, SBdebtNewInvref);
  EXPECT_EQ(r.Invamt, M("1.00"));
  // The GST is the default amount times the fraction: 1.00 x 0.06 = 0.06.
  EXPECT_EQ(r.Gstpaid, M("0.06"));
  EXPECT_EQ(r.Taxcode, "AJS");
  EXPECT_EQ(r.Taxperiodclaim1, r.Taxperiodpaid1);
  EXPECT_LE(r.Taxperiodpaid1, ProgramDate);
  EXPECT_GE(r.Taxperiodpaid2, ProgramDate);
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(BdebtsLedgerTest, TheSaveWritesTheRecordWithEmptyDatesAsNull) {
  TBdebtRecord r = NewBdebtRecord(ProgramDate, ReadBdebtPrefer().GstFraction);
  r.Arpcode = "D002";
  r.Invref = "INV-9";
  // Emptied on purpose, since a new record has this date filled. The receipt date needs no such
  // step, as it is already empty on a new claim.
  r.Taxperiodpaid2 = 0;
  int32_t record = 0;
  InCompanyTransaction(BdebtSaveTables(), [&] { record = SaveBdebtRecord(r, true, "Adding Bad Debts (Count: 1)"); });
  EXPECT_EQ(IntOf("select arprecno from bdebts where record=:r", {{"r", Variant(record)}}), d2_);
  EXPECT_EQ(IntOf("select count(*) from bdebts where taxperiodpaid2 is null and rcvdate is null"), 1);
  EXPECT_EQ(TextOf("select remarks from userlog where action='ADD'"), "D002, INV-9");
  // A change finds its row by this number, so the one returned by the insert must be put into the
  // record first.
  r.Record = record;
  r.Gstclaimed = M("0.05");
  InCompanyTransaction(BdebtSaveTables(), [&] { SaveBdebtRecord(r, false, "Changing Bad Debts"); });
  EXPECT_EQ(TextOf("select gstclaimed from bdebts"), "0.05");
  // A record another workstation deleted meanwhile is not saved as if it were.
  Run("delete from bdebts");
  // The record still carries the number of the deleted row. The exception must also pass out
  // through the transaction helper to reach the caller.
  EXPECT_THROW(InCompanyTransaction(BdebtSaveTables(), [&] { SaveBdebtRecord(r, false, "Changing Bad Debts"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace tb::documents
