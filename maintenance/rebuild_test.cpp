// The Validate/Rebuild Ledgers form driven through the scripted front end on a real company: a
// run from Start with its log, summary and error list; the automatic modes that start and close
// by themselves; no run without a retained-earnings account; a run that fails part-way.
#include "maintenance/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/heldrow.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/applookups.h"
#include "company/backup.h"
#include "maintenance/maintenancescreens.h"
#include "maintenance/rebuildrules.h"
#include "maintenance/testing/validworld.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;

// Each test runs the form on a company freshly built by MakeSoundCompany, which the test may then
// damage. Open hooks a script to the modal form and runs the screen by its registered name, so
// checks inside the script see the live form, while checks after Open see what the run left
// behind: message boxes, settings slots, user log and tables. Start stands for a user's click and
// waits for the worker. The automatic modes are driven by advancing the scripted clock instead.
class RebuildFormTest : public TCompanyTest {
 protected:
  // The base class comes first because MakeSoundCompany writes into the company. The user log is
  // switched on for the tests that read it through UserLog. Messages are cleared last, so that a
  // test can compare the whole message list with what its own run showed.
  void SetUp() override {
    TCompanyTest::SetUp();
    world = MakeSoundCompany();
    SettingsBlock[slot::UserLogOn] = Variant(true);
    ClearScreens();
    RegisterMaintenanceScreens();
    Ui().ClearMessages();
  }
  // Runs in the reverse order of SetUp: the screens go before the company they were opened on.
  void TearDown() override {
    ClearScreens();
    TCompanyTest::TearDown();
  }
  // Opens the form with the tag; script runs while it is shown.
  void Open(int32_t tag, const std::function<void(TfrmRebuild&)>& script) {
    // The script has to be hooked before RunScreen, which shows the form modally. The lambda holds
    // script by reference, which is sound because RunScreen is called before Open returns. The
    // cast relies on the name "TfrmRebuild" being registered for this class.
    Ui().OnModal("frmRebuild", [&](TForm& form) { script(static_cast<TfrmRebuild&>(form)); });
    RunScreen("TfrmRebuild", tag);
  }
  // Presses Start and waits for the run to end.
  void Start(TfrmRebuild& f) {
    // The run goes on the worker, so the click alone does not mean it has ended. Reading the log
    // or RunFinished without the wait would race with the run.
    Ui().Click(f.cmdOK);
    Ui().WaitForWorker(f.trdSub);
  }
  // Reads one column of the newest user-log row that is not a login. The column name is pasted
  // into the statement, so pass only a fixed name. The test without a retained-earnings account
  // counts on getting an empty text when there is no such row.
  std::string UserLog(const std::string& column) {
    const int32_t last = IntOf("select max(record) from userlog where action<>'LOGIN'");
    return TextOf("select " + column + " from userlog where record=:n", {{"n", Variant(last)}});
  }
  TWorld world;
};

TEST_F(RebuildFormTest, ValidateOnlyOfASoundCompanyEndsWithoutErrors) {
  Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
    EXPECT_EQ(f.Caption(), "Validate/Rebuild Ledgers");
    EXPECT_TRUE(f.rdbValidate.Checked());
    EXPECT_EQ(f.rdbRebuildval.Caption(), "Re&build Followed By Validation ");
    EXPECT_FALSE(f.cmdError.Enabled());
    EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
    Start(f);
    const std::vector<std::string> lines = f.memLog.Lines();
    // Stops the test on a short log; the indexes counted back from the end below would otherwise
    // wrap around, size() being unsigned.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Clearing validation messages...Done");
    // The last three lines are the blank line, the start time and the summary, so the loop ends
    // before them: with 20 lines it checks 0 to 16. "ends_with" also rejects a step logged as
    // "Done (Errors encountered)".
    for (size_t i = 0; i + 3 < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with("Done")) << lines[i];
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("Process started at ")) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Validation process completed without errors in less than 1 minute.");
    EXPECT_FALSE(f.cmdError.Enabled());
    EXPECT_FALSE(f.lblWarning2.Visible());
    EXPECT_TRUE(f.RunFinished());
    EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
    EXPECT_TRUE(f.cmdOK.Enabled());
    EXPECT_TRUE(f.Enabled());
    EXPECT_FALSE(f.ModalFinished()) << "opened from the menu, the form stays open";
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Validation process completed without errors in less than 1 minute."});
  EXPECT_EQ(UserLog("action"), "VALIDATE");
  EXPECT_EQ(UserLog("module"), "Validate Only");
  // The running flag has to be down again once the run has ended.
  EXPECT_EQ(SettingsBlock[slot::RebuildRunning].AsBoolean(), false);
}

