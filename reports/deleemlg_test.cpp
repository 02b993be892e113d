// The e-mail log's removal on a real company: a run of twenty messages is one run of the log
// browse's query and goes whole; date ranges are chosen to the second by bound values; the
// dialog's confirmation rules.
#include "reports/deleemlg.h"
#include "reports/mainemlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/screens.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"

namespace tb {
namespace {

using testing_sql::IntOf;

// Gives each test a company with an empty screen registry holding just the log browse, plus
// helpers that log messages, count runs and drive the dialog by script.
class EmailLogDeleteTest : public TCompanyTest {
 protected:
  // The browse test grants its user these same two module codes, so they have to be in the
  // company's catalogue.
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules.push_back("5000245");
    o.CatalogueModules.push_back("5000250");
    return o;
  }
  // The screens are cleared before the browse is registered, so that nothing left by another test
  // remains. RunScreen later finds the browse by its class name.
  void SetUp() override {
    TCompanyTest::SetUp();
    ClearScreens();
    RegisterEmailLogScreen();
  }
  void TearDown() override {
    ClearScreens();
    TCompanyTest::TearDown();
  }
  // All rows of one call share the send time, which makes them a single run. The party is record 1
  // and the document record 4, so a test that checks names or document types must supply matching
  // rows.
  void Log(TDateTime sent, int messages) {
    for (int i = 0; i < messages; ++i)
      RunSql("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status) values "
             "(:dSent, 1, 4, 'a@example.com', 1, 'Sent')",
             {{"dSent", Variant::FromDate(sent)}});
  }
  // Builds a time in June 2024, precise to the second.
  static TDateTime At(int day, int h, int m, int s) { return EncodeDate(2024, 6, day) + EncodeTime(h, m, s, 0); }
  // Opens the browse's queries afresh for each count, so earlier deletions show, and reads the
  // count before closing them again.
  int Runs() {
    OpenQueries("emaillog", true);
    TTabraQuery* runs = FindSharedQuery("qryEmloghdr");
    const int n = runs->RecordCount();
    OpenQueries("emaillog", false);
    return n;
  }
  // Opens the dialog on the run; script runs while it is shown.
  void Dialog(TDateTime run, const std::function<void(TfrmDeleemaillog&)>& script) {
    auto form = TForm::Create<TfrmDeleemaillog>(run);
    // The script is registered first because ShowModal returns only after the dialog has closed.
    Ui().OnModal("frmDeleemaillog", [&](TForm& f) { script(static_cast<TfrmDeleemaillog&>(f)); });
    form->ShowModal();
  }
};

// Twenty messages with one send time form one run, and a message a second later forms another,
// which must survive the deletion.
TEST_F(EmailLogDeleteTest, ARunOfTwentyIsOneRunAndGoesWhole) {
  Log(At(10, 9, 30, 15), 20);
  Log(At(10, 9, 30, 16), 1);
  EXPECT_EQ(Runs(), 2);
  // The dialog only ever sets this flag to true, so it is cleared here to make the later check
  // meaningful.
  SettingsBlock[slot::EmailLogsDeleted] = Variant(false);
  // The answer is queued beforehand, since the question appears while the script's click is still
  // running.
  Ui().Answer(TModalResult::Yes);
  Dialog(At(10, 9, 30, 15), [&](TfrmDeleemaillog& f) {
    EXPECT_EQ(f.Caption(), "Delete Email Logs");
    EXPECT_TRUE(f.rdbCurrent.Checked());
    EXPECT_TRUE(f.cmdDelete.Enabled());
    Ui().Click(f.cmdDelete);
  });
  EXPECT_EQ(Ui().Messages()[0].Text, "Are you sure you want to delete this email log?");
  EXPECT_EQ(Ui().LastMessage().Text, "20 Records Were Successfully Deleted");
  EXPECT_TRUE(SettingsBlock[slot::EmailLogsDeleted].AsBoolean());
  EXPECT_EQ(Company().RowCount("emaillog"), 1);
  EXPECT_EQ(Runs(), 1);
}

// Places rows on both bounds and one second outside each of them. The rows of 00:00:01 on the 1st
// and 23:59:59 on the 15th go; the two midnight rows stay.
TEST_F(EmailLogDeleteTest, RangesTakeWholeSecondsAtBothEnds) {
  Log(At(1, 0, 0, 0), 1);
  Log(At(1, 0, 0, 1), 1);
  Log(At(15, 23, 59, 59), 1);
  Log(At(16, 0, 0, 0), 1);
  EXPECT_EQ(DeleteEmailLogRange(At(1, 0, 0, 1), At(15, 23, 59, 59)), 2);
  EXPECT_EQ(Company().RowCount("emaillog"), 2);
  // The extra 400 milliseconds are cut off before the comparison, so the row stored at exactly
  // midnight is still found.
  EXPECT_EQ(DeleteEmailLogRun(At(16, 0, 0, 0) + EncodeTime(0, 0, 0, 400)), 1);
  EXPECT_EQ(EmailLogsDeletedText(1), "1 Record Was Successfully Deleted");
  EXPECT_EQ(EmailLogsNotDeletedText(true), "The email logs could not be deleted at this time. Please try again.");
}

// Takes one dialog through a missing confirmation, a reversed range and an ordered but empty
// range, with three logged rows that must all remain.
TEST_F(EmailLogDeleteTest, ARangeNeedsYesAndOrderedDatesAndAnEmptyOneDeletesNothing) {
  Log(At(10, 9, 0, 0), 3);
  SettingsBlock[slot::EmailLogsDeleted] = Variant(false);
  Ui().Answer(TModalResult::Yes);
  Dialog(At(10, 9, 0, 0), [&](TfrmDeleemaillog& f) {
    Ui().Click(f.rdbRange);
    EXPECT_FALSE(f.cmdDelete.Enabled());
    // Typed in lower case and turned into capitals by the field. The default dates are in order,
    // so the confirmation alone enables Delete.
    Ui().Type(f.edtYes, "yes");
    EXPECT_EQ(f.edtYes.Text(), "YES");
    EXPECT_TRUE(f.cmdDelete.Enabled());
    // An ending before the starting date cannot be confirmed.
    f.dtpStart.SetDate(At(20, 0, 0, 1));
    // The end now lies two seconds before the start. Setting dates from code is not the same as
    // leaving the field, so the focus moves into the picker and out again to run its check.
    f.dtpEnd.SetDate(At(19, 23, 59, 59));
    Ui().Focus(f.dtpEnd);
    Ui().Focus(f.edtYes);
    // The mark is on the ending date because that picker was the one left.
    EXPECT_TRUE(f.IsMarked(f.dtpEnd));
    EXPECT_EQ(f.dtpEnd.Hint(), "Ending date must be later than or equal to the starting date");
    EXPECT_FALSE(f.cmdDelete.Enabled());
    // A range in order with no rows in it.
    f.dtpEnd.SetDate(At(30, 23, 59, 59));
    // Leaving the picker again judges the corrected pair, and Delete is enabled without YES being
    // typed a second time.
    Ui().Focus(f.dtpEnd);
    Ui().Focus(f.edtYes);
    EXPECT_TRUE(f.cmdDelete.Enabled());
    Ui().Click(f.cmdDelete);
  });
  EXPECT_EQ(Ui().Messages()[0].Text,
            "Are you sure you want to delete the email logs from 20/06/2024 00:00:01 To 30/06/2024 23:59:59?");
  EXPECT_EQ(Ui().LastMessage().Text, "0 Records Were Successfully Deleted");
  // Nothing was deleted, so the flag stays false even though the dialog reported success.
  EXPECT_FALSE(SettingsBlock[slot::EmailLogsDeleted].AsBoolean());
  // The run the dialog was opened on also stays, because the range was chosen instead of the
  // current record.
  EXPECT_EQ(Company().RowCount("emaillog"), 3);
}

// Follows the whole path from the browse: move to the older run, open the deletion dialog from
// there, confirm, and see the list of runs shrink.
TEST_F(EmailLogDeleteTest, TheBrowseShowsRunsAndDeletesTheCurrentOne) {
  // Record 4 matches the document record that Log writes, which is how the run comes to show
  // "Invoice".
  Company().Exec("insert into emailcnt (record, code, doctype, subject, content) values "
                 "(4, 'inv', 'Invoice', 's', 'c')");
  // A user with the right to delete e-mail logs.
  Company().Exec("update mnpsmain set modules='_5000245_5000250_'");
  // The user has to be set before the screen opens, so that the rights granted above belong to the
  // one running it.
  CurrentUserRecord = IntOf("select min(record) from mnpsmain");
  Company().Exec("insert into ardata (arpcode, arpname) values ('D9', 'NINE')");
  Log(At(10, 9, 30, 15), 20);
  Log(At(11, 8, 0, 0), 2);
  Ui().Answer(TModalResult::Yes);
  Ui().OnModal("frmMainemaillog", [&](TForm& form) {
    auto& f = static_cast<TfrmMainemaillog&>(form);
    EXPECT_EQ(f.Caption(), "Manage Email Logs");
    TTabraQuery* runs = FindSharedQuery("qryEmloghdr");
    TTabraQuery* messages = FindSharedQuery("qryEmlogdet");
    ASSERT_EQ(runs->RecordCount(), 2);
    // The run of the 11th was logged last but comes first, as the browse lists the newest run on
    // top.
    EXPECT_EQ(runs->FieldByName("cdatesent")->AsString(), "2024-06-11 08:00:00");
    EXPECT_EQ(runs->FieldByName("doctype")->AsString(), "Invoice");
    EXPECT_EQ(messages->RecordCount(), 2);
    runs->Next();
    // Moving the query from code is followed by this call so that the message list switches to the
    // run of twenty.
    f.RunChanged();
    EXPECT_EQ(messages->RecordCount(), 20);
    EXPECT_EQ(messages->FieldByName("arpcode")->AsString(), "D1");
    // Registered before the click, because that click opens the dialog and waits for it. The
    // dialog starts on the current record, so its Delete button can be pressed at once.
    Ui().OnModal("frmDeleemaillog", [&](TForm& d) { Ui().Click(static_cast<TfrmDeleemaillog&>(d).cmdDelete); });
    Ui().Click(f.cmdDelete);
    // Read while the browse is still open, so it also shows that the list was refreshed after the
    // deletion.
    EXPECT_EQ(runs->RecordCount(), 1);
    Ui().Click(f.cmdClose);
  });
  RunScreen("TfrmMainemaillog", 0);
  EXPECT_EQ(Ui().LastMessage().Text, "20 Records Were Successfully Deleted");
  EXPECT_EQ(Company().RowCount("emaillog"), 2);
}

// Both runs name party record 1. Only the creditor flag decides whether that means C1 or D1, and
// the column captions must follow it as the current run changes.
TEST_F(EmailLogDeleteTest, ACreditorsRunNamesCreditorsAndShowsTheCreditor) {
  Company().Exec("insert into ardata (arpcode, arpname) values ('D1', 'DEBTOR ONE')");
  Company().Exec("insert into apdata (arpcode, arpname) values ('C1', 'CREDITOR ONE')");
  Log(At(10, 9, 0, 0), 1);
  RunSql("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status, creditor) values "
         "(:dSent, 1, 3, 'c@example.com', 1, 'Sent', true)",
         {{"dSent", Variant::FromDate(At(11, 9, 0, 0))}});
  Ui().OnModal("frmMainemaillog", [&](TForm& form) {
    auto& f = static_cast<TfrmMainemaillog&>(form);
    TTabraQuery* runs = FindSharedQuery("qryEmloghdr");
    TTabraQuery* messages = FindSharedQuery("qryEmlogdet");
    // Newest first: the creditors' run.
    EXPECT_EQ(f.grdMessages.ColumnCaption(0), "Creditor Code");
    EXPECT_EQ(f.grdMessages.ColumnCaption(1), "Creditor's Name");
    EXPECT_EQ(messages->FieldByName("arpcode")->AsString(), "C1");
    runs->Next();
    f.RunChanged();
    EXPECT_EQ(f.grdMessages.ColumnCaption(0), "Debtor Code");
    EXPECT_EQ(f.grdMessages.ColumnCaption(1), "Debtor's Name");
    EXPECT_EQ(messages->FieldByName("arpcode")->AsString(), "D1");
    Ui().Click(f.cmdClose);
  });
  RunScreen("TfrmMainemaillog", 0);
}

// Checks that typing overwrites an old entry of full length, even with nothing selected.
TEST_F(EmailLogDeleteTest, TypingInTheYesFieldReplacesTheOldText) {
  Log(At(10, 9, 0, 0), 1);
  Dialog(At(10, 9, 0, 0), [&](TfrmDeleemaillog& f) {
    Ui().Click(f.rdbRange);
    f.edtYes.SetText("NOX");
    Ui().Focus(f.edtYes);
    // Dropping the selection and putting the caret at the start leaves overwriting as the only way
    // in: the field holds its maximum of three characters, so inserted letters would have no room.
    f.edtYes.SetSelLength(0);
    f.edtYes.SetSelStart(0);
    Ui().Type(f.edtYes, "yes");
    EXPECT_EQ(f.edtYes.Text(), "YES");
    EXPECT_TRUE(f.cmdDelete.Enabled());
    // Leaves by Cancel, so the dialog closes without a question or a deletion.
    Ui().Click(f.cmdCancel);
  });
}

}  // namespace
}  // namespace tb
