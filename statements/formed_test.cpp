// The format editor: its rules as tables, and the browse with its detail form on a real company
// through the scripted front end (adding twice, names, GL types, the default text, F2, delete,
// check and the print refused for a faulty format).
#include "statements/formed.h"

#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/db/dataset.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"
#include "statements/formdet.h"
#include "statements/formedrules.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

// Tables for the pure rules, which need no company. A blank after a comma is accepted in the GL
// types, but a semicolon or an unknown type is refused.
TEST(FormatEditorRules, GlTypesNamesAndLineNumbers) {
  struct {
    const char* types;
    std::string message;
  } types[] = {{"", ""}, {"BS, PL", ""}, {"BS,PL,RE,DL,CL", ""}, {"BS;PL", SGlTypesInvalid}, {"XX", SGlTypesInvalid}};
  for (const auto& c : types) EXPECT_EQ(GlTypesMessage(c.types), c.message) << c.types;
  // found is how many stored formats bear the name, first the record of the first of them, and own
  // the record being edited, 0 when adding. The last two cases differ only in first: 5 is the
  // format itself, 6 is another one.
  struct {
    const char* name;
    bool adding;
    int found;
    int32_t first, own;
    std::string message;
  } names[] = {{" ", true, 0, 0, 0, SFormatFieldBlank},
               {"BS", true, 0, 0, 0, ""},
               {"BS", true, 1, 5, 0, SFormatDuplicateName},
               {"BS", false, 1, 5, 5, ""},
               {"BS", false, 1, 6, 5, SFormatDuplicateName}};
  for (const auto& c : names) EXPECT_EQ(FormatNameMessage(c.name, c.adding, c.found, c.first, c.own), c.message) << c.name;
  // Three lines give three numbers, each followed by a line break, though the text itself has none
  // after its last line.
  EXPECT_EQ(FormatLineNumbers("a\r\nb\r\nc"), "1\r\n2\r\n3\r\n");
}

// Fixes the date and name passed in, so the result does not depend on the clock or the user. The
// date is printed day first: 5 March 2024 gives 05/03/2024.
TEST(FormatEditorRules, TheDefaultFormatIsDatedSignedAndEndsWithoutALineBreak) {
  const std::string text = DefaultFormatText(EncodeDate(2024, 3, 5), "ALI");
  const auto lines = FormatLines(text);
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[1], "// Date Created:  05/03/2024");
  EXPECT_EQ(lines[2], "// Created by:    ALI");
  EXPECT_EQ(lines[6], ".RHAs At \\DAY \\MONTHWC \\YEAR");
  EXPECT_EQ(lines.back(), "v2");
  // A line break at the end would leave an empty line after "v2" in the editor.
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");
}

// Runs the browse and its detail form on a real company, with a scripted front end in the user's
// place.
class FormatEditor : public testing::TStatementWorldTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"2008500", "2008505", "2008510", "2008515", "2008520", "2008525", "2008530", "2008535", "9999900"};
    return o;
  }
  void SetUp() override {
    TStatementWorldTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    // The log is switched on because the tests count the rows that saving and deleting leave in
    // userlog.
    SettingsBlock[slot::UserLogOn] = Variant(true);
    // Failures reported by the front end become test failures instead of passing unnoticed.
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // The check expects only accounts flagged informat, so all of them are flagged to give it a
    // full chart.
    Company().Exec("update glac set informat=True");
  }
  std::unique_ptr<TfrmFormed> Browse() {
    auto f = TForm::Create<TfrmFormed>();
    f->Show();
    return f;
  }
  // Writes the row directly, past the detail form and its checks, so that faulty formats can be
  // stored too. Call it before Browse(), so that the list finds the row when it opens.
  void AddFormat(const std::string& name, const std::string& text) {
    auto q = NewQuery();
    SetQuerySql(*q, "insert into glformat (formname, formcontent) values (:n, :c)",
                {{"n", Variant(name)}, {"c", Variant(text)}});
    q->ExecSQL();
  }
  // Moving the focus on to another control makes the form check the field just left, as when a
  // user tabs out of it.
  void Enter(TControl& field, const std::string& text, TControl& next) {
    Ui().Focus(field);
    field.SetText(text);
    Ui().Focus(next);
  }
};

