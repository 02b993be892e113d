// The confirmed run's dialog on a small run of its own, on a real company and driven through the
// scripted front end: Start only with "YES" and no field marked, the GL batch pick with its
// description and record, and a run that reports on the status bar and puts the dialog back,
// also when the job fails; the outcome is reported before the dialog is put back. A run on the
// dialog's worker holds the dialog until it ends; a dialog may go without note and confirmation
// and stand its fields in blocks of its own.
#include "app/forms/runform.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "platform/ui/dateedit.h"

namespace tb {
namespace {

// The fullest of the sample runs, with TRunForm's default backup, a batch pick and the
// confirmation. The tests set its job, drive its controls through Ui() and read from seen what the
// dialog showed at that moment.
class TfrmSampleRun : public TRunForm {
 public:
  TfrmSampleRun() : TRunForm("frmSampleRun", "Post Samples") {
    memMsg.SetText("This module posts the samples.");
    // The check answers with the message for a wrong field and with an empty string for a right
    // one. Only BAD is refused, so an empty code passes, which the batch pick test relies on.
    fields.Add("&Code:", edtCode).Width(TFieldWidth::Code).Checked([this] {
      return edtCode.Text() == "BAD" ? std::string("Code is wrong") : std::string();
    });
    AddBatchRows([this] { return batchNeeded; });
    FinishLayout([this] { AddFields(fields); });
  }

  TEdit edtCode{&grpCriteria, "edtCode"};
  // AddBatchRows gets a function that reads this field, not its value, so a test can drop the need
  // for a batch after the dialog is built.
  bool batchNeeded = true;
  std::function<void(const TProgressSink&)> job;
  std::vector<std::string> seen;  // what the job and its report saw of the dialog

  // Confirmed guards the run itself, as this handler can also be called directly, past a disabled
  // Start. The report passed to Run notes the status text and whether the dialog still counts as
  // busy.
  void cmdOKClick() override {
    if (!Confirmed()) return;
    Run("Preparing...", job, [this] {
      seen.push_back("report: " + staMsg.Panel(0).Text + (Busy() ? " busy" : " idle"));
    });
  }
  void SetNumber(const std::string& number) { SetConfirmText(number); }
  // The fields are checked before Start is worked out, since Start depends on which fields are
  // marked; the other way round it would follow stale marks.
  void Pick(bool shown) {
    ShowBatchPick(shown);
    CheckAllFields();
    UpdateStart();
  }
};

// A run without backup or batch pick, its own confirmation with a row under it, and one more
// condition for Start.
class TfrmPlainRun : public TRunForm {
 public:
  TfrmPlainRun() : TRunForm("frmPlainRun", "Renumber Samples", TRunBackup::None) {
    NoteRow().Lines(3);
    SetConfirmCaption("Type &YES To Confirm Request:", 30);
    AddConfirmRow();
    fields.Add("Status &Messages:", memStatus).LabelUnits(30).Lines(6);
    FinishLayout();
  }
  TMemo memStatus{&pnlConfirm, "memStatus"};
  bool allowed = false;

  void cmdOKClick() override {}
  // This replaces the base rule instead of adding to it, so YES has to be asked for here as well.
  void UpdateStart() override { cmdOK.SetEnabled(allowed && edtYes.Text() == "YES"); }
};

// A run on the worker, without backup or batch pick.
class TfrmWorkerRun : public TRunForm {
 public:
  TfrmWorkerRun() : TRunForm("frmWorkerRun", "Number Samples", TRunBackup::None) {
    ModeFromTag({.Add = -1, .Change = -1, .Display = -1});  // a job form: closing asks nothing
    fields.Add("&Code:", edtCode).Width(TFieldWidth::Code);
    FinishLayout([this] { AddFields(fields); });
  }
  TEdit edtCode{&grpCriteria, "edtCode"};
  std::function<void(const TProgressSink&)> job;
  std::vector<std::string> seen;  // what the outcome saw of the dialog
  bool failed = false;

