// Writing one cheque on a real company: the number claimed, the payment stamped and the cheque
// logged together; a number taken or a payment written meanwhile, and a print that fails, write
// nothing; two real processes writing for one bank at once end with distinct numbers and one
// cheque per payment.
#include "ledger/chqwrite.h"

#include <gtest/gtest.h>

#include <set>

#include "app/data/testing/probeprocess.h"
#include "ledger/chqwriterules.h"
#include "ledger/testing/chqworld.h"

namespace tb::ledger {
namespace {

// The shared setup comes from TChqWorldTest; the two helpers here supply the bank and a GL payment
// in the form WriteCheque takes.
class ChqWriteTest : public testing::TChqWorldTest {
 protected:
  TChequeBank Bank() const { return {.Record = cwbank_, .Glcode = "310-000", .Prefix = "MBB"}; }
  // Payee and amount repeat what the tests pass to AddPayment for PV-1. With GlRecord above zero
  // and Manual left false, the item takes the path that stamps a transaction.
  TChequeItem Payment(int32_t record) {
    return {.GlRecord = record, .BatchRecno = jan_, .Tranno = "PV-1", .Payee = "AH CHONG",
            .Credit = testing::Money(15000), .ChqDate = EncodeDate(2026, 3, 10)};
  }
};

TEST_F(ChqWriteTest, AWrittenChequeClaimsItsNumberStampsThePaymentAndIsLogged) {
  const int32_t pv = AddPayment("PV-1", 15000, "AH CHONG");
  bool printed = false;
  const TWrittenCheque w = WriteCheque(Bank(), "000003", Payment(pv), [&] { printed = true; });
  EXPECT_TRUE(printed);
  EXPECT_EQ(w.Reference, "MBB 000003");
  EXPECT_EQ(AddrefOf(pv), "MBB 000003");
  // The claimed number carries the record of its log row and the log row carries the reference, so
  // either leads to the other.
  EXPECT_EQ(testing::IntOf("select cwlogrecno from cwchq where chequeno='000003' and used"), w.LogRecord);
  EXPECT_EQ(UsedCount(), 1);
  EXPECT_EQ(testing::TextOf("select chqno from cwlog where record=:r", {{"r", Variant(w.LogRecord)}}), "MBB 000003");
  EXPECT_EQ(testing::TextOf("select remarks from userlog where module='Print Cheques'"),
            "310-000: Cheque No. MBB 000003, PRN");
  // The search includes its starting number: 000003 has just been used, so the answer is 000004.
  // Numbers below a used one stay available, hence 000001 when no start is given.
  EXPECT_EQ(NextUnusedChequeNo(cwbank_, "000003"), "000004");
  EXPECT_EQ(FirstUnusedChequeNo(cwbank_), "000001");
}

TEST_F(ChqWriteTest, AManualItemIsLoggedAsManualAndTouchesNoGlRow) {
  const int32_t pv = AddPayment("PV-1", 15000, "AH CHONG");
  // GlRecord keeps its default 0, so there is no transaction to stamp; the unrelated payment pv is
  // there to show that its reference stays empty.
  TChequeItem manual{.Payee = "SOME PAYEE", .Credit = testing::Money(100), .ChqDate = EncodeDate(2026, 3, 15),
                     .Manual = true};
  const TWrittenCheque w = WriteCheque(Bank(), "000001", manual, [] {});
  EXPECT_TRUE(testing::IntOf("select count(*) from cwlog where manual and record=:r", {{"r", Variant(w.LogRecord)}}) == 1);
  EXPECT_EQ(AddrefOf(pv), "");
}

TEST_F(ChqWriteTest, WhatWasTakenMeanwhileOrAFailedPrintWritesNothing) {
  const int32_t pv = AddPayment("PV-1", 15000, "AH CHONG");
  // Stands for another workstation having taken 000001. The log record 99 is a marker: finding it
  // unchanged below shows that the refused claim did not overwrite it.
  testing::Exec("update cwchq set used=True, cwlogrecno=99 where chequeno='000001'");
  EXPECT_THROW(WriteCheque(Bank(), "000001", Payment(pv), [] {}), EChequeNoTaken);
  // The print runs last, so the claim, stamp and log have been made when it throws; the empty
  // reference and zero counts below show them undone. The one used number is 000001 from the
  // setup.
  EXPECT_THROW(WriteCheque(Bank(), "000002", Payment(pv), [] { throw std::runtime_error("printer jammed"); }),
               std::runtime_error);
  EXPECT_EQ(AddrefOf(pv), "");
  EXPECT_EQ(LogCount(), 0);
  EXPECT_EQ(UsedCount(), 1);
  EXPECT_EQ(testing::IntOf("select cwlogrecno from cwchq where chequeno='000001'"), 99);
  EXPECT_EQ(testing::IntOf("select count(*) from userlog where module='Print Cheques'"), 0);

  // Succeeds with 000002 because the failed print gave that number back.
  WriteCheque(Bank(), "000002", Payment(pv), [] {});
  // The same payment again, on a fresh number: refused, the number stays unused.
  EXPECT_THROW(WriteCheque(Bank(), "000003", Payment(pv), [] {}), EPaymentWritten);
  EXPECT_EQ(AddrefOf(pv), "MBB 000002");
  EXPECT_EQ(LogCount(), 1);
  EXPECT_EQ(FirstUnusedChequeNo(cwbank_), "000003");
}

TEST_F(ChqWriteTest, TwoProcessesWritingForOneBankEndWithDistinctNumbersAndOneChequePerPayment) {
  std::vector<std::string> a = {TB_CHQ_PROBE, Company().DataDir(), Company().ProgramDir(), std::to_string(cwbank_)};
  std::vector<std::string> b = a;
  std::vector<int32_t> payments;
  for (int i = 1; i <= 6; ++i) payments.push_back(AddPayment("PV-" + std::to_string(i), 1000 * i, "PAYEE"));
  // Each writes its own three and then the other's first: one of each pair finds it written.
  for (int i = 0; i < 3; ++i) a.push_back(std::to_string(payments[i]));
  for (int i = 3; i < 6; ++i) b.push_back(std::to_string(payments[i]));
  a.push_back(std::to_string(payments[3]));
  // By index the processes get payments 0, 1, 2, 3 and 3, 4, 5, 0: eight attempts on six payments,
  // so six are written and two answered with "already".
  b.push_back(std::to_string(payments[0]));
  TProbeProcess pa(a), pb(b);
  // A multiset, since the two equal "already" lines would merge in a set and the count of eight
  // would fail.
  std::multiset<std::string> answers;
  for (TProbeProcess* p : {&pa, &pb}) {
    for (const std::string& l : p->Lines()) answers.insert(l);
    EXPECT_EQ(p->Wait(), 0);
  }
  std::set<std::string> written;
  int already = 0;
  for (const std::string& l : answers) {
    // The prefix has eight characters, so substr(8) leaves the reference. A number used twice
    // would collapse in this set and bring its size below six.
    if (l.rfind("written ", 0) == 0) written.insert(l.substr(8));
    if (l == "already") ++already;
  }
  EXPECT_EQ(written.size(), 6u);  // distinct numbers
  EXPECT_EQ(answers.size(), 8u);
  EXPECT_EQ(already, 2);
  EXPECT_EQ(UsedCount(), 6);
  EXPECT_EQ(LogCount(), 6);
  std::set<std::string> stamped;
  for (int32_t pv : payments) stamped.insert(AddrefOf(pv));
  // Equal sets mean that the references the processes reported are the ones stored on the
  // payments.
  EXPECT_EQ(stamped, written);
  EXPECT_EQ(testing::IntOf("select count(*) from cwchq a, cwlog b where a.cwlogrecno=b.record and a.used"), 6);
}

}  // namespace
}  // namespace tb::ledger
