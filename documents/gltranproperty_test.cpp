// The books stay right whatever is done to GL transactions: a property test over random runs of
// adds (with debtors' and creditors' invoice applications), changes of lines and applications,
// cancels, uncancels, deletes and merges of a recurring batch. After every step:
//   - the general ledger sums to 0;
//   - every control-account line's applications sum to its net (debit - credit);
//   - every invoice group's stored remaining amount (`left`) is the sum of its rows.
// The seed is fixed and printed (TB_PROPERTY_SEED overrides it) so a failing run can be repeated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>

#include "app/checks/glvalidate.h"
#include "app/data/settings.h"
#include "app/posting/testing/glworld.h"
#include "documents/batchmerge.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;

class GlTranPropertyTest : public testing_posting::TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    Company().Exec("insert into batch (batchid, module, userrecno, startdate, enddate, description, recurring) "
                   "values ('REC', 'GT', " + std::to_string(CurrentUserRecord) +
                   ", '2026-01-01', '2026-12-31', 'Monthly', True)");
    Rec = IntOf("select record from batch where batchid='REC'");
    for (const char* code : {"D001", "D002"}) {
      for (int i = 1; i <= 3; ++i) {
        StoreInvoice(TPartySide::Debtors, Debtor(code), std::string(code) + "-INV" + std::to_string(i),
                     Cents(10000 * i + 55));
      }
    }
    for (int i = 1; i <= 3; ++i) {
      StoreInvoice(TPartySide::Creditors, Creditor("C001"), "C001-PI" + std::to_string(i), Cents(-(20000 * i + 7)));
    }
  }

  // A random transaction: up to three control or expense lines and one bank line balancing them.
  TGlTransaction Random(std::mt19937& rng, int32_t batch) {
    std::uniform_int_distribution<int> kinds(0, 3), count(1, 3), cents(1, 30000), inv(1, 3), sign(0, 1);
    TGlTransaction tx = Transaction("", "3");
    tx.Number = "P" + std::to_string(++serial_);
    tx.Batch = batch;
    int64_t net = 0;
    for (int n = count(rng); n > 0; --n) {
      const int kind = kinds(rng);
      const int64_t amount = cents(rng) * (sign(rng) ? 1 : -1);
      TGlLine line = Line(kind == 0 ? "3000" : kind == 1 ? "4000" : "6000", amount > 0 ? amount : 0,
                          amount < 0 ? -amount : 0);
      if (kind == 0 || kind == 1) {
        // Split the net over one or two invoices of the side.
        const bool debtors = kind == 0;
        const int32_t party = debtors ? Debtor(sign(rng) ? "D001" : "D002") : Creditor("C001");
        const std::string code = GetCode(debtors, party);
        const int64_t first = amount / 2;
        line.Applications = {Apply(debtors ? TPartySide::Debtors : TPartySide::Creditors, party,
                                   code + (debtors ? "-INV" : "-PI") + std::to_string(inv(rng)), first),
                             Apply(debtors ? TPartySide::Debtors : TPartySide::Creditors, party,
                                   code + (debtors ? "-INV" : "-PI") + std::to_string(inv(rng)), amount - first)};
      } else if (sign(rng)) {
        line.TaxCode = Tax;
        line.TaxDebit = Cents(cents(rng) % 2000);
        const int64_t gst = line.TaxDebit.Value / 100;
        net += amount > 0 ? gst : -gst;
      }
      net += amount;
      tx.Lines.push_back(line);
    }
    tx.Lines.push_back(Line("1000", net < 0 ? -net : 0, net > 0 ? net : 0));
    return tx;
  }
  std::string GetCode(bool debtors, int32_t party) {
    return Company().Scalar(std::string("select arpcode from ") + (debtors ? "ardata" : "apdata") +
                            " where record=" + std::to_string(party));
  }

  // Transactions that may still be changed, cancelled or deleted (neither cancelled nor locked).
  std::vector<int32_t> OpenRecords(int32_t batch) {
    std::vector<int32_t> records;
    auto q = NewQuery();
    SetQuerySql(*q, "select record from gltran where batchrecno=:b and not cancelled and not locked order by record",
                {{"b", Variant(batch)}});
    q->Open();
    for (; !q->Eof(); q->Next()) records.push_back(q->FieldByName("record")->AsInteger());
    return records;
  }

  void CheckInvariants(const std::string& step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(GlSum(), Cents(0));
    // Lines on the control accounts against their applications.
    auto lines = NewQuery();
    SetQuerySql(*lines, "select record, debit, credit from gltran2 where glrecno in (:d, :c)",
                {{"d", Variant(Account("3000"))}, {"c", Variant(Account("4000"))}});
    lines->Open();
    for (; !lines->Eof(); lines->Next()) {
      const int32_t line = lines->FieldByName("record")->AsInteger();
      const Currency net = lines->FieldByName("debit")->AsCurrency() - lines->FieldByName("credit")->AsCurrency();
      ASSERT_EQ(testing_posting::MoneyOf("select sum(amt) from arpgl where gltranrecno2=:l", {{"l", Variant(line)}}),
                net)
          << "line " << line;
    }
    // Every invoice group: its stored remaining amount is what its rows sum to.
    for (const char* ledger : {"arledger", "apledger"}) {
      auto groups = NewQuery();
      SetQuerySql(*groups, std::string("select arprecno, invref, sum(debit) as owed, sum(\"left\") as remaining from ") +
                               ledger + " group by arprecno, invref");
      groups->Open();
      for (; !groups->Eof(); groups->Next()) {
        ASSERT_EQ(groups->FieldByName("remaining")->AsCurrency(), groups->FieldByName("owed")->AsCurrency())
            << ledger << " " << groups->FieldByName("invref")->AsString();
      }
    }
  }

  int32_t Rec = 0;
  int serial_ = 0;
};

