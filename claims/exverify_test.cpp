// The verification and approval form on a real company, driven through the scripted front end:
// who sees which line, the refusal to unverify an approved line, approving an unverified line
// with Yes, All on a filtered list, an empty list that disables the commands, and a stamp that
// cannot be written.
#include "claims/exverify.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

using testing::Cents;

// Runs on the shared claim world, whose Claim() makes a claim with one line and returns the
// claim's record number. Line and Stamp address the line by that number through exrecno, not by
// the line's own record.
class ExverifyFormTest : public testing::TClaimWorldTest {
 protected:
  // The tag carries the module code that decides between verifying and approving, so it is set
  // before Show.
  std::unique_ptr<TfrmExverify> Open(int32_t code) {
    auto f = TForm::Create<TfrmExverify>();
    f->SetTag(code);
    f->Show();
    return f;
  }
  // Reads one column of the claim's line as text, so numbers are compared through std::to_string
  // and an unstamped line reads "0".
  std::string Line(int32_t claim, const char* column) {
    return Company().Scalar(std::string("select ") + column + " from exclaim2 where exrecno=" + std::to_string(claim));
  }
  // Writes the stamps straight into the table, past the form: no question is asked, no user-log
  // row appears and the two dates stay as they were. Tests use it to start from a given state.
  void Stamp(int32_t claim, int32_t verifier, int32_t approver) {
    Company().Exec("update exclaim2 set verifiedrecno=" + std::to_string(verifier) +
                   ", approvedrecno=" + std::to_string(approver) + " where exrecno=" + std::to_string(claim));
  }
};

TEST_F(ExverifyFormTest, WhoseListHoldsALine) {
  // The offsets give two users who differ from the signed-in one and from each other, which the
  // case of two different strangers needs.
  const int32_t me = CurrentUserRecord, other = me + 100, third = me + 200;
  const struct {
    int32_t verifier, approver;
    bool listed;
  } cases[] = {{0, 0, true},         {me, 0, true},          {other, 0, true},     {other, me, true},
               {me, other, true},    {other, third, false},  {other, other, false}};
  for (const auto& c : cases) {
    const int32_t claim = Claim(emp1_, "EXM", travel_, "2026-03-01", Cents(100));
    Stamp(claim, c.verifier, c.approver);
    auto f = Open(code::VerifyExpenseClaims);
    // The form's list comes from SQL and ListedForUser is plain C++; checking both against the
    // same expectation keeps the two versions of the rule in step.
    EXPECT_EQ(f->List().RecordCount(), c.listed ? 1 : 0) << c.verifier << "/" << c.approver;
    EXPECT_EQ(ListedForUser(c.verifier, c.approver, me), c.listed);
    f->Close();
    // The next case counts the rows of the list, so this one's line and claim must be gone before
    // it starts.
    Company().Exec("delete from exclaim2");
    Company().Exec("delete from exclaim");
  }
}

TEST_F(ExverifyFormTest, VerifyingRefusesAnApprovedLineAndAsksForTheOthers) {
  const int32_t a = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  const int32_t b = Claim(emp2_, "EX2", meals_, "2026-04-01", Cents(200));
  // Verified by the current user, the line stays on the list although someone else approved it;
  // with two strangers it would not be there to click.
  Stamp(a, CurrentUserRecord, CurrentUserRecord + 1);
  auto f = Open(code::VerifyExpenseClaims);
  EXPECT_EQ(f->Caption(), "Verify Expense Claims");
  EXPECT_FALSE(f->cmdApprove.Visible());
  EXPECT_TRUE(f->lblCaution.Visible());
  ASSERT_EQ(f->List().RecordCount(), 2);
  f->List().First();  // EX1, approved
  Ui().Click(f->cmdVerify);
  EXPECT_EQ(Ui().MessageTexts().back(), SVerifyAfterApproval);
  f->List().Next();  // EX2
  // The answer is queued before the click because the question is asked while the click is being
  // handled. The refusal above is a plain message and needed none.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdVerify);
  EXPECT_EQ(Ui().MessageTexts().back(),
            "This claim is currently NOT verified! Do you wish to confirm changing its status?");
  EXPECT_EQ(Line(b, "verifiedrecno"), std::to_string(CurrentUserRecord));
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Verify Expense Claims'"), "EX2");
  EXPECT_EQ(f->List().FieldByName("tranno")->AsString(), "EX2");  // back on the line acted on
}

