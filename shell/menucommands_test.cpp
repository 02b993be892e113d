// Every visible command of the main window's menus, clicked on a new company as a user would:
// the form it opens and the caption that form shows, as one table. A command must open a screen
// of its own kind (a list of employees under "Manage Employee Data"), never another list.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "platform/ui/menus.h"
#include "shell/dispatch.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

// Result of one command. Form is "none" when no form came up, and Caption then holds the message
// shown instead.
struct TOpened {
  std::string Form;
  std::string Caption;
  bool operator==(const TOpened&) const = default;
};

class MenuCommandsTest : public TProgramTest {
 protected:
  // The visible leaf items under the item, in menu order.
  static void VisibleLeaves(const TMenuItem& item, std::vector<std::string>& names) {
    // Goes depth first. A hidden submenu is skipped with everything under it, even items that are
    // themselves marked visible, since a user could not reach them. An item with children is
    // descended into and never listed itself; if all its children are hidden it adds nothing.
    for (int i = 0; i < item.Count(); ++i) {
      const TMenuItem& child = item.Item(i);
      if (!child.Visible() || child.IsSeparator()) continue;
      if (child.Count() > 0)
        VisibleLeaves(child, names);
      else
        names.push_back(child.Name());
    }
  }
};

// The message of a command that opens no form, without the company's folder ("Report file
// repTb.rtm not found": a new company has no report templates yet).
std::string WithoutFolder(const std::string& message) {
  // Cuts the text between the prefix and the last slash of either kind: "Report file
  // C:\data\repTb.rtm not found" becomes "Report file repTb.rtm not found". Thus the expected
  // table does not depend on where the test's company folder lies.
  const std::string prefix = "Report file ";
  // Other messages pass unchanged, so a slash in them is not taken for a path.
  if (message.rfind(prefix, 0) != 0) return message;
  const size_t slash = message.find_last_of("\\/");
  return slash == std::string::npos ? message : prefix + message.substr(slash + 1);
}

