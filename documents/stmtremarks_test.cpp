// The statement remarks and reminder-letter editors on a real company: reading and saving the
// texts with their user-log rows, the letter body's refusals, and the remarks' retries while a
// second workstation (a separate process) holds the preferences row.
#include "documents/stmtremarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "app/data/testing/probeprocess.h"
#include "app/forms/loadedrows.h"
#include "app/forms/testing/refusedsave.h"
#include "app/services/testing/sqltest.h"
#include "documents/chgletter.h"
#include "documents/stmtremarksrules.h"
#include "engine/components/tabrasession.h"

namespace tb::documents {
namespace {

// Runs LetterBodyMessage over a table of bodies, where an empty message means the body is
// accepted. The last case passes because the search is case-sensitive: "&ODBYDAYS" is not found,
// which leaves one code.
TEST(StmtremarksRulesTest, TheLetterBodysChecks) {
  struct Case {
    std::string text, message;
  };
  for (const Case& c : std::vector<Case>{{"", SLetterBlank},
                                          {"Overdue &odamt since &odbydays days", ""},
                                          {"Overdue above &odbyamt", ""},
                                          {"&odbydays and &odbyamt", SLetterBothCodes},
                                          {"&ODBYDAYS and &odbyamt", ""}})
    EXPECT_EQ(LetterBodyMessage(c.text), c.message) << c.text;
  // The two calls stand on either side of the upper bound: 4 throws, 3 comes back unchanged.
  EXPECT_THROW(CheckedLetterNo(4), std::out_of_range);
  EXPECT_EQ(CheckedLetterNo(3), 3);
}

// Drives SaveWithRetries with plain lambdas and no database, in three runs: failing with every
// retry accepted, failing with the retry declined, and succeeding on the third attempt.
TEST(StmtremarksRulesTest, FiveAttemptsAtMostAndEachFailureAsks) {
  int attempts = 0;
  std::vector<int> asked;
  // The increment is sequenced before the throw, so a failing attempt is still counted.
  EXPECT_FALSE(SaveWithRetries([&] { ++attempts, throw std::runtime_error("locked"); },
                               [&](int n) { return asked.push_back(n), true; }));
  EXPECT_EQ(attempts, 5);
  // The fifth failure asks too, but answering true to it brings no sixth attempt.
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5}));
  attempts = 0;
  EXPECT_FALSE(SaveWithRetries([&] { ++attempts, throw std::runtime_error("locked"); }, [](int) { return false; }));
  EXPECT_EQ(attempts, 1);
  attempts = 0;
  EXPECT_TRUE(SaveWithRetries(
      [&] {
        // Calls 1 and 2 throw; call 3 raises the counter to 3, returns normally and ends the loop
        // with two attempts unused.
        if (++attempts < 3) throw std::runtime_error("locked");
      },
      [](int) { return true; }));
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(RemarksRetryQuestion(1),
            "Attempt 1 of 5. Unable to save remarks due to another user making changes to the table. Do you wish "
            "to retry?");
}

// Starts each test with known remarks and a known body for letter 2, a current user, and an empty
// user log with logging switched on. The tests rely on these exact texts when they check what a
// dialog loaded or left alone.
class StmtremarksTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = testing_sql::IntOf("select min(record) from mnpsmain");
    // Turns a failure reported through the interface into a test failure carrying its text.
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    SettingsBlock[slot::UserLogOn] = Variant(true);
    // Emptied so that Rows counts only what the test itself logs.
    testing_sql::Exec("delete from userlog");
    testing_sql::Exec("update prefer set stmtremarks='Thank you', rmdtext2='Please pay &odamt'");
  }
  static std::string Text(const std::string& sql) { return testing_sql::TextOf(sql); }
  static int Rows(const std::string& action) {
    return testing_sql::IntOf("select count(*) from userlog where action=:a", {{"a", Variant(action)}});
  }
};

