// The opening balances end to end through the screen registry, as the main window opens them:
// the GL form's "&DLOB" opens the debtors' items browse of the documents area by name, an item
// entered there settles the control panel, and the save leaves books whose debtors' ledger
// equals its control account.
#include <gtest/gtest.h>

#include "app/forms/screens.h"
#include "documents/arpob.h"
#include "documents/arpobdet.h"
#include "documents/documentsscreens.h"
#include "ledger/glob.h"
#include "ledger/globrules.h"
#include "ledger/ledgerscreens.h"
#include "ledger/testing/obworld.h"

namespace tb {
namespace {

class OpeningBalancesTest : public ledger::testing::TObWorldTest {
 protected:
  void SetUp() override {
    TObWorldTest::SetUp();
    ledger::RegisterLedgerScreens();
    documents::RegisterDocumentScreens();
  }
  void TearDown() override {
    ClearScreens();
    TObWorldTest::TearDown();
  }
};

TEST_F(OpeningBalancesTest, DebtorsItemsEnteredThroughTheGlFormSettleTheControlAndAreSavedWithIt) {
  StoreGl("DL", 5000, 0);
  StoreGl("06050", 0, 5000);
  auto f = TForm::Create<ledger::TfrmGlob>();
  f->Show();
  EXPECT_EQ(f->staBar.Panel(2).Text, "DL Diff: 5,000.00");
  EXPECT_FALSE(f->cmdOK.Enabled());
  Ui().OnModal("frmArpob", [this](TForm& form) {
    auto& browse = static_cast<documents::TfrmArpob&>(form);
    EXPECT_EQ(browse.Caption(), "Manage Debtors' Opening Balances (5,000.00)");
    Ui().OnModal("frmArpobdet", [this](TForm& dialog) {
      auto& d = static_cast<documents::TfrmArpobdet&>(dialog);
      d.edtInvref.SetText("INV-9");
      d.edtDebit.SetText("5000");
      Ui().Focus(d.edtArpcode);
      Ui().Click(d.cmdOK);
      Ui().Click(d.cmdCancel);
    });
    Ui().Click(browse.cmdAdd);
    EXPECT_EQ(browse.staBar.Panel(0).Text, "Control=Total");
    Ui().Click(browse.cmdClose);
  });
  Ui().Click(f->cmdArob);
  EXPECT_EQ(f->staBar.Panel(2).Text, "DL OB=GL Ctrl");
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().LastMessage().Text, ledger::SObSaved);
  EXPECT_EQ(Cents("select sum(debit) from arledger where ob and trantype='OB'"), 5000'00);
  EXPECT_EQ(Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype='DL'"),
            Cents("select sum(debit) from arledger"));
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger where ob"), 0);
}

}  // namespace
}  // namespace tb
