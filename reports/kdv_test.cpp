// The ad-hoc query window on a real company through the scripted front end: adding, checking,
// saving and deleting saved queries; a test run that leaves the data as it was; a run shown in
// the result grid and logged; a result exported to a workbook read back by an independent
// reader; the run's own right; and the help window over the field catalogue.
#include "reports/kdv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/testing/fullexportdisk.h"
#include "app/forms/testing/fullfolder.h"
#include "app/schema/codetables.h"
#include "app/schema/schema.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/report/testing/xlsxread.h"
#include "reports/kdvhelp.h"
#include "reports/kdvrules.h"

namespace tb {
namespace {

// Each test begins as the company's lowest-numbered user, holding the six module codes given in
// SetUp. Saved queries are put straight into kdvcmd with AddQuery, reached through the list with
// Pick, and the trace an action leaves in the user log is read with LastLog.
class KdvFormTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SetRights("_2009000_2009005_2009010_2009015_2009020_2009025_");
  }
  // The caller owns the window, which is destroyed with the returned pointer. The tag is set
  // before Show, so it is already in place when the window first appears.
  std::unique_ptr<TfrmKdv> Open() {
    auto f = TForm::Create<TfrmKdv>();
    f->SetTag(code::PerformAdHocQuery);
    f->Show();
    return f;
  }
  // The values are pasted into the statement as they are, so an apostrophe inside a script has to
  // be doubled by the caller: ''CHANGED'' here is stored as 'CHANGED'.
  void AddQuery(const std::string& name, const std::string& script, const std::string& file = "KDVEXP.XLS") {
    Company().Exec("insert into kdvcmd (name, script, expfile) values ('" + name + "', '" + script + "', '" + file +
                   "')");
  }
  // Moves the list to the saved query of that name.
  void Pick(TfrmKdv& f, const std::string& name) {
    for (int row = 0; row < f.grdQueries.RowCount(); ++row) {
      if (f.grdQueries.CellText(row, 0) != name) continue;
      Ui().PickRow(f.grdQueries, row);
      return;
    }
    // A name that is not listed does not stop the test, because ADD_FAILURE is not fatal: the
    // steps after it run on whichever query was current. The names that were listed go into the
    // message to show what the grid held.
    std::string all;
    for (int row = 0; row < f.grdQueries.RowCount(); ++row) all += "[" + f.grdQueries.CellText(row, 0) + "]";
    ADD_FAILURE() << "no saved query " << name << " among " << all;
  }
  // module|action|remarks of the last user-log row.
  std::string LastLog() {
    // Descending record order puts the newest row first, so only that one is read. Field 0 is the
    // record number, which is why the parts come from fields 1 to 3. An empty log gives an empty
    // string.
    auto q = NewQuery();
    SetQuerySql(*q, "select record, module, action, remarks from userlog order by record desc");
    q->Open();
    if (q->Eof()) return {};
    return TrimRight(q->Fields()[1]->AsString()) + "|" + TrimRight(q->Fields()[2]->AsString()) + "|" +
           TrimRight(q->Fields()[3]->AsString());
  }
  // Replaces the whole string of rights, so a code left out is a right taken away. The fresh check
  // comes after the update, which lets a test change the rights while a window is already open.
  void SetRights(const std::string& modules) {
    Company().Exec("update mnpsmain set modules='" + modules + "' where record=" + std::to_string(CurrentUserRecord));
    UserHasModuleRightFresh(code::RunAdHocQueries);
  }
};