// Blank remarks are a valid save, unlike a blank letter body, which LetterBodyMessage refuses. The
// log row's module is the dialog's caption.
TEST_F(StmtremarksTest, AnEmptyRemarkIsSavedWithItsLogRow) {
  TfrmStmtremarks f;
  f.Show();
  EXPECT_EQ(f.Caption(), "Change Statement Remarks");
  EXPECT_EQ(f.memRemarks.Text(), "Thank you");
  f.memRemarks.SetText("");
  Ui().Click(f.cmdOK);
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(Text("select stmtremarks from prefer"), "");
  EXPECT_EQ(Text("select module from userlog where action='CHGREMARKS'"), "Change Statement Remarks");
}

TEST_F(StmtremarksTest, TheLetterEditorRefusesThenSaves) {
  // The letter is chosen through this setting before the editor is created; the caption's number
  // and the column read, rmdtext2, both follow it.
  SettingsBlock[slot::ReminderLetterNo] = Variant(int32_t{2});
  TfrmChgLetter f;
  f.Show();
  EXPECT_EQ(f.Caption(), "Change Body Section For Reminder Letter 2");
  EXPECT_EQ(f.memText.Text(), "Please pay &odamt");
  f.memText.SetText("");
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().LastMessage().Text, SLetterBlank);
  f.memText.SetText("Over &odbydays days or &odbyamt");
  Ui().Click(f.cmdOK);
  // The message box shows the doubled "&" once, as a label does.
  EXPECT_EQ(Ui().LastMessage().Text, "Codes &odbydays and &odbyamt cannot be entered in the same letter");
  EXPECT_TRUE(f.Visible());
  // Neither of the two refusals above may leave a log row.
  EXPECT_EQ(Rows("CHGRMDLTR"), 0);
  // With one code in capitals only "&odbyamt" is found, so the body passes and is stored with its
  // capitals kept.
  f.memText.SetText("Over &ODBYDAYS days or &odbyamt");
  Ui().Click(f.cmdOK);
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(Text("select rmdtext2 from prefer"), "Over &ODBYDAYS days or &odbyamt");
  EXPECT_EQ(Text("select module from userlog where action='CHGRMDLTR'"),
            "Change Body Section For Reminder Letter 2");
}

// A statement another workstation commits between a dialog's read and its save, and the outcome.
struct TElsewhereCase {
  const char* What;
  const char* Sql;      // the other workstation's
  const char* Message;  // "" for none: saved
  const char* Stored;   // the text after the save
};

// Two workstations open the statement remarks: this one types new remarks; the other one (a real
// second process) changes the preferences row and commits; then this one saves.
TEST_F(StmtremarksTest, RemarksChangedAtAnotherWorkstationAfterTheDialogOpenedAreNotOverwritten) {
  // The dialog keeps a copy of the stmtremarks column alone. A change to rmdtext1 in the same row
  // therefore does not refuse the save, while a change to stmtremarks does.
  const TElsewhereCase cases[] = {
      {"the remarks", "update prefer set stmtremarks='Theirs'", SRecordChangedElsewhere, "Theirs"},
      {"a letter's body", "update prefer set rmdtext1='Theirs'", "", "Mine"},
  };
  for (const TElsewhereCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Both columns are reset because the first case leaves "Theirs" in stmtremarks, which the
    // second would otherwise load.
    testing_sql::Exec("update prefer set stmtremarks='Thank you', rmdtext1='Please pay'");
    Ui().ClearMessages();
    TfrmStmtremarks f;
    f.Show();
    f.memRemarks.SetText("Mine");
    // The order matters: the other commit must come after Show has taken the copy and before the
    // click compares against it.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f.cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(Text("select stmtremarks from prefer"), c.Stored) << "the remarks after the save";
    EXPECT_EQ(f.Visible(), !message.empty()) << "refused, the dialog stays";
    // An accepted save has closed the dialog, so only the refused case goes on to the reload
    // check.
    if (!f.Visible()) continue;
    // The refusal replaced the typed "Mine" with the stored text, so a second save would start
    // from what the other workstation wrote.
    EXPECT_EQ(f.memRemarks.Text(), "Theirs") << "the remarks as stored";
    f.Close();
  }
}