TEST_F(RebuildFormTest, AValidationWithErrorsAdvisesARebuildAndOffersTheErrorList) {
  // A row of 1000 cents with nothing on the other side. It puts the debits 10.00 above the
  // credits, which gives the 360.00 against 350.00 expected in the log below.
  AddGlRow(world.Bank, 1000, 0, "X1", 0);
  // Two faulty opening-stock rows: this one points at stock record 999 instead of the company's
  // item, the next names the item but has no date. Together they make the "2 errors encountered"
  // of that step.
  Exec("insert into stokob (stkrecno, trandate, ref, qty) values (999, :d, 'OB2', 0)",
       {{"d", Variant::FromDate(Day(1))}});
  Exec("insert into stokob (stkrecno, ref, qty) values (:s, 'OB3', 0)", {{"s", Variant(world.Item)}});
  Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
    Start(f);
    const std::vector<std::string> lines = f.memLog.Lines();
    auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Validating general ledger...Done (Errors encountered)"));
    EXPECT_TRUE(has("<ERROR> The DEBIT field is 360.00 while the CREDIT field is 350.00. Difference is 10.00."));
    EXPECT_TRUE(has("Validating opening stock balances...Done (2 errors encountered)"));
    // A step without faults of its own still ends in a plain "Done", although earlier steps found
    // errors.
    EXPECT_TRUE(has("Validating general ledger opening balances...Done"));
    EXPECT_TRUE(f.cmdError.Enabled()) << "the error list has rows";
    Ui().Click(f.cmdCancel);
  });
  // The advice to rebuild follows the summary on a line of its own, in the same message box, so
  // the list still holds one text.
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Validation process completed WITH errors in less than 1 minute.\r\n" +
                                     std::string(SRebuildAdvised)});
}

TEST_F(RebuildFormTest, TheAutomaticValidationStartsAfterASecondAndClosesAfterItsMessage) {
  bool ran = false;
  Open(code::AutoValidate, [&](TfrmRebuild& f) {
    EXPECT_TRUE(f.rdbValidate.Checked());
    EXPECT_EQ(f.staMsg.Panel(0).Text, "Please Wait...");
    // The clock is the scripted one: 900 ms must not start the run, and the further 100 ms
    // complete the second.
    Ui().AdvanceTime(900);
    EXPECT_FALSE(f.trdSub.Running()) << "not yet";
    // An untouched memo may report no lines or a single empty one; both count as empty.
    EXPECT_TRUE(f.memLog.Lines().empty() || f.memLog.Lines() == std::vector<std::string>{""});
    Ui().AdvanceTime(100);
    // The worker may already be done when this line is reached, so a filled log is accepted as
    // proof of the start as well.
    ran = f.trdSub.Running() || !f.memLog.Lines().empty();
    Ui().WaitForWorker(f.trdSub);
    EXPECT_EQ(Ui().MessageTexts().size(), 1u) << "the summary is shown before the form closes";
    // Nobody presses Close here: the form has ended its modal state by itself, after the message
    // counted above.
    EXPECT_TRUE(f.ModalFinished());
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 1) << "finished";
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Validation process completed without errors in less than 1 minute."});
}

TEST_F(RebuildFormTest, TheAutomaticRebuildChoosesTheRebuildAndClosesAfterItsMessage) {
  Open(code::AutoRun, [&](TfrmRebuild& f) {
    EXPECT_TRUE(f.rdbRebuildval.Checked());
    EXPECT_EQ(f.staMsg.Panel(0).Text, "Please Wait...");
    Ui().AdvanceTime(1000);
    Ui().WaitForWorker(f.trdSub);
    EXPECT_EQ(Ui().MessageTexts().size(), 1u) << "the run's message comes before the form closes";
    EXPECT_TRUE(f.ModalFinished());
  });
  // The sound company's books rebuilt are sound again: its invoice names its control account,
  // though the preferences name no default one.
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Rebuild and validation processes completed without errors in less than 1 minute."});
  // The module text is the radio button's caption without its "&" and its trailing blank:
  // "Re&build Followed By Validation " is logged as "Rebuild Followed By Validation".
  EXPECT_EQ(UserLog("action"), "REBUILDVAL");
  EXPECT_EQ(UserLog("module"), "Rebuild Followed By Validation");
}

TEST_F(RebuildFormTest, WithoutARetainedEarningsAccountNothingRunsAndTheOpenerIsTold) {
  Exec("delete from glac where gltype='RE'");
  // Preset to "finished", so that the 0 expected at the end can only come from the form.
  SettingsBlock[slot::DialogResult] = Variant(1);
  Open(code::AutoValidate, [&](TfrmRebuild& f) {
    Ui().AdvanceTime(1000);
    EXPECT_FALSE(f.trdSub.Running());
    // An automatic run that never starts does not close the form, unlike one that starts and
    // fails; the script therefore has to press Close.
    EXPECT_FALSE(f.ModalFinished()) << "stays open until the user closes it";
    EXPECT_FALSE(f.lblWarning2.Visible());
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 0) << "not finished";
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoRetainedEarningsCode});
  // The refusal comes before anything is logged, so the user log has no row besides the login.
  EXPECT_EQ(UserLog("action"), "");
}