TEST_F(KdvFormTest, AddChecksSavesAndDeletesAQuery) {
  auto f = Open();
  EXPECT_EQ(f->Caption(), "Perform Ad-Hoc Query");
  EXPECT_EQ(f->edtName.Text(), "New Query");
  EXPECT_EQ(f->memSql.Text(), "select * from glac");
  EXPECT_EQ(f->edtFilename.Text(), "KDVEXP.XLS");
  EXPECT_TRUE(f->edtName.ReadOnly());
  EXPECT_FALSE(f->cmdSave.Enabled());

  Ui().Click(f->cmdAdd);
  EXPECT_EQ(f->EditMode(), TKdvEdit::Adding);
  // NewKdvQueryName tries the numbers 1 to 10 in turn. The plain "New Query" shown at opening is
  // not one of the names it tries, so 1 is still free.
  EXPECT_EQ(f->edtName.Text(), "New Query 1");
  EXPECT_EQ(f->memSql.Text(), "select glcode from glac");
  EXPECT_TRUE(f->lblStatus.Visible());
  EXPECT_EQ(f->lblStatus.Caption(), "* Adding Query Details *");
  EXPECT_FALSE(f->cmdRun.Enabled());
  EXPECT_FALSE(f->cmdClose.Enabled());
  EXPECT_TRUE(f->cmdTestScript.Enabled());
  // The targets come from the engine's own parse and not from a text search, so a line break, a
  // tab or quotes around the name do not hide them. None of the three names begins with "zz". The
  // script is checked when the focus leaves the field, hence the move in and out on each round.
  for (const char* refused : {"select * into sales2 from glac", "select *\ninto\tsales from glac",
                              "select * into \"sales\" from glac"}) {
    SCOPED_TRACE(refused);
    Ui().Focus(f->memSql);
    f->memSql.SetText(refused);
    Ui().Focus(f->edtFilename);
    EXPECT_TRUE(f->IsMarked(f->memSql));
    EXPECT_EQ(f->memSql.Hint(), SKdvIntoNotZz);
    EXPECT_FALSE(f->cmdSave.Enabled());
  }
  Ui().Focus(f->memSql);
  f->memSql.SetText("select glcode into zzsales from glac");
  Ui().Focus(f->edtFilename);
  EXPECT_FALSE(f->IsMarked(f->memSql));
  f->edtFilename.SetText("C:\\OUT\\DATA.TXT");
  Ui().Focus(f->edtName);
  EXPECT_EQ(f->edtFilename.Text(), "DATA.XLS");
  EXPECT_TRUE(f->cmdSave.Enabled());
  Ui().Click(f->cmdSave);
  EXPECT_EQ(f->EditMode(), TKdvEdit::Off);
  EXPECT_EQ(Company().Scalar("select script from kdvcmd where name='New Query 1'"),
            "select glcode into zzsales from glac");
  EXPECT_EQ(Company().Scalar("select expfile from kdvcmd where name='New Query 1'"), "DATA.XLS");
  EXPECT_EQ(LastLog(), "Add Script|ADD|New Query 1");
  // Preparing a SELECT ... INTO creates its table. The check therefore lists the data directory
  // before and after the parse and drops what is new; a table left behind would show up here as
  // zzsales.dat.
  EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/zzsales.dat")) << "checking makes no table";

  // Every proposed name taken: "New Query 10" comes back and is refused as a duplicate.
  for (int n = 2; n <= 10; ++n) AddQuery("New Query " + std::to_string(n), "select * from glac");
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(f->edtName.Text(), "New Query 10");
  Ui().Focus(f->memSql);
  EXPECT_EQ(f->edtName.Hint(), SKdvDuplicateName);
  Ui().Focus(f->edtName);
  f->edtName.SetText("");
  Ui().Focus(f->memSql);
  EXPECT_EQ(f->edtName.Hint(), "Field cannot be blank");
  // Escape in a field abandons the edit even though the name is blank and marked as wrong, and the
  // mark goes with it.
  Ui().Press(f->edtName, VK_ESCAPE);
  EXPECT_EQ(f->EditMode(), TKdvEdit::Off);
  EXPECT_FALSE(f->IsMarked(f->edtName));

  // Changing keeps the name the query already has.
  Pick(*f, "New Query 1");
  Ui().Click(f->cmdChange);
  EXPECT_EQ(f->lblStatus.Caption(), "* Changing Query Details *");
  Ui().Focus(f->memSql);
  EXPECT_FALSE(f->IsMarked(f->edtName));
  Ui().Focus(f->edtName);
  f->edtName.SetText("Glac codes");
  Ui().Focus(f->memSql);
  Ui().Click(f->cmdSave);
  EXPECT_EQ(LastLog(), "Change Script|CHANGE|Glac codes");
  EXPECT_EQ(f->edtName.Text(), "Glac codes");

  // Closing with a change asks first; No keeps the window and the edit.
  Ui().Click(f->cmdChange);
  Ui().Focus(f->edtName);
  Ui().Type(f->edtName, "X");
  // Answers are queued before the action that raises the question, since the question is answered
  // while the action is still running.
  Ui().Answer(TModalResult::No);
  f->Close();
  EXPECT_EQ(Ui().LastMessage().Text, SKdvDiscard);
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(f->EditMode(), TKdvEdit::Changing);
  Ui().Click(f->cmdCancel);
  EXPECT_EQ(f->edtName.Text(), "Glac codes");

  const int before = Company().RowCount("kdvcmd");
  // The button and the Delete key in the list both have to ask first. No leaves the row count as
  // it was, and Yes takes away exactly one row, the one named "Glac codes".
  Ui().Answer(TModalResult::No);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Company().RowCount("kdvcmd"), before);
  Ui().Answer(TModalResult::Yes);
  Ui().Press(f->grdQueries, VK_DELETE);
  EXPECT_EQ(Ui().LastMessage().Text, SKdvDeleteQuestion);
  EXPECT_EQ(Company().RowCount("kdvcmd"), before - 1);
  EXPECT_EQ(Company().Scalar("select count(*) from kdvcmd where name='Glac codes'"), "0");
  EXPECT_EQ(LastLog(), "Delete Script|DELETE|Glac codes");
  // An answer left over would mean that a question was never asked, so this line also proves that
  // the close and both deletions each raised theirs.
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

