// Two workstations (real processes) selling the last units of one consignment line at once:
// exactly one sale is saved, whichever comes first.
#include <gtest/gtest.h>

#include "app/data/testing/probeprocess.h"
#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class CsnProcessTest : public TConsignTest {};

// Each round makes a new delivery of 5 units and lets two processes sell all 5. Repeating it gives
// either process the chance to come first.
TEST_F(CsnProcessTest, TwoWorkstationsSellingTheLastFiveUnitsAtOnceOneIsRefused) {
  const int32_t a = Item("A1");
  for (int round = 0; round < 3; ++round) {
    const int32_t dn = Deliver(debtor, "CSN" + std::to_string(round), {{a, 5}});
    const std::vector<std::string> args = {TB_CSN_PROBE, Company().DataDir(), Company().ProgramDir(), "sell",
                                           std::to_string(debtor), std::to_string(dn), std::to_string(a), "5"};
    // Both are started before any answer is read; otherwise the first could finish before the
    // second begins.
    TProbeProcess first(args), second(args);
    const std::vector<std::string> answers = {first.ReadLine(), second.ReadLine()};
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    int saved = 0, refused = 0;
    for (const std::string& s : answers) {
      // Tests for a prefix, since more text follows the word in the answer.
      saved += s.rfind("saved ", 0) == 0;
      refused += s == "refused";
    }
    EXPECT_EQ(saved, 1) << answers[0] << " / " << answers[1];
    EXPECT_EQ(refused, 1) << answers[0] << " / " << answers[1];
    // Filtered by this round's delivery, because sales of earlier rounds stay stored; 10 would
    // mean both sales went through.
    EXPECT_EQ(Sum("select sum(qty) from csnsale2 where csnrecno=:c", {{"c", Variant(dn)}}), Units(5));
  }
  ExpectBalancesHold("after the races");
}

}  // namespace
}  // namespace tb::stock