  void cmdOKClick() override {
    if (!Confirmed()) return;
    // The outcome gets a null pointer when the job ended well and the job's exception otherwise.
    // It notes the status, both buttons and the confirmation, which shows whether it ran before
    // the dialog was put back.
    RunOnWorker("Preparing...", job, [this](std::exception_ptr error) {
      failed = error != nullptr;
      seen.push_back(staMsg.Panel(0).Text);
      for (TButton* b : {&cmdOK, &cmdCancel}) seen.push_back(b->Enabled() ? "on" : "off");
      seen.push_back(edtYes.Text());
    });
  }
};

// Fields in blocks of the screen's own, no note, no confirmation.
class TfrmBlockRun : public TRunForm {
 public:
  TfrmBlockRun() : TRunForm("frmBlockRun", "Clear Samples", TRunBackup::None, {}, TRunNote::None) {
    grpRange.SetCaption("Range");
    fields.Add("&Code:", edtCode).Width(TFieldWidth::Code).Checked([this] {
      return edtCode.Text().empty() ? std::string("Field cannot be blank") : std::string();
    });
    SetConfirm(TRunConfirm::None);
    SetBlocks({&grpRange});
    FinishLayout([this] { AddFields(fields); });
  }
  // Declared before edtCode, which is handed its address: members are constructed in this order
  // and destroyed in reverse, so the box exists for as long as the edit does.
  TGroupBox grpRange{this, "grpRange"};
  TEdit edtCode{&grpRange, "edtCode"};
  using TRunForm::UpdateStart;
  void cmdOKClick() override {}
};

// Starts its tests with five known batch rows, of which RunBatches should offer two: B1 and B2 are
// GT and not hidden, while B3 is hidden, !!TEMP is temporary and D1 belongs to DI. B2 is inserted
// before B1, so the expected order B1, B2 is not the order of insertion.
class RunFormTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    Company().Exec("delete from batch");
    for (const char* row : {"'GT', 'B2', 'Second', False", "'GT', 'B1', 'First', False", "'GT', 'B3', 'Hidden', True",
                            "'GT', '!!TEMP', 'Temporary', False", "'DI', 'D1', 'Invoices', False"})
      Company().Exec(std::string("insert into batch (module, batchid, description, hide) values (") + row + ")");
  }
  // Searches the offered batches only, so a hidden one is not found. The -1 for that differs from
  // the 0 that BatchRecord gives when nothing is picked, so the two cannot match by accident.
  int32_t RecordOf(const std::string& id) {
    for (const TBatchChoice& b : RunBatches())
      if (b.Id == id) return b.Record;
    return -1;
  }
};

TEST_F(RunFormTest, StartWaitsForYesAndForEveryFieldToBeRight) {
  struct Case {
    std::string code, yes;
    bool start;
  };
  // YE and the empty text fail on the confirmation, while BAD fails on its field although YES is
  // typed. Pick has checked the fields before the code is typed, so that refusal has to come from
  // the dialog's own handling.
  const Case cases[] = {{"A1", "YES", true}, {"A1", "YE", false}, {"A1", "", false}, {"BAD", "YES", false}};
  for (const Case& c : cases) {
    TfrmSampleRun f;
    f.Show();
    f.Pick(true);
    Ui().Type(f.edtCode, c.code);
    Ui().Focus(f.edtYes);
    Ui().Type(f.edtYes, c.yes);
    EXPECT_EQ(f.cmdOK.Enabled(), c.start) << c.code << " " << c.yes;
    EXPECT_EQ(f.Confirmed(), c.start) << c.code << " " << c.yes;
  }
}

TEST_F(RunFormTest, ARunConfirmedByANumberStartsOnlyWithThatNumberTyped) {
  struct Case {
    std::string typed;
    bool start;
  };
  // The refused texts are one digit short, wrong in the last digit at full length, the usual YES,
  // and nothing. YES must fail here because the number takes its place.
  const Case cases[] = {{"000042", true}, {"00004", false}, {"000043", false}, {"YES", false}, {"", false}};
  for (const Case& c : cases) {
    TfrmSampleRun f;
    f.SetNumber("000042");
    f.Show();
    f.Pick(true);
    Ui().Type(f.edtCode, "A1");
    Ui().Focus(f.edtYes);
    Ui().Type(f.edtYes, c.typed);
    EXPECT_EQ(f.ConfirmText(), "000042");
    EXPECT_EQ(f.edtYes.MaxLength(), 6) << "the confirmation takes the number's length";
    EXPECT_EQ(f.cmdOK.Enabled(), c.start) << c.typed;
    EXPECT_EQ(f.Confirmed(), c.start) << c.typed;
  }
}