TEST_F(ExverifyFormTest, ApprovingAnUnverifiedLineWithYesStampsBoth) {
  const int32_t a = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  auto f = Open(code::ApproveExpenseClaims);
  EXPECT_EQ(f->Caption(), "Approve Expense Claims");
  EXPECT_FALSE(f->cmdVerify.Visible());
  // One Yes is enough: the question covers verifying and approving together, so no second
  // confirmation is queued.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdApprove);
  EXPECT_EQ(Ui().MessageTexts().back(), SApproveUnverifiedQuestion);
  EXPECT_EQ(Line(a, "verifiedrecno"), std::to_string(CurrentUserRecord));
  EXPECT_EQ(Line(a, "approvedrecno"), std::to_string(CurrentUserRecord));
  // The table holds a single line here, so neither query needs a condition. Equal dates show that
  // both stamps were made with the same day.
  EXPECT_EQ(Company().Scalar("select verifieddate from exclaim2"), Company().Scalar("select approveddate from exclaim2"));
}

TEST_F(ExverifyFormTest, AStampThatCannotBeWrittenShowsOnlyTheFixedMessage) {
  const int32_t a = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  auto f = Open(code::VerifyExpenseClaims);
  Company().Exec("drop table userlog");  // the log row of the stamp cannot be written
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdVerify);
  EXPECT_EQ(Ui().MessageTexts().back(), SDataNotSaved) << "the engine's own text is not shown";
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  // The stamp and its log row share one transaction, so a failed log row must leave the verifier
  // at 0.
  EXPECT_EQ(Line(a, "verifiedrecno"), "0") << "the stamp was rolled back";
}

TEST_F(ExverifyFormTest, AllActsOnTheFilteredListAndAnEmptyListDisablesTheCommands) {
  const int32_t a = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  const int32_t b = Claim(emp2_, "EX2", meals_, "2026-04-01", Cents(200));
  auto f = Open(code::VerifyExpenseClaims);
  Ui().Click(f->chkBydate);
  EXPECT_EQ(f->datEnddate.Date(), EndOfMonth(Date()));  // an empty end date: the month's last day
  f->datStartdate.SetDate(Day("2026-04-01"));
  f->datEnddate.SetDate(Day("2026-04-30"));
  // The list is checked after Refresh has applied the new dates. EX1 of 1 March falls outside
  // April and EX2 of 1 April is on the first day, which counts.
  Ui().Click(f->cmdRefresh);
  ASSERT_EQ(f->List().RecordCount(), 1);
  Ui().Click(f->cmdAll);
  EXPECT_EQ(Line(a, "verifiedrecno"), "0");
  EXPECT_EQ(Line(b, "verifiedrecno"), std::to_string(CurrentUserRecord));
  // All writes one log row for the whole command, with empty remarks, where a one-line command
  // records the claim number.
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Verify Expense Claims' and remarks=''"), "1");
  // Both lines would still be listed by their stamps, EX1 being unverified and EX2 verified by
  // this user. Posting the claims is what empties the list of the second form.
  Company().Exec("update exclaim set posted=True");
  auto empty = Open(code::VerifyExpenseClaims);
  EXPECT_EQ(empty->List().RecordCount(), 0);
  EXPECT_FALSE(empty->cmdAll.Enabled());
  EXPECT_FALSE(empty->cmdNone.Enabled());
  EXPECT_FALSE(empty->cmdVerify.Enabled());
  EXPECT_FALSE(empty->lblCaution.Visible());
}

}  // namespace
}  // namespace tb::claims
