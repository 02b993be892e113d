// The bank reconciliation screens rendered by the Qt front end off-screen on a real company: the
// marking form with an extraction, and its print dialog. Each writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/helpers/modulecodes.h"
#include "ledger/bankrec.h"
#include "ledger/pbankrec.h"
#include "ledger/testing/glworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/os/osfile.h"
#include "platform/qt/qttest_util.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {
namespace {

class BankrecQtTest : public qttest::TScreenshotTest<testing::TGlWorldTest> {
 protected:
  // The reconciliation account with four rows in March 2026 and the statement's template.
  void PostBankRows() {
    testing::Exec("update prefer set defcode4recon='310-000', defdate1recon=NULL");
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repBankr.rtm",
                               Company().DataDir() + "/repBankr.rtm", std::filesystem::copy_options::overwrite_existing);
    int n = 0;
    for (auto [ref, debit, credit] : {std::tuple{"CHQ 000101", 0, 30000}, {"OR-1", 1250050, 0},
                                      {"CHQ 000102", 0, 4520}, {"OR-2", 8800, 0}}) {
      PostGeneralLedger({Variant(bank_), Variant::FromDate(EncodeDate(2026, 3, 2 + 3 * n++)), Variant(ref),
                         Variant("MBB"), Variant(ref), Variant(""), Variant(testing::Money(debit)),
                         Variant(testing::Money(credit)), Variant(Currency{}), Variant(Currency{}),
                         Variant(int32_t{0}), Variant("GLTRAN"), Variant(int32_t{0}), Variant(int32_t{0}),
                         Variant(false), Variant(jan_), Variant(CurrentUserRecord)});
    }
  }
  // Tabs from where the form starts until the control holds the keyboard.
  void TabTo(const TForm& f, const TControl& target) {
    TQtFrontEnd& fe = shots_.FrontEnd();
    fe.ProcessMessages();
    for (size_t i = 0; i <= f.TabSequence().size() && qttest::KeyboardControl(fe, f) != &target; ++i)
      qttest::PressKey(Qt::Key_Tab);
    ASSERT_EQ(qttest::KeyboardControl(fe, f), &target);
  }
};

TEST_F(BankrecQtTest, MarkingFormWithAnExtractionAndItsPrintDialog) {
  PostBankRows();
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  f->cmdOKClick();
  f->grdGrid.UserToggleCell(1, 5);
  f->grdGrid.UserEditCell(1, 6, "20/03/2026");
  shots_.Shot(*f, "bankrec_marked");

  auto p = TForm::Create<TfrmPbankrec>(
      TBankrecPrint{.Glrecno = bank_, .Glcode = "310-000", .Glname = "BANK", .AsAt = EncodeDate(2026, 3, 31)});
  p->Show();
  shots_.Shot(*p, "pbankrec");
  p->Close();
  f->Close();
}

// A person at the keyboard: from the date field the accelerators and Esc reach the form; in the
// print dialog Alt+F chooses File and Alt+P prints to that file, with no preview.
TEST_F(BankrecQtTest, KeysReachTheFormFromTheDateFieldAndThePrintDialogPrintsToTheChosenFile) {
  PostBankRows();
  testing::Exec("update prefer set defdate1recon='2026-03-01', defdate2recon='2026-03-31'");
  testing::Exec("update mnpsmain set modules=modules+:m where name='ALI'",
                {{"m", Variant(std::to_string(code::BankReconciliationStatementPrint) + "_")}});
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  TabTo(*f, f->datDate1);
  qttest::PressKey(Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(qttest::KeyboardControl(shots_.FrontEnd(), *f), &f->grdGrid) << "Alt+T extracts from the date field";
  EXPECT_EQ(f->grdGrid.RowCount(), 4);

  // Print (Alt+P) opens the print dialog; there Alt+F chooses File and Alt+P prints to it.
  const std::string file = Company().DataDir() + "/BANKREC.PDF";
  std::string told, filename;
  bool fileEnabled = false;
  QString afterPrint;
  qttest::WhenModalForm("frmPbankrec", [&](QWidget& window) {
    qttest::PressKey(Qt::Key_F, Qt::AltModifier);
    if (const auto* edit = window.findChild<QLineEdit*>(QStringLiteral("edtFilename"))) {
      fileEnabled = edit->isEnabled();
      filename = edit->text().toStdString();
    }
    window.grab().save(QString::fromStdString(qttest::ScreenshotPath("pbankrec_file_chosen")));
    qttest::WhenDialog([&](QDialog& dialog) {
      for (const QLabel* label : dialog.findChildren<QLabel*>()) told += label->text().toStdString() + "\n";
      dialog.accept();
    });
    qttest::PressKey(Qt::Key_P, Qt::AltModifier);
    afterPrint = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName() : QString();
    shots_.FrontEnd().ProcessMessages();
    if (QApplication::focusWidget() == nullptr) {
      ADD_FAILURE() << "the keyboard is nowhere after printing";
      window.close();
      return;
    }
    qttest::PressKey(Qt::Key_Escape);
  });
  qttest::PressKey(Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(fileEnabled) << "Alt+F chose File";
  EXPECT_EQ(filename, file);
  EXPECT_TRUE(OSFileExists(file)) << file;
  EXPECT_NE(told.find("BANKREC.PDF"), std::string::npos) << told;
  EXPECT_EQ(afterPrint.toStdString(), "frmPbankrec") << "no preview stands open after printing to a file";
  shots_.FrontEnd().ProcessMessages();
  EXPECT_EQ(qttest::KeyboardControl(shots_.FrontEnd(), *f), &f->grdGrid) << "the print dialog closed";

  // Esc from the date field closes the form, as the Close button does.
  TabTo(*f, f->datDate2);
  qttest::PressKey(Qt::Key_Escape);
  EXPECT_FALSE(f->Visible());
}

}  // namespace
}  // namespace tb::ledger
