// The preferences window rendered by the Qt front end off-screen on a real company: one
// screenshot per shown tab (and the debtors' numbering page), written for a person to look at.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/testing/companyfixture.h"
#include "shell/testing/preferfixture.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/application.h"
#include "shell/prefer.h"

namespace tb::shell {
namespace {

class PreferQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    PrepareSavableCompany(Company());
    qt_ = std::make_unique<TQtFrontEnd>();
  }
  void TearDown() override {
    qt_.reset();
    Application().SetFrontEnd(&Ui());
    TCompanyTest::TearDown();
  }
  std::unique_ptr<TQtFrontEnd> qt_;
};

TEST_F(PreferQtTest, EveryShownTabRendersWithItsFields) {
  TfrmPrefer f;
  f.Show();
  qt_->ProcessMessages();
  ASSERT_NE(qt_->WidgetOf(f), nullptr);
  EXPECT_EQ(qt_->WidgetOf(f)->windowTitle().toStdString(), "Change Preferences");
  // A wrong GL code shows yellow with its name text.
  f.edtDefdrctrl.SetText("NOSUCH");
  const struct {
    TTabSheet* Page;
    const char* Name;
  } pages[] = {
      {&f.tabCompany, "prefer_company"}, {&f.tabGlcodes, "prefer_glcodes"},
      {&f.tabSourcedocs, "prefer_sourcedocs"}, {&f.tabEmail, "prefer_email"},
      {&f.tabControl, "prefer_control"}, {&f.tabEinvoice, "prefer_einvoice"},
      {&f.tabMisc, "prefer_misc"},
  };
  for (const auto& p : pages) {
    f.pgcPrefer.SetActivePage(p.Page);
    qt_->ProcessMessages();
    qt_->SaveScreenshot(f, qttest::ScreenshotPath(p.Name));
  }
  f.pgcPrefer.SetActivePage(&f.tabSourcedocs);
  f.pgcSourcedocs.SetActivePage(&f.tabDl);
  qt_->ProcessMessages();
  qt_->SaveScreenshot(f, qttest::ScreenshotPath("prefer_sourcedocs_debtors"));
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_EQ(qt_->WidgetOf(f.edtDefdrctrl)->toolTip().toStdString(), SCodeInvalid);
  f.Hide();
}

// Every spin box of the company page is wide enough for the largest value its range allows, so
// "120" never shows as "12(" under its buttons.
TEST_F(PreferQtTest, EverySpinBoxShowsItsLargestValueWhole) {
  TfrmPrefer f;
  f.Show();
  f.pgcPrefer.SetActivePage(&f.tabCompany);
  qt_->ProcessMessages();
  for (TSpinEdit* spin : {&f.spnFiscalmonth1, &f.spnCurrentyear, &f.spnDecplaces, &f.spnQtydecplaces, &f.spnAge1,
                          &f.spnAge2, &f.spnAge3, &f.spnAge4, &f.spnAge5}) {
    QWidget* box = qt_->WidgetOf(*spin);
    ASSERT_NE(box, nullptr) << spin->Name();
    auto* line = box->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr) << spin->Name();
    const QString largest = QString::number(spin->MaxValue());
    // The line's own frame and text margins (2 + 2 each side) leave the rest for the digits.
    const int room = line->contentsRect().width() - line->textMargins().left() - line->textMargins().right() - 4;
    EXPECT_GE(room, line->fontMetrics().horizontalAdvance(largest)) << spin->Name() << " " << largest.toStdString();
  }
  f.Hide();
}

// A company stored without an e-mail: the "Control" tab clicked and Alt+V pressed in the real
// window (Save is enabled: the first page's checks run when its fields are left). The save's checks
// refuse it: the first page comes up with the caret in E-mail and the line under the form names it.
TEST_F(PreferQtTest, AltVOnAnotherPageBringsUpTheBlankFieldOfTheFirstPage) {
  Company().Exec("update prefer set coemail=''");
  TfrmPrefer f;
  f.Show();
  qt_->ProcessMessages();
  auto* email = qobject_cast<QLineEdit*>(qt_->WidgetOf(f.edtCoemail));
  ASSERT_NE(email, nullptr);
  ASSERT_TRUE(f.cmdOK.Enabled());
  auto* pages = qobject_cast<QTabWidget*>(qt_->WidgetOf(f.pgcPrefer));
  ASSERT_NE(pages, nullptr);
  QTabBar* tabs = pages->tabBar();
  int control = -1;
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i) == "Control" && tabs->isTabVisible(i)) control = i;
  }
  ASSERT_GE(control, 0);
  const QPointF at = tabs->tabRect(control).center();
  QMouseEvent click(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(tabs, &click);
  qt_->ProcessMessages();
  ASSERT_EQ(f.pgcPrefer.ActivePage(), &f.tabControl);
  ASSERT_NE(f.ActiveControl(), nullptr);
  qttest::KeyOn(qt_->WidgetOf(*f.ActiveControl()), Qt::Key_V, Qt::AltModifier);
  qt_->ProcessMessages();
  EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabCompany);
  EXPECT_EQ(pages->currentWidget(), qt_->WidgetOf(f.tabCompany));
  EXPECT_EQ(f.ActiveControl(), &f.edtCoemail);
  ASSERT_NE(f.FieldMessageLine(), nullptr);
  auto* line = qobject_cast<QLabel*>(qt_->WidgetOf(*f.FieldMessageLine()));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text().toStdString(), "E-Mail: Field cannot be blank");
  qt_->SaveScreenshot(f, qttest::ScreenshotPath("prefer_held_save_named"));
  EXPECT_EQ(f.ModalResult(), TModalResult::None);
  EXPECT_EQ(Company().Scalar("select coemail from prefer"), "");
  f.SetFieldsChanged(false);
  f.Hide();
}

}  // namespace
}  // namespace tb::shell
