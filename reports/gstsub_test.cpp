// GST submissions: the period rules, the proposal of a new row, the checks, the save, and the
// lock date the list sets when it closes, on a real company.
#include "reports/gstsub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/companysqltest.h"
#include "app/services/applookups.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

TEST(GstSubRules, PeriodsFollowTheMonthsOfAReturn) {
  // FromStart chooses which of the two period functions gets the date; From and To are the period
  // expected back.
  struct Case {
    bool FromStart;
    TDateTime Date;
    int Months;
    TDateTime From, To;
  };
  // The third and fourth cases meet the 01/04/2015 floor, one through each function, and both end
  // on 30/06/2015. The last one crosses a year end into a leap February.
  const std::vector<Case> cases = {
      {true, D(2018, 2, 15), 3, D(2018, 2, 1), D(2018, 4, 30)},
      {false, D(2018, 6, 10), 3, D(2018, 4, 1), D(2018, 6, 30)},
      {true, D(2015, 1, 20), 3, D(2015, 4, 1), D(2015, 6, 30)},
      {false, D(2015, 5, 31), 3, D(2015, 4, 1), D(2015, 6, 30)},
      {true, D(2018, 5, 31), 1, D(2018, 5, 1), D(2018, 5, 31)},
      {true, D(2019, 12, 1), 3, D(2019, 12, 1), D(2020, 2, 29)},
  };
  for (const Case& c : cases) {
    const TGstSubPeriod p = c.FromStart ? GstSubPeriodFromStart(c.Date, c.Months) : GstSubPeriodFromEnd(c.Date, c.Months);
    EXPECT_EQ(p.From, c.From);
    EXPECT_EQ(p.To, c.To);
  }
  // A matching length gives no message. Four months against 3 gives the plural text, two against 1
  // the singular.
  EXPECT_EQ(GstSubPeriodMessage({D(2018, 1, 1), D(2018, 3, 31)}, 3), "");
  EXPECT_EQ(GstSubPeriodMessage({D(2018, 1, 1), D(2018, 4, 30)}, 3), "The tax periods cannot exceed 3 months");
  EXPECT_EQ(GstSubPeriodMessage({D(2018, 1, 1), D(2018, 2, 28)}, 1), "The tax periods cannot exceed 1 month");
  // The boundary: one day before the end is refused, the end itself is accepted.
  EXPECT_EQ(GstSubDateMessage(D(2018, 6, 29), D(2018, 6, 30)), SGstSubBeforeTo);
  EXPECT_EQ(GstSubDateMessage(D(2018, 6, 30), D(2018, 6, 30)), "");
}

TEST(GstSubRules, ANewRowProposesTheCurrentPeriod) {
  const TGstSubmission row = NewGstSubmission(D(2018, 5, 31), 1);
  EXPECT_EQ(row.Period.From, D(2018, 5, 1));
  EXPECT_EQ(row.Period.To, D(2018, 5, 31));
  // Fifteen days after the period's end of 31/05/2018.
  EXPECT_EQ(row.SubDate, D(2018, 6, 15));
  EXPECT_EQ(row.TaxAmount, Currency::FromInt(1));
  EXPECT_EQ(row.Reference, "*CHANGE ME*");
  EXPECT_FALSE(row.ClaimCf);
  const TGstSubmission quarter = NewGstSubmission(D(2018, 5, 31), 3);
  EXPECT_EQ(quarter.Period.From, D(2018, 3, 1));
  EXPECT_EQ(quarter.Period.To, D(2018, 5, 31));
  // Two months back from 10/04/2015 would be in February, so the floor supplies the start.
  EXPECT_EQ(NewGstSubmission(D(2015, 4, 10), 3).Period.From, D(2015, 4, 1));
}

// Shares the setup of two quarters among the tests that walk the list with the navigator.
class GstSubmissions : public TCompanySqlTest {
protected:
  // Two quarters' submissions, "REF-1" and "REF-2" (tax -250), and the list showing the first;
  // answers the two record numbers.
  std::pair<int32_t, int32_t> ListTwoReferencedSubmissions(TfrmGstsub& list) {
    CurrentUserRecord = Int("select min(record) from mnpsmain");
    TGstSubmission a = NewGstSubmission(D(2018, 3, 31), 3);
    a.Reference = "REF-1";
    const int32_t first = SaveGstSubmission(a, 0);
    TGstSubmission b = NewGstSubmission(D(2018, 6, 30), 3);
    b.Reference = "REF-2";
    b.TaxAmount = Currency::FromInt(-250);
    const int32_t second = SaveGstSubmission(b, 0);
    list.SetTag(code::GstSubmissionDataManage);
    list.Show();
    // A fatal ASSERT needs a function that returns void, and this one returns the record numbers.
    // The tests that call it therefore look at HasFailure and stop themselves.
    EXPECT_TRUE(list.ReloadAndLocate(first));
    return {first, second};
  }
};

