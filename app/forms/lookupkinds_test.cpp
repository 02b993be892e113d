// The document-number kinds of the look-up, one row each: the statement, the title and the
// columns under a current batch called from consignment sales, and every kind of the dialog in
// the code catalogue.
#include "app/forms/lookupkinds.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"

namespace tb {
namespace {

// Clears the program-wide state on both sides of each test: LookupSpecFor builds its spec from
// that state, so settings left by one test would change the statements and titles another one
// sees.
class LookupKindsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialiseGlobals(); }
  void TearDown() override { InitialiseGlobals(); }
};

TEST_F(LookupKindsTest, DocumentNumbersFollowTheirRows) {
  SettingsBlock[slot::BatchesOn] = Variant(true);
  // The 3 must not turn up in any statement: the expected texts carry :nBatch, and the number
  // itself travels as a bound parameter.
  SettingsBlock[slot::CurrentBatchRecord] = Variant(3);
  // B1 is expected in two titles only, those of DebtorInvoices and DebtorConsignmentDeliveries;
  // the two creditor invoice kinds filter by batch as well, yet their titles leave the batch out.
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string("B1"));
  // Of the nine rows, only DebtorInvoices is expected to carry the extra condition "and fromcsn".
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("CSNS"));
  struct TCase {
    int32_t Kind;
    std::string Sql, Title, CodeCaption, Third;
  };
  // The first four rows number documents by invno and filter on the batch; the other five use
  // tranno and have no where clause, even with batches on. Debtor kinds join ardata, creditor
  // kinds apdata. Texts are compared exactly, so the blank that ends each statement and the double
  // blank in "Consignment  Numbers" count.
  const TCase cases[] = {
      {lookup::DebtorInvoices,
       "select a.invno, a.date, b.arpname from sales a left join ardata b on (a.arprecno=b.record) where "
       "a.batchrecno=:nBatch and fromcsn order by a.invno ",
       "Selection Of Debtors' Invoice Numbers (Batch ID: B1)", "Invoice Number", "Debtor's Name"},
      {lookup::CreditorInvoices,
       "select a.invno, a.date, b.arpname from apinv a left join apdata b on (a.arprecno=b.record) where "
       "a.batchrecno=:nBatch order by a.invno ",
       "Selection Of Creditors' Invoice Numbers", "Invoice Number", "Creditor's Name"},
      {lookup::SelfBilledInvoices,
       "select a.invno, a.date, b.arpname from apinv a left join apdata b on (a.arprecno=b.record) where "
       "a.batchrecno=:nBatch and b.arpsbappno<>'' order by a.invno ",
       "Selection Of Creditors' Invoice Numbers", "Invoice Number", ""},
      {lookup::DebtorConsignmentDeliveries,
       "select a.invno, a.date, b.arpname from consign a left join ardata b on (a.arprecno=b.record) where "
       "a.batchrecno=:nBatch order by a.invno ",
       "Selection Of Debtors' Consignment  Numbers (Batch ID: B1)", "CSN No.", "Debtor's Name"},
      {lookup::DebtorConsignmentSales,
       "select a.tranno, a.date, b.arpname from csnsale a left join ardata b on (a.arprecno=b.record) order by "
       "a.tranno ",
       "Selection Of Debtors' Consignment Sales Numbers", "CSN Sales No.", "Debtor's Name"},
      {lookup::DebtorConsignmentReturns,
       "select a.tranno, a.date, b.arpname from csnretn a left join ardata b on (a.arprecno=b.record) order by "
       "a.tranno ",
       "Selection Of Debtors' Consignment Return Numbers", "CSN Retn No.", "Debtor's Name"},
      {lookup::CreditorConsignmentReceipts,
       "select a.tranno, a.date, b.arpname from csncrct a left join apdata b on (a.arprecno=b.record) order by "
       "a.tranno ",
       "Selection Of Creditors' Consignment Receipt Numbers", "CSN Rct No.", "Creditor's Name"},
      {lookup::CreditorConsignmentReturns,
       "select a.tranno, a.date, b.arpname from csncret a left join apdata b on (a.arprecno=b.record) order by "
       "a.tranno ",
       "Selection Of Creditors' Consignment Return Numbers", "CSN Retn No.", "Creditor's Name"},
      {lookup::CreditorConsignmentSales,
       "select a.tranno, a.date, b.arpname from csncsal a left join apdata b on (a.arprecno=b.record) order by "
       "a.tranno ",
       "Selection Of Creditors' Consignment Sales Numbers", "Invoice Number", "Creditor's Name"},
  };
  for (const TCase& c : cases) {
    const TLookupSpec s = LookupSpecFor(c.Kind);
    // EXPECT rather than ASSERT lets the loop go on to the remaining kinds after a mismatch, and
    // CodeName tells which kind failed.
    EXPECT_EQ(s.Sql, c.Sql) << CodeName(c.Kind);
    EXPECT_EQ(s.Title, c.Title) << CodeName(c.Kind);
    EXPECT_EQ(s.Code.Caption, c.CodeCaption) << CodeName(c.Kind);
    EXPECT_EQ(s.Third.Caption, c.Third) << CodeName(c.Kind);
    EXPECT_EQ(s.Query, "qryInvno") << CodeName(c.Kind);
  }
}

TEST_F(LookupKindsTest, EveryKindOfTheDialogIsNamedInTheCatalogue) {
  std::vector<int32_t> named;
  for (const TCodeRow& r : LookupCodes()) named.push_back(r.Code);
  // Vector equality checks order and duplicates too, so a new kind has to be added to both lists,
  // at the same position.
  EXPECT_EQ(LookupKinds(), named);
}

}  // namespace
}  // namespace tb