TEST_F(MenuCommandsTest, EveryVisibleCommandOpensItsOwnForm) {
  // The form each command opens and its caption; "none" with the message shown when it opens
  // none. The employees' and assets' menus are hidden on a new company; their commands are run
  // as their pop-up and ribbon items run them.
  const std::map<std::string, TOpened> expected = {
      {"mnuAbout", {"none", "This function is not available yet"}},
      {"mnuApcn", {"frmRctbrow", "Manage Creditors' Credit Notes"}},
      {"mnuApdata", {"frmSpbrow", "Manage Creditors"}},
      {"mnuApdn", {"frmRctbrow", "Manage Creditors' Debit Notes"}},
      {"mnuApinv", {"frmRctbrow", "Manage Creditors' Invoices"}},
      {"mnuArcn", {"frmRctbrow", "Manage Debtors' Credit Notes"}},
      {"mnuArdata", {"frmSpbrow", "Manage Debtors"}},
      {"mnuArdn", {"frmRctbrow", "Manage Debtors' Debit Notes"}},
      {"mnuArinv", {"frmRctbrow", "Manage Debtors' Invoices"}},
      {"mnuAtrail", {"none", "Report file repatrai.rtm not found"}},
      {"mnuBackup", {"frmBackup", "Backup Data Files"}},
      {"mnuBankrec", {"frmBankrec", "Prepare Bank Reconciliation Statement"}},
      {"mnuBarcode", {"none", "Report file repbcode.rtm not found"}},
      {"mnuBatch", {"frmBatch", "Manage Batches"}},
      {"mnuBinlbl", {"none", "Report file repBlbl.rtm not found"}},
      {"mnuBs", {"frmBspl", "Print Balance Sheet"}},
      {"mnuCageing", {"none", "Report file repDaged.rtm not found"}},
      {"mnuChartacs", {"none", "Report file repChart.rtm not found"}},
      {"mnuChgdate", {"none", "This function is not available yet"}},
      {"mnuClassify", {"frmSpbrow", "Display Classification Codes"}},
      {"mnuClbl", {"none", "Report file repLbl.rtm not found"}},
      {"mnuClist", {"none", "Report file repCustl.rtm not found"}},
      {"mnuCompany", {"frmMaincomp", "Manage Company Data Selection List"}},
      {"mnuCountry", {"frmSpbrow", "Display Country Codes"}},
      {"mnuCracsum", {"none", "Report file repDrasm.rtm not found"}},
      {"mnuCurrency", {"frmSpbrow", "Display Currency Codes"}},
      {"mnuCustlist", {"none", "Report file repCustl.rtm not found"}},
      {"mnuDageing", {"none", "Report file repDaged.rtm not found"}},
      {"mnuDlbl", {"none", "Report file repLbl.rtm not found"}},
      {"mnuDracsum", {"none", "Report file repDrasm.rtm not found"}},
      {"mnuDrill", {"frmDrilldown", "Audit Posted Transactions"}},
      {"mnuDstmt", {"none", "Report file repDstmt.rtm not found"}},
      {"mnuEinvtype", {"frmSpbrow", "Display E-Invoice Types"}},
      {"mnuEmailcnt", {"frmSpbrow", "Manage Email Content Templates"}},
      {"mnuEmaillog", {"frmMainemaillog", "Manage Email Logs"}},
      {"mnuExcess", {"none", "Report file repReord.rtm not found"}},
      {"mnuFastpay", {"none", "Report file repFastp.rtm not found"}},
      {"mnuGlcode", {"frmMaingl", "Manage General Ledger Codes"}},
      {"mnuGlgrprn", {"none", "Report file repGlgr.rtm not found"}},
      {"mnuGlob", {"frmGlob", "Manage General Ledger, Debtors' and Creditors' Opening Balances"}},
      {"mnuGltran", {"frmGltranb", "Manage GL Transactions"}},
      {"mnuGltype", {"frmSpbrow", "Manage GL Transaction Types"}},
      {"mnuGrouprep", {"none", "Report file repGrrep.rtm not found"}},
      {"mnuMSIC", {"frmSpbrow", "Display MSIC Codes"}},
      {"mnuOutcrinv", {"none", "Report file repOutdr.rtm not found"}},
      {"mnuOutdrinv", {"none", "Report file repOutdr.rtm not found"}},
      {"mnuPayhist", {"none", "Report file repPayh.rtm not found"}},
      {"mnuPaymode", {"frmSpbrow", "Display Payment Modes"}},
      {"mnuPclgr", {"none", "Report file repDlgr.rtm not found"}},
      {"mnuPdlgr", {"none", "Report file repDlgr.rtm not found"}},
      {"mnuPl", {"frmBspl", "Print Profit and Loss Account"}},
      {"mnuPorder", {"frmRctbrow", "Manage Purchase Orders"}},
      {"mnuPrefer", {"frmPrefer", "Change Preferences"}},
      {"mnuPricelist", {"none", "Report file repStpr.rtm not found"}},
      {"mnuProfit", {"none", "Report file repProf.rtm not found"}},
      {"mnuQuote", {"frmRctbrow", "Manage Quotations"}},
      {"mnuRctsupp", {"none", "Report file repRctsu.rtm not found"}},
      {"mnuRebuild", {"frmRebuild", "Validate/Rebuild Ledgers"}},
      {"mnuRemind", {"none", "Report file repRmd.rtm not found"}},
      {"mnuReorder", {"none", "Report file repReord.rtm not found"}},
      {"mnuRestore", {"frmBackup", "Restore Data Files"}},
      {"mnuRfshcost", {"frmRfshstk", "Refresh Stock Costs"}},
      {"mnuSabyarea", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSabyarp", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSabyarptype", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSabydate", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSabydrstk", {"none", "Report file repsads.rtm not found"}},
      {"mnuSabypaytype", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSabysp", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSabystk", {"none", "Report file repsaarp.rtm not found"}},
      {"mnuSlowpay", {"none", "Report file repFastp.rtm not found"}},
      {"mnuSp", {"frmSpbrow", "Manage Salesmen"}},
      {"mnuState", {"frmSpbrow", "Display State Codes"}},
      {"mnuStexpiry", {"none", "Report file repStexp.rtm not found"}},
      {"mnuStkadj", {"frmRctbrow", "Manage Stock Adjustments"}},
      {"mnuStkmove", {"none", "Report file repStmvd.rtm not found"}},
      {"mnuStkob", {"frmStkob", "Manage Opening Stock Balances"}},
      {"mnuStkvalue", {"none", "Report file repStkv.rtm not found"}},
      {"mnuStock", {"frmSpbrow", "Manage Stock Data"}},
      {"mnuStocklist", {"none", "Report file repstlst.rtm not found"}},
      {"mnuStocktake", {"none", "Report file repStake.rtm not found"}},
      {"mnuStokcat", {"frmSpbrow", "Manage Stock Categories"}},
      {"mnuTaxtype", {"frmSpbrow", "Display Tax Types"}},
      {"mnuTb", {"none", "Report file repTb.rtm not found"}},
      {"mnuTrend", {"none", "Report file repTrend.rtm not found"}},
      {"mnuUmstype", {"frmSpbrow", "Display UMS Types"}},
      {"mnuUpdrep", {"frmUpdreport", "Update Report Files"}},
      {"mnuUser", {"frmUsers", "Manage Users And Module Access"}},
      {"mnuEmp", {"frmEmpbrow", "Manage Employee Data"}},
      {"mnuInccodes", {"frmIdbrow", "Manage Income And Deduction Codes"}},
      {"mnuAssetcat", {"frmAcatbrow", "Manage Asset Categories"}},
      {"mnuAsset", {"frmAssetbrow", "Fixed Assets"}},
  };
  // The order matters: the company must exist before the program starts, and the login must be
  // answered before the main window is shown.
  MakeNewCompany();
  Start();
  AnswerLogin();
  ShowMainWindow();
  // Stops the test here when the login failed; otherwise the table would report failures that have
  // nothing to do with the menus.
  ASSERT_TRUE(AccessGranted);
  // Drops what the start-up showed, so that the first message read below belongs to a command.
  Ui().ClearMessages();
  std::vector<std::string> names;
  // The names are collected before any command runs, so a command that changes the menu cannot
  // disturb the walk.
  VisibleLeaves(Program().MainForm().mnuMain.Items(), names);
  // The table has rows for these four, and a row whose command is not run counts as a failure.
  for (const char* hidden : {"mnuEmp", "mnuInccodes", "mnuAssetcat", "mnuAsset"}) names.push_back(hidden);

  std::map<std::string, TOpened> opened;
  // The modal handler holds references to current, pending and opened, so all three are declared
  // outside the loop and outlive each round.
  std::string current;
  bool pending = false;
  for (const std::string& name : names) {
    const TCommandEntry* e = FindCommandEntry(name);
    // Only commands whose target is a form class are run. A skipped command never reaches the
    // opened map, so it must not have a row in the table either.
    if (e == nullptr || !e->Target.starts_with("Tfrm")) continue;
    // Set before the click, because the handler may have been registered in an earlier round and
    // files its result under this name.
    current = name;
    // A handler is registered only when the last one was used up. Say one command shows just a
    // message: its handler stays waiting, pending stays true, and the next command that opens a
    // form is answered by that same handler. Registering another each round would leave a surplus
    // handler behind for every message-only command.
    if (!pending) {
      // The first form the command runs modally: recorded, then closed.
      Ui().OnModal("", [&](TForm& form) {
        // Cleared first, as this is how the loop learns that a form was opened and that the next
        // round needs a new handler.
        pending = false;
        // Name and caption are read while the form is still open.
        opened[current] = {form.Name(), form.Caption()};
        // Cancel and Close end the modal run, so CommandClick can return to the loop without
        // anything being confirmed.
        form.SetModalResult(TModalResult::Cancel);
        form.Close();
      });
      pending = true;
    }
    Program().MainForm().CommandClick(name);
    // A handler still pending after the click means that no form came up, so the last message is
    // the result. With no message either, the caption is the empty string, which matches no row of
    // the table.
    if (pending && opened.count(name) == 0)
      opened[name] = {"none", Ui().Messages().empty() ? "" : WithoutFolder(Ui().LastMessage().Text)};
    // Otherwise a later command that shows nothing would be credited with this message.
    Ui().ClearMessages();
  }
  // The comparison goes both ways: first each row against what was opened, then each opened
  // command against the rows. A new visible form command therefore fails until it gets a row.
  for (const auto& [name, want] : expected) {
    const auto it = opened.find(name);
    if (it == opened.end()) {
      // ADD_FAILURE does not stop the test, so one run lists all the differences.
      ADD_FAILURE() << name << " was not run";
      continue;
    }
    EXPECT_EQ(it->second.Form, want.Form) << name;
    // The form name alone is not enough, as many commands share a form: frmSpbrow serves both
    // mnuApdata ("Manage Creditors") and mnuArdata ("Manage Debtors").
    EXPECT_EQ(it->second.Caption, want.Caption) << name;
  }
  for (const auto& [name, got] : opened)
    if (expected.count(name) == 0) ADD_FAILURE() << name << " opens " << got.Form << " \"" << got.Caption << "\"";
}

}  // namespace
}  // namespace tb::shell
