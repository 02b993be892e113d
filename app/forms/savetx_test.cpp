// The one save path on a real company: work that fails after writing a row leaves nothing and
// shows the screen's refusal as a warning, work that runs is committed, and
// inside a transaction the caller holds a failure passes on for the caller to roll back.
#include "app/forms/savetx.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/otherstation.h"
#include "app/services/sqlrun.h"
#include "platform/report/reporterror.h"
#include "platform/ui/application.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

inline constexpr const char* SAreaNotSaved = "This area could not be saved at this time. Please try again later.";

// The form under test is shown with the focus in edtCode before each test body, so the tests can
// see what a save does to its enabled state, focus and messages.
class SaveInTransactionTest : public TCompanyTest {
 protected:
  // Tells a rollback (0) from a commit (1). The code is joined into the SQL text, so it must not
  // contain a single quote.
  int Areas(const std::string& code) {
    return std::stoi(Company().Scalar("select count(*) from area where code='" + code + "'"));
  }
  // Static, so that work lambdas without a capture can call it. The code "NORTH" is stored with
  // the name "AREA NORTH".
  static void InsertArea(const std::string& code) {
    RunSql("insert into area (code, name) values (:cCode, :cName)",
           {{"cCode", Variant(code)}, {"cName", Variant(std::string("AREA ") + code)}});
  }
  // Declared before the edits that are built on it: members are constructed in this order and
  // destroyed in reverse, so the form outlives them.
  TForm form{"frmSaving"};
  TEdit edtCode{&form, "edtCode"};
  TEdit edtName{&form, "edtName"};
  void SetUp() override {
    TCompanyTest::SetUp();
    form.Show();
    edtCode.SetFocus();
  }
};

TEST_F(SaveInTransactionTest, AFailureAfterARowWasWrittenLeavesNothingAndShowsTheScreensRefusal) {
  const bool saved = SaveInTransaction(
      {"area"},
      [&] {
        // The row has to be written before the throw; otherwise the count of 0 below would hold
        // even without a rollback.
        InsertArea("NORTH");
        EXPECT_FALSE(form.Enabled()) << "the form is disabled while the work runs";
        throw std::runtime_error("disk full");  // the injected failure
      },
      SAreaNotSaved, &form);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Areas("NORTH"), 0) << "the row written before the failure was rolled back";
  // The whole list is compared, so exactly one message may appear and "disk full" cannot be among
  // them.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAreaNotSaved});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Application().Cursor(), TCursor::Default);
  EXPECT_TRUE(form.Enabled());
}

TEST_F(SaveInTransactionTest, WorkThatRunsIsCommittedAndNothingIsShown) {
  EXPECT_TRUE(SaveInTransaction({"area"}, [] { InsertArea("SOUTH"); }, SAreaNotSaved, &form));
  EXPECT_EQ(Areas("SOUTH"), 1);
  EXPECT_TRUE(Ui().MessageTexts().empty());
  EXPECT_TRUE(form.Enabled());
}

// The save is one action: the tables it used stay held against another workstation while it
// runs, and are given back when it ends, committed or refused.
TEST_F(SaveInTransactionTest, TheTablesOfASaveAreHeldWhileItRunsAndGivenBackWhenItEnds) {
  // Opens the same data directory as the test's company, so both compete for the same area table.
  TOtherWorkstation other(Company().DataDir());
  // Both passes share one company, the committed one first. Separate codes keep the final counts
  // apart: SAVES stays at 1 and FAILS at 0.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "refused" : "committed");
    const bool saved = SaveInTransaction(
        {"area"},
        [&] {
          InsertArea(fails ? "FAILS" : "SAVES");
          // Asked after the insert and before the throw, while the save is still open. EXPECT
          // rather than ASSERT, which would return from the lambda and skip the throw.
          EXPECT_FALSE(other.OpensExclusively("area"));
          if (fails) throw std::runtime_error("disk full");
        },
        SAreaNotSaved, &form);
    EXPECT_EQ(saved, !fails);
    EXPECT_TRUE(other.OpensExclusively("area")) << "the save gave its tables back";
  }
  EXPECT_EQ(Areas("SAVES"), 1);
  EXPECT_EQ(Areas("FAILS"), 0);
}

TEST_F(SaveInTransactionTest, InsideTheCallersTransactionAFailurePassesOnAndTheCallerRollsBackAll) {
  // The inner save must let the exception through instead of returning false, or the outer
  // transaction would end normally and commit. EAST is written before the inner save starts, so
  // its count of 0 shows that the caller's whole transaction was undone, not just the nested work.
  EXPECT_THROW(InCompanyTransaction({"area"},
                                    [] {
                                      InsertArea("EAST");
                                      SaveInTransaction(
                                          {"area"},
                                          [] {
                                            InsertArea("WEST");
                                            throw std::runtime_error("refused");
                                          },
                                          SAreaNotSaved);
                                    }),
               std::runtime_error);
  EXPECT_EQ(Areas("EAST"), 0);
  EXPECT_EQ(Areas("WEST"), 0);
  EXPECT_TRUE(Ui().MessageTexts().empty()) << "the caller decides what to show";
}

// What a refusal shows and where it puts the focus, raised by a check inside the work or given
// as the screen's fixed message for any other failure.
struct TRefusalCase {
  const char* Name;
  std::function<void()> Fail;  // after a row was written
  // An ERefusal rather than a text, so a case can give the bare message or add fields and a kind
  // to it.
  ERefusal Fixed;
  // Runs parallel to Texts: the entry at an index is the kind of the message expected at that
  // place.
  std::vector<TMsgDlgType> Kinds;
  std::vector<std::string> Texts;
  const char* Focused;
};

