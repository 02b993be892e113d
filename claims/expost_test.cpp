// The posting and clearing form on a real company, driven through the scripted front end: Start
// only with "YES" and a date after the GST lock, a posting run with its message, and the clearing
// with its count.
#include "claims/expost.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/testing/claimworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

class ExpostFormTest : public testing::TClaimWorldTest {
 protected:
  void SetUp() override {
    // The base comes first, because the statements below need its company.
    TClaimWorldTest::SetUp();
    // The settings these tests depend on start switched off, so a test turns on just what it
    // needs.
    SettingsBlock[slot::BatchesOn] = Variant(false);
    SettingsBlock[slot::GstLockOn] = Variant(false);
    SettingsBlock[slot::DataChanged] = Variant(false);
    Company().Exec("delete from gltype");
    // Posting refuses a claim whose pay type has no transaction type, so one is set up for "PV".
    Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('2', 'Payment', 'PV', 'PV')");
    Company().Exec("update prefer set pvprefix='PV', nextpvno=1, pvlpad=4");
  }
  std::unique_ptr<TfrmExpost> Open(int32_t tag) {
    auto f = TForm::Create<TfrmExpost>();
    // Tag must be set before Show, because FirstShow reads it to choose the mode.
    f->SetTag(tag);
    f->Show();
    return f;
  }
  void Start(TfrmExpost& f) {
    // Lower-case "yes" is accepted as the confirmation.
    Ui().Type(f.edtYes, "yes");
    ASSERT_TRUE(f.cmdOK.Enabled());
    Ui().Click(f.cmdOK);
  }
};

TEST_F(ExpostFormTest, PostingNeedsYesAndADateAfterTheGstLock) {
  const int32_t c = Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(10000));
  // Without both marks on its line the claim would not be selected for posting.
  Company().Exec("update exclaim2 set verifiedrecno=1, approvedrecno=1 where exrecno=" + std::to_string(c));
  SettingsBlock[slot::GstLockOn] = Variant(true);
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(Day("2026-03-31"));
  auto f = Open(0);
  EXPECT_EQ(f->Caption(), "Post Expense Claims");
  EXPECT_FALSE(f->cboBatch.Visible());
  // The lock date itself is refused, as the date must be later than it.
  f->datTrandate.SetDate(Day("2026-03-31"));
  // Moving the focus into the date and away again makes the form check it.
  Ui().Focus(f->datTrandate);
  Ui().Focus(f->edtYes);
  Ui().Type(f->edtYes, "yes");
  EXPECT_EQ(f->datTrandate.Hint(), "Date must be after the last GST ending tax period of 31/03/2026");
  EXPECT_FALSE(f->cmdOK.Enabled());
  // The "yes" typed earlier still stands, so correcting the date is enough to enable Start.
  f->datTrandate.SetDate(Day("2026-04-01"));
  Ui().Focus(f->datTrandate);
  Ui().Focus(f->edtYes);
  EXPECT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"1 claim posted successfully"});
  EXPECT_EQ(Company().Scalar("select posted from exclaim"), "True");
  // The debits and the credit of the posted claim balance.
  EXPECT_EQ(Company().Scalar("select sum(debit)-sum(credit) from gledger"), "0");
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
  EXPECT_FALSE(f->Visible());  // a run closes the form
}

TEST_F(ExpostFormTest, ClearingCountsTheClaimsItTookAndLeavesLockedOnes) {
  for (const char* no : {"EX1", "EX2", "EX3", "EX4"}) Claim(emp1_, no, travel_, "2026-03-01", Cents(100));
  Company().Exec("update exclaim set posted=True");
  Company().Exec("update exclaim set locked=True where tranno='EX4'");
  {
    auto f = Open(code::ClearExpenseClaims);
    EXPECT_EQ(f->Caption(), "Clear Posted Expense Claims");
    EXPECT_FALSE(f->chkPrnchq.Visible());
    // The day before the claims' date, so nothing qualifies and the message counts 0.
    f->datTrandate.SetDate(Day("2026-02-28"));
    Start(*f);
  }
  {
    auto f = Open(code::ClearExpenseClaims);
    // The cut-off includes its own day: EX1 to EX3 go and the locked EX4 stays.
    f->datTrandate.SetDate(Day("2026-03-01"));
    Start(*f);
  }
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{"0 expense claims cleared", "3 expense claims cleared"}));
  EXPECT_EQ(Company().Scalar("select tranno from exclaim"), "EX4");
  // The cleared claims' lines went with them, leaving only the line of EX4.
  EXPECT_EQ(Company().RowCount("exclaim2"), 1);
}

}  // namespace
}  // namespace tb::claims