// Two workstations on one company change the same saved script: this one presses Change and types
// a new script; the other one (a real second process) runs the statement and commits; then this
// one saves.
TEST_F(KdvFormTest, AScriptChangedAtAnotherWorkstationAfterChangeWasPressedIsNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    const char* Script;   // as stored after the save ("" for none)
  } cases[] = {
      {"its export file", "update kdvcmd set expfile='OTHER.XLS' where name='Q1'", SRecordChangedElsewhere,
       "select * from glac"},
      {"deleted", "delete from kdvcmd where name='Q1'", SRecordDeletedElsewhere, ""},
      {"another script", "update kdvcmd set expfile='OTHER.XLS' where name='Q2'", "", "select glcode from glac"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Company().Exec("delete from kdvcmd");
    AddQuery("Q1", "select * from glac");
    AddQuery("Q2", "select * from glac");
    Ui().ClearMessages();
    auto f = Open();
    Pick(*f, "Q1");
    Ui().Click(f->cmdChange);
    ASSERT_EQ(f->EditMode(), TKdvEdit::Changing);
    Ui().Focus(f->memSql);
    f->memSql.SetText("select glcode from glac");
    Ui().Focus(f->edtFilename);
    // This has to come between pressing Change and pressing Save. Any earlier, and the window
    // would have begun its edit from the row as already altered, with no conflict left to find.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f->cmdSave);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    // For the deleted query no row matches, and the empty result equals the empty Script of that
    // case. A save that put the row back would fail here.
    EXPECT_EQ(Company().Scalar("select script from kdvcmd where name='Q1'"), c.Script);
    if (message == SRecordChangedElsewhere) {
      EXPECT_EQ(f->EditMode(), TKdvEdit::Changing) << "still being changed, as stored";
      EXPECT_EQ(f->memSql.Text(), "select * from glac");
      EXPECT_EQ(f->edtFilename.Text(), "OTHER.XLS");
      // The typed script has been replaced by the stored row, and that row is the new starting
      // point, so nothing counts as changed until the user types again.
      EXPECT_FALSE(f->FieldsChanged());
      Ui().Click(f->cmdCancel);
    } else if (message == SRecordDeletedElsewhere) {
      // The edit is still open after the refusal. Cancelling it first keeps the Close below from
      // asking whether to discard the changes.
      Ui().Click(f->cmdCancel);
    }
    f->Close();
  }
}