TEST_F(SaveInTransactionTest, ARefusalShowsItsMessageInItsKindAndFocusesItsFirstFieldThatCanTakeIt) {
  const std::vector<TRefusalCase> cases = {
      {"a check's refusal stands in for the fixed message",
       [] { throw ERefusal("Duplicate code found", {"edtCode"}); }, SAreaNotSaved,
       {TMsgDlgType::Warning}, {"Duplicate code found"}, "edtCode"},
      {"a field that cannot take the focus is passed over",
       [this] {
         // Disabled inside the work, so the field is available when the save starts and not when
         // the refusal is handled. The focus then has to land on edtName, second in the refusal's
         // list.
         edtCode.SetEnabled(false);
         throw ERefusal("Name cannot be blank", {"edtCode", "edtName"}, TMsgDlgType::Error);
       },
       SAreaNotSaved, {TMsgDlgType::Error}, {"Name cannot be blank"}, "edtName"},
      {"a warning first, then the message",
       [] { throw ERefusal("Not saved", {"edtName"}, TMsgDlgType::Error, "Only one mark"); },
       SAreaNotSaved, {TMsgDlgType::Warning, TMsgDlgType::Error}, {"Only one mark", "Not saved"},
       "edtName"},
      {"any other failure shows the fixed refusal as the screen gives it",
       [] { throw std::runtime_error("disk full"); },
       ERefusal(SAreaNotSaved, {"edtName"}, TMsgDlgType::Error), {TMsgDlgType::Error},
       {SAreaNotSaved}, "edtName"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one form, so the field disabled by the second case is enabled again before
    // it is given the focus. Starting each case in edtCode makes an expected edtName prove that
    // the focus moved.
    edtCode.SetEnabled(true);
    edtCode.SetFocus();
    Ui().ClearMessages();
    const bool saved = SaveInTransaction({"area"}, [&] { InsertArea("NORTH"); c.Fail(); }, c.Fixed, &form);
    EXPECT_FALSE(saved);
    // Every case inserts the same code, so a row left by one case would also show up in the counts
    // of the later ones.
    EXPECT_EQ(Areas("NORTH"), 0);
    EXPECT_EQ(Ui().MessageTexts(), c.Texts);
    std::vector<TMsgDlgType> kinds;
    // Collected in the order shown, so the third case checks that its warning comes before its
    // error.
    for (const auto& m : Ui().Messages()) kinds.push_back(m.Kind);
    EXPECT_EQ(kinds, c.Kinds);
    // ASSERT ends the test here, before the next line would dereference a null control.
    ASSERT_NE(form.ActiveControl(), nullptr);
    EXPECT_EQ(form.ActiveControl()->Name(), c.Focused);
  }
}

TEST_F(SaveInTransactionTest, AnEngineFailureNeverShowsTheEnginesOwnText) {
  const bool saved = SaveInTransaction(
      {"area"},
      [&] {
        InsertArea("NORTH");
        // The first insert succeeds and this one fails in the engine itself, so the failure is a
        // real one and there is a row to roll back.
        RunSql("insert into nosuchtable (code) values ('X')");
      },
      SAreaNotSaved, &form);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Areas("NORTH"), 0);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAreaNotSaved});
}

// A failure caught outside a save (a batch run, a clearing) is told by the same rule: a refusal
// its own message, anything else only the screen's fixed wording.
TEST_F(SaveInTransactionTest, ACaughtFailureShowsARefusalsOwnMessageAndOtherwiseOnlyTheFixedOne) {
  // Its kind is Error while the refusals below expect Warning, so the kind also tells whether the
  // failure's own message or the fixed one was used.
  const ERefusal fixed(SProcessNotCarriedOut, {"edtName"}, TMsgDlgType::Error);
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    std::string Text;
    TMsgDlgType Kind;
  };
  const std::vector<TCase> cases = {
      {"a refusal", [] { throw ERefusal("No claims available to post"); }, "No claims available to post",
       TMsgDlgType::Warning},
      {"the report engine's refusal", [] { throw report::EReportError("The printer could not be started"); },
       "The printer could not be started", TMsgDlgType::Warning},
      {"an engine failure", [] { RunSql("delete from nosuchtable"); }, SProcessNotCarriedOut, TMsgDlgType::Error},
      {"a file failure", [] { throw std::runtime_error("Cannot write /data/x.dat: disk full"); },
       SProcessNotCarriedOut, TMsgDlgType::Error},
      {"not an exception object", [] { throw 42; }, SProcessNotCarriedOut, TMsgDlgType::Error},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ui().ClearMessages();
    // Holding the failure as an exception_ptr keeps it alive after the catch block and lets one
    // path carry every case, including the thrown int 42, which has no what().
    std::exception_ptr failure;
    try {
      c.Fail();
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(RefusalOf(failure, fixed).what(), c.Text);
    // Empty means that the failure has no wording fit for the user: "a refusal" gives "No claims
    // available to post", "a file failure" gives "".
    EXPECT_EQ(RefusalText(failure, "Saving"), c.Text == SProcessNotCarriedOut ? "" : c.Text);
    ShowFailure(failure, fixed, &form);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{c.Text});
    EXPECT_EQ(Ui().LastMessage().Kind, c.Kind);
  }
}

}  // namespace
}  // namespace tb
