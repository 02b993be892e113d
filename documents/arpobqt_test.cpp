// The debtors' opening items browse, grouped by party, and the item dialog rendered by the Qt
// front end off-screen on a real company. Each test writes its screenshot (TB_SCREENSHOT_DIR)
// for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "documents/arpob.h"
#include "documents/arpobdet.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

class ArpobQtTest : public TCompanyTest {
 protected:
  // The ledger and party tables are emptied and refilled before qryArob opens, so the working set
  // holds just these three items. GST is switched on here so that the dialog's GST field is on the
  // screenshot.
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::GstOn] = Variant(true);
    Company().Exec("delete from ardata; delete from arledger");
    Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'Ah Chong Trading'); "
                   "insert into ardata (arpcode, arpname) values ('D002', 'Bintang Sdn Bhd')");
    // The engine numbers the parties, so their records are read back as text and joined into the
    // ledger inserts below.
    const std::string d1 = Company().Scalar("select record from ardata where arpcode='D001'");
    const std::string d2 = Company().Scalar("select record from ardata where arpcode='D002'");
    // The items add up to 3000.00 + 1500.50 + 5499.49 = 9999.99, one cent short of the control
    // amount set below.
    for (const auto& [party, invref, amount] :
         {std::tuple{d1, "INV-101", "3000.00"}, std::tuple{d1, "INV-102", "1500.50"},
          std::tuple{d2, "INV-201", "5499.49"}})
      Company().Exec("insert into arledger (arprecno, trandate, invref, debit, taxdebit, trantype, tranrecno, ob, "
                     "batchrecno) values (" + party + ", '2026-02-10', '" + invref + "', " + amount +
                     ", 0, 'OB', -1, True, -1)");
    FindSharedQuery("qryArob")->Open();
    SettingsBlock[slot::ControlOpeningBalance] = Variant(Currency::FromInt(10000));
    shots_.Start();
  }
  // The shared query outlives a test, so it is closed before the base fixture takes the company
  // down.
  void TearDown() override {
    FindSharedQuery("qryArob")->Close();
    TCompanyTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(ArpobQtTest, DebtorsOpeningItemsGroupedAndTheItemDialog) {
  auto f = TForm::Create<TfrmArpob>();
  f->SetTag(code::DebtorsOpeningBalancesManage);
  f->Show();
  // The status panel shows control minus items: 10000.00 - 9999.99 = 0.01. Changing an amount in
  // SetUp changes this text.
  EXPECT_EQ(f->staBar.Panel(0).Text, "0.01");
  shots_.Shot(*f, "arpob_grouped");

  // The dialog opens while the browse is still up, as both work on the same side's working set;
  // the Add code in Tag must be set before Show.
  auto d = TForm::Create<TfrmArpobdet>();
  d->SetTag(code::DebtorsOpeningBalancesAdd);
  d->Show();
  shots_.Shot(*d, "arpobdet_add");
  d->Close();
  f->Close();
}

}  // namespace
}  // namespace tb::documents