TEST_F(KdvFormTest, TestScriptLeavesDataAndRunShowsLogsAndNeedsItsRight) {
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH')");
  Company().Exec("insert into glac (glcode, glname) values ('2000', 'BANK')");
  AddQuery("A change", "update glac set glname=''CHANGED''");
  AddQuery("B codes", "select glcode, glname from glac order by glcode");
  AddQuery("C none", "select glcode from glac where glcode=''none''");
  auto f = Open();

  Pick(*f, "A change");
  Ui().Click(f->cmdChange);
  Ui().ClearMessages();
  // The update does run, but inside a transaction that RunKdvScript rolls back, so the script is
  // proved to work while no account in glac keeps the name CHANGED.
  Ui().Click(f->cmdTestScript);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SKdvScriptValid});
  EXPECT_EQ(Company().Scalar("select count(*) from glac where glname='CHANGED'"), "0");
  EXPECT_FALSE(f->cmdRun.Enabled()) << "still editing";
  EXPECT_FALSE(f->cmdExport.Enabled());
  EXPECT_EQ(f->staBar.Panel(0).Text, "Ready");
  Ui().Click(f->cmdCancel);

  Pick(*f, "B codes");
  Ui().ClearMessages();
  Ui().Click(f->cmdRun);
  EXPECT_TRUE(Ui().MessageTexts().empty());
  ASSERT_TRUE(f->ResultShown());
  EXPECT_EQ(f->pgcKdv.ActivePage(), &f->tabResults);
  EXPECT_TRUE(f->Enabled());
  EXPECT_TRUE(f->tabDetails.Enabled());
  ASSERT_EQ(f->grdResults.RowCount(), 2);
  EXPECT_EQ(f->grdResults.ColumnCaption(0), "glcode");
  // Rows and columns count from 0. Ordered by glcode, row 1 is account 2000, and its column 1 is
  // glname, so BANK is expected.
  EXPECT_EQ(f->grdResults.CellText(1, 1), "BANK");
  EXPECT_TRUE(f->cmdExport.Enabled());
  EXPECT_EQ(LastLog(), "Run Script|RUNSCRIPT|B codes");

  Pick(*f, "C none");
  EXPECT_FALSE(f->ResultShown()) << "a move closes the result";
  // A script that runs but finds nothing gets its own message, and there is no result to export.
  // The messages need no clearing first, because the run of "B codes" gave none.
  Ui().Click(f->cmdRun);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SKdvNoRecords});
  EXPECT_FALSE(f->cmdExport.Enabled());

  // A script the engine refuses: the run's warning, nothing shown.
  Company().Exec("update kdvcmd set script='select * from nosuchtable' where name='C none'");
  // The script was changed in the table behind the window's back, so the fields are loaded again
  // before the run.
  f->LoadCurrent();
  Ui().ClearMessages();
  Ui().Click(f->cmdRun);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SKdvRunFailed});
  // The status bar has to return to Ready after a failed run as well, not only after one that ends
  // normally.
  EXPECT_EQ(f->staBar.Panel(0).Text, "Ready");

  // The same string as in SetUp without 2009020. The window is already open, so the refusal shows
  // that the right to run is looked at when the button is clicked and not just at opening.
  SetRights("_2009000_2009005_2009010_2009015_2009025_");
  Pick(*f, "B codes");
  Ui().ClearMessages();
  Ui().Click(f->cmdRun);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoModuleAccess});
  EXPECT_FALSE(f->ResultShown());
}

TEST_F(KdvFormTest, ExportWritesTheWorkbookAndSaysWhere) {
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH')");
  AddQuery("Dates",
           "select glcode, cast(''2024-03-05'' as date) as day, True as yes, False as no, "
           "cast(1234.5 as decimal(12,2)) as amt from glac",
           "kdvout.xls");
  auto f = Open();
  Ui().Click(f->cmdRun);
  ASSERT_TRUE(f->cmdExport.Enabled());
  Ui().ClearMessages();
  Ui().Click(f->cmdExport);
  // The query was stored with kdvout.xls, and the file is written with its name in capitals. The
  // name has no folder, so the file lands in the company's data directory.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{std::string(SKdvExported) + "KDVOUT.XLS"});
  EXPECT_EQ(LastLog(), "Export Script Results|EXPORT|Dates, KDVOUT.XLS");
  const std::string path = Company().DataDir() + "/KDVOUT.XLS";
  ASSERT_TRUE(std::filesystem::exists(path));
  // The reader goes by the extension: the same bytes under an .xlsx name. (Formats: kdvrules_test.)
  std::filesystem::copy_file(path, path + "x.xlsx");
  const std::vector<report::testing::XlsxCell> cells = report::testing::ReadXlsxCells(path + "x.xlsx", true);
  // Rows and columns count from 1 here, with the captions in row 1 and the first record in row 2.
  // A cell that is not in the workbook gives an empty string, so it fails the comparison like a
  // wrong value.
  const auto at = [&cells](int row, int col) {
    for (const auto& c : cells)
      if (c.Row == row && c.Col == col) return c.Value;
    return std::string();
  };
  EXPECT_EQ(at(1, 1), "glcode");
  EXPECT_EQ(at(1, 5), "amt");
  EXPECT_EQ(at(2, 1), "1000");
  EXPECT_EQ(at(2, 2), "2024-03-05");
  EXPECT_EQ(at(2, 3), "True");
  EXPECT_EQ(at(2, 4), "False");

  // An export that cannot be written is not reported as done, even with an earlier file there.
  Ui().Click(f->cmdChange);
  Ui().Focus(f->edtFilename);
  // This name already ends in .XLS, so KdvExportFileName keeps the folder typed with it, unlike
  // the DATA.TXT case. The folder does not exist, which is what makes the export fail.
  f->edtFilename.SetText("NODIR\\OUT.XLS");
  Ui().Focus(f->edtName);
  Ui().Click(f->cmdSave);
  ASSERT_EQ(f->edtFilename.Text(), "NODIR\\OUT.XLS");
  Ui().Click(f->cmdRun);
  Ui().ClearMessages();
  Ui().Click(f->cmdExport);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SKdvExportFailed});

  // The field is emptied without pressing Change or saving. The export is refused all the same, so
  // it goes by the text in the field and not by the stored row.
  f->edtFilename.SetText("");
  Ui().ClearMessages();
  Ui().Click(f->cmdExport);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SKdvNoExportFile});
}

