// The warranty and claims list in its three kinds on a real company, driven through the scripted
// front end: captions and columns by Tag, the refusals worded for the kind, the GST lock that
// holds expense claims only, deletions with their dependent rows in one transaction, and the
// expense-claim commands that only warn.
#include "claims/wbrow.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/heldrow.h"
#include "app/helpers/modulecodes.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

using testing::Cents;

// Each test starts with the GST lock off and a user who holds the listed rights, so a test changes
// only what it is about.
class WbrowTest : public testing::TClaimWorldTest {
 protected:
  void SetUp() override {
    TClaimWorldTest::SetUp();
    SettingsBlock[slot::GstLockOn] = Variant(false);
    // The rights are kept as codes between underscores: the string starts with one and each code
    // adds one behind it, so codes 12 and 7 would give "_12_7_". A test of a command whose code is
    // not listed adds it here.
    std::string modules = "_";
    for (int32_t c : {code::WarrantiesChange, code::WarrantiesDelete, code::WarrantiesLock,
                      code::WarrantyClaimsChange, code::ExpenseClaimsChange, code::ExpenseClaimsDelete,
                      code::ExpenseClaimsLock, code::VerifyExpenseClaims, code::PostExpenseClaims})
      modules += std::to_string(c) + "_";
    Company().Exec("update mnpsmain set modules='" + modules + "' where record=" + std::to_string(CurrentUserRecord));
  }
  std::unique_ptr<TfrmWbrow> Open(int32_t tag) {
    auto f = TForm::Create<TfrmWbrow>(tag);
    f->Show();
    return f;
  }
  // Returns the new row's number, read back as the highest in the table, so it relies on record
  // numbers that rise with each insert.
  int32_t Warranty(const std::string& wno, const std::string& pdate, bool locked) {
    Company().Exec("insert into warranty (wno, pdate, enddate, locked) values ('" + wno + "', '" + pdate +
                   "', '2030-12-31', " + (locked ? "True" : "False") + ")");
    return std::stoi(Company().Scalar("select max(record) from warranty"));
  }
  // The commands work on the current row, so a test that means a particular record moves the list
  // there first. ASSERT_TRUE returns only from this helper: after a miss the test is marked as
  // failed but carries on.
  void On(TfrmWbrow& f, int32_t record) { ASSERT_TRUE(f.ListQuery().Locate("record", Variant(record), {})); }
  std::string LastMessage() { return Ui().MessageTexts().empty() ? "" : Ui().MessageTexts().back(); }
};

TEST_F(WbrowTest, CaptionsAndColumnsByTag) {
  const struct {
    int32_t tag;
    const char* caption;
    std::vector<std::string> columns;
  } cases[] = {
      {code::WarrantiesManage, "Manage Warranties", {"Pur. Date", "End Date", "Warranty No.", "Debtor's Name"}},
      {code::WarrantyClaimsManage, "Manage Warranty Claims", {"Tran. Date", "Claim Number", "Warranty No.",
                                                             "Debtor's Name"}},
      {code::ExpenseClaimsManage, "Manage Expense Claims", {"Tran. Date", "Expense Claim Number", "Employee's Name",
                                                           "Amount", "Posted"}},
  };
  for (const auto& c : cases) {
    auto f = Open(c.tag);
    EXPECT_EQ(f->Caption(), c.caption);
    std::vector<std::string> columns;
    // Only visible columns are collected, in grid order, so hidden ones may change without
    // breaking the test.
    for (int i = 0; i < f->grdList.ColumnCount(); ++i)
      if (f->grdList.Column(i).Visible) columns.push_back(f->grdList.ColumnCaption(i));
    EXPECT_EQ(columns, c.columns) << c.caption;
    EXPECT_EQ(f->cmdPost.Visible(), c.tag == code::ExpenseClaimsManage);
    f->Close();
  }
}

