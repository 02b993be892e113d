// The main window's command table and dispatcher on a real company: which form each component
// opens with which Tag, the checks made before, and the follow-ups after the form closes.
#include "shell/dispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "reports/ledgerrep.h"
#include "reports/repdlgr.h"
#include "reports/reports.h"
#include "reports/updrep.h"
#include "shell/commands.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

// --- The table as data ---------------------------------------------------------------------

struct TCase {
  // Looked up by exact, case-sensitive match.
  const char* Component;
  // The row's module code, 0 where it has none. It need not equal the Tag: mnuEmaillog has code
  // 5000245 but opens its form with Tag 0.
  int32_t Code;
  // Either a form's class name, an equals sign followed by another component whose command is run
  // instead, or empty for a component that opens nothing. With "=mnuCsndlvr", spdCsndlv itself has
  // code 0 and Tag 0, and the numbers 1002200 stand in the mnuCsndlvr row.
  const char* Target;
  // The number handed to the form when it opens. One form can serve several commands this way:
  // TfrmBackup gets 3000005 from mnuBackup and 3000010 from mnuRestore.
  int32_t Tag;
};

// Compares a hand-written copy of selected rows with the live table, so a changed code, target or
// Tag has to be changed here too. Rows not listed here are not compared by this test.
TEST(CommandTable, EachComponentHasItsCodeTargetAndTag) {
  const std::vector<TCase> cases = {
      {"mnuArdata", 1000600, "TfrmSpbrow", 1000600},
      {"spdArdata", 1000600, "TfrmSpbrow", 1000600},
      {"spdApdata", 2000005, "TfrmSpbrow", 2000005},
      {"spdStock", 1000700, "TfrmSpbrow", 1000700},
      {"mnuEmaillog", 5000245, "TfrmMainemaillog", 0},
      {"mnuBackup", 3000005, "TfrmBackup", 3000005},
      {"mnuRestore", 3000010, "TfrmBackup", 3000010},
      {"spdBackup", 3000005, "TfrmBackup", 3000005},
      {"mnuReset", 5000105, "TfrmReset", 0},
      {"mnuImpubs", 5000095, "TfrmImpubs", 0},
      {"mnuImpeinv", 0, "TfrmImpeinv", 0},
      {"mnuGltran", 2008005, "TfrmGltranb", 2008005},
      {"mnuArinv", 1000900, "TfrmRctbrow", 1000900},
      {"mnuCsndlvr", 1002200, "TfrmRctbrow", 1002200},
      {"spdCsndlv", 0, "=mnuCsndlvr", 0},
      {"spdCsnstat", 0, "=mnuConsignstat", 0},
      {"mnuCsncrct", 2000100, "TfrmCsn", 2000100},
      {"mnuCsncrct2", 2000100, "TfrmCsn", 2000100},
      {"mnuCsncretn", 2000300, "TfrmCsn", 2000300},
      {"mnuApob", 2001110, "TfrmArpob", 2001110},
      {"mnuClosegl", 5000050, "TfrmClosegl", 0},
      {"mnuBfst", 1001960, "TfrmClosegl", 1001960},
      {"mnuCwbank", 2003000, "TfrmMaingl", 2003000},
      {"mnuUser", 6000000, "TfrmUsers", 0},
      {"mnuImpcsn", 5000000, "TfrmImpcsn", 0},
      {"spdModules", 0, "TfrmChgmod", 0},
      // Report commands: the code and the Tag are one number, the bound handler picks the dialog.
      {"mnuAsslist", 4001050, "TfrmReports", 4001050},
      {"mnuSabypaytype", 4000035, "TfrmReports", 4000035},
      {"mnuStkmove", 4001040, "TfrmRepdlgr", 4001040},
      {"mnuRctsupp", 4001120, "TfrmRepdlgr", 4001120},
      {"mnuConsignstat", 1002275, "TfrmReports", 1002275},
      {"mnuCsncstat", 2000365, "TfrmReports", 2000365},
      {"mnuDgstvstat", 4001180, "TfrmRepdlgr", 4001180},
      {"mnuCgstvstat", 4001185, "TfrmRepdlgr", 4001185},
      {"mnuDlbl", 4000085, "TfrmRepdlgr", 4000085},
      {"mnuClbl", 4001039, "TfrmRepdlgr", 4001039},
      {"mnuOutdrinv", 4001095, "TfrmRepdlgr", 4001095},
      {"mnuOutcrinv", 4001100, "TfrmRepdlgr", 4001100},
      {"mnuBs", 4001025, "TfrmBspl", 4001025},
      {"mnuAtrail", 6000015, "TfrmReports", 6000015},
      // Components without a handler do nothing.
      {"mnuArrefund", 0, "", 0},
      {"spdAprefund", 0, "", 0},
      {"mnuQryeinvstat", 0, "", 0},
      {"mnuErrortest", 0, "", 0},
  };
  for (const TCase& c : cases) {
    // Adds the component name to a failure in this pass, since the checks below print only the
    // differing values.
    SCOPED_TRACE(c.Component);
    const TCommandEntry* e = FindCommandEntry(c.Component);
    // A fatal check, because the next lines dereference the pointer. A missing component therefore
    // ends the test at that row and the later rows are not reached.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Code, c.Code);
    EXPECT_EQ(e->Target, c.Target);
    EXPECT_EQ(e->Tag, c.Tag);
  }
  EXPECT_EQ(FindCommandEntry("mnuardata"), nullptr) << "names compare case-sensitively";
}

