// The refresh form driven as a person would: "YES" enables Start, a run ends with the success
// message and its user-log row, the automatic run starts by itself, and a failed run shows its
// message and logs nothing.
#include "stock/rfshstk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/heldrow.h"
#include "app/forms/progress.h"
#include "app/helpers/modulecodes.h"
#include "app/services/errorlist.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/cleanup.h"
#include "stock/rfshstkrules.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Gives each test a company with the user log switched on, plus helpers to let a run finish and to
// count the log rows it left.
class RfshstkTest : public TCompanyTest {
 protected:
  // The progress window of the next run waits for its job.
  void ExpectRun() {
    // Has to be registered before the click or timer step that starts the run, because that call
    // does not return until the progress window is done.
    Ui().OnModal("frmProgress", [this](TForm& form) {
      Ui().WaitForWorker(static_cast<TfrmProgress&>(form).worker);
    });
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    // LogRows can only prove that a run logged, or did not log, if logging is on.
    SettingsBlock[slot::UserLogOn] = Variant(true);
  }
  int LogRows() { return IntOf("select count(*) from userlog where action='RFSHSTOCK'"); }
};

TEST_F(RfshstkTest, StartWaitsForYesAndARunEndsWithTheMessageAndItsLog) {
  const int32_t item = AddItem("R1");
  PostMove(item, "APINV", Units(4), Cents(250), Day(1));
  MarkStockCostRefresh();
  // Set to false first, so that finding it true at the end shows that the run set it.
  SettingsBlock[slot::StockRefreshLogReady] = Variant(false);
  auto f = TForm::Create<TfrmRfshstk>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Refresh Stock Costs");
  EXPECT_TRUE(f->rdbChange.Checked());
  EXPECT_FALSE(f->cmdOK.Enabled());
  // Typed in lower case on purpose: the box turns it into capitals, and the exact comparison with
  // YES then succeeds.
  Ui().Type(f->edtYes, "yes");
  EXPECT_EQ(f->edtYes.Text(), "YES");
  EXPECT_TRUE(f->cmdOK.Enabled());
  ExpectRun();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRefreshDone});
  EXPECT_TRUE(f->Refreshed());
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(LogRows(), 1);
  EXPECT_TRUE(SettingsBlock[slot::StockRefreshLogReady].AsBoolean());
  // Four units received at 2.50 leave a stock cost of 10.00.
  EXPECT_EQ(ItemMoney(item, "currcost"), Cents(1000));
  EXPECT_FALSE(CompanyFlagged());
}

TEST_F(RfshstkTest, ARunWithNoFlaggedItemStillSucceedsAndClearsTheCompanyFlag) {
  // Only the company flag is set and no item exists, so the run has nothing to replay but must
  // still clear that flag.
  MarkStockCostRefresh();
  auto f = TForm::Create<TfrmRfshstk>();
  f->Show();
  Ui().Type(f->edtYes, "YES");
  ExpectRun();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRefreshDone});
  EXPECT_FALSE(CompanyFlagged());
  EXPECT_EQ(LogRows(), 1);
}

TEST_F(RfshstkTest, TheAutomaticRunStartsWithoutYesOverAllItems) {
  const int32_t item = AddItem("R2");
  PostMove(item, "APINV", Units(2), Cents(300), Day(1));
  // Takes away the flag that posting put on the item. A changed-only run would now skip it, so the
  // cost of 2 x 3.00 = 6.00 below shows that all items were replayed.
  Company().Exec("update stokdat set rfshcost=False");
  auto f = TForm::Create<TfrmRfshstk>();
  f->SetTag(code::AutoRun);
  f->Show();
  EXPECT_FALSE(f->pnlYes.Visible());
  EXPECT_TRUE(f->rdbAll.Checked());
  ExpectRun();
  // Matches the form's 100 ms start timer; without this step the automatic run never begins.
  Ui().AdvanceTime(100);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRefreshDone});
  EXPECT_EQ(ItemMoney(item, "currcost"), Cents(600));
  EXPECT_EQ(LogRows(), 1);
}