TEST_F(RunFormTest, TheBatchPickOffersTheOpenGlBatchesWithTheirDescriptions) {
  std::vector<std::string> ids;
  for (const TBatchChoice& b : RunBatches()) ids.push_back(b.Id);
  EXPECT_EQ(ids, (std::vector<std::string>{"B1", "B2"}));

  TfrmSampleRun f;
  f.Show();
  f.Pick(true);
  EXPECT_EQ(f.cboBatch.Text(), "B1");
  EXPECT_EQ(f.staBatchdesc.Text(), "First");
  EXPECT_EQ(f.BatchRecord(), RecordOf("B1"));
  Ui().Type(f.cboBatch, "B2");
  EXPECT_EQ(f.staBatchdesc.Text(), "Second");
  EXPECT_EQ(f.BatchRecord(), RecordOf("B2"));
  // Emptying the pick clears the description and gives record 0, no batch. The check then fails
  // because batchNeeded is still true.
  f.cboBatch.SetText("");
  EXPECT_EQ(f.staBatchdesc.Text(), "");
  EXPECT_EQ(f.BatchRecord(), 0);
  EXPECT_FALSE(f.CheckAllFields());
  EXPECT_EQ(f.cboBatch.Hint(), SBatchMustBeSelected);
  // The code is empty too but passes its own check, so the missing batch was the only fault and
  // the next check succeeds.
  f.batchNeeded = false;
  EXPECT_TRUE(f.CheckAllFields());

  TfrmSampleRun hidden;
  hidden.Show();
  hidden.Pick(false);
  EXPECT_FALSE(hidden.cboBatch.Visible());
  EXPECT_FALSE(hidden.staBatchdesc.Visible());
  EXPECT_EQ(hidden.BatchRecord(), 0);
}

TEST_F(RunFormTest, ARunReportsOnTheStatusBarAndPutsTheDialogBack) {
  TfrmSampleRun f;
  f.Show();
  f.Pick(true);
  // The job runs within the click, so seen is complete when Click returns. Reading the panel on
  // both sides of Status shows that the opening text stood before the job began and that a new
  // status appears at once.
  f.job = [&f](const TProgressSink& p) {
    f.seen.push_back(f.staMsg.Panel(0).Text);
    p.Status("Posting...");
    p.Gauge(40);
    f.seen.push_back(f.staMsg.Panel(0).Text);
    for (TButton* b : {&f.cmdOK, &f.cmdCancel, &f.cmdBackup}) f.seen.push_back(b->Enabled() ? "on" : "off");
    f.seen.push_back(p.Cancelled() ? "cancelled" : "running");
  };
  Ui().Type(f.edtCode, "A1");
  Ui().Focus(f.edtYes);
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  // The first six entries come from the job and the last from the report, which still finds the
  // job's status in place of Ready although the dialog is no longer busy.
  EXPECT_EQ(f.seen, (std::vector<std::string>{"Preparing...", "Posting...", "off", "off", "off", "running",
                                               "report: Posting... idle"}));
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
  EXPECT_EQ(f.edtYes.Text(), "");
  // The emptied confirmation takes Start away again, so a second run needs YES typed anew.
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_TRUE(f.cmdCancel.Enabled());
  EXPECT_TRUE(f.cmdBackup.Enabled());

  // A failing job: its exception passes on once the dialog is back, and nothing is reported.
  f.seen.clear();
  f.job = [](const TProgressSink& p) {
    p.Status("Posting...");
    throw std::runtime_error("disk full");
  };
  Ui().Type(f.edtYes, "YES");
  // Called directly, so the exception reaches EXPECT_THROW without passing through the scripted
  // click.
  EXPECT_THROW(f.cmdOKClick(), std::runtime_error);
  EXPECT_TRUE(f.seen.empty());
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
  EXPECT_EQ(f.edtYes.Text(), "");
  EXPECT_TRUE(f.cmdCancel.Enabled());
  EXPECT_TRUE(f.cmdBackup.Enabled());
}

