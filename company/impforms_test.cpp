// The two import windows on a real company through the scripted front end: the folder and file
// checks with their hints, "impubs.txt" keeping the five fields, the status lines of a run, and
// the e-invoice window's file list, question and closing count. A file with rows that cannot be
// stored as written is refused whole, its rows listed; a run that fails on a full disk tells the
// screen's words with the cause, and the tables stay as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "company/codeimport.h"
#include "company/impeinv.h"
#include "company/impubs.h"
#include "app/services/errorlist.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// The error list of a test's own while it lives.
class TOwnErrorList {
 public:
  // dir_ is already built when this body runs. The destructor resets the path before dir_ goes
  // away, so the error list never points into a removed folder.
  TOwnErrorList() { SetErrorListFile(dir_ / "ERROR.LST"); }
  ~TOwnErrorList() { SetErrorListFile("ERROR.LST"); }
  // A copy's destructor would reset the path while the first object is still in use.
  TOwnErrorList(const TOwnErrorList&) = delete;
  TOwnErrorList& operator=(const TOwnErrorList&) = delete;
  // Read in binary, since the tests look for lines ending in \r\n. A file that was never written
  // gives an empty text.
  std::string Text() const {
    std::ifstream in(dir_ / "ERROR.LST", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  TTestTempDir dir_;
};

// Each test drives a real window through Ui() and then checks the messages, the window's state and
// the company's tables. The helpers with ASSERT return only from themselves when one fails, so the
// test body still goes on.
class ImportWindowsTest : public TCompanyTest {
 protected:
  // Runs the work with the company's folder full, as a disk without a free block is.
  void OnAFullDisk(const std::function<void()>& work) {
    // The destructor lifts the fault on every way out of OnAFullDisk, a throw from work included,
    // so later steps and tests find a working disk.
    struct TClear {
      ~TClear() { SetOSDirectoryFaults("", {}); }
    } clear;
    SetOSDirectoryFaults(Company().DataDir(), {.Full = true});
    work();
  }
  // Binary keeps \r\n as given. The temporary stream is closed at the end of the statement, so the
  // file is complete when the next step reads it.
  void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // The window on the source folder with the debtors' file chosen, YES typed and Start clicked.
  void ImportDebtors(TfrmImpubs& f, const std::string& file) {
    f.Show();
    // The window opens with a folder already filled in, so the field is emptied before the source
    // folder is typed.
    f.dirEdit.SetText("");
    Ui().Type(f.dirEdit, source_.Path());
    Ui().Type(f.edtDrname, file);
    // Moving the focus away from edtDrname is what runs its file check; without it ErrorCount
    // would not yet tell anything about the name.
    Ui().Focus(f.edtCrname);
    ASSERT_EQ(f.ErrorCount(), 0);
    Ui().Type(f.edtYes, "YES");
    ASSERT_TRUE(f.cmdOK.Enabled());
    Ui().Click(f.cmdOK);
  }
  // A debtors' export of the second edition: the heading and `rows` rows; the rows numbered in
  // `replaced` hold the text given instead.
  std::string DebtorExport(int rows, const std::map<int, std::string>& replaced) {
    std::string text = "Code,Name,Contact,Telephone,Fax\r\n";
    for (int r = 1; r <= rows; ++r) {
      const auto it = replaced.find(r);
      text += (it != replaced.end() ? it->second : "D" + std::to_string(10000 + r) + ",DEBTOR NUMBER " +
                                                       std::to_string(r) + ",CONTACT,03-1,03-2") +
              "\r\n";
    }
    return text;
  }
  // The nine lists in the data directory: the units' and the industries' of one line each, the
  // others' as `text` gives them.
  void WriteLists(const std::function<std::string(const std::string& file)>& text) {
    // The units' file separates its parts with a bar and the industries' file starts with a
    // five-digit code, so a text made for the other seven would not suit them. The callback is not
    // called for these two.
    for (const auto& list : EinvoiceLists()) {
      const std::string file = list.File;
      Write(DataPath + "/" + file, file == "umstype.txt" ? "EA|each\r\n"
                                   : file == "msic.txt"  ? "01111 Growing of maize\r\n"
                                                         : text(file));
    }
  }
  // The e-invoice window shown, Start clicked and the question answered Yes.
  void StartLists(TfrmImpeinv& f) {
    f.Show();
    ASSERT_TRUE(f.cmdOK.Enabled());
    // The answer is queued first because the question comes up while the click is still being
    // handled.
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f.cmdOK);
  }
  // The files to import live apart from the company's data directory, the one OnAFullDisk fills.
  TTestTempDir source_;
};

TEST_F(ImportWindowsTest, CodesWindowChecksItsFieldsRunsAndRemembersThem) {
  Write(source_ / "GL.CSV", "code,name\r\nA100,Cash at bank\r\nA200,Petty cash\r\n");
  TfrmImpubs f;
  f.Show();
  EXPECT_EQ(f.dirEdit.Text(), DataPath);
  f.dirEdit.SetText("");
  // The check of a field runs when the focus leaves it, so the focus goes in and out again to
  // raise the blank-folder error.
  Ui().Focus(f.dirEdit);
  Ui().Focus(f.edtGlname);
  EXPECT_EQ(f.dirEdit.Hint(), "Directory cannot be blank");
  EXPECT_EQ(f.ErrorCount(), 1);
  // Correcting the field and leaving it must take its error off the count again.
  Ui().Type(f.dirEdit, source_.Path());
  Ui().Focus(f.edtGlname);
  EXPECT_EQ(f.ErrorCount(), 0);
  // Typed in small letters and expected back in capitals: the field rewrites the name even when
  // the file is missing.
  Ui().Type(f.edtGlname, "missing.csv");
  Ui().Focus(f.edtDrname);
  EXPECT_EQ(f.edtGlname.Hint(), "File does not exist");
  EXPECT_EQ(f.edtGlname.Text(), "MISSING.CSV");
  f.edtGlname.SetText("");
  Ui().Type(f.edtGlname, "gl.csv");
  Ui().Focus(f.edtDrname);
  EXPECT_EQ(f.ErrorCount(), 0);
  Ui().Type(f.edtYes, "YES");
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  // The file has three lines, but its heading is not counted as a row.
  EXPECT_EQ(Ui().MessageTexts().back(), std::string(SImportDone) + "\r\n\r\nGL: 2 rows: 2 added, 0 updated");
  EXPECT_EQ(f.memStatus.Lines(), std::vector<std::string>{"Importing GL...Done (2 rows: 2 added, 0 updated)"});
  EXPECT_EQ(Company().Scalar("select glname from glac where glcode='A200'"), "Petty cash");
  // The confirmation is used up by the run; another run needs YES typed again.
  EXPECT_EQ(f.edtYes.Text(), "");
  f.Close();
  f.FormClose();
  std::ifstream in(DataPath + "/impubs.txt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Five lines, the folder and four file names, with the three names left empty still written so
  // that each field keeps its place.
  EXPECT_EQ(all, source_.Path() + "\r\nGL.CSV\r\n\r\n\r\n\r\n");

  // A new window must fill itself from that file rather than start at DataPath.
  TfrmImpubs again;
  again.Show();
  EXPECT_EQ(again.dirEdit.Text(), source_.Path());
  EXPECT_EQ(again.edtGlname.Text(), "GL.CSV");
}

TEST_F(ImportWindowsTest, EinvoiceWindowNeedsAllNineFilesAndReportsEachCount) {
  {
    // No list has been written yet. This window ends with its block, since FormShow looks for the
    // files only once and a second window is needed to see them.
    TfrmImpeinv f;
    f.Show();
    EXPECT_FALSE(f.cmdOK.Enabled());
    EXPECT_EQ(f.staBar.Panel(0).Text, SEinvoiceFilesMissing);
  }
  for (const auto& list : EinvoiceLists()) {
    const std::string file = list.File;
    // On disk as another system spelled them: "Classify.txt" is the "classify.txt" asked for.
    std::string onDisk = file;
    // toupper needs a value in the range of unsigned char, hence the cast.
    onDisk[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(onDisk[0])));
    // X1 appears twice to show how a repeated code is treated, and the industries' file has a
    // section line, A, ahead of its one real code.
    Write(DataPath + "/" + onDisk, file == "umstype.txt" ? "EA|each\r\nKGM|kilogram|mass\r\n"
                                 : file == "msic.txt"  ? "A AGRICULTURE\r\n01111 Growing of maize\r\n"
                                                       : "X1 First entry\r\nX1 Repeated\r\nX2 Second entry\r\n");
  }
  TfrmImpeinv f;
  f.Show();
  ASSERT_TRUE(f.cmdOK.Enabled());
  // No must import nothing and leave Start enabled, as the second click depends on it.
  Ui().Answer(TModalResult::No);
  Ui().Click(f.cmdOK);
  EXPECT_FALSE(f.chkImported[0]->Checked());
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts().back(), "9 files out of 9 processed");
  // All three lines are counted, the repeated X1 too, though the table keeps the name of the first
  // one. The single record of list 4 leaves out the section line.
  EXPECT_EQ(f.chkImported[0]->Caption(), "3 records imported");
  EXPECT_EQ(f.chkImported[4]->Caption(), "1 record imported");
  EXPECT_EQ(f.cmdCancel.Caption(), "Close");
  EXPECT_EQ(Company().Scalar("select name from country where code='X1'"), "First entry");
}

