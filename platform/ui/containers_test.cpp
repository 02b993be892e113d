// Page controls, status bars, check lists and timers: what the forms rely on beyond edits.
#include "platform/ui/containers.h"

#include <gtest/gtest.h>

#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/lists.h"
#include "platform/ui/scripted.h"
#include "platform/ui/timer.h"

namespace tb {
namespace {

// Front-end failures are turned into test failures by the handler. The form is declared after the
// front end, so it is destroyed first, while the front end still exists.
class ContainersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  TScriptedFrontEnd fe;
  TForm f{"frmPages"};
};

TEST_F(ContainersTest, OnlyTheActivePageIsShowingAndHiddenTabsCannotBeChosen) {
  TPageControl pages(&f, "pgcMain");
  TTabSheet tabCompany(&pages, "tabCompany"), tabEInvoice(&pages, "tabEInvoice");
  TEdit edtName(&tabCompany, "edtName"), edtTin(&tabEInvoice, "edtTin");
  f.Show();
  // No page was chosen explicitly: the first sheet constructed made itself active.
  EXPECT_EQ(pages.ActivePage(), &tabCompany);
  EXPECT_TRUE(edtName.Showing());
  EXPECT_FALSE(edtTin.Showing());
  // SetFocus throws because CanFocus requires Showing, which is false on an inactive page.
  EXPECT_THROW(edtTin.SetFocus(), EUiError);
  tabEInvoice.SetTabVisible(false);
  pages.UserSelectPage(1);
  EXPECT_EQ(pages.ActivePage(), &tabCompany);
  tabEInvoice.SetTabVisible(true);
  tabEInvoice.SetHighlighted(true);
  bool allow = false;
  // The handler reads allow by reference, so the same handler first vetoes the change and later
  // lets it through.
  pages.OnChanging = [&](TUiComponent&, bool& ok) { ok = allow; };
  pages.UserSelectPage(1);
  EXPECT_EQ(pages.ActivePage(), &tabCompany);
  allow = true;
  pages.UserSelectPage(1);
  EXPECT_EQ(pages.ActivePageIndex(), 1);
  EXPECT_TRUE(edtTin.Showing());
  EXPECT_TRUE(tabEInvoice.Highlighted());
}

TEST_F(ContainersTest, StatusPanelsKeepTextColoursAndGauge) {
  TStatusBar bar(&f, "staBar");
  bar.SetPanels({{"C:\\DATA  user", 300}, {"13/12/2026", 80}});
  bar.SetPanelText(1, "14/12/2026");
  bar.SetPanelColors(0, clLime, clBlack);
  bar.SetGaugePanel(1);
  // The position is beyond the maximum and is expected to be cut to 100.
  bar.SetGauge(150, 100);
  EXPECT_EQ(bar.Panel(1).Text, "14/12/2026");
  EXPECT_EQ(bar.Panel(0).Color, clLime);
  EXPECT_EQ(bar.GaugePosition(), 100);
  // With two panels, 2 is the first index out of range.
  EXPECT_THROW(bar.SetPanelText(2, "x"), EUiError);
  EXPECT_EQ(bar.Align(), TAlign::Bottom);
}

// Marks changed by mouse, by key and by code are all expected to raise OnClickCheck, hence three
// calls. Item 1 is toggled on and then off again by the space key, so it ends unmarked.
TEST_F(ContainersTest, CheckListReportsEachMarkChange) {
  TCheckListBox list(&f, "clbModules");
  list.SetItems({"Sales", "Purchases", "Stock"});
  f.Show();
  int checks = 0;
  list.OnClickCheck = [&](TUiComponent&) { ++checks; };
  list.UserToggle(1);
  fe.Press(list, VK_SPACE);
  list.SetChecked(2, true);
  EXPECT_FALSE(list.Checked(1));
  EXPECT_TRUE(list.Checked(2));
  EXPECT_EQ(checks, 3);
  EXPECT_THROW(list.SetChecked(3, true), EUiError);
}

TEST_F(ContainersTest, TimersFireOnTheScriptedClockWhileEnabled) {
  TTimer t("tmrRefresh");
  int fired = 0;
  t.OnTimer = [&](TUiComponent&) { ++fired; };
  t.SetInterval(1000);
  // At an interval of 1000, an advance of 3500 passes the marks 1000, 2000 and 3000, so the timer
  // fires three times. It was never enabled explicitly, so it must start enabled.
  fe.AdvanceTime(3500);
  EXPECT_EQ(fired, 3);
  t.SetEnabled(false);
  fe.AdvanceTime(5000);
  EXPECT_EQ(fired, 3);
}

}  // namespace
}  // namespace tb