TEST_F(RunFormTest, ARunWithoutBackupOrBatchHidesThemAndKeepsItsOwnConfirmationAndStartRule) {
  TfrmPlainRun f;
  f.Show();
  EXPECT_FALSE(f.cmdBackup.Visible());
  EXPECT_FALSE(f.cboBatch.Visible());
  EXPECT_FALSE(f.staBatchdesc.Visible());
  EXPECT_EQ(f.fields.RowOf(f.memMsg)->Place.Lines, 3);
  const TFieldRow* confirm = f.fields.RowOf(f.edtYes);
  ASSERT_NE(confirm, nullptr);
  ASSERT_NE(confirm->Label, nullptr);
  EXPECT_EQ(confirm->Label->Caption(), "Type &YES To Confirm Request:");
  EXPECT_GT(f.memStatus.Top(), f.edtYes.Top()) << "the row under the confirmation";
  Ui().Type(f.edtYes, "YES");
  EXPECT_FALSE(f.cmdOK.Enabled()) << "the screen's own condition";
  f.allowed = true;
  // Setting allowed updates nothing by itself; clearing and retyping YES makes the dialog work out
  // Start again.
  f.edtYes.SetText("");
  Ui().Type(f.edtYes, "YES");
  EXPECT_TRUE(f.cmdOK.Enabled());
}

TEST_F(RunFormTest, ARunOnTheWorkerHoldsTheDialogUntilItEndsThenReportsAndPutsItBack) {
  TfrmWorkerRun f;
  f.Show();
  // The worker fulfils reached once it is inside the job, then waits for release. The checks in
  // between therefore see a run that is surely under way, without any timing.
  std::promise<void> reached, release;
  // A shared future can be copied, which the job needs: std::function takes only copyable
  // callables, and a plain std::future is not one.
  std::shared_future<void> go = release.get_future().share();
  f.job = [&reached, go](const TProgressSink& p) {
    reached.set_value();
    go.wait();
    p.Status("Numbered 2 Of 2");
    p.Gauge(100);
  };
  Ui().Type(f.edtCode, "A1");
  Ui().Focus(f.edtYes);
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  reached.get_future().wait();
  EXPECT_TRUE(f.trdSub.Running());
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Preparing...");
  EXPECT_FALSE(f.grpCriteria.Enabled());
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_FALSE(f.cmdCancel.Enabled());
  EXPECT_FALSE(f.Confirmed()) << "no second run while one goes on";
  EXPECT_FALSE(f.CloseQuery());
  release.set_value();
  // The outcome fills failed and seen, so they are read only after this wait.
  Ui().WaitForWorker(f.trdSub);
  EXPECT_FALSE(f.failed);
  EXPECT_EQ(f.seen, (std::vector<std::string>{"Numbered 2 Of 2", "off", "off", "YES"}));
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
  EXPECT_EQ(f.edtYes.Text(), "");
  EXPECT_TRUE(f.grpCriteria.Enabled());
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_TRUE(f.cmdCancel.Enabled());
  EXPECT_TRUE(f.CloseQuery());

  // A failing job: the outcome receives the failure, and the dialog is put back.
  f.seen.clear();
  // This job throws before sending any status, so the outcome still finds the opening text on the
  // panel. The exception arrives there as a pointer and does not come out of the click.
  f.job = [](const TProgressSink&) { throw std::runtime_error("disk full"); };
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  Ui().WaitForWorker(f.trdSub);
  EXPECT_TRUE(f.failed);
  EXPECT_EQ(f.seen, (std::vector<std::string>{"Preparing...", "off", "off", "YES"}));
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
  EXPECT_TRUE(f.cmdCancel.Enabled());
}

TEST_F(RunFormTest, ADialogWithoutNoteOrConfirmationStandsItsFieldsInItsOwnBlocks) {
  TfrmBlockRun f;
  f.Show();
  EXPECT_FALSE(f.memMsg.Visible());
  EXPECT_FALSE(f.grpCriteria.Visible());
  EXPECT_FALSE(f.edtYes.Visible());
  EXPECT_EQ(f.fields.RowOf(f.memMsg), nullptr);
  EXPECT_EQ(f.fields.RowOf(f.edtYes), nullptr);
  EXPECT_LT(f.grpRange.Top() + f.grpRange.Height(), f.cmdOK.Top());
  Ui().Type(f.edtCode, "A1");
  // The marks are refreshed first and Start second, as in Pick above; the same pair is repeated
  // after the code is emptied.
  f.CheckAllFields();
  f.UpdateStart();
  EXPECT_TRUE(f.cmdOK.Enabled()) << "Start without YES";
  f.edtCode.SetText("");
  f.CheckAllFields();
  f.UpdateStart();
  EXPECT_FALSE(f.cmdOK.Enabled()) << "but not with a field marked";
}

}  // namespace
}  // namespace tb