TEST_F(FormatEditor, AddingTwiceSavesTwoFormatsFromTheDefaultText) {
  auto browse = Browse();
  // The script is registered first because OpenDetail shows the form modally and returns only once
  // it is closed.
  Ui().OnModal("frmFormdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmFormdet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Financial Statement Format (Count: 1)");
    // The name is empty because the test's user has no real name to put in.
    EXPECT_EQ(d.memFormcontent.Text(), DefaultFormatText(ProgramDate, ""));
    Enter(d.edtFormname, "BS", d.edtGltype);
    // The semicolon is refused: the message appears as the field's hint and OK stays disabled
    // until the types are corrected.
    Enter(d.edtGltype, "BS;PL", d.edtFormname);
    EXPECT_EQ(d.edtGltype.Hint(), SGlTypesInvalid);
    EXPECT_FALSE(d.cmdOK.Enabled());
    Enter(d.edtGltype, "BS, PL", d.edtFormname);
    EXPECT_TRUE(d.cmdOK.Enabled());
    Ui().Click(d.cmdOK);
    // The form stays open after the save and is ready for a second format.
    EXPECT_EQ(d.Caption(), "Adding Financial Statement Format (Count: 2)");
    // "BS" was accepted a moment ago but is now taken by the format just saved, so the name check
    // must look at the table each time.
    Enter(d.edtFormname, "BS", d.edtGltype);
    EXPECT_EQ(d.edtFormname.Hint(), SFormatDuplicateName);
    Enter(d.edtFormname, "PL", d.edtGltype);
    Ui().Click(d.cmdOK);
    // No answer is scripted here: after the second save the form holds a fresh, unchanged entry,
    // so no discard question is due.
    Ui().Click(d.cmdCancel);
  });
  browse->OpenDetail(TEntryMode::Add);
  EXPECT_EQ(testing::IntOf("select count(*) from glformat"), 2);
  EXPECT_EQ(testing::IntOf("select count(*) from userlog where module='Add Format'"), 2);
  EXPECT_EQ(Company().Scalar("select gltype from glformat where formname='BS'"), "BS, PL");
  // The first nine characters are the numbers 1 to 3, each with its two-character line break.
  EXPECT_EQ(Company().Scalar("select formlines from glformat where formname='BS'").substr(0, 9), "1\r\n2\r\n3\r\n");
  // Changed under its own name.
  Ui().OnModal("frmFormdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmFormdet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Financial Statement Format");
    // Entering the name it already has makes the check find the format's own record, which must
    // not count as a duplicate.
    Enter(d.edtFormname, d.edtFormname.Text(), d.edtGltype);
    EXPECT_FALSE(d.IsMarked(d.edtFormname));
    Ui().Click(d.cmdOK);
  });
  browse->OpenDetail(TEntryMode::Change);
  EXPECT_EQ(testing::IntOf("select count(*) from userlog where module='Change Format'"), 1);
}

TEST_F(FormatEditor, F2PastesTheChosenCodeAtTheCaret) {
  auto browse = Browse();
  Ui().OnModal("frmFormdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmFormdet&>(form);
    // Nested script: F2 opens the look-up from within the detail form, so its answer is registered
    // before the key is pressed.
    Ui().OnModal("frmHelpform", [this](TForm& help) {
      auto* grid = dynamic_cast<TDBGrid*>(help.FindComponent("grdGrid"));
      ASSERT_NE(grid, nullptr);
      ASSERT_TRUE(grid->DataSource()->DataSet()->Locate("glcode", Variant(std::string("2000")), {}));
      Ui().Click(*help.FindComponent("cmdOK"));
    });
    Ui().Focus(d.memFormcontent);
    d.memFormcontent.SetText("@contents\r\n");
    // The caret goes to the end of the text, so the code must land after the line break.
    d.memFormcontent.SetSelStart(static_cast<int>(d.memFormcontent.Text().size()));
    Ui().Press(d.memFormcontent, VK_F2);
    EXPECT_EQ(d.memFormcontent.Text(), "@contents\r\n2000");
    // The answer is queued before Cancel is clicked, because the changed text brings up the
    // discard question.
    Ui().Answer(TModalResult::Yes);  // discard
    Ui().Click(d.cmdCancel);
  });
  browse->OpenDetail(TEntryMode::Add);
}