TEST_F(ImportWindowsTest, CodesWindowRefusesAThousandRowsHoldingLongCodesAndImportsNothing) {
  // This code is exactly the first ten characters of ACMETRADIN-2. A code cut to fit instead of
  // refused would overwrite this party, which the checks on its name and contact at the end would
  // show.
  Company().Exec("insert into ardata (arpcode, arpname, arpcp) values ('ACMETRADIN', 'ACME TRADING', 'MR ACME')");
  const int before = Company().RowCount("ardata");
  std::map<int, std::string> longCodes = {{250, "ACMETRADIN-2,NEW PARTY,CONTACT,03-1,03-2"}};
  for (int i = 1; i <= 25; ++i)
    longCodes[700 + i] = "LONGCODE" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + ",LONG,C,T,F";
  Write(source_ / "DR.CSV", DebtorExport(1000, longCodes));
  TfrmImpubs f;
  ImportDebtors(f, "dr.csv");

  ASSERT_EQ(Ui().Messages().size(), 1u);
  const TRecordedMessage& told = Ui().LastMessage();
  RecordProperty("message", told.Text);
  EXPECT_EQ(told.Kind, TMsgDlgType::Warning);
  EXPECT_TRUE(told.Text.starts_with("26 rows cannot be imported as written:\r\n\r\n"
                                    "Line 251 of DR.CSV, code (field 1): is too long: 12 characters where 10 fit\r\n"
                                    "Line 702 of DR.CSV, code (field 1): is too long: 12 characters where 10 fit\r\n"))
      << told.Text;
  EXPECT_TRUE(told.Text.ends_with("Line 720 of DR.CSV, code (field 1): is too long: 12 characters where 10 fit\r\n"
                                  "... and 6 more rows\r\n\r\n" +
                                  std::string(SCorrectRowsAndImportAgain)))
      << "the first twenty: " << told.Text;
  EXPECT_EQ(told.Text.find("successfully"), std::string::npos);
  const std::vector<std::string> status = f.memStatus.Lines();
  // One summary line and 26 refused rows; unlike the message, the status box is not cut at twenty.
  ASSERT_EQ(status.size(), 27u) << "every refused row under the summary";
  EXPECT_EQ(status[0], "Nothing imported. 26 rows cannot be imported as written:");
  EXPECT_EQ(status[26], "Line 726 of DR.CSV, code (field 1): is too long: 12 characters where 10 fit");
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
  // The 974 good rows must stay out as well.
  EXPECT_EQ(Company().RowCount("ardata"), before);
  EXPECT_EQ(Company().Scalar("select arpname from ardata where arpcode='ACMETRADIN'"), "ACME TRADING");
  EXPECT_EQ(Company().Scalar("select arpcp from ardata where arpcode='ACMETRADIN'"), "MR ACME");
}