// Checks rules over the whole table rather than chosen rows, so a newly added command is covered
// without editing this test.
TEST(CommandTable, NamesAreUniqueAndReportCodesAreTheirTags) {
  std::set<std::string_view> names;
  for (const TCommandEntry& e : CommandTable()) {
    // The set's insert returns false in its second member when the name is already there, which
    // fails on the later of two equal names.
    EXPECT_TRUE(names.insert(e.Component).second) << e.Component;
    // A row counts as a report command by its target dialog alone, whatever its component is
    // called.
    const bool report = e.Target == kReportsDialog || e.Target == kRepdlgrDialog ||
                        e.Target == kBsplDialog;
    if (report) EXPECT_EQ(e.Code, e.Tag) << e.Component;
    // These two lines tie the kind of check to the code: a row without a check carries no code,
    // and an access check needs one to test. Rows with another kind of check are free to have
    // either.
    if (e.Check == TCommandCheck::None) EXPECT_EQ(e.Code, 0) << e.Component;
    if (e.Check == TCommandCheck::Access) EXPECT_NE(e.Code, 0) << e.Component;
  }
}

// --- Dispatch on a running program ------------------------------------------------------------

class DispatchTest : public TProgramTest {
 protected:
  // Screens are cleared after the base set-up and again after the base tear-down. The functions
  // registered by Fake hold a pointer to this fixture, so they must not stay registered for a
  // later test.
  void SetUp() override {
    TProgramTest::SetUp();
    ClearScreens();
  }
  void TearDown() override {
    TProgramTest::TearDown();
    ClearScreens();
  }
  // Brings the program to the state the tests start from. The login answer is queued before the
  // main window is shown, because showing it is what asks for the login. Messages are cleared
  // last, so that a test can compare the complete message list with what its own commands caused.
  void StartLoggedIn() {
    MakeNewCompany();
    Start();
    AnswerLogin();
    ShowMainWindow();
    ASSERT_TRUE(AccessGranted);
    ASSERT_TRUE(Ui().AllAnswersUsed());
    Ui().ClearMessages();
  }
  // Records the opening of a target; `script` runs as the form would.
  void Fake(const std::string& target, std::function<void(int32_t)> script = {}) {
    // Target and script are captured by value because the registered function runs long after this
    // call has returned. The opening is recorded before the script runs, so it is kept even if the
    // script throws.
    RegisterScreen(target, [this, target, script](int32_t tag) {
      opened_.emplace_back(target, tag);
      if (script) script(tag);
    });
  }
  TfrmMain& Main() { return Program().MainForm(); }
  // Openings in the order they happened. Comparing the whole vector also catches a missing,
  // repeated or extra form.
  std::vector<std::pair<std::string, int32_t>> opened_;
};

using TOpened = std::vector<std::pair<std::string, int32_t>>;