// Goes through the duplicate check, an update and the lock date in one company. The lock date is
// read after closing the list with two, one and no submissions.
TEST_F(GstSubmissions, DuplicatesAreRefusedAndTheListSetsTheLockDateWhenClosed) {
  TGstSubmission a = NewGstSubmission(D(2018, 3, 31), 3);
  const int32_t first = SaveGstSubmission(a, 0);
  TGstSubmission b = NewGstSubmission(D(2018, 6, 30), 3);
  b.TaxAmount = Currency::FromInt(-250);
  b.ClaimCf = true;
  const int32_t second = SaveGstSubmission(b, 0);
  EXPECT_GT(second, first);
  // 01/01/2018 is the start of the first submission: a new row clashes with it, the first row does
  // not clash with itself, and moving the second row there does.
  EXPECT_EQ(GstSubDuplicateMessage(D(2018, 1, 1), 0), SGstSubDuplicate);
  EXPECT_EQ(GstSubDuplicateMessage(D(2018, 1, 1), first), "");
  EXPECT_EQ(GstSubDuplicateMessage(D(2018, 1, 1), second), SGstSubDuplicate);
  EXPECT_EQ(GstSubDuplicateMessage(D(2018, 7, 1), 0), "");
  EXPECT_EQ(Sum("select taxamt from gstsub where record=" + std::to_string(second)), Currency::FromInt(-250));
  b.Reference = "REF-2";
  // A nonzero record updates in place and answers the same number.
  EXPECT_EQ(SaveGstSubmission(b, second), second);
  EXPECT_EQ(Text("select subtranno from gstsub where record=" + std::to_string(second)), "REF-2");

  // A new list is opened and closed each time, because it is the close handler that renews the
  // lock date.
  const auto closeList = [] {
    auto list = TForm::Create<TfrmGstsub>();
    list->SetTag(code::GstSubmissionDataManage);
    list->Show();
    list->Close();
  };
  closeList();
  EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), D(2018, 6, 30));
  // Deleted by a plain statement, so the list opened next has to find the new latest submission in
  // the table.
  Run("delete from gstsub where record=" + std::to_string(second));
  closeList();
  EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), D(2018, 3, 31));
  Run("delete from gstsub");
  closeList();
  // With no submission left, the lock date falls back to 31/12/1980.
  EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), D(1980, 12, 31));
}

// Deletes through the list's own command, latest submission first. The lock date must stay at
// 30/06/2018 while the list is open, then move to 31/03/2018, and to 31/12/1980 once the table is
// empty.
TEST_F(GstSubmissions, DeletingTheLatestThroughTheListMovesTheLockDateBackOnClosing) {
  CurrentUserRecord = Int("select min(record) from mnpsmain");
  // Gives the user the codes for managing and deleting, written as one text with an underscore
  // before, between and after them.
  Run("update mnpsmain set modules=:m where record=:r",
      {{"m", Variant("_" + std::to_string(code::GstSubmissionDataManage) + "_" +
                     std::to_string(code::GstSubmissionDataDelete) + "_")},
       {"r", Variant(CurrentUserRecord)}});
  const int32_t first = SaveGstSubmission(NewGstSubmission(D(2018, 3, 31), 3), 0);
  const int32_t latest = SaveGstSubmission(NewGstSubmission(D(2018, 6, 30), 3), 0);
  // Set by hand, since SaveGstSubmission does not touch the lock date.
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(D(2018, 6, 30));
  // A failed ASSERT inside leaves the lambda only; the test itself goes on after it.
  const auto deleteThroughList = [&](int32_t record) {
    auto list = TForm::Create<TfrmGstsub>();
    list->SetTag(code::GstSubmissionDataManage);
    list->Show();
    ASSERT_TRUE(list->ReloadAndLocate(record));
    // Prepared before the command runs, as the question is asked while DeleteCurrent is at work.
    Ui().Answer(TModalResult::Yes);
    list->DeleteCurrent();
    EXPECT_EQ(Ui().LastMessage().Text, SGstSubDelete);
    EXPECT_EQ(Int("select count(*) from gstsub where record=:r", {{"r", Variant(record)}}), 0);
    // Entry keeps the old lock until the list closes.
    EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), D(2018, 6, 30));
    list->Close();
  };
  deleteThroughList(latest);
  EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), D(2018, 3, 31));
  // Closing the first list moved the date to 31/03/2018. It is put back because the lambda expects
  // 30/06/2018 until the list closes.
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(D(2018, 6, 30));
  deleteThroughList(first);
  EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), D(1980, 12, 31));
}

