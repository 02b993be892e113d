// The party form's five tabs, the shipping-address dialog and the MSIC search rendered by the Qt
// front end off-screen on a real company; each writes its screenshot (TB_SCREENSHOT_DIR) for a
// person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "engine/components/tabraquery.h"
#include "documents/arpcode.h"
#include "documents/shipdet.h"
#include "documents/srchmsic.h"
#include "documents/testing/partyworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

class ArpcodeQtTest : public qttest::TScreenshotTest<testing_documents::TPartyWorldTest> {};

TEST_F(ArpcodeQtTest, TheDebtorFormShowsItsFiveTabs) {
  auto f = TForm::Create<TfrmArpcode>(1000605);
  f->Show();
  f->edtArpadd1.SetText("12 Jalan Ampang");
  const std::pair<TTabSheet*, const char*> tabs[4] = {{&f->tabDetails, "arpcode_details"},
                                                      {&f->tabEinvoice, "arpcode_einvoicing"},
                                                      {&f->tabControl, "arpcode_control"},
                                                      {&f->tabRemarks, "arpcode_remarks"}};
  for (const auto& [tab, name] : tabs) {
    f->pgcArpcode.SetActivePage(tab);
    shots_.Shot(*f, name);
  }
  f->Hide();
}

TEST_F(ArpcodeQtTest, TheShippingTabListsADebtorsAddresses) {
  Run("insert into ardata (arpcode, arpname) values ('D100', 'SYARIKAT MAJU JAYA SDN BHD')");
  const int32_t debtor = Int("select record from ardata where arpcode='D100'");
  Run("insert into arship (arprecno, shipcode, shipdesc) values (:n, 'HQ', 'Head Office, Jalan Ampang'); "
      "insert into arship (arprecno, shipcode, shipdesc) values (:n, 'WH-KLANG', 'Warehouse, Pelabuhan Klang'); "
      "insert into arship (arprecno, shipcode, shipdesc) values (:n, 'SHOP2', 'Retail Shop, Petaling Jaya')",
      {{"n", Variant(debtor)}});
  OpenQueries("ardata", true);
  ASSERT_TRUE(FindSharedQuery("qryArdata")->Locate("arpcode", Variant("D100"), {}));
  {
    auto f = TForm::Create<TfrmArpcode>(1000610);
    f->Show();
    f->pgcArpcode.SetActivePage(&f->tabShipping);
    EXPECT_EQ(f->grdShip.RowCount(), 3);
    shots_.Shot(*f, "arpcode_shipping");
    f->Hide();
  }
  OpenQueries("ardata", false);
}

TEST_F(ArpcodeQtTest, TheCreditorFormAndTheDialogs) {
  {
    auto f = TForm::Create<TfrmArpcode>(2000010);
    f->Show();
    f->pgcArpcode.SetActivePage(&f->tabControl);
    shots_.Shot(*f, "arpcode_creditor_control");
    f->Hide();
  }
  TShipList list;
  list.PartyName = "SYARIKAT MAJU JAYA SDN BHD";
  SetOpenShipList(&list);
  {
    auto d = TForm::Create<TfrmShipdet>();
    d->SetTag(1000630);
    d->Show();
    shots_.Shot(*d, "shipdet_add");
    d->Hide();
  }
  SetOpenShipList(nullptr);
  auto s = TForm::Create<TfrmSrchmsic>();
  s->Show();
  s->edtWords.SetText("computer");
  s->cmdSearchClick();
  shots_.Shot(*s, "srchmsic_found");
  s->Hide();
}

}  // namespace
}  // namespace tb::documents