// Runs menu items, speed buttons and redirected items in one sequence, then compares all openings
// at once. spdCsnstat, for example, is redirected to mnuConsignstat and so must arrive as
// TfrmReports with Tag 1002275.
TEST_F(DispatchTest, ComponentsOpenTheirFormsWithTheirTags) {
  StartLoggedIn();
  for (const char* target : {"TfrmSpbrow", "TfrmMainemaillog", "TfrmBackup", "TfrmRctbrow",
                             "TfrmReports", "TfrmCsn"}) {
    Fake(target);
  }
  Main().CommandClick("mnuArdata");
  Main().CommandClick("spdApdata");
  Main().CommandClick("spdStock");
  Main().CommandClick("mnuEmaillog");
  // The click handler is given the sender's name and picks the Tag from it: the same handler
  // yields 3000005 for spdBackup and 3000010 for mnuRestore.
  Main().mnuBackupClick("spdBackup");
  Main().mnuBackupClick("mnuRestore");
  // The pop-up items run the menu commands, also while their submenu is hidden.
  Main().CommandClick("spdCsnstat");
  Main().CommandClick("spdCsnsale");
  Main().CommandClick("mnuCsncretn");
  Main().CommandClick("mnuAsslist");
  EXPECT_EQ(opened_, (TOpened{{"TfrmSpbrow", 1000600},
                              {"TfrmSpbrow", 2000005},
                              {"TfrmSpbrow", 1000700},
                              {"TfrmMainemaillog", 0},
                              {"TfrmBackup", 3000005},
                              {"TfrmBackup", 3000010},
                              {"TfrmReports", 1002275},
                              {"TfrmCsn", 1002300},
                              {"TfrmCsn", 2000300},
                              {"TfrmReports", 4001050}}));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

// The code alone selects the detail form, and the same code is passed on as the form's Tag. The
// form's name need not resemble the code: PaymentModesAdd opens TfrmAreadet.
TEST_F(DispatchTest, LookupAddOpensTheDetailFormOfItsCodeOrSaysItIsNotAvailable) {
  StartLoggedIn();
  Fake("TfrmGlcode");
  Fake("TfrmAreadet");
  Fake("TfrmAssetdet");
  RunLookupAdd(code::GlCodesAdd);
  RunLookupAdd(code::PaymentModesAdd);
  RunLookupAdd(code::AssetsAdd);
  EXPECT_EQ(opened_, (TOpened{{"TfrmGlcode", code::GlCodesAdd},
                              {"TfrmAreadet", code::PaymentModesAdd},
                              {"TfrmAssetdet", code::AssetsAdd}}));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // A code no look-up adds through.
  RunLookupAdd(code::GlCodesDisplay);
  // The list was empty just before, so this proves exactly one message for the unknown code.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNotAvailable});
}

// Uses the real dialogs instead of fakes, so the path from the menu command through the dialog's
// OK button is run.
TEST_F(DispatchTest, ReportCommandOpensItsDialogWhosePrintWithoutDataProductionLogsNothing) {
  StartLoggedIn();
  std::ofstream(DataDir() + "/repalsts.rtm") << "#tallobremo-report 1\n";
  // The count is taken before any printing and compared at the end, which makes the test
  // independent of entries already in the log.
  const std::string prints = Scalar("select count(*) from userlog where action='PRINT'");
  int64_t tag = 0;
  // The script must be set before the command is issued, because the command returns only once the
  // modal dialog has closed. OK finds nothing to print and Cancel then closes the dialog.
  Ui().OnModal("frmReports", [&](TForm& f) {
    auto& d = static_cast<TfrmReports&>(f);
    tag = d.Tag();
    EXPECT_EQ(d.Caption(), "Print Asset List");
    Ui().Click(d.cmdOK);
    Ui().Click(d.cmdCancel);
  });
  Main().CommandClick("mnuAsslist");
  // The Tag started at 0 and is set only inside the script, so this also proves that the dialog
  // was opened.
  EXPECT_EQ(tag, 4001050);
  // The ledger report dialog opens; the 12 month depreciation list's data is not produced yet.
  std::ofstream(DataDir() + "/rep12ass.rtm") << "#tallobremo-report 1\n";
  Ui().OnModal("frmRepdlgr", [&](TForm& f) {
    auto& d = static_cast<TfrmRepdlgr&>(f);
    EXPECT_EQ(d.Caption(), "Print 12 Month Depreciation List");
    Ui().Click(d.cmdOK);
    Ui().Click(d.cmdCancel);
  });
  Main().CommandClick("mnu12ass");
  // Both lists are produced now: a company without assets has nothing to print.
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SNoDataInCriteria, SNoDataInCriteria}));
  EXPECT_EQ(Scalar("select count(*) from userlog where action='PRINT'"), prints);
  // Items without a handler do nothing at all.
  Main().CommandClick("mnuArrefund");
  Main().CommandClick("mnuErrortest");
  // Still the two messages from the reports above, so neither item added one.
  EXPECT_EQ(Ui().MessageTexts().size(), 2u);
}