// A stock report's question opens the refresh on the changed items; it asks nothing more.
TEST_F(RfshstkTest, TheRunAfterAReportsQuestionStartsByItselfOnTheChangedStocks) {
  const int32_t changed = AddItem("R4"), kept = AddItem("R5");
  PostMove(kept, "APINV", Units(2), Cents(300), Day(1));
  // Clears both flags and plants a cost of 1.00. The movement posted next flags only the first
  // item, so the second keeps 1.00 unless the run wrongly replays it, which would give 2 x 3.00 =
  // 6.00. The first item ends at 3 x 2.00 = 6.00.
  Company().Exec("update stokdat set rfshcost=False, currcost=1.00");
  PostMove(changed, "APINV", Units(3), Cents(200), Day(1));
  auto f = TForm::Create<TfrmRfshstk>();
  f->SetTag(code::AutoRunChanged);
  f->Show();
  EXPECT_FALSE(f->pnlYes.Visible());
  EXPECT_TRUE(f->rdbChange.Checked());
  ExpectRun();
  Ui().AdvanceTime(100);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRefreshDone});
  EXPECT_TRUE(f->Refreshed());
  EXPECT_EQ(ItemMoney(changed, "currcost"), Cents(600));
  EXPECT_EQ(ItemMoney(kept, "currcost"), Cents(100)) << "an item without new movements is left alone";
  EXPECT_FALSE(ItemFlagged(changed));
  EXPECT_EQ(LogRows(), 1);
}

TEST_F(RfshstkTest, AFailedRunShowsItsMessageAndLogsNothing) {
  const int32_t item = AddItem("R3");
  PostMove(item, "APINV", Units(2), Cents(300), Day(1));
  PostMove(item, "INV", Units(1), Cents(0), Day(2));
  MarkStockCostRefresh();
  SettingsBlock[slot::StockRefreshLogReady] = Variant(false);
  const int32_t move = IntOf("select record from stokmove where trantype='INV'");
  // Keeps the sale's row held while the form runs. The refresh needs to write costs to that
  // movement, so it fails part way.
  THeldRow other(Company().DataDir(), "stokmove", move);
  auto f = TForm::Create<TfrmRfshstk>();
  f->Show();
  Ui().Type(f->edtYes, "YES");
  ExpectRun();
  Ui().Click(f->cmdOK);
  // Stops the test here if no message came, since the next check reads the last one.
  ASSERT_EQ(Ui().Messages().size(), 1u);
  // Compares only the start of the text, because a refusal's reason may follow on a new line.
  EXPECT_EQ(Ui().LastMessage().Text.rfind(SRefreshFailed, 0), 0u) << Ui().LastMessage().Text;
  EXPECT_EQ(LogRows(), 0);
  EXPECT_FALSE(SettingsBlock[slot::StockRefreshLogReady].AsBoolean());
  // The item and company flags both survive, so the next run still picks this item up.
  EXPECT_TRUE(ItemFlagged(item));
  EXPECT_TRUE(CompanyFlagged());
  EXPECT_TRUE(f->Visible()) << "the form stays open for another try";
  f->Close();
}

// The company's folder full: the run refuses with the cause, and the error list names the run
// whose entry it is.
TEST_F(RfshstkTest, ARunOnAFullCompanyDiskIsListedUnderTheRefreshsName) {
  const int32_t item = AddItem("R6");
  PostMove(item, "APINV", Units(2), Cents(300), Day(1));
  MarkStockCostRefresh();
  const TTestTempDir listDir;
  SetErrorListFile(listDir / "ERROR.LST");
  // Declared after the temporary folder, so it is undone first: the error list points elsewhere
  // before the folder goes. It also runs when an ASSERT leaves the test early.
  auto restored = ScopeExit([] {
    SetOSDirectoryFaults("", {});
    SetErrorListFile("ERROR.LST");
  });
  auto f = TForm::Create<TfrmRfshstk>();
  f->Show();
  Ui().Type(f->edtYes, "YES");
  ExpectRun();
  // Set only now, so that posting the movement and opening the form work normally and the run
  // alone meets the full disk.
  SetOSDirectoryFaults(Company().DataDir(), {.Full = true});
  Ui().Click(f->cmdOK);
  SetOSDirectoryFaults("", {});
  ASSERT_EQ(Ui().Messages().size(), 1u);
  const std::string told = Ui().LastMessage().Text;
  // The match ends at the opening quote, leaving the name of the file that could not be written
  // unchecked.
  EXPECT_EQ(told.rfind(std::string(SRefreshFailed) + "\r\nError writing to the table or backup file '", 0), 0u) << told;
  std::ifstream in(listDir / "ERROR.LST", std::ios::binary);
  const std::string list{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The entry must carry the refresh's caption as its place, on a line of its own.
  EXPECT_NE(list.find(std::string("\r\nWhere: ") + SRefreshCaption + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  EXPECT_TRUE(ItemFlagged(item)) << "nothing of the run stays";
  f->Close();
}

}  // namespace
}  // namespace tb::stock
