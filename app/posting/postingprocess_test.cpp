// Posting from several real processes at once, and a process killed in the middle of a posting
// transaction: four workstations posting invoices against the same account, party and item end
// with exact balances; a killed one leaves no half-posted invoice, and the next writer proceeds.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/data/testing/probeprocess.h"
#include "app/posting/testing/postdocs.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::AddItem;
using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;
using testing_posting::QtyOnHand;

constexpr int32_t kParty = 5;
constexpr int32_t kSales = 101;
constexpr int32_t kControl = 102;

// A probe process with its standard output on a pipe.
class TProbe : public TProbeProcess {
 public:
  TProbe(const TCompanyFixture& company, int worker, int count, int32_t item, bool hold)
      : TProbeProcess(Args(company, worker, count, item, hold)) {}

 private:
  static std::vector<std::string> Args(const TCompanyFixture& company, int worker, int count, int32_t item,
                                       bool hold) {
    std::vector<std::string> args = {TB_POSTING_PROBE, company.DataDir(), company.ProgramDir(),
                                     "post", std::to_string(worker), std::to_string(count),
                                     std::to_string(kParty), std::to_string(item),
                                     std::to_string(kSales), std::to_string(kControl)};
    if (hold) args.push_back("hold");
    return args;
  }
};

// An invoice of the probe: 1 unit at 10.01 and 2 units at 20.02 on one sales account, two GL
// rows (sales, control), one ledger row and two movements.
const Currency kInvoiceTotal = Cents(3003);
const Currency kInvoiceUnits = Currency::FromInt(3);

class PostingProcessTest : public TCompanyTest {
 protected:
  // Every invoice in the ledgers is whole: each source has all its rows.
  void ExpectWholeInvoices(int32_t item, const Currency& startQty) {
    const int invoices = IntOf("select count(*) from gledger where glrecno=102");
    EXPECT_EQ(IntOf("select count(*) from gledger"), invoices * 2);
    EXPECT_EQ(IntOf("select count(*) from arledger"), invoices);
    EXPECT_EQ(IntOf("select count(*) from stokmove"), invoices * 2);
    auto perSource = NewQuery();
    SetQuerySql(*perSource, "select tranrecno, count(*) as n from gledger group by tranrecno");
    perSource->Open();
    for (; !perSource->Eof(); perSource->Next()) {
      EXPECT_EQ(perSource->FieldByName("n")->AsInteger(), 2)
          << "invoice " << perSource->FieldByName("tranrecno")->AsInteger();
    }
    EXPECT_EQ(MoneyOf("select sum(debit) - sum(credit) from gledger"), Currency{});
    EXPECT_EQ(MoneyOf("select sum(debit) from arledger where arprecno=:p", {{"p", Variant(kParty)}}),
              kInvoiceTotal * invoices);
    EXPECT_EQ(MoneyOf("select sum(\"left\") from arledger"), kInvoiceTotal * invoices);
    EXPECT_EQ(QtyOnHand(item), startQty - kInvoiceUnits * invoices);
  }
};

TEST_F(PostingProcessTest, FourWorkstationsPostingAtOnceEndWithExactBalances) {
  const Currency start = Currency::FromInt(10000);
  const int32_t item = AddItem("SHARED", start);
  constexpr int kWorkers = 4;
  constexpr int kEach = 25;
  std::vector<std::unique_ptr<TProbe>> probes;
  for (int w = 1; w <= kWorkers; ++w) {
    probes.push_back(std::make_unique<TProbe>(Company(), w, kEach, item, false));
  }
  for (auto& p : probes) {
    int posted = 0;
    for (std::string line = p->ReadLine(); !line.empty(); line = p->ReadLine()) ++posted;
    EXPECT_EQ(posted, kEach);
    EXPECT_EQ(p->Wait(), 0);
  }
  EXPECT_EQ(IntOf("select count(*) from gledger where glrecno=102"), kWorkers * kEach);
  ExpectWholeInvoices(item, start);
}

TEST_F(PostingProcessTest, AWorkstationKilledInsideItsTransactionLeavesNoHalfInvoice) {
  const Currency start = Currency::FromInt(10000);
  const int32_t item = AddItem("SHARED", start);
  {
    TProbe probe(Company(), 7, 3, item, true);
    std::string line;
    do {
      line = probe.ReadLine();
    } while (!line.empty() && line != "holding");
    ASSERT_EQ(line, "holding");
    probe.Kill();
  }
  EXPECT_EQ(IntOf("select count(*) from gledger where glrecno=102"), 3);
  EXPECT_EQ(IntOf("select count(*) from gledger where tranrecno=700004"), 0);
  ExpectWholeInvoices(item, start);
  // The killed writer's locks went with it: this workstation posts at once.
  testing_posting::TInvoice next;
  next.Record = 1;
  next.Number = "MINE";
  next.Party = kParty;
  next.Date = 46000;
  next.SalesAccount = kSales;
  next.ControlAccount = kControl;
  next.Lines = {{item, Currency::FromInt(1), Cents(1001)}, {item, Currency::FromInt(2), Cents(2002)}};
  testing_posting::PostInvoice(next, 1);
  ExpectWholeInvoices(item, start);
}

TEST_F(PostingProcessTest, WorkstationsKilledAtRandomMomentsLeaveOnlyWholeInvoices) {
  const uint32_t seed = 42;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const Currency start = Currency::FromInt(100000);
  const int32_t item = AddItem("SHARED", start);
  for (int round = 1; round <= 3; ++round) {
    TProbe a(Company(), 10 + round, 100000, item, false);
    TProbe b(Company(), 20 + round, 100000, item, false);
    // Let both post a while, then kill them wherever they are.
    EXPECT_EQ(a.ReadLine(), "posted 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 400));
    a.Kill();
    b.Kill();
    ExpectWholeInvoices(item, start);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tb
