// The GL save from several real processes: four workstations saving receipts with a blank
// reference into one batch at once end with distinct numbers, none taken from an expense-claim
// payment, and a general ledger that balances.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data/testing/probeprocess.h"
#include "app/posting/testing/glworld.h"
#include "ledger/gltrandsave.h"

namespace tb::ledger {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

class GlTrandSaveProcessTest : public testing_posting::TGlWorldTest {};

TEST_F(GlTrandSaveProcessTest, FourWorkstationsNumberBlankReferencesDistinctlyPastPaymentNumbers) {
  constexpr int kWorkers = 4, kEach = 5;
  // Numbers a payment holds are skipped by every workstation.
  Company().Exec("insert into expay (tranno) values ('OR0002'); insert into expay (tranno) values ('OR0005')");
  std::vector<std::unique_ptr<TProbeProcess>> probes;
  for (int w = 0; w < kWorkers; ++w) {
    probes.push_back(std::make_unique<TProbeProcess>(std::vector<std::string>{
        TB_GLSAVE_PROBE, Company().DataDir(), Company().ProgramDir(), std::to_string(kEach)}));
  }
  std::set<std::string> told;
  for (auto& p : probes) {
    const std::vector<std::string> lines = p->Lines();
    EXPECT_EQ(lines.size(), static_cast<size_t>(kEach));
    told.insert(lines.begin(), lines.end());
    EXPECT_EQ(p->Wait(), 0);
  }
  EXPECT_EQ(told.size(), static_cast<size_t>(kWorkers * kEach));
  std::set<std::string> stored;
  auto q = NewQuery();
  SetQuerySql(*q, "select tranno from gltran");
  q->Open();
  for (; !q->Eof(); q->Next()) stored.insert("saved " + q->Fields()[0]->AsString());
  EXPECT_EQ(stored, told);
  EXPECT_EQ(stored.count("saved OR0002") + stored.count("saved OR0005"), 0u);
  EXPECT_EQ(IntOf("select count(*) from gltran2"), 2 * kWorkers * kEach);
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger"), Cents(0));
  EXPECT_EQ(MoneyOf("select sum(debit) from gledger where glrecno=:b", {{"b", Variant(Account("1000"))}}),
            Cents(5000 * kWorkers * kEach));
}

}  // namespace
}  // namespace tb::ledger
