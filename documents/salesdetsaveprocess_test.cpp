// The document save from several real processes: workstations drawing numbers into one batch at
// once, two saving the same typed number, and one killed inside its save.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data/testing/probeprocess.h"
#include "documents/salesdetsave.h"
#include "documents/testing/saleworld.h"

namespace tb::documents {
namespace {

// A save probe process (testing/saveprobe.cpp) with its standard output on a pipe.
class TSaveProbe : public TProbeProcess {
 public:
  TSaveProbe(const TCompanyFixture& company, const std::vector<std::string>& mode)
      : TProbeProcess(Args(company, mode)) {}

 private:
  static std::vector<std::string> Args(const TCompanyFixture& company, const std::vector<std::string>& mode) {
    std::vector<std::string> args = {TB_SAVE_PROBE, company.DataDir(), company.ProgramDir()};
    args.insert(args.end(), mode.begin(), mode.end());
    return args;
  }
};

// The probe's invoice: 10.00 + GST 0.60 of one unit of A001.
const Currency kNet = Currency::FromRaw(106000);

class SalesdetSaveProcessTest : public testing_documents::TSaleWorldTest {
 protected:
  // Every saved invoice is whole and the ledgers match the count.
  void ExpectWholeInvoices(int invoices) {
    EXPECT_EQ(Rows("sales"), invoices);
    EXPECT_EQ(Rows("salesdet"), invoices);
    EXPECT_EQ(Rows("arledger"), invoices);
    EXPECT_EQ(Rows("gledger"), invoices * 3);
    EXPECT_EQ(Rows("stokmove"), invoices);
    EXPECT_EQ(GlTotal(), Currency{});
    EXPECT_EQ(GlBalance(drCtrl_), kNet * invoices);
    EXPECT_EQ(PartyBalance(true, Debtor("D001")), kNet * invoices);
    EXPECT_EQ(Sum("select sum(\"left\") from arledger"), kNet * invoices);
    EXPECT_EQ(QtyOnHand(items_[0]), Currency::FromInt(100 - invoices));
  }
};

TEST_F(SalesdetSaveProcessTest, FourWorkstationsDrawingNumbersEndWithDistinctNumbersAndExactBalances) {
  constexpr int kWorkers = 4, kEach = 8;
  std::vector<std::unique_ptr<TSaveProbe>> probes;
  for (int w = 0; w < kWorkers; ++w) {
    probes.push_back(std::make_unique<TSaveProbe>(Company(), std::vector<std::string>{"drawn", std::to_string(kEach)}));
  }
  std::set<std::string> numbers;
  for (auto& p : probes) {
    const std::vector<std::string> lines = p->Lines();
    EXPECT_EQ(lines.size(), static_cast<size_t>(kEach));
    for (const std::string& l : lines) numbers.insert(l);
    EXPECT_EQ(p->Wait(), 0);
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kWorkers * kEach));
  std::set<std::string> stored;
  auto q = NewQuery();
  SetQuerySql(*q, "select invno from sales");
  q->Open();
  for (; !q->Eof(); q->Next()) stored.insert("saved " + q->Fields()[0]->AsString());
  EXPECT_EQ(stored, numbers);
  EXPECT_EQ(Int("select nextinvno from prefer"), kWorkers * kEach + 1);
  ExpectWholeInvoices(kWorkers * kEach);
}

TEST_F(SalesdetSaveProcessTest, TwoWorkstationsSavingTheSameTypedNumberOneIsRefused) {
  TSaveProbe a(Company(), {"typed", "INV-SAME"});
  TSaveProbe b(Company(), {"typed", "INV-SAME"});
  std::multiset<std::string> answers;
  for (TSaveProbe* p : {&a, &b}) {
    for (const std::string& l : p->Lines()) answers.insert(l);
    EXPECT_EQ(p->Wait(), 0);
  }
  EXPECT_EQ(answers, (std::multiset<std::string>{"refused", "saved INV-SAME"}));
  ExpectWholeInvoices(1);
}

TEST_F(SalesdetSaveProcessTest, AWorkstationKilledInsideItsSaveLeavesNothing) {
  {
    TSaveProbe probe(Company(), {"hold"});
    ASSERT_EQ(probe.ReadLine(), "holding");
    probe.Kill();
  }
  ExpectWholeInvoices(0);
  EXPECT_EQ(Int("select nextinvno from prefer"), 1);
  // The killed writer's locks went with it: this workstation saves at once, with the number the
  // killed one had drawn.
  TSaveProbe next(Company(), {"drawn", "1"});
  EXPECT_EQ(next.Lines(), std::vector<std::string>{"saved INV00001"});
  EXPECT_EQ(next.Wait(), 0);
  ExpectWholeInvoices(1);
}

}  // namespace
}  // namespace tb::documents