TEST_F(KdvFormTest, AnExportOutsideAFullCompanyDiskIsToldDoneAndItsUnwrittenLogByItsCause) {
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH')");
  AddQuery("Codes", "select glcode from glac");
  auto f = Open();
  Ui().Click(f->cmdRun);
  ASSERT_TRUE(f->cmdExport.Enabled());
  const TTestTempDir elsewhere;
  // A folder outside the company directory, so the workbook can still be written once the
  // company's disk is full. Only the log row, which belongs to the company's data, meets the full
  // disk.
  f->edtFilename.SetText(elsewhere / "OUT.XLS");
  const int logRows = Company().RowCount("userlog");
  Ui().ClearMessages();
  TFullFolder disk(Company().DataDir());
  disk.Fill();
  EXPECT_NO_THROW(Ui().Click(f->cmdExport)) << "nothing escapes the button";
  // Space is given back before anything is checked, so the checks themselves do not run against a
  // full disk.
  disk.Free();
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "OUT.XLS"));
  // The order matters: the user first learns that the file was written, which is true, and then
  // why the log entry was not. A single failure message would wrongly suggest that there is no
  // workbook.
  ASSERT_EQ(Ui().Messages().size(), 2u) << ::testing::PrintToString(Ui().MessageTexts());
  EXPECT_EQ(Ui().Messages()[0].Text, std::string(SKdvExported) + elsewhere.Path() + "/OUT.XLS");
  disk.ExpectRefusal(Ui().LastMessage().Text, "");
  EXPECT_EQ(Company().RowCount("userlog"), logRows);
}

TEST_F(KdvFormTest, AnExportToAFullDiskIsRefusedWithItsCauseListedAndAnEarlierFileKept) {
  TFullExportDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
  Company().Exec("insert into glac (glcode, glname) values ('1000', 'CASH')");
  AddQuery("Codes", "select glcode from glac");
  auto f = Open();
  Ui().Click(f->cmdRun);
  ASSERT_TRUE(f->cmdExport.Enabled());
  const std::string file = disk.File("OUT.XLS");
  // The temporary stream is closed at the end of this statement, so the text is on the disk before
  // the space is filled.
  std::ofstream(file) << "earlier";
  f->edtFilename.SetText(file);
  const int logRows = Company().RowCount("userlog");
  Ui().ClearMessages();
  ASSERT_TRUE(disk.Fill());
  EXPECT_NO_THROW(Ui().Click(f->cmdExport)) << "nothing escapes the button";
  disk.Free();
  // Exactly one message: the refusal, with no word of success beside it. The unchanged count of
  // log rows below shows that a failed export is not logged as done either.
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  RecordProperty("message", Ui().LastMessage().Text);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  disk.ExpectRefusal(Ui().LastMessage().Text, SKdvExportFailed, file);
  // Writing straight over the old workbook would have cut it short before the lack of space was
  // noticed. Reading all its bytes back shows that the failed attempt never touched it.
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier") << "the earlier file stays as it was";
  EXPECT_EQ(Company().RowCount("userlog"), logRows);
  EXPECT_TRUE(f->cmdExport.Enabled()) << "the result is there for another try";
}