// Shows the first submission, steps to the second and back, and compares the fields after each
// move.
TEST_F(GstSubmissions, TheDisplayedRowWalksTheListWithItsNavigator) {
  auto list = TForm::Create<TfrmGstsub>();
  const int32_t first = ListTwoReferencedSubmissions(*list).first;
  if (HasFailure()) return;
  auto form = TForm::Create<TfrmGstsubdet>(first);
  form->SetTag(code::GstSubmissionDataDisplay);
  form->Show();
  EXPECT_EQ(form->Caption(), "Displaying GST Submission Data");
  EXPECT_FALSE(form->cmdOK.Visible());
  ASSERT_TRUE(form->dbNav.Visible());
  EXPECT_EQ(form->edtSubtranno.Text(), "REF-1");
  form->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(form->edtSubtranno.Text(), "REF-2");
  // The dates and the amount are compared as well as the reference, to show that the whole row was
  // loaded.
  EXPECT_EQ(form->datTaxdate1.Date(), D(2018, 4, 1));
  EXPECT_EQ(form->edtTaxamt.Value(), Currency::FromInt(-250));
  form->dbNav.UserClickButton(TNavigateBtn::First);
  EXPECT_EQ(form->edtSubtranno.Text(), "REF-1");
  // Closed before the list, whose query the navigator uses.
  form->Close();
  list->Close();
}

// Displayed from the list, the navigator moves onto a submission another workstation (a real
// second process) deleted after the list was read: the user is told, the list is read again and
// the submission shown before stays shown, never an empty one.
TEST_F(GstSubmissions, TheNavigatorSaysSoWhenItReachesASubmissionDeletedElsewhere) {
  auto list = TForm::Create<TfrmGstsub>();
  const int32_t second = ListTwoReferencedSubmissions(*list).second;
  if (HasFailure()) return;
  // Shows that the callback below ran; otherwise a detail form that did not open would leave its
  // checks unnoticed.
  bool shown = false;
  // The Display button opens the detail form modally, so the checks run inside this callback,
  // which is registered before the click. It has to end by clicking Cancel, or the form would stay
  // open.
  Ui().OnModal("frmGstsubdet", [&](TForm& f) {
    auto& form = static_cast<TfrmGstsubdet&>(f);
    shown = true;
    EXPECT_EQ(form.edtSubtranno.Text(), "REF-1");
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), "delete from gstsub where record=" + std::to_string(second));
    // Drops earlier messages, so the comparison below sees the navigator's warning alone.
    Ui().ClearMessages();
    form.dbNav.UserClickButton(TNavigateBtn::Next);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGstSubGoneElsewhere});
    EXPECT_EQ(form.edtSubtranno.Text(), "REF-1");
    EXPECT_EQ(form.datTaxdate1.Date(), D(2018, 1, 1));
    // The list held two rows when it was first read, so a count of one means it was read again.
    EXPECT_EQ(list->ListQuery().RecordCount(), 1) << "the list read again";
    Ui().Click(form.cmdCancel);
  });
  Ui().Click(list->cmdDisplay);
  EXPECT_TRUE(shown);
  list->Close();
}

