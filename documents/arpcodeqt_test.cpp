// The party form's five tabs, the shipping-address dialog and the MSIC search rendered by the Qt
// front end off-screen on a real company; each writes its screenshot (TB_SCREENSHOT_DIR) for a
// person to look at.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/settings.h"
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

TEST_F(ArpcodeQtTest, TabGoesAlongEachRowSoTypedDataLandsInTheFieldsSeen) {
  auto f = TForm::Create<TfrmArpcode>(1000605);
  f->Show();
  TQtFrontEnd& fe = shots_.FrontEnd();
  const auto focused = [&]() -> QWidget* {
    fe.ProcessMessages();
    return f->ActiveControl() ? fe.WidgetOf(*f->ActiveControl()) : nullptr;
  };
  // Along the rows: Telephone 1, Telephone 2; Fax, Hand Phone; Contact across both columns;
  // E-mail, Web Site; Terms, and then the Credit Limit beside it.
  f->edtArptel1.SetFocus();
  const std::pair<TControl*, const char*> rows[] = {{&f->edtArptel1, "03-2000 1111"},
                                                     {&f->edtArptel2, "+603-2000 3333"},
                                                     {&f->edtArpfax, "03-2000 2222"},
                                                     {&f->edtArphp, "012-345 6789"},
                                                     {&f->edtArpcp, "Puan Aminah"},
                                                     {&f->edtArpemail, "accounts@maju.com.my"},
                                                     {&f->edtArpwebsite, "www.maju.com.my"},
                                                     {&f->edtArpterms, "30"}};
  for (const auto& [field, text] : rows) {
    ASSERT_EQ(f->ActiveControl()->Name(), field->Name());
    qttest::TypeText(focused(), QString::fromLatin1(text));
    qttest::KeyOn(focused(), Qt::Key_Tab);
  }
  EXPECT_EQ(f->ActiveControl()->Name(), f->edtArpcredit.Name()) << "after Terms the Credit Limit beside it";
  for (const auto& [field, text] : rows) {
    EXPECT_EQ(field->Text(), text) << field->Name();
    EXPECT_FALSE(f->IsMarked(*field)) << field->Name();
  }
  EXPECT_EQ(f->edtArpcredit.Text(), "0") << "nothing typed lands in the credit limit";
  shots_.Shot(*f, "arpcode_typed_along_the_rows");

  // F4 and Alt+Down open the state's list; F4 in the open list closes it again.
  f->cboArparearecno.SetFocus();
  for (const auto& [key, modifiers] : {std::pair<int, Qt::KeyboardModifiers>{Qt::Key_F4, Qt::NoModifier},
                                       {Qt::Key_Down, Qt::AltModifier}}) {
    auto* combo = qobject_cast<QComboBox*>(focused());
    ASSERT_NE(combo, nullptr);
    qttest::KeyOn(combo, key, modifiers);
    fe.ProcessMessages();
    EXPECT_TRUE(f->cboArparearecno.DroppedDown()) << key;
    EXPECT_TRUE(combo->view()->isVisible()) << key;
    if (key == Qt::Key_F4) shots_.Shot(*f, "arpcode_state_dropped");
    qttest::KeyOn(combo->view(), Qt::Key_F4);  // pressed in the open list: it closes
    fe.ProcessMessages();
    EXPECT_FALSE(combo->view()->isVisible()) << key;
    EXPECT_FALSE(f->cboArparearecno.DroppedDown()) << key;
  }
  f->Hide();
}

// A telephone with no area's prefix, and an e-mail no message could go to, typed as a person
// would, are refused in words under the form.
TEST_F(ArpcodeQtTest, ATelephoneWithNoAreasPrefixOrAnUnsendableEmailIsRefusedInWordsUnderTheForm) {
  auto f = TForm::Create<TfrmArpcode>(1000605);
  f->Show();
  TQtFrontEnd& fe = shots_.FrontEnd();
  const struct {
    TEdit* Field;
    const char* Typed;
    const char* Said;
    const char* Shot;
  } cases[] = {
      {&f->edtArptel1, "02-4108 1234", "Telephone 1: Number does not have a valid mobile phone prefix",
       "arpcode_telephone_refused_in_words"},
      {&f->edtArpemail, "x <y@z.my> junk", "E-mail: Field does not contain a valid email address",
       "arpcode_email_refused_in_words"},
  };
  for (const auto& c : cases) {
    c.Field->SetFocus();
    fe.ProcessMessages();
    QWidget* edit = fe.WidgetOf(*c.Field);
    qttest::TypeText(edit, QString::fromLatin1(c.Typed));
    qttest::KeyOn(edit, Qt::Key_Tab);
    fe.ProcessMessages();
    ASSERT_NE(f->FieldMessageLine(), nullptr);
    auto* line = qobject_cast<QLabel*>(fe.WidgetOf(*f->FieldMessageLine()));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible()) << c.Typed;
    EXPECT_EQ(line->text().toStdString(), c.Said);
    EXPECT_TRUE(f->IsMarked(*c.Field)) << c.Typed;
    EXPECT_LE(line->geometry().bottom(), fe.WidgetOf(*f)->height());
    shots_.Shot(*f, c.Shot);
  }
  f->Hide();
}

