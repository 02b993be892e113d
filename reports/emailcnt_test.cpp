// The e-mail content templates on a real company: the nine first-run rows, written once; the
// template form's change and display modes through the scripted front end.
#include "app/forms/testing/memolines.h"
#include "reports/emailcnt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/forms/screens.h"
#include "app/forms/testing/refusedsave.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"

namespace tb {
namespace {

// Gives each test the shipped templates afresh, so that edits made by one test do not reach the
// next. Scripts drive the real form, and the results are read back from the company's table.
class EmailTemplateTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    ClearScreens();
    RegisterEmailTemplateScreen();
    // The table is emptied before the queries open, because opening them is what fills an empty
    // table.
    Company().Exec("delete from emailcnt");
    OpenQueries("emailcnt", true);
  }
  void TearDown() override {
    // The queries are closed while the company still exists; the base class takes it down last.
    OpenQueries("emailcnt", false);
    ClearScreens();
    TCompanyTest::TearDown();
  }
  // The script is registered first because RunScreen shows the form modally and runs the script
  // inside that call. Open therefore returns once the form has closed, and what follows it in a
  // test sees the stored result.
  void Open(int32_t tag, const std::function<void(TfrmEmailcnt&)>& script) {
    Ui().OnModal("frmEmailcnt", [&](TForm& f) { script(static_cast<TfrmEmailcnt&>(f)); });
    RunScreen("TfrmEmailcnt", tag);
  }
  // The form reads this same shared query, so locating a row here before Open chooses the template
  // the form loads.
  TTabraQuery& List() { return *FindSharedQuery("qryEmailcnt"); }
};

TEST_F(EmailTemplateTest, AnEmptyTableGetsTheNineTemplatesOnce) {
  EXPECT_EQ(Company().RowCount("emailcnt"), 9);
  // Closing and opening again meets a table that already has rows: the count has to stay 9, not
  // become 18.
  OpenQueries("emailcnt", false);
  OpenQueries("emailcnt", true);
  EXPECT_EQ(Company().RowCount("emailcnt"), 9);
  EXPECT_EQ(Company().Scalar("select subject from emailcnt where code='rmd'"), "Your Reminder Letter Is Attached");
  const std::string body = Company().Scalar("select content from emailcnt where code='rmd'");
  EXPECT_NE(body.find("enclosing a reminder letter with this email for your perusal and attention."),
            std::string::npos);
  // The placeholder is stored as written, not filled in, and the lines of the body are parted by
  // CR LF.
  EXPECT_TRUE(body.starts_with("Dear [contact],\r\n\r\nWe note that there is an overdue amount")) << body;
}

TEST_F(EmailTemplateTest, ChangeSavesAndABlankFieldDisablesSave) {
  ASSERT_TRUE(List().Locate("code", Variant("inv"), {}));
  Open(code::EmailContentTemplatesChange, [&](TfrmEmailcnt& f) {
    EXPECT_EQ(f.Caption(), "Changing Email Content Templates");
    EXPECT_EQ(f.edtDoctype.Text(), "Invoice");
    EXPECT_FALSE(f.memContent.Enabled());
    f.edtSubject.SetText("");
    // Moving the focus to the check box makes the form leave the subject, which is when the blank
    // text is judged.
    Ui().Focus(f.chkContent);
    EXPECT_TRUE(f.IsMarked(f.edtSubject));
    EXPECT_EQ(f.edtSubject.Hint(), "Field cannot be blank");
    EXPECT_FALSE(f.cmdSave.Enabled());
    Ui().Type(f.edtSubject, "Invoice [docno] from [company]");
    Ui().Click(f.chkContent);
    EXPECT_TRUE(f.memContent.Enabled());
    EXPECT_TRUE(f.lblTabexit.Visible());
    f.memContent.SetText("");
    // Leaving the memo runs ContentLeft, which disables it first and then marks the empty body, so
    // both effects are expected together.
    Ui().Focus(f.edtSubject);
    EXPECT_FALSE(f.memContent.Enabled());
    EXPECT_TRUE(f.lblBlank.Visible());
    EXPECT_FALSE(f.cmdSave.Enabled());
    // ContentLeft unticked the box, so this click ticks it again and reopens the body.
    Ui().Click(f.chkContent);
    f.memContent.SetText("Dear [contact],\r\nPlease find it attached.");
    Ui().Focus(f.edtSubject);
    EXPECT_FALSE(f.lblBlank.Visible());
    EXPECT_TRUE(f.cmdSave.Enabled());
    Ui().Click(f.cmdSave);
  });
  EXPECT_EQ(Company().Scalar("select subject from emailcnt where code='inv'"), "Invoice [docno] from [company]");
  EXPECT_EQ(Company().Scalar("select content from emailcnt where code='inv'"),
            "Dear [contact],\r\nPlease find it attached.");
  // The save closed and reopened the list; this shows that it was put back on the edited template.
  EXPECT_EQ(List().FieldByName("code")->AsString(), "inv");
}