TEST_F(RebuildFormTest, AStepThatFailsIsReportedAndTheFormRestored) {
  // Another workstation holds the journal: clearing its old verdict fails.
  Exec("update gltran set valerror='Old' where record=:n", {{"n", Variant(world.Journal)}});
  // Held until the end of the test, so the whole run meets it.
  THeldRow held(Company().DataDir(), "gltran", world.Journal);
  Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
    Start(f);
    EXPECT_FALSE(f.RunFinished());
    const std::vector<std::string> lines = f.memLog.Lines();
    ASSERT_FALSE(lines.empty());
    // The error line is the last one: no start time or summary follows it.
    EXPECT_TRUE(lines.back().starts_with(std::string("<ERROR> ") + SRunNotCompleted)) << lines.back();
    EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
    EXPECT_TRUE(f.cmdOK.Enabled());
    EXPECT_TRUE(f.cmdCancel.Enabled());
    EXPECT_TRUE(f.Enabled());
    EXPECT_FALSE(f.ModalFinished());
    Ui().Click(f.cmdCancel);
  });
  ASSERT_EQ(Ui().Messages().size(), 1u) << "no summary";
  const TRecordedMessage& m = Ui().Messages()[0];
  EXPECT_EQ(m.Kind, TMsgDlgType::Error);
  EXPECT_TRUE(m.Text.starts_with(std::string(SRunNotCompleted) +
                                 " The step \"Clearing validation messages...\" failed:\r\n"))
      << m.Text;
  // The fixed words after SRunNotCompleted, from " The step" to the line break, take 53
  // characters. More than 60 therefore leaves at least 8 for the text of what failed.
  EXPECT_GT(m.Text.size(), std::string(SRunNotCompleted).size() + 60) << "the engine's message follows";
  EXPECT_EQ(UserLog("action"), "VALIDATE");
  // The row keeps the action of the chosen run; only the remarks tell that it stopped, and at
  // which step.
  EXPECT_EQ(UserLog("remarks"), "Not completed: Clearing validation messages...");
}

TEST_F(RebuildFormTest, AnAutomaticRunThatFailsClosesTheFormAndTellsItsOpener) {
  Exec("update gltran set valerror='Old' where record=:n", {{"n", Variant(world.Journal)}});
  THeldRow held(Company().DataDir(), "gltran", world.Journal);
  SettingsBlock[slot::DialogResult] = Variant(1);
  Open(code::AutoValidate, [&](TfrmRebuild& f) {
    Ui().AdvanceTime(1000);
    Ui().WaitForWorker(f.trdSub);
    // A failed automatic run still closes the form, where the same failure in a run from the menu
    // leaves it open. The opener learns of it from the slot checked below.
    EXPECT_TRUE(f.ModalFinished());
  });
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 0) << "not finished";
  ASSERT_EQ(Ui().Messages().size(), 1u);
  EXPECT_TRUE(Ui().Messages()[0].Text.starts_with(SRunNotCompleted));
}

TEST_F(RebuildFormTest, ARebuildFromStartLogsEachPhaseAndEndsWithItsSummary) {
  Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
    Ui().Click(f.rdbRebuildval);
    Start(f);
    const std::vector<std::string> lines = f.memLog.Lines();
    auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Lines are looked up anywhere in the log, so the list does not fix the order of the steps. It
    // takes samples of the removing, the repairing and the posting steps.
    for (const char* line : {"Removing transaction data from debtors' ledger...Done",
                             "Removing transaction data from general ledger...Done",
                             "Checking for and fixing orphaned debtors' invoice transactions...Done",
                             "Rebuilding GL transactions...Done", "Rebuilding debtors' invoice data...Done",
                             "Performing balance updates for debtors'...Done",
                             "Rebuilding stock adjustment data...Done", "Rebuilding opening stock balances...Done",
                             "Refreshing stock costs...Done", "Setting cleared status for bank transactions...Done"}) {
      EXPECT_TRUE(has(line)) << line;
    }
    // Only the start of the summary is compared; this test is about the steps, not about whether
    // errors were found.
    EXPECT_TRUE(lines.back().starts_with("Rebuild and validation processes completed ")) << lines.back();
    EXPECT_TRUE(f.RunFinished());
    EXPECT_EQ(f.staBar.GaugePosition(), 0) << "reset after the run";
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(UserLog("action"), "REBUILDVAL");
  // The journal has its two rows again. A rebuild that posted without first removing the old rows
  // would leave more.
  EXPECT_EQ(IntOf("select count(*) from gledger where trantype='GLTRAN' and tranrecno=:j", {{"j", Variant(world.Journal)}}),
            2);
}