TEST_F(FormatEditor, DeleteAsksAndRemovesTheFormatWithItsLogRow) {
  AddFormat("BS", "1:CYM\r\n@contents\r\n2000");
  auto browse = Browse();
  Ui().Answer(TModalResult::Yes);
  browse->DeleteCurrent();
  // Compares the whole list, so the question must be the only message shown.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDeleteFormat});
  EXPECT_EQ(testing::IntOf("select count(*) from glformat"), 0);
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Format'"), "BS");
}

TEST_F(FormatEditor, CheckStoresTheMarksAndPrintRefusesAFaultyFormat) {
  // 9999 is not in the chart and is the one error expected; the range 1000 to 8000 must stay
  // unmarked.
  AddFormat("BS", ".M\r\n1:CYM\r\n@contents\r\n9999 @desc\r\n1000 ^~ 8000");
  auto browse = Browse();
  browse->cmdCheckClick();
  EXPECT_EQ(Ui().MessageTexts().back(), "Check completed. 1 error encountered.");
  // (read back trimmed)
  EXPECT_EQ(Company().Scalar("select formcontent from glformat"),
            ".M\r\n1:CYM\r\n@contents\r\n@error>9999 @desc !(Glcode 9999 is not valid\r\n1000 ^~ 8000");
  // Cleared so that the comparison below sees only what Print says.
  Ui().ClearMessages();
  // Print checks again, now on text that already carries the error mark, and must still count the
  // error. It then returns before the report dialog is created.
  browse->cmdListClick(code::FinancialStatementPrint);  // no print dialog opens
  // One message only: the check made for printing leaves out its own closing message.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SFormatErrors});
}

// Two workstations on one company: this one reads the format list; the other one (a real second
// process) changes or deletes the format and commits; then this one checks it. The checked text
// stored is the format's as stored, never the list's older one.
TEST_F(FormatEditor, CheckWorksOnTheFormatAsStoredNotAsTheListReadIt) {
  // The message for no errors without mark mode, as both texts used here are a single comment
  // line.
  const std::string checked = CheckCompletedMessage(0, false);
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's; "" for none
    std::string Message;  // the last message shown
    const char* Stored;   // the format's text after the check (read back trimmed; "" when gone)
  } cases[] = {
      {"changed", "update glformat set formcontent='// theirs' where formname='BS'", checked, "// theirs"},
      {"deleted", "delete from glformat where formname='BS'", SRecordDeletedElsewhere, ""},
      {"untouched", "", checked, "// mine"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts with exactly one format, whatever the case before it left.
    Company().Exec("delete from glformat");
    AddFormat("BS", "// mine");
    Ui().ClearMessages();
    // The list must be read before the other workstation acts, or it would not be out of date.
    auto browse = Browse();
    if (const std::string sql = c.Sql; !sql.empty()) RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    browse->cmdCheckClick();
    ASSERT_FALSE(Ui().MessageTexts().empty());
    EXPECT_EQ(Ui().MessageTexts().back(), c.Message);
    // In the "changed" case, storing the list's older text would bring back "// mine"; in the
    // "deleted" case the check must not bring the row back.
    EXPECT_EQ(Company().Scalar("select formcontent from glformat where formname='BS'"), c.Stored);
    browse->Close();
  }
}

}  // namespace
}  // namespace tb::statements