// The help rows the program ships: an empty catalogue takes them once when the window opens,
// each names a column of its table, and each example runs as the condition of a query on it.
TEST_F(KdvFormTest, AnEmptyFieldHelpTakesTheShippedRowsOnceAndEveryExampleRuns) {
  const std::string csv = (std::filesystem::path(TB_REPLIST_CSV).parent_path() / "kdvfld.csv").string();
  const company::TableDef* def = company::FindCompanyTable("kdvfld");
  ASSERT_NE(def, nullptr);
  // The shipped rows are loaded into the program directory, while the company's own table is
  // emptied next. The 63 rows found after the window has been opened can therefore only have come
  // from that opening.
  ASSERT_EQ(company::LoadCodeTableCsv(Company().ProgramDir(), *def, csv), 63);
  Company().Exec("delete from kdvfld");
  {
    auto f = Open();
    f->Close();
  }
  EXPECT_EQ(Company().RowCount("kdvfld"), 63);
  EXPECT_EQ(FillFieldHelp(), 0) << "a catalogue with rows keeps its own";
  EXPECT_EQ(Company().RowCount("kdvfld"), 63);

  std::set<std::string> tables;
  auto rows = NewQuery();
  // The column name desc is quoted because DESC is a reserved word in SQL.
  SetQuerySql(*rows, "select tblname, \"desc\", fieldname, param from kdvfld");
  rows->Open();
  for (; !rows->Eof(); rows->Next()) {
    const std::string table = Trim(rows->FieldByName("tblname")->AsString());
    const std::string field = Trim(rows->FieldByName("fieldname")->AsString());
    const std::string example = Trim(rows->FieldByName("param")->AsString());
    SCOPED_TRACE(table + "." + field + ": " + example);
    tables.insert(table);
    const company::TableDef* t = company::FindCompanyTable(table);
    ASSERT_NE(t, nullptr);
    bool found = false;
    for (const company::FieldDef& column : t->Fields) found = found || column.Name == field;
    EXPECT_TRUE(found);
    EXPECT_NE(example.find(field), std::string::npos) << "the example searches on its field";
    auto q = NewQuery();
    // Each example is used as it stands after "where": arpcode='A001' on ardata would give select
    // count(*) from ardata where arpcode='A001'. The query only has to open; how many rows it
    // counts does not matter.
    SetQuerySql(*q, "select count(*) from " + table + " where " + example);
    EXPECT_NO_THROW(q->Open());
  }
  for (const char* table : {"ardata", "apdata", "sales", "salesdet", "arledger", "apledger", "gledger", "stokdat",
                            "stokmove", "glac"})
    EXPECT_TRUE(tables.count(table)) << table;
}

TEST_F(KdvFormTest, HelpListsTheFieldCatalogueAndCloses) {
  {
    // No window is open yet, so the table is opened here and closed again afterwards, leaving the
    // query window to open it itself. With two rows in it the catalogue is not empty, so the
    // shipped rows are not added and the list shows just these two.
    TTabraTable& t = dtaMod->tblKdvfld;
    t.Open();
    for (const auto& [table, desc, field, example] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"ardata", "Debtor Code", "arpcode", "arpcode='A001'"},
             {"sales", "Invoice Date", "date", "date>='2024-01-01'"}}) {
      t.Append();
      t.FieldByName("tblname")->SetAsString(table);
      t.FieldByName("desc")->SetAsString(desc);
      t.FieldByName("fieldname")->SetAsString(field);
      t.FieldByName("param")->SetAsString(example);
      t.Post();
    }
    t.Close();
  }
  auto f = Open();
  bool shown = false;
  // Registered before the click, because the help window is modal and the click does not return
  // until it closes. The handler must therefore close it itself, and the flag tells whether it ran
  // at all.
  Ui().OnModal("frmKdvhelp", [&](TForm& form) {
    auto& help = static_cast<TfrmKdvhelp&>(form);
    shown = true;
    EXPECT_EQ(help.Caption(), "Help For Query Fields And Tables");
    ASSERT_EQ(help.grdFields.RowCount(), 2);
    EXPECT_EQ(help.grdFields.ColumnCaption(1), "Field Name");
    EXPECT_EQ(help.grdFields.CellText(0, 0), "Debtor Code");
    // The search is on the descriptions and ignores case, so "inv" finds "Invoice Date". The grid
    // moves the cursor of the shared table, which is why the field name can be read from the table
    // directly.
    Ui().Type(help.grdFields, "inv");
    EXPECT_EQ(dtaMod->tblKdvfld.FieldByName("fieldname")->AsString(), "date");
    Ui().Click(help.cmdClose);
  });
  Ui().Click(f->cmdHelp);
  EXPECT_TRUE(shown);
  f->Close();
  // The query window opens the shared tables and has to close them again when it closes.
  EXPECT_FALSE(dtaMod->tblKdvcmd.Active());
}

}  // namespace
}  // namespace tb