// On the creditor form (with GST in use and without, its rows closed up) Tab after the last
// fields of the Details page goes on along them and then to the buttons below the pages, never
// back into Telephone 2: what was typed there stays.
TEST_F(ArpcodeQtTest, TabAfterTheLastCreditorFieldLeavesTelephone2Alone) {
  const Variant gstBefore = SettingsBlock[slot::GstOn];
  for (const bool gst : {true, false}) {
    SCOPED_TRACE(gst ? "GST in use" : "no GST");
    SettingsBlock[slot::GstOn] = Variant(gst);
    auto f = TForm::Create<TfrmArpcode>(2000010);
    f->Show();
    TQtFrontEnd& fe = shots_.FrontEnd();
    const auto focused = [&]() -> QWidget* {
      fe.ProcessMessages();
      return f->ActiveControl() ? fe.WidgetOf(*f->ActiveControl()) : nullptr;
    };
    f->edtArptel2.SetFocus();
    qttest::TypeText(focused(), QStringLiteral("+603-2000 3333"));
    const std::pair<TControl*, TControl*> steps[] = {
        {&f->edtArpcredit, &f->cboArpmsicrecno}, {&f->cboArpmsicrecno, &f->cmdMsic}, {&f->cmdMsic, &f->cmdNext}};
    for (const auto& [from, to] : steps) {
      from->SetFocus();
      qttest::KeyOn(focused(), Qt::Key_Tab);
      ASSERT_NE(f->ActiveControl(), nullptr) << from->Name();
      EXPECT_EQ(f->ActiveControl()->Name(), to->Name()) << "Tab from " << from->Name();
    }
    qttest::TypeText(focused(), QStringLiteral("9"));
    EXPECT_EQ(f->edtArptel2.Text(), "+603-2000 3333");
    shots_.Shot(*f, gst ? "arpcode_creditor_tab_after_last" : "arpcode_creditor_tab_after_last_nogst");
    f->SetFieldsChanged(false);
    f->Hide();
  }
  SettingsBlock[slot::GstOn] = gstBefore;
}

TEST_F(ArpcodeQtTest, OnTheControlTabAltVPressesSaveInsteadOfTickingTheInvoiceBox) {
  auto f = TForm::Create<TfrmArpcode>(1000605);
  f->Show();
  TQtFrontEnd& fe = shots_.FrontEnd();
  int saves = 0;
  f->cmdOK.OnClick = [&](TUiComponent&) { ++saves; };
  f->pgcArpcode.SetActivePage(&f->tabControl);
  f->chkArpstmt.SetFocus();
  fe.ProcessMessages();
  const bool invoiceBox = f->chkArpemailinv.Checked();
  // A new debtor's blank fields hold Save back: Alt+V saves nothing, brings up the Details page
  // and says under the form which field holds Save back, the caret in it.
  ASSERT_FALSE(f->cmdOK.Enabled());
  qttest::KeyOn(fe.WidgetOf(*f->ActiveControl()), Qt::Key_V, Qt::AltModifier);
  fe.ProcessMessages();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(f->chkArpemailinv.Checked(), invoiceBox) << "the e-mail box \"In&voice\" stays as it was";
  EXPECT_EQ(f->pgcArpcode.ActivePage(), &f->tabDetails);
  ASSERT_NE(f->ActiveControl(), nullptr);
  EXPECT_TRUE(f->IsMarked(*f->ActiveControl())) << f->ActiveControl()->Name();
  EXPECT_EQ(QApplication::focusWidget(), fe.WidgetOf(*f->ActiveControl()));
  ASSERT_NE(f->FieldMessageLine(), nullptr);
  auto* line = qobject_cast<QLabel*>(fe.WidgetOf(*f->FieldMessageLine()));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text().toStdString(), "Address: Field cannot be blank");
  shots_.Shot(*f, "arpcode_held_save_named");
  // With the fields right, Alt+V is "Sa&ve".
  f->cmdOK.SetEnabled(true);
  qttest::KeyOn(fe.WidgetOf(*f->ActiveControl()), Qt::Key_V, Qt::AltModifier);
  fe.ProcessMessages();
  EXPECT_EQ(saves, 1) << "Alt+V is \"Sa&ve\"";
  EXPECT_EQ(f->chkArpemailinv.Checked(), invoiceBox);
  shots_.Shot(*f, "arpcode_control_alt_v");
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
