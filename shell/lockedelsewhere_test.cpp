// A command run while another workstation holds what it needs for longer than the program waits
// (a real second process holding the table's write lock): the user is told in words that the
// data is in use elsewhere and to try again later, without the engine's code; the program showed
// that it was waiting; the error list gets nothing (the refusal passes by itself); once the other
// workstation lets go, the same command opens its screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/heldtable.h"
#include "app/forms/lockwaitnotice.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "shell/crashreport.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

class LockedElsewhereTest : public TProgramTest {
 protected:
  std::string ErrorList() const { return FileThere("ERROR.LST") ? ReadFile("ERROR.LST") : std::string(); }
};

TEST_F(LockedElsewhereTest, OpeningInvoicesWhileAnotherWorkstationHoldsTheAccountsIsToldInWordsAndOpensOnceFree) {
  MakeNewCompany();
  const TLockWaitBoundSetting bound("300");
  Start();
  AnswerLogin();
  ShowMainWindow();
  ASSERT_TRUE(AccessGranted);
  Ui().ClearMessages();
  std::string opened;
  Ui().OnModal("", [&](TForm& form) {
    opened = form.Caption();
    form.SetModalResult(TModalResult::Cancel);
    form.Close();
  });
  const std::string listBefore = ErrorList();
  {
    THeldTable held(TB_DATA_PROBE, DataDir(), ProgramDir(), "glac");
    ASSERT_TRUE(held.Held());
    Program().MainForm().MenuItem("mnuArinv")->Click();
    ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDataInUse});
    EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
    EXPECT_EQ(Ui().BusyMessages(), std::vector<std::string>{SWaitingForWorkstation});
    EXPECT_EQ(Ui().OpenBusyWindows(), std::vector<std::string>{});
    EXPECT_EQ(opened, "");
    EXPECT_EQ(ErrorList(), listBefore) << "a lock held elsewhere is no fault to list";
  }
  Ui().ClearMessages();
  Program().MainForm().MenuItem("mnuArinv")->Click();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(opened, "Manage Debtors' Invoices");
}

// Any other failure that escapes a handler keeps its text and goes into the error list.
TEST_F(LockedElsewhereTest, AFailureThatIsNoLockKeepsItsTextAndIsListed) {
  MakeNewCompany();
  Start();
  Ui().ClearMessages();
  EXPECT_FALSE(RunReported("TfrmMain.Test", [] { throw std::runtime_error("Broken rule 42"); }));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Broken rule 42"});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_NE(ErrorList().find("Broken rule 42"), std::string::npos);
}

}  // namespace
}  // namespace tb::shell