TEST_F(WbrowTest, RefusalsAreWordedForTheKind) {
  const int32_t w = Warranty("W-1", "2026-03-01", true);
  // The claim has two jobs: it marks the warranty as in use, and its date in 2019 falls before the
  // allowed range that starts on 01/01/2020.
  Company().Exec("insert into wclaims (tranno, wrecno, trandate) values ('WC-1', " + std::to_string(w) +
                 ", '2019-06-01')");
  {
    auto f = Open(code::WarrantiesManage);
    On(*f, w);
    Ui().Click(f->cmdChange);
    EXPECT_EQ(LastMessage(), "Changes not allowed for LOCKED warranties");
    Company().Exec("update warranty set locked=False");
    // The lock was cleared straight in the table, so the list reads its rows again. Delete now
    // gets as far as the check for use, which refuses before any question, so no answer is queued.
    f->ReloadAndLocate(w);
    Ui().Click(f->cmdDelete);
    EXPECT_EQ(LastMessage(), "This warranty cannot be deleted currently because it is being used");
    EXPECT_EQ(Company().RowCount("warranty"), 1);
  }
  {
    auto f = Open(code::WarrantyClaimsManage);
    Ui().Click(f->cmdChange);
    EXPECT_EQ(LastMessage(),
              "Changes not allowed for warranty claims outside the allowed date range of 01/01/2020 to 31/12/2030");
  }
  // Without its claims the warranty goes with its period rows.
  Company().Exec("delete from wclaims");
  // A period row, unlike a claim, does not keep the warranty from being deleted.
  Company().Exec("insert into wperiod (wrecno) values (" + std::to_string(w) + ")");
  auto f = Open(code::WarrantiesManage);
  // The answer is queued before the click, because the question is asked while the click is being
  // handled. It is still the last message afterwards: a deletion that succeeds shows none of its
  // own.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(LastMessage(), "Are you sure you want to delete this warranty ?");
  EXPECT_EQ(Company().RowCount("warranty"), 0);
  EXPECT_EQ(Company().RowCount("wperiod"), 0);
}

TEST_F(WbrowTest, TheGstLockHoldsExpenseClaimsOnly) {
  SettingsBlock[slot::GstLockOn] = Variant(true);
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(Day("2026-03-01"));
  // The claim carries the lock date itself, which shows that the lock takes in that day. The
  // warranty has the same date and can still be locked.
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  const int32_t w = Warranty("W-1", "2026-03-01", false);
  auto f = Open(code::ExpenseClaimsManage);
  Ui().Click(f->cmdChange);
  EXPECT_EQ(LastMessage(), "Changes not allowed for GST locked transactions");
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(LastMessage(), "Deletions not allowed for GST locked transactions");
  Ui().Click(f->cmdLock);
  EXPECT_EQ(LastMessage(), "Lock status changes not allowed for GST locked transactions");
  auto wf = Open(code::WarrantiesManage);
  On(*wf, w);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(wf->cmdLock);
  EXPECT_EQ(LastMessage(), "This warranty is currently UNLOCKED. Are you sure you want to change the status to LOCKED?");
  EXPECT_EQ(Company().Scalar("select locked from warranty"), "True");
  EXPECT_EQ(Company().Scalar("select action from userlog where module='Manage Warranties: Lock Transaction'"), "LOCK");
}

TEST_F(WbrowTest, AnExpenseClaimGoesWithItsLinesOrNotAtAll) {
  const int32_t c = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  const int32_t line = std::stoi(Company().Scalar("select record from exclaim2"));
  auto f = Open(code::ExpenseClaimsManage);
  {
    // The row is held only to the end of this block. The deletion fails on the line, and the two
    // counts of 1 show that the claim was not lost without it; once the row is released the same
    // command succeeds.
    THeldRow held(Company().DataDir(), "exclaim2", line);  // another workstation holds the line
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f->cmdDelete);
  }
  EXPECT_EQ(LastMessage(), "This expense claim could not be deleted at this time. Please try again later.");
  EXPECT_EQ(Company().RowCount("exclaim"), 1);
  EXPECT_EQ(Company().RowCount("exclaim2"), 1);
  On(*f, c);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Company().RowCount("exclaim"), 0);
  EXPECT_EQ(Company().RowCount("exclaim2"), 0);
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Expense Claim'"), "EX1");
}

TEST_F(WbrowTest, PostWithNothingApprovedAndVerifyWithoutALoginOnlyWarn) {
  // The claim is left unverified and unapproved, so the list is not empty but nothing in it is
  // ready to post.
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(100));
  auto f = Open(code::ExpenseClaimsManage);
  Ui().Click(f->cmdPost);
  EXPECT_EQ(LastMessage(), "There are no unposted claims which are verified and approved");
  // With -1 as the current user nobody is logged in, and both commands stop there.
  CurrentUserRecord = -1;
  Ui().Click(f->cmdVerify);
  EXPECT_EQ(LastMessage(), "The verification process cannot be carried out unless you are logged in");
  Ui().Click(f->cmdApprove);
  EXPECT_EQ(LastMessage(), "The approval process cannot be carried out unless you are logged in");
}

}  // namespace
}  // namespace tb::claims