// Follows one adding session: the proposal, a typed start, a typed end, a refused submission date,
// a save, and then a second entry that clashes with the first.
TEST_F(GstSubmissions, TheDetailFormProposesChecksAndSaves) {
  // Set before Show, because the form reads the number of months when it is first shown.
  Run("update prefer set gstretnmonth=3");
  ProgramDate = D(2018, 5, 31);
  auto form = TForm::Create<TfrmGstsubdet>();
  form->SetTag(code::GstSubmissionDataAdd);
  form->Show();
  EXPECT_EQ(form->Caption(), "Adding GST Submission Data (Count: 1)");
  // Two months back from May 2018, as the return covers three months.
  EXPECT_EQ(form->datTaxdate1.Date(), D(2018, 3, 1));
  EXPECT_EQ(form->edtSubtranno.Text(), "*CHANGE ME*");
  form->datTaxdate1.SetDate(D(2018, 2, 15));
  form->datTaxdate1Exit();
  EXPECT_EQ(form->datTaxdate1.Date(), D(2018, 2, 1));
  EXPECT_EQ(form->datTaxdate2.Date(), D(2018, 4, 30));
  form->datTaxdate2.SetDate(D(2018, 6, 10));
  form->datTaxdate2Exit();
  // A typed end of 10/06/2018 means the quarter that ends in June, so the start moves from
  // February to April.
  EXPECT_EQ(form->datTaxdate1.Date(), D(2018, 4, 1));
  EXPECT_EQ(form->datTaxdate2.Date(), D(2018, 6, 30));
  // The proposed submission date (15/06) is before the new end.
  EXPECT_EQ(form->datSubdate.Hint(), SGstSubBeforeTo);
  // Later than the end of 30/06/2018, so the date no longer stops OK.
  form->datSubdate.SetDate(D(2018, 7, 15));
  form->cmdOKClick();
  EXPECT_EQ(Int("select count(*) from gstsub where taxdate1='2018-04-01'"), 1);
  // A count of 2 means the save went through and the form is ready for the next entry.
  EXPECT_EQ(form->Caption(), "Adding GST Submission Data (Count: 2)");
  // The next proposal starts on the same day: a duplicate.
  form->datTaxdate1.SetDate(D(2018, 4, 1));
  form->datTaxdate1Exit();
  EXPECT_EQ(form->datTaxdate1.Hint(), SGstSubDuplicate);
  // A field marked with a message keeps OK disabled.
  EXPECT_FALSE(form->cmdOK.Enabled());
  // A positive amount carries nothing forward.
  form->chkClaimcf.SetChecked(true);
  // The amount is the 1.00 of the new proposal, so the tick set above is taken back and the box
  // disabled.
  form->chkClaimcfEnter();
  EXPECT_FALSE(form->chkClaimcf.Checked());
  EXPECT_FALSE(form->chkClaimcf.Enabled());
  // Dates were typed since the last save, so closing asks whether to discard them.
  Ui().Answer(TModalResult::Yes);
  form->Close();
}

// Two workstations on one company open the same submission for change: this one types a new
// reference; the other one (a real second process) runs the statement and commits; then this one
// saves.
TEST_F(GstSubmissions, ASubmissionChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // Each case is one statement run by the other workstation, together with the message and the
  // stored reference expected after this form's save.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's ("#": the submission's record)
    const char* Message;  // "" for none: saved
    const char* Reference;  // as stored after the save ("" for none)
  } cases[] = {
      {"its amount", "update gstsub set taxamt=99 where record=#", SRecordChangedElsewhere, "REF-1"},
      {"deleted", "delete from gstsub where record=#", SRecordDeletedElsewhere, ""},
      {"another submission", "update gstsub set taxamt=99 where record<>#", "", "REF-MINE"},
  };
  CurrentUserRecord = Int("select min(record) from mnpsmain");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The case before has changed or deleted rows, so each one starts from an empty table.
    Run("delete from gstsub");
    TGstSubmission a = NewGstSubmission(D(2018, 3, 31), 3);
    a.Reference = "REF-1";
    const int32_t record = SaveGstSubmission(a, 0);
    // The row that the third statement changes. A change to it must not stop the save of the
    // submission that is open.
    SaveGstSubmission(NewGstSubmission(D(2018, 6, 30), 3), 0);
    Ui().ClearMessages();
    auto form = TForm::Create<TfrmGstsubdet>(record);
    form->SetTag(code::GstSubmissionDataChange);
    form->Show();
    form->edtSubtranno.SetText("REF-MINE");
    std::string sql = c.Sql;
    // Replaces the first # only; each statement holds exactly one.
    sql.replace(sql.find('#'), 1, std::to_string(record));
    // Runs after Show, when the form has kept its copy of the row, and before the save that is
    // compared with that copy.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    form->cmdOKClick();
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    // A refused save must not write REF-MINE over the changed row, nor bring the deleted row back.
    EXPECT_EQ(Text("select subtranno from gstsub where record=:n", {{"n", Variant(record)}}), c.Reference);
    if (message == SRecordChangedElsewhere) {
      EXPECT_EQ(form->edtSubtranno.Text(), "REF-1") << "the submission as stored";
      EXPECT_EQ(form->edtTaxamt.Value(), Currency::FromInt(99));
      // The reloaded values count as stored, not as edits.
      EXPECT_FALSE(form->FieldsChanged());
    }
    // A successful save has already closed the form. For one still open, the flag is cleared so
    // that Close does not ask about discarding.
    if (form->Visible()) {
      form->SetFieldsChanged(false);
      form->Close();
    }
  }
}

}  // namespace
}  // namespace tb