// An item without a full description leaves a line's second description empty when its memo is
// never opened; the rebuild gives such a line its first description, so the validation after it
// finds the document sound.
TEST_F(RebuildFormTest, ARebuildGivesALineWithoutASecondDescriptionItsFirstSoTheValidationFindsTheInvoiceSound) {
  // The lowest and highest record are taken as two different lines of the invoice, one for each
  // form of a missing description: an empty text and a null.
  const int32_t first = IntOf("select min(record) from salesdet where salerecno=:i", {{"i", Variant(world.Invoice)}});
  const int32_t second = IntOf("select max(record) from salesdet where salerecno=:i", {{"i", Variant(world.Invoice)}});
  Exec("update salesdet set maindesc='Red widget', adddesc='' where record=:n", {{"n", Variant(first)}});
  Exec("update salesdet set adddesc=null where record=:n", {{"n", Variant(second)}});
  Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
    Ui().Click(f.rdbRebuildval);
    Start(f);
    const std::vector<std::string> lines = f.memLog.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Rebuild and validation processes completed ")) << lines.back();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Validating debtors' invoices...Done"), lines.end())
        << "the invoice is sound";
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(TextOf("select adddesc from salesdet where record=:n", {{"n", Variant(first)}}), "Red widget");
  // The second line's first description was not changed above, so "Widget" is the text the sound
  // company gave it.
  EXPECT_EQ(TextOf("select adddesc from salesdet where record=:n", {{"n", Variant(second)}}), "Widget");
  EXPECT_EQ(TextOf("select valerror from sales where record=:n", {{"n", Variant(world.Invoice)}}), "");
}

// An invoice whose stored net was changed after it was saved (its lines and ledger rows as they
// were): the validation, alone or after a rebuild, lists the error it counts.
TEST_F(RebuildFormTest, AnInvoiceWhoseNetDisagreesWithItsLinesIsListedAsWellAsCounted) {
  const TSqlArgs invoice = {{"n", Variant(world.Invoice)}};
  const std::string number = TextOf("select invno from sales where record=:n", invoice);
  // Both passes use the same company, so the change below adds up: the net is 1.00 too high in the
  // first pass and 2.00 in the second. The verdict is the same, and the rebuild does not correct
  // the stored net.
  for (const bool rebuild : {false, true}) {
    SCOPED_TRACE(rebuild ? "rebuild followed by validation" : "validate only");
    Exec("update sales set netamt=netamt+1 where record=:n", invoice);
    Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
      if (rebuild) Ui().Click(f.rdbRebuildval);
      Start(f);
      const std::vector<std::string> lines = f.memLog.Lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), "Validating debtors' invoices...Done (Errors encountered)"),
                lines.end());
      EXPECT_TRUE(f.cmdError.Enabled()) << "the error list has the invoice's row";
      Ui().Click(f.cmdCancel);
    });
    EXPECT_EQ(TextOf("select valerror from sales where record=:n", invoice), "Net amount is not correct");
    // The list's row of the invoice (the rebuild's postings of the changed net may add rows of
    // the ledgers as wholes).
    EXPECT_EQ(IntOf("select count(*) from valerror where trantype='INV'"), 1);
    EXPECT_EQ(IntOf("select tranrecno from valerror where trantype='INV'"), world.Invoice);
    EXPECT_EQ(TextOf("select ref from valerror where trantype='INV'"), number);
    EXPECT_EQ(TextOf("select errmsg from valerror where trantype='INV'"), "Net amount is not correct");
  }
}

TEST_F(RebuildFormTest, ARebuildNeedsTheCompanyToItselfAValidationDoesNot) {
  // Counted before the attempt, to show afterwards that the refusal came before the removing
  // steps.
  const int32_t rows = IntOf("select count(*) from gledger");
  THeldRow held(Company().DataDir(), "gltran", world.Journal);
  Open(code::ValidateRebuildLedgers, [&](TfrmRebuild& f) {
    Ui().Click(f.rdbRebuildval);
    // Clicks directly instead of calling Start, because no worker is expected to run. A validation
    // does start while the same row is held, as AStepThatFailsIsReportedAndTheFormRestored shows.
    Ui().Click(f.cmdOK);
    EXPECT_FALSE(f.trdSub.Running()) << "refused";
    EXPECT_FALSE(f.lblWarning2.Visible());
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SCompanyInUse});
  EXPECT_EQ(IntOf("select count(*) from gledger"), rows) << "nothing removed";
}

}  // namespace
}  // namespace tb::maintenance