// Two workstations on one company open the invoice template for change: this one types a new
// subject; the other one (a real second process) runs the statement and commits; then this one
// saves.
TEST_F(EmailTemplateTest, ATemplateChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // In the first case the other workstation changes only the body, so the shipped subject still
  // being there proves that "Mine" was not written. In the second no row is left, and the subject
  // reads as empty. In the third a different row changed, which must not hinder this save.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    const char* Subject;  // as stored after the save
  } cases[] = {
      {"its body", "update emailcnt set content='Theirs' where code='inv'", SRecordChangedElsewhere,
       "Your Invoice Is Attached"},
      {"deleted", "delete from emailcnt where code='inv'", SRecordDeletedElsewhere, ""},
      {"another template", "update emailcnt set subject='Theirs' where code='rmd'", "", "Mine"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    OpenQueries("emailcnt", false);
    // One case changes a row and another deletes it, so each starts from an emptied table that the
    // opening fills again.
    Company().Exec("delete from emailcnt");
    OpenQueries("emailcnt", true);  // the nine templates again
    Ui().ClearMessages();
    ASSERT_TRUE(List().Locate("code", Variant("inv"), {}));
    Open(code::EmailContentTemplatesChange, [&](TfrmEmailcnt& f) {
      f.edtSubject.SetText("Mine");
      Ui().Focus(f.edtSubject);
      Ui().Focus(f.chkContent);
      // Runs after the form has loaded its row and before Save, the only moment at which the two
      // workstations can collide.
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
      Ui().Click(f.cmdSave);
      const std::string message = c.Message;
      if (!formtest::ExpectSaveRefusedWith(f, Ui().MessageTexts(), message)) return;
      // Only a changed template can be shown as stored; for a deleted one there are no texts to
      // compare.
      if (message == SRecordChangedElsewhere) {
        EXPECT_EQ(f.edtSubject.Text(), "Your Invoice Is Attached") << "the template as stored";
        EXPECT_EQ(f.memContent.Text(), "Theirs");
      }
      Ui().Click(f.cmdCancel);  // closes without asking
    });
    EXPECT_EQ(Company().Scalar("select subject from emailcnt where code='inv'"), c.Subject);
  }
}

// A person ticks "Content" and types the body on two lines: Enter breaks the line, Tab leaves
// the box and Enter moves on again.
TEST_F(EmailTemplateTest, EnterBreaksTheLineOfTheBodyBeingChangedAndTabLeavesIt) {
  ASSERT_TRUE(List().Locate("code", Variant("inv"), {}));
  Open(code::EmailContentTemplatesChange, [&](TfrmEmailcnt& f) {
    // Kept to show later that neither the typed lines nor the Enter and Tab keys altered the
    // subject.
    const std::string subject = f.edtSubject.Text();
    Ui().Click(f.chkContent);
    formtest::TypeTwoLinesAndTabOut(Ui(), f, f.memContent, "Dear [contact],", "Please find it attached.");
    EXPECT_FALSE(f.memContent.Enabled());
    EXPECT_EQ(f.edtSubject.Text(), subject) << "nothing typed reached the subject";
    Ui().Click(f.cmdSave);
  });
  EXPECT_EQ(Company().Scalar("select content from emailcnt where code='inv'"),
            "Dear [contact],\r\nPlease find it attached.");
}

TEST_F(EmailTemplateTest, TypingInTheSubjectReplacesTheOldTextUnlessInsertIsOn) {
  ASSERT_TRUE(List().Locate("code", Variant("inv"), {}));
  Open(code::EmailContentTemplatesChange, [&](TfrmEmailcnt& f) {
    ASSERT_EQ(f.edtSubject.Text(), "Your Invoice Is Attached");
    Ui().Focus(f.edtSubject);
    // Without a selection, typing acts at the caret alone. Position 5 lies just after "Your ", so
    // the seven letters of "INVOICE" replace exactly the seven of "Invoice" and leave " Is
    // Attached" in place.
    f.edtSubject.SetSelLength(0);
    f.edtSubject.SetSelStart(5);
    Ui().Type(f.edtSubject, "INVOICE");
    EXPECT_EQ(f.edtSubject.Text(), "Your INVOICE Is Attached");
    // The caret now stands at 12, before the space. With Insert toggled on, "S" pushes the rest
    // along and the text grows from 24 to 25 characters.
    Ui().Press(f.edtSubject, VK_INSERT);
    Ui().Type(f.edtSubject, "S");
    EXPECT_EQ(f.edtSubject.Text(), "Your INVOICES Is Attached");
    Ui().Click(f.cmdSave);
  });
  EXPECT_EQ(Company().Scalar("select subject from emailcnt where code='inv'"), "Your INVOICES Is Attached");
}

TEST_F(EmailTemplateTest, DisplayModeWalksTheTemplatesAndChangesNothing) {
  List().First();
  Open(code::EmailContentTemplatesDisplay, [&](TfrmEmailcnt& f) {
    EXPECT_EQ(f.Caption(), "Displaying Email Content Templates");
    EXPECT_FALSE(f.cmdSave.Visible());
    EXPECT_EQ(f.cmdCancel.Caption(), "Close");
    EXPECT_TRUE(f.dbnList.Visible());
    // Disabling the group box bars all the fields inside it at once.
    EXPECT_FALSE(f.grpData.Enabled());
    const std::string first = f.edtDoctype.Text();
    // Moving the list directly bypasses the navigator's click handler, so LoadRow is called by
    // hand to bring the form to the new row.
    List().Next();
    f.LoadRow();
    EXPECT_NE(f.edtDoctype.Text(), first);
    Ui().Click(f.cmdCancel);
  });
  // Closing after a walk through the rows raises no message, so loading another template did not
  // count as an edit.
  EXPECT_TRUE(Ui().MessageTexts().empty());
}

}  // namespace
}  // namespace tb