// The same for a reminder letter's body.
TEST_F(StmtremarksTest, ALetterBodyChangedAtAnotherWorkstationAfterTheEditorOpenedIsNotOverwritten) {
  // The mirror of the remarks' cases: here a change to stmtremarks is the harmless one and a
  // change to rmdtext2 refuses the save.
  const TElsewhereCase cases[] = {
      {"its body", "update prefer set rmdtext2='Theirs'", SRecordChangedElsewhere, "Theirs"},
      {"the remarks", "update prefer set stmtremarks='Theirs'", "", "Mine"},
  };
  // Set once, since both cases edit letter 2.
  SettingsBlock[slot::ReminderLetterNo] = Variant(int32_t{2});
  for (const TElsewhereCase& c : cases) {
    SCOPED_TRACE(c.What);
    testing_sql::Exec("update prefer set stmtremarks='Thank you', rmdtext2='Please pay &odamt'");
    Ui().ClearMessages();
    TfrmChgLetter f;
    f.Show();
    f.memText.SetText("Mine");
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f.cmdOK);
    EXPECT_EQ(Text("select rmdtext2 from prefer"), c.Stored) << "the body after the save";
    // The lines below concern the refused save only, where the editor is still open.
    if (!formtest::ExpectSaveRefusedWith(f, Ui().MessageTexts(), c.Message)) continue;
    EXPECT_EQ(f.memText.Text(), "Theirs") << "the body as stored";
    f.Close();
  }
}

// Another workstation holding the preferences row (documents/testing/lockprobe.cpp).
class TLockProbe : public TProbeProcess {
 public:
  explicit TLockProbe(const TCompanyFixture& company)
      : TProbeProcess({TB_LOCK_PROBE, company.DataDir(), company.ProgramDir(), "hold"}) {}
};

// The session waits for a lock only briefly, so that each attempt fails fast.
class TShortLockWait {
 public:
  // Both old values are read in the initialiser list, before the body overwrites them on the
  // shared default session.
  TShortLockWait() : count_(DefaultSession().LockRetryCount()), wait_(DefaultSession().LockWaitTime()) {
    DefaultSession().SetLockRetryCount(1);
    DefaultSession().SetLockWaitTime(1);
  }
  // Restoring in the destructor also covers a test that returns early, so later tests get the
  // session's former waits back.
  ~TShortLockWait() {
    DefaultSession().SetLockRetryCount(count_);
    DefaultSession().SetLockWaitTime(wait_);
  }

 private:
  uint8_t count_;
  uint16_t wait_;
};

TEST_F(StmtremarksTest, ALockedRowIsTriedFiveTimesThenGivenUpWithoutALogRow) {
  TLockProbe other(Company());
  // The probe's line is awaited first: if the row were not yet held, the first attempt could
  // succeed and no question would appear.
  ASSERT_EQ(other.ReadLine(), "holding");
  const TShortLockWait shortWait;
  TfrmStmtremarks f;
  f.Show();
  f.memRemarks.SetText("New remarks");
  // One answer is queued per failure, the fifth included, because that one asks as well.
  for (int n = 0; n < 5; ++n) Ui().Answer(TModalResult::Yes);
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{RemarksRetryQuestion(1), RemarksRetryQuestion(2),
                                                           RemarksRetryQuestion(3), RemarksRetryQuestion(4),
                                                           RemarksRetryQuestion(5)}));
  EXPECT_EQ(Ui().LastMessage().Caption, "Confirm");
  // Giving up closes the dialog too, since cmdOKClick reaches Close whether or not the save
  // succeeded.
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(Rows("CHGREMARKS"), 0);
  // No answered after the first failure: one question, nothing saved.
  Ui().ClearMessages();
  TfrmStmtremarks g;
  g.Show();
  g.memRemarks.SetText("Other remarks");
  // A single answer is enough: No makes the retry callback return false, which ends the loop after
  // attempt 1.
  Ui().Answer(TModalResult::No);
  Ui().Click(g.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{RemarksRetryQuestion(1)});
  EXPECT_EQ(Rows("CHGREMARKS"), 0);
  other.Kill();
  // Still the text from SetUp, so neither dialog's remarks reached the table.
  EXPECT_EQ(Text("select stmtremarks from prefer"), "Thank you");
}

}  // namespace
}  // namespace tb::documents
