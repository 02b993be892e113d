// Verification and approval of claim lines on a real company: list membership as a table of
// cases, the one-line command's steps, approving an unverified line stamping both, All and None
// on a filtered list (None leaving approved lines verified), and their log rows.
#include "claims/exverifyrules.h"

#include <gtest/gtest.h>

#include "claims/testing/claimworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

class ExverifyTest : public testing::TClaimWorldTest {};

TEST(ExverifyChecks, MembershipStepsAndQuestions) {
  struct Case {
    int32_t verified, approved;
    bool listed;
  };
  const int32_t me = 5;
  const Case cases[] = {{0, 0, true}, {me, 0, true}, {0, me, true}, {me, 7, true},
                        {7, me, true}, {7, 0, true}, {7, 8, false}, {7, 7, false}};
  for (const Case& c : cases) EXPECT_EQ(ListedForUser(c.verified, c.approved, me), c.listed) << c.verified << c.approved;
  EXPECT_EQ(OneLineStep(TVerifyMode::Approve, false, false, false), TOneLineStep::AskVerifyAndApprove);
  EXPECT_EQ(OneLineStep(TVerifyMode::Approve, true, false, true), TOneLineStep::Change);
  EXPECT_EQ(OneLineStep(TVerifyMode::Verify, true, true, false), TOneLineStep::Refuse);
  EXPECT_EQ(OneLineStep(TVerifyMode::Verify, false, false, false), TOneLineStep::Ask);
  EXPECT_EQ(OneLineQuestion(TVerifyMode::Verify, false),
            "This claim is currently NOT verified! Do you wish to confirm changing its status?");
  EXPECT_EQ(OneLineQuestion(TVerifyMode::Approve, true),
            "This claim is currently approved! Do you wish to confirm revoking its status?");
}

TEST_F(ExverifyTest, ListsFiltersAndStamps) {
  const int32_t a = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  const int32_t b = Claim(emp2_, "EX2", meals_, "2026-04-01", Cents(200));
  Claim(emp2_, "EX3", meals_, "2026-04-01", Cents(300));
  Company().Exec("update exclaim2 set verifiedrecno=7, approvedrecno=8 where exrecno=" +
                 std::to_string(b + 1));  // done by two others: not listed
  EXPECT_EQ(VerifyList(5).size(), 2u);
  TVerifyFilter quoted;
  quoted.EmployeeName = "Siti' or 'x'='x";
  EXPECT_TRUE(VerifyList(5, quoted).empty());
  TVerifyFilter byName;
  byName.EmployeeName = "Tan";
  const auto tan = VerifyList(5, byName);
  ASSERT_EQ(tan.size(), 1u);
  EXPECT_EQ(tan[0].Tranno, "EX1");
  TVerifyFilter byDate;
  byDate.Start = Day("2026-04-01");
  byDate.End = Day("2026-04-30");
  EXPECT_EQ(VerifyList(5, byDate).size(), 1u);

  // Approving an unverified line, answered Yes: both stamps by the same user, dated today.
  StampLines({tan[0].Record}, TVerifyMode::Approve, true, true, 5, Day("2026-03-05"), "Approve Expense Claims", "ONE",
             "EX1");
  EXPECT_EQ(Company().Scalar("select verifiedrecno from exclaim2 where exrecno=" + std::to_string(a)), "5");
  EXPECT_EQ(Company().Scalar("select approvedrecno from exclaim2 where exrecno=" + std::to_string(a)), "5");
  EXPECT_EQ(Company().Scalar("select approveddate from exclaim2 where exrecno=" + std::to_string(a)), "05/03/2026");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Approve Expense Claims'"), "EX1");
  // The log's action column holds 10 characters: "APPROVE ONE" is kept as its first 10.
  EXPECT_EQ(Company().Scalar("select action from userlog where module='Approve Expense Claims'"), "APPROVE ON");

  // None in verification mode leaves the approved line verified; the other loses its stamp.
  Company().Exec("update exclaim2 set verifiedrecno=5 where exrecno=" + std::to_string(b));
  StampAll(VerifyList(5), TVerifyMode::Verify, false, false, 5, Day("2026-03-05"), "Verify Expense Claims");
  EXPECT_EQ(Company().Scalar("select verifiedrecno from exclaim2 where exrecno=" + std::to_string(a)), "5");
  EXPECT_EQ(Company().Scalar("select verifiedrecno from exclaim2 where exrecno=" + std::to_string(b)), "0");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Verify Expense Claims'"), "1");

  // All in approval mode on the filtered list: verified and approved.
  StampAll(VerifyList(5, byDate), TVerifyMode::Approve, true, false, 5, Day("2026-03-05"), "Approve Expense Claims");
  EXPECT_EQ(Company().Scalar("select approvedrecno from exclaim2 where exrecno=" + std::to_string(b)), "5");
  EXPECT_EQ(Company().Scalar("select verifiedrecno from exclaim2 where exrecno=" + std::to_string(b)), "5");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Approve Expense Claims' and remarks=''"), "1");
}

}  // namespace
}  // namespace tb::claims