TEST_F(ImportWindowsTest, CodesWindowOnAFullDiskTellsItsWordsAndTheCauseAndLeavesTheTableAsItWas) {
  const TOwnErrorList errorList;
  Write(source_ / "DR.CSV", DebtorExport(1000, {}));
  const int before = Company().RowCount("ardata");
  TfrmImpubs f;
  // The source file was written before the fault is set, so the failure comes from the company's
  // tables.
  OnAFullDisk([&] { ImportDebtors(f, "DR.CSV"); });

  ASSERT_EQ(Ui().Messages().size(), 1u);
  const TRecordedMessage& told = Ui().LastMessage();
  RecordProperty("message", told.Text);
  EXPECT_EQ(told.Kind, TMsgDlgType::Warning);
  EXPECT_TRUE(told.Text.starts_with(std::string(SCodesNotImported) + "\r\n\r\nError writing to the table or backup file '"))
      << told.Text;
  EXPECT_NE(told.Text.find("is full."), std::string::npos) << told.Text;
  EXPECT_NE(told.Text.find("free some space on that disk"), std::string::npos) << told.Text;
  // The engine's code belongs in the error list, checked next, and not in the message.
  EXPECT_EQ(told.Text.find("TABRA"), std::string::npos) << "no engine code for the user: " << told.Text;

  const std::string list = errorList.Text();
  EXPECT_NE(list.find(std::string("Where: ") + SCodesNotImported + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;

  EXPECT_EQ(Company().RowCount("ardata"), before) << "nothing of the file";
  EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready") << "not left at Importing DR...";
  EXPECT_EQ(f.memStatus.Lines(), (std::vector<std::string>{"Importing DR...Failed", "None of the files was imported."}));
  EXPECT_TRUE(f.cmdCancel.Enabled());

  // With room again the same file goes in whole.
  Ui().ClearMessages();
  // Only YES is typed again: the folder and the file name must have survived the failed run.
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  // 1,000 added and 0 updated also proves that the failed run left no rows behind, since those
  // would now count as updates.
  EXPECT_EQ(Ui().MessageTexts().back(), std::string(SImportDone) + "\r\n\r\nDR: 1,000 rows: 1,000 added, 0 updated");
  EXPECT_EQ(Company().RowCount("ardata"), before + 1000);
}

TEST_F(ImportWindowsTest, EinvoiceWindowWithABadLineImportsNoListAndListsTheLine) {
  // An older name for a code that the lists also carry: if it is still there afterwards, a good
  // list was held back along with the bad one.
  Company().Exec("insert into country (code, name) values ('MYS', 'OLD NAME')");
  WriteLists([](const std::string& file) {
    // STATECODE11 has eleven characters. The line before it is valid, so the check on code 01
    // shows that the good part of a bad file is not stored either.
    return file == "state.txt" ? "01 Johor\r\nSTATECODE11 Too long a code\r\n" : "MYS Malaysia\r\n";
  });
  TfrmImpeinv f;
  StartLists(f);
  const std::vector<std::string> told = Ui().MessageTexts();
  // The three messages are the question, the outcome and the closing count, so told[1] is the one
  // to look at.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[1], "1 line cannot be imported as written:\r\n\r\n"
                     "Line 2 of state.txt, code: is too long: 11 characters where 10 fit\r\n\r\n" +
                         std::string(SCorrectListsAndImportAgain));
  EXPECT_EQ(told[2], "0 files out of 9 processed");
  EXPECT_FALSE(f.chkImported[0]->Checked());
  EXPECT_EQ(Company().Scalar("select name from country where code='MYS'"), "OLD NAME");
  EXPECT_EQ(Company().Scalar("select count(*) from area where code='01'"), "0");
}

TEST_F(ImportWindowsTest, EinvoiceWindowOnAFullDiskTellsItsWordsAndTheCauseAndImportsNoList) {
  const TOwnErrorList errorList;
  Company().Exec("insert into country (code, name) values ('MYS', 'OLD NAME')");
  std::string many;
  // Codes X1000 to X2999, so each of the seven lists that take this text has 2,001 lines to store.
  // X1000 is looked up at the end as proof that none got in.
  for (int i = 0; i < 2000; ++i) many += "X" + std::to_string(1000 + i) + " Entry number " + std::to_string(i) + "\r\n";
  WriteLists([&](const std::string&) { return "MYS Malaysia\r\n" + many; });
  TfrmImpeinv f;
  // The window is shown with the fault already set, so finding the files and enabling Start must
  // work on a full disk too.
  OnAFullDisk([&] { StartLists(f); });
  const std::vector<std::string> told = Ui().MessageTexts();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_TRUE(told[1].starts_with(std::string(SListsNotImported) + "\r\n\r\nError writing to the table or backup file '"))
      << told[1];
  EXPECT_EQ(told[2], "0 files out of 9 processed");
  EXPECT_EQ(f.staBar.Panel(0).Text, "Ready");
  EXPECT_EQ(Company().Scalar("select name from country where code='MYS'"), "OLD NAME");
  EXPECT_EQ(Company().Scalar("select count(*) from country where code='X1000'"), "0");
  // The user reads the window's own words, while the error list adds the engine's number under the
  // same words.
  const std::string list = errorList.Text();
  EXPECT_NE(list.find(std::string("Where: ") + SListsNotImported + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
}

}  // namespace
}  // namespace tb