TEST_F(GlTranPropertyTest, TheBooksBalanceAfterEveryAddChangeCancelUncancelDeleteAndMerge) {
  uint32_t seed = 20261215;
  if (const char* s = std::getenv("TB_PROPERTY_SEED")) seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  std::cout << "[ SEED     ] TB_PROPERTY_SEED=" << seed << "\n";
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> op(0, 9), pick(0, 1000);
  CheckInvariants("start");
  for (int step = 0; step < 60; ++step) {
    const int what = op(rng);
    std::string name;
    const int32_t batch = pick(rng) % 3 == 0 ? Rec : Batch;
    const std::vector<int32_t> open = OpenRecords(batch);
    if (what <= 3 || open.empty()) {
      name = "add";
      WriteGlTransaction(Random(rng, batch));
    } else if (what <= 5) {
      name = "change";
      TGlTransaction tx = Random(rng, batch);
      tx.Record = open[size_t(pick(rng)) % open.size()];
      WriteGlTransaction(tx);
    } else if (what == 6) {
      name = "cancel";
      auto header = NewQuery();
      SetQuerySql(*header, "select * from gltran where record=:r", {{"r", Variant(open[size_t(pick(rng)) % open.size()])}});
      header->Open();
      CancelGlTransaction(*header, true);
    } else if (what == 7) {
      name = "uncancel";
      Company().Exec("update gltran set cancelled=False where cancelled");
    } else if (what == 8) {
      name = "delete";
      InCompanyTransaction(GlWriteTables(), [&] { RemoveGlTransaction(open[size_t(pick(rng)) % open.size()]); });
    } else {
      name = "merge";
      if (TransactionsInBatch(Rec) > 0) {
        MergeRecurringBatch(*FindGtBatch("REC"), *FindGtBatch("MAY"), EncodeDate(2026, 5, 28));
      }
    }
    CheckInvariants("step " + std::to_string(step) + " " + name + " (seed " + std::to_string(seed) + ")");
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(IntOf("select count(*) from gltran"), 0);
}

}  // namespace
}  // namespace tb::documents