// The flag stays false both when the window never opens and when its caption differs. Cancel ends
// the modal window.
TEST_F(DispatchTest, UpdateReportFilesOpensItsWindow) {
  StartLoggedIn();
  bool shown = false;
  Ui().OnModal("frmUpdreport", [&](TForm& f) {
    shown = f.Caption() == "Update Report Files";
    Ui().Click(static_cast<TfrmUpdreport&>(f).cmdCancel);
  });
  Main().CommandClick("mnuUpdrep");
  EXPECT_TRUE(shown);
}

TEST_F(DispatchTest, NoRetainedEarningsAccountStopsDocumentsBeforeTheAccessCheck) {
  StartLoggedIn();
  Fake("TfrmRctbrow");
  Fake("TfrmGltranb");
  // Retypes every RE account, leaving the ledger without one.
  Exec("update glac set gltype='EX' where gltype='RE'");
  // Nobody logged in: an access check would open the login dialog, which the script lacks.
  AccessGranted = false;
  CurrentUserRecord = -1;
  Main().CommandClick("mnuArinv");
  Main().CommandClick("mnuGltran");
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{"There is no RE type code in the list of general ledger codes",
                                      "There is no RE type code in the list of general ledger codes"}));
  // Both forms are faked, so an opening that slipped past the check would have been recorded here.
  EXPECT_TRUE(opened_.empty());
}

// The same bad setting is tried with the module on and then off, so only the switch can explain
// the different outcome.
TEST_F(DispatchTest, InvalidDefaultGlCodeStopsDocumentsOnlyWithTheGlModuleOn) {
  StartLoggedIn();
  Fake("TfrmRctbrow");
  Exec("update prefer set defsales=999999");
  GlModuleOn = true;
  Main().CommandClick("mnuArinv");
  ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDefaultGlCodesInvalid});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_TRUE(opened_.empty());
  GlModuleOn = false;
  Main().CommandClick("mnuArinv");
  // Holds one entry, from the second click; the first click was stopped before the form.
  EXPECT_EQ(opened_, (TOpened{{"TfrmRctbrow", 1000900}}));
}

TEST_F(DispatchTest, FinishedYearEndClosingRebuildsThenTellsCancelledOneDoesNothing) {
  StartLoggedIn();
  bool finish = true;
  // Captures finish by reference, so the one registered fake acts as a finished closing first and
  // as a cancelled one later. A form reports that it finished by putting 1 into the DialogResult
  // slot.
  Fake("TfrmClosegl", [&finish](int32_t) {
    if (finish) SettingsBlock[slot::DialogResult] = Variant(1);
  });
  Fake("TfrmRebuild");
  Main().CommandClick("mnuClosegl");
  EXPECT_EQ(opened_, (TOpened{{"TfrmClosegl", 0}, {"TfrmRebuild", kAutoRunTag}}));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SYearEndCompleted});
  // The slot is shared by all forms, so it must be back at 0; a leftover 1 would make the
  // cancelled run below look finished.
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 0);

  opened_.clear();
  Ui().ClearMessages();
  finish = false;
  Main().CommandClick("mnuClosegl");
  EXPECT_EQ(opened_, (TOpened{{"TfrmClosegl", 0}}));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

// Calls DispatchCommand directly and expects the rebuild's exception to come through it. The
// result slot must be reset on this path too, not just after a normal return.
TEST_F(DispatchTest, FailedRebuildAfterClosingSkipsTheMessageAndResetsTheResult) {
  StartLoggedIn();
  Fake("TfrmClosegl", [](int32_t) { SettingsBlock[slot::DialogResult] = Variant(1); });
  RegisterScreen("TfrmRebuild", [](int32_t) { throw std::runtime_error("rebuild failed"); });
  EXPECT_THROW(DispatchCommand("mnuClosegl"), std::runtime_error);
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 0);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

