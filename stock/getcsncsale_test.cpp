// The creditors' consignment sale jobs through the scripted front end: the extraction with its
// report of a quantity beyond the receipts, then the numbering behind "YES".
#include "stock/getcsncsale.h"

#include <gtest/gtest.h>

#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "stock/stockscreens.h"
#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Registers the stock screens afresh for each test and clears them afterwards, so that no
// registration carries over.
class GetcsncsaleFormTest : public TConsignTest {
 protected:
  void SetUp() override {
    TConsignTest::SetUp();
    ClearScreens();
    RegisterStockScreens();
    Ui().ClearMessages();
  }
  void TearDown() override {
    ClearScreens();
    TConsignTest::TearDown();
  }
  // The script is set before the screen is run, because RunScreen shows the form modally and
  // returns once it has closed. The cast fits both screens, as both create a TfrmGetcsncsale.
  void Open(const char* screen, const char* form, const std::function<void(TfrmGetcsncsale&)>& script) {
    Ui().OnModal(form, [&](TForm& f) { script(static_cast<TfrmGetcsncsale&>(f)); });
    RunScreen(screen, 0);
  }
};

TEST_F(GetcsncsaleFormTest, ExtractionReportsTheShortageAndNumberingNeedsYes) {
  const int32_t a = Item("A1");
  Run("insert into csncrct (arprecno, date, tranno) values (:p, :d, 'R1')",
      {{"p", Variant(creditor)}, {"d", Variant::FromDate(Day(1))}});
  const int32_t r = LastAutoIncRecord("csncrct");
  // The receipt covers 6 units while the two invoices below sell 4 each. I1 takes 4 and I2 finds
  // 2, which leaves 8 - 6 = 2 uncovered.
  Run("insert into csncrct2 (salerecno, stkrecno, maindesc, qty) values (:s, :k, 'ITEM', 6)",
      {{"s", Variant(r)}, {"k", Variant(a)}});
  for (const char* invno : {"I1", "I2"}) {
    Run("insert into sales (arprecno, date, invno) values (:p, :d, :i)",
        {{"p", Variant(debtor)}, {"d", Variant::FromDate(Day(2))}, {"i", Variant(std::string(invno))}});
    Run("insert into salesdet (salerecno, stkrecno, maindesc, qty) values (:s, :k, 'SOLD', 4)",
        {{"s", Variant(LastAutoIncRecord("sales"))}, {"k", Variant(a)}});
  }
  Open("TfrmGetcsncsale", "frmGetcsncsale", [&](TfrmGetcsncsale& f) {
    EXPECT_EQ(f.Caption(), "Get Creditors' Consignment Sales");
    EXPECT_TRUE(f.cmdOK.Enabled());
    f.datDate.SetDate(Day(20));
    Ui().Click(f.cmdOK);
    // Without this wait the script could end while the job is still running.
    Ui().WaitForWorker(f.trdSub);
  });
  EXPECT_EQ(Ui().LastMessage().Text,
            "1 Record Added Successfully\r\nStock code A1: 2 sold beyond the open consignment receipts (invoice I2 "
            "left unprocessed)");
  Open("TfrmAssigncsnc", "frmAssigncsnc", [&](TfrmGetcsncsale& f) {
    EXPECT_EQ(f.edtNextcsncsaleno.Text(), "1");
    EXPECT_FALSE(f.cmdOK.Enabled());
    // Typing the word is what enables OK, which was disabled a moment before.
    f.edtYes.SetText("YES");
    EXPECT_TRUE(f.cmdOK.Enabled());
    Ui().Click(f.cmdOK);
    Ui().WaitForWorker(f.trdSub);
  });
  EXPECT_EQ(Ui().LastMessage().Text, "1 Record Assigned Successfully");
  // I1 alone is marked as processed; I2 stays open because of its 2 uncovered units.
  EXPECT_EQ(Int("select count(*) from sales where csncproc"), 1);
  ExpectBalancesHold("after the jobs");
}

}  // namespace
}  // namespace tb::stock