TEST_F(DispatchTest, RebuildThatDidNotFinishAfterClosingSkipsTheMessage) {
  StartLoggedIn();
  Fake("TfrmClosegl", [](int32_t) { SettingsBlock[slot::DialogResult] = Variant(1); });
  // The rebuild form reports an unfinished run (failed, or never started) through DialogResult.
  Fake("TfrmRebuild", [](int32_t) { SettingsBlock[slot::DialogResult] = Variant(0); });
  Main().CommandClick("mnuClosegl");
  EXPECT_EQ(opened_, (TOpened{{"TfrmClosegl", 0}, {"TfrmRebuild", kAutoRunTag}}));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

// Opens the same form as the year-end closing but with Tag 1001960, and the follow-up differs:
// TfrmRfshstk runs instead of TfrmRebuild and no completion message appears.
TEST_F(DispatchTest, BringForwardRefreshesCostsByItselfOnlyWhenFinished) {
  StartLoggedIn();
  Fake("TfrmClosegl", [](int32_t) { SettingsBlock[slot::DialogResult] = Variant(1); });
  Fake("TfrmRfshstk");
  Main().CommandClick("mnuBfst");
  EXPECT_EQ(opened_, (TOpened{{"TfrmClosegl", 1001960}, {"TfrmRfshstk", kAutoRunTag}}));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

TEST_F(DispatchTest, ResetThatChangedDataClosesTheProgramWithoutAQuestion) {
  StartLoggedIn();
  // The form signals changed data through the DataChanged slot, which is separate from the
  // DialogResult slot used by the closing forms.
  Fake("TfrmReset", [](int32_t) { SettingsBlock[slot::DataChanged] = Variant(true); });
  Main().CommandClick("mnuReset");
  EXPECT_FALSE(Main().Visible());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

// The fake has no script and leaves DataChanged untouched, which is how a cancelled reset looks to
// the dispatcher.
TEST_F(DispatchTest, CancelledResetLeavesTheProgramRunning) {
  StartLoggedIn();
  Fake("TfrmReset");
  Main().CommandClick("mnuReset");
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(opened_, (TOpened{{"TfrmReset", 0}}));
}

TEST_F(DispatchTest, ImportThatRemovedTheCurrentUserLogsOutAndAsksForALogin) {
  StartLoggedIn();
  // Copied now because the global name changes during the command.
  const std::string me = CurrentUserName;
  Fake("TfrmRebuild");
  Fake("TfrmImpzkdata", [this, me](int32_t) {
    // The import brings another user list: the logged-in name is gone, another one sorts first.
    Exec("update mnpsmain set name=:cNew where name=:cOld",
         {{"cNew", Variant(std::string("AAA ' OTHER"))}, {"cOld", Variant(me)}});
    SettingsBlock[slot::DataChanged] = Variant(true);
  });
  // Queued before the command, since the login dialog opens while CommandClick is still running.
  AnswerLogin("a", "", true);
  Main().CommandClick("mnuImpzkdata");
  EXPECT_TRUE(Ui().AllAnswersUsed()) << "the login dialog was asked";
  // The program must not simply carry on as whichever user now sorts first.
  EXPECT_NE(CurrentUserName, "AAA ' OTHER");
  EXPECT_EQ(opened_, (TOpened{{"TfrmImpzkdata", 5000060}, {"TfrmRebuild", kAutoRunTag}}));
  // The dispatcher takes the flag back, so the next command does not see this import's change.
  EXPECT_FALSE(SettingsBlock[slot::DataChanged].AsBoolean());
}

// mnuImpgi opens the same import form as mnuImpzkdata with Tag 5000065. With DataChanged not set,
// the faked rebuild must stay unopened and the user stays logged in.
TEST_F(DispatchTest, ImportThatChangedNothingNeitherRereadsNorRebuilds) {
  StartLoggedIn();
  const std::string me = CurrentUserName;
  Fake("TfrmRebuild");
  Fake("TfrmImpzkdata");
  Main().CommandClick("mnuImpgi");
  EXPECT_EQ(opened_, (TOpened{{"TfrmImpzkdata", 5000065}}));
  EXPECT_EQ(CurrentUserName, me);
}

TEST_F(DispatchTest, ModuleListConfiguresMenusOnlyWhenSaved) {
  StartLoggedIn();
  // Sets the global flag as a saved list would; it must be false again after the command, so that
  // it does not count as a change for a later form.
  Fake("TfrmChgmod", [](int32_t) { DetailModified = true; });
  Main().CommandClick("spdModules");
  EXPECT_FALSE(DetailModified);
  EXPECT_EQ(opened_, (TOpened{{"TfrmChgmod", 0}}));
}

}  // namespace
}  // namespace tb::shell
