/*
 * Exercises the report selection dialog against a test company with a scripted user interface in
 * place of a person. Answers, file picks and modal scripts are handed to Ui() before the call that
 * needs them, because the dialog asks its questions inside that call. Some tests run the dialog
 * modally with typed keys, others call its handlers directly after setting fields. Results are
 * read back from the dialog, the company's tables, the written PDF and the shown messages. Tests
 * share process-wide state such as settings, shared queries, the logged-in user and registered
 * producers, so several of them put it back before they end.
 */
#include "reports/reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/helpform.h"
#include "app/helpers/filehelp.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/report/testing/reporttest.h"
#include "reports/pdfqueue.h"
#include "platform/preview/previewdevice.h"
#include "platform/preview/testing/scriptedprint.h"
#include "app/forms/format.h"
#include "platform/os/osfile.h"
#include "reports/repcon.h"
#include "reports/repout.h"
#include "reports/testing/typeover.h"

namespace tb {
namespace {

// Prints nothing but each row's invoice number, so a PDF can be checked by searching its text for
// INV001 or INV003. The pipeline named here has to be the one Produce sets as the main pipeline.
constexpr const char* kInvoiceTemplate =
    "#tallobremo-report 1\n"
    "report units=mm\n"
    "page paper=A4 orientation=portrait margins=10,10,10,10\n"
    "band detail height=6\n"
    "  text x=0 y=0 w=40 h=5 value=pDbOPR.invno\n"
    "end\n";

// Sets up two parties and three invoices that the printing, filtering and e-mail tests all count
// on. INV001 and INV002 belong to the paper party and INV003 to the e-mail party, so a run over
// everything splits two to one.
class ReportsDialogTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // A TdtaQry3 is made only when the global one is missing; otherwise own3_ stays null and the
    // existing module is used. It has to come before the container, which is handed dtaQry3 on the
    // next line.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    // User logging must be on for LogRows to see anything, and batches off so that captions carry
    // no batch suffix unless a test turns them on.
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SettingsBlock[slot::BatchesOn] = Variant(false);
    // D001 takes paper invoices, D002 its invoices by e-mail.
    Company().Exec("insert into ardata (arpcode, arpname, arpemail, arpemailinv) values "
                   "('D001', 'Paper Sdn Bhd', '', False)");
    Company().Exec("insert into ardata (arpcode, arpname, arpemail, arpemailinv) values "
                   "('D002', 'Mail Sdn Bhd', 'ap@mail.example', True)");
    // Invoices point at their party by record number, not by code, so the numbers are read back
    // before the invoices are inserted.
    const std::string d1 = Company().Scalar("select record from ardata where arpcode='D001'");
    const std::string d2 = Company().Scalar("select record from ardata where arpcode='D002'");
    for (const auto& [no, party] : {std::pair{"INV001", d1}, {"INV002", d1}, {"INV003", d2}})
      Company().Exec(std::string("insert into sales (invno, arprecno, printed, invprinted) "
                                 "values ('") + no + "', " + party + ", False, False)");
    // The invoice code loads this template from the data directory on activation and again before
    // each print, so it must exist before a dialog is used.
    std::ofstream(Company().DataDir() + "/repinv.rtm") << kInvoiceTemplate;
    preview::RegisterPreviewer();
  }
  // Undoes SetUp in reverse. The container goes before own3_, since it was built over that module,
  // and the base class goes last.
  void TearDown() override {
    preview::UnregisterPreviewer();
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }
  // The invoice run's data production: the range's invoices in qrySales.
  bool Produce(TfrmReports& d) {
    // The shared query is closed before its text is replaced. The left join keeps an invoice even
    // if its party is gone, and it supplies the arpcode column by which the output stage filters
    // or queues rows. Edits left empty arrive as "!!" and "zz", so the range then takes in all
    // three invoices.
    TTabraQuery& q = dtaQry->Query("qrySales");
    q.Close();
    SetQuerySql(q,
                "select a.*, b.arpcode, b.arpname from sales a left join ardata b on "
                "(a.arprecno=b.record) where a.invno between :a and :b order by a.invno",
                {{"a", Variant(d.Ranges().Start)}, {"b", Variant(d.Ranges().End)}});
    q.Open();
    // The query stays open on return: the output stage still has to read it, and the dialog closes
    // it after the run.
    d.DataQuery = &q;
    d.SetMainPipeline("pDbOPR");
    return true;
  }
  // A user allowed the given modules ("_5000055_") is logged in.
  void LogIn(const std::string& modules) {
    // Modules are listed between underscores, as in "_1000945_". The record number is read back
    // into CurrentUserRecord because kept file names are stored per user record.
    Company().Exec("insert into mnpsmain (name, password, access, override, modules) values "
                   "('ahchong', 'x', 1, False, '" + modules + "')");
    CurrentUserRecord = std::stoi(Company().Scalar("select record from mnpsmain where name='ahchong'"));
    CurrentUserName = "ahchong";
  }
  // Counts PRINT rows only, so logins or format changes in the same table do not disturb a
  // before-and-after comparison.
  int LogRows() { return std::stoi(Company().Scalar("select count(*) from userlog where action='PRINT'")); }
  // A person prints the invoices INV001 to INV002 to File under the name the dialog proposes
  // (the invoice run, 1000945); the name proposed.
  std::string PrintTwoInvoicesToTheProposedFile() {
    std::string proposed;
    // The script is registered first and runs while ShowModal below is active. The proposed name
    // is copied before any key is typed, so it is what the dialog itself offered.
    Ui().OnModal("frmReports", [&](TForm& f) {
      auto& d = static_cast<TfrmReports&>(f);
      proposed = d.edtFilename.Text();
      Ui().Focus(d.edtStarting);
      // Selecting the text first makes the typed number replace what the edit holds instead of
      // adding to it.
      d.edtStarting.SelectAll();
      Ui().Type(d.edtStarting, "INV001\t");
      Ui().Focus(d.edtEnding);
      d.edtEnding.SelectAll();
      Ui().Type(d.edtEnding, "INV002");
      Ui().Click(d.rdbFile);
      EXPECT_TRUE(d.edtFilename.Focused());
      Ui().Press(d, 'P', ssAlt);  // "&Print", the proposed name left as it is
      // Print leaves the dialog open, so Escape is needed to close it and let ShowModal return.
      Ui().Press(d, VK_ESCAPE);
    });
    TfrmReports d;
    d.SetTag(1000945);
    // The dialog's own OnProduce is used ahead of any producer registered for the code, so the run
    // does not depend on what the areas have registered.
    d.OnProduce = [&](TfrmReports& f) { return Produce(f); };
    d.ShowModal();
    return proposed;
  }

  // Declared before repcon_ so that, members being destroyed in reverse order, the container still
  // goes first if TearDown has not already released both.
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

// Leaves the file name field twice. Three spaces count as blank, which sets the hint and disables
// Print; "ledger" is then turned into LEDGER.PDF, and the good name lifts the mark and enables
// Print again.
TEST_F(ReportsDialogTest, ABlankFileNameIsMarkedAndPrintDisabledUntilMended) {
  TfrmReports d;
  d.SetTag(1000975);
  d.FormShow();
  d.rdbFile.SetChecked(true);
  EXPECT_TRUE(d.edtFilename.Enabled());
  EXPECT_EQ(d.Caption(), "Print Sales Invoice List");
  EXPECT_EQ(d.grpOutput.Text(), "Output Options (REPSUMS.RTM)");
  // Batches are switched on only after the first dialog was shown, so a second dialog is used to
  // see the batch number in the caption.
  SettingsBlock[slot::BatchesOn] = Variant(true);
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string("B0001"));
  TfrmReports batch;
  batch.SetTag(1000975);
  batch.FormShow();
  EXPECT_EQ(batch.Caption(), "Print Sales Invoice List (Batch ID: B0001)");
  d.edtFilename.SetText("   ");
  // Setting the text from code does not leave the field, so the exit handler that does the
  // checking is called by hand.
  d.edtFilenameExit();
  EXPECT_EQ(d.edtFilename.Hint(), SBlankFileName);
  EXPECT_FALSE(d.cmdOK.Enabled());
  d.edtFilename.SetText("ledger");
  d.edtFilenameExit();
  EXPECT_EQ(d.edtFilename.Text(), "LEDGER.PDF");
  EXPECT_TRUE(d.cmdOK.Enabled());
}

// Covers both sides of the rule that closing the dialog restores what it found: queries that were
// closed are closed again, and one that was open stays open. The two list queries also get their
// SQL text back.
TEST_F(ReportsDialogTest, TheTemplatesQueriesAreOpenWhileShownAndTheListTextsComeBack) {
  // Both are closed on purpose, so that finding them active after FormShow proves that the dialog
  // opened them.
  OpenQueries("prefer", false);
  OpenQueries("repctrl", false);
  TTabraQuery& sums = *FindSharedQuery("qrySumsales");
  TTabraQuery& details = *FindSharedQuery("qryDetsales");
  const std::string sumsText = sums.SQLText(), detailsText = details.SQLText();
  {
    TfrmReports d;
    d.SetTag(1000975);
    d.FormShow();
    EXPECT_TRUE(FindSharedQuery("qryPrefer")->Active());
    EXPECT_TRUE(FindSharedQuery("qryRepctrl")->Active());
    // The texts are changed without a call to KeepQueryText, so for this code the dialog must
    // already have kept them by the end of FormShow.
    sums.SetSQLText("select * from sales where record=-1");  // as a code adapts them
    details.SetSQLText("select * from salesdet where record=-1");
    d.FormClose();
  }
  EXPECT_FALSE(FindSharedQuery("qryPrefer")->Active()) << "closed again: it was closed before";
  EXPECT_FALSE(FindSharedQuery("qryRepctrl")->Active());
  EXPECT_EQ(sums.SQLText(), sumsText);
  EXPECT_EQ(details.SQLText(), detailsText);
  OpenQueries("prefer", true);  // open before: stays open
  TfrmReports d;
  d.SetTag(1000975);
  d.FormShow();
  d.FormClose();
  EXPECT_TRUE(FindSharedQuery("qryPrefer")->Active());
  OpenQueries("prefer", false);
}

// FormShow alone is not enough here, as the template is loaded on activation. The name is compared
// in capitals so its spelling does not matter, and the message has to begin with "Report file /",
// which shows that a full path is given.
TEST_F(ReportsDialogTest, AMissingTemplateIsShownAndTheDialogCloses) {
  TfrmReports d;
  d.SetTag(1000975);  // repSums.rtm is not in the company directory
  d.FormShow();
  d.FormActivate();
  ASSERT_EQ(Ui().Messages().size(), 1u);
  EXPECT_NE(UpperCase(Ui().LastMessage().Text).find("REPSUMS.RTM NOT FOUND"), std::string::npos);
  EXPECT_EQ(Ui().LastMessage().Text.rfind("Report file /", 0), 0u) << Ui().LastMessage().Text;
}

// Fixes the order of the common head: the overwrite question comes first, then the log row, then
// the data production. Refusing the question therefore leaves neither a log row nor a production
// call.
TEST_F(ReportsDialogTest, OverwriteRefusedLogsNothingEmptyRangesLogTheirDefaults) {
  TfrmReports d;
  d.SetTag(1000975);
  d.FormShow();
  d.datStarting.SetDate(EncodeDate(2024, 1, 1));
  d.datEnding.SetDate(EncodeDate(2024, 1, 31));
  const std::string file = Company().DataDir() + "/LIST.PDF";
  // An existing file is what makes Print ask whether to overwrite.
  std::ofstream(file) << "old";
  d.rdbFile.SetChecked(true);
  d.edtFilename.SetText(file);
  bool produced = false;
  // The comma expression records the call and returns false, so the run stops after production and
  // nothing is printed.
  d.OnProduce = [&](TfrmReports&) { return produced = true, false; };
  const int before = LogRows();
  Ui().Answer(TModalResult::No);
  d.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Default, TModalResult::No);
  EXPECT_FALSE(produced);
  EXPECT_EQ(LogRows(), before);

  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  EXPECT_TRUE(produced);
  // One row is logged although the production returned false, because the log is written before
  // the data is fetched.
  ASSERT_EQ(LogRows(), before + 1);
  // The expected remark is cut to 100 characters, as a long temporary path could go past what the
  // log row holds. The untouched number range is logged as "!! To zz".
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='PRINT'"),
            ("Range: !! To zz, Dates: 01/01/2024 To 31/01/2024, FILE: " + FileNameInCapitals(file)).substr(0, 100));
  EXPECT_EQ(Company().Scalar("select module from userlog where action='PRINT'"),
            "Print Sales Invoice List");
}

// Starts the program in a folder other than the company's, so a name resolved against the working
// directory would land in the wrong place and be noticed.
TEST_F(ReportsDialogTest, PrintToFileWithTheProposedNameWritesInTheCompanysFolderAndSaysWhere) {
  // The program stands in the folder it started in; the company is another folder (after a
  // switch), spelt in lower case.
  const std::filesystem::path startup = Company().DataDir() + "/../startup-folder";
  std::filesystem::create_directories(startup);
  // The folder the test was started in may be gone (an earlier case's temporary one).
  std::error_code cwdGone;
  // The overload with an error code does not throw when the working directory no longer exists; it
  // sets cwdGone instead.
  const std::filesystem::path before = std::filesystem::current_path(cwdGone);
  std::filesystem::current_path(startup);
  const std::string proposed = Company().DataDir() + "/INVOICE.PDF";
  EXPECT_EQ(PrintTwoInvoicesToTheProposedFile(), proposed) << "the company's folder as the system spells it";
  // The working directory belongs to the whole process, so it is put back before the checks. If
  // the old one was gone, the system's temporary folder is used.
  std::filesystem::current_path(cwdGone ? std::filesystem::temp_directory_path() : before);
  EXPECT_TRUE(std::filesystem::exists(proposed));
  EXPECT_TRUE(std::filesystem::is_empty(startup)) << "nothing written where the program stands";
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back(), SReportFileWritten + proposed);
}

// A kept name inside another company's folder is carried over with its subfolder:
// Acme/Invoices/INV2.PDF becomes Invoices/INV2.PDF under this company. A kept name outside any
// company folder is proposed unchanged.
TEST_F(ReportsDialogTest, ANameKeptInTheCompanyThisOneWasRestoredFromIsProposedInThisOne) {
  // This company was restored from Acme's backup: its kept names point into Acme's folder.
  const std::string parent = std::filesystem::path(Company().DataDir()).parent_path().string();
  const std::string acme = parent + "/Acme";
  std::filesystem::create_directories(acme);
  // Having a prefer.dat is what sets the Acme folder apart from the plain reports folder used at
  // the end of this test.
  std::filesystem::copy_file(Company().DataDir() + "/prefer.dat", acme + "/prefer.dat");
  LogIn("_1000945_");
  Company().Exec("insert into defefile (userrecno, module, expfilename) values (" +
                 std::to_string(CurrentUserRecord) + ", '1000945', '" + acme + "/Invoices/INV2.PDF')");
  // The subfolder is created here only, not under Acme, so the PDF has a place to go and a stray
  // write into Acme's folder would show.
  std::filesystem::create_directories(Company().DataDir() + "/Invoices");
  const std::string proposed = Company().DataDir() + "/Invoices/INV2.PDF";
  EXPECT_EQ(PrintTwoInvoicesToTheProposedFile(), proposed);
  EXPECT_TRUE(std::filesystem::exists(proposed));
  EXPECT_FALSE(std::filesystem::exists(acme + "/Invoices")) << "nothing written into Acme's folder";
  // The moved name is also stored back in the user's kept entry, replacing the one that pointed to
  // Acme.
  EXPECT_EQ(Company().Scalar("select expfilename from defefile where module='1000945'"), proposed);

  // A name in a folder of no company stays where the user put it.
  const std::string own = parent + "/reports/INV3.PDF";
  Company().Exec("update defefile set expfilename='" + own + "' where module='1000945'");
  TfrmReports d;
  d.SetTag(1000945);
  d.FormShow();
  EXPECT_EQ(d.edtFilename.Text(), own);
}

// The file button takes the file picked in the dialog with its folder as it is: only the file's
// name is put in capitals and given the extension of the type chosen, and Print writes it there.
TEST_F(ReportsDialogTest, AFilePickedWithTheFileButtonKeepsItsFolderAndPrintWritesThere) {
  const std::string folder = Company().DataDir() + "/out";
  std::filesystem::create_directories(folder);
  const std::string written = folder + "/SALES.PDF";
  Ui().OnModal("frmReports", [&](TForm& f) {
    auto& d = static_cast<TfrmReports&>(f);
    testing_reports::TypeOver(Ui(), d.edtStarting, "INV001\t");
    testing_reports::TypeOver(Ui(), d.edtEnding, "INV002");
    Ui().Click(d.rdbFile);
    // The answer must be waiting before the button is clicked, since the file dialog opens and
    // returns within the click. The picked name is in small letters so that the change to
    // SALES.PDF can be seen while the folder "out" keeps its spelling.
    Ui().AnswerFile(TFileDialogResult{folder + "/sales.pdf", 1});
    d.edtFilename.UserButtonClick();  // the button beside the file name
    EXPECT_EQ(d.edtFilename.Text(), written);
    Ui().Press(d, 'P', ssAlt);
    Ui().Press(d, VK_ESCAPE);
  });
  {
    TfrmReports d;
    d.SetTag(1000945);
    d.OnProduce = [&](TfrmReports& f) { return Produce(f); };
    d.ShowModal();
  }
  ASSERT_EQ(Ui().FileDialogs().size(), 1u);
  EXPECT_EQ(Ui().FileDialogs()[0].Kind, TFileDialogKind::Save);
  EXPECT_TRUE(std::filesystem::exists(written));
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back(), SReportFileWritten + written);
}

// Runs the same range twice from one dialog, first to a file and then to the printer. Only the
// printer run may set the printed marks, and only on the two invoices in the range.
TEST_F(ReportsDialogTest, DocumentsToThePrinterAreMarkedToAFileNot) {
  // Takes the place of a real printer and collects the jobs. It stands outside the inner block so
  // that it outlives the dialog that prints to it.
  preview::testing::TScriptedPrintSink sink;
  {
    TfrmReports d;
    d.SetTag(1000945);
    d.FormShow();
    EXPECT_FALSE(d.grpDate.Visible());
    d.edtStarting.SetText("INV001");
    d.edtEnding.SetText("INV002");
    d.OnProduce = [&](TfrmReports& f) { return Produce(f); };
    const std::string file = Company().DataDir() + "/INVOICES.PDF";
    d.rdbFile.SetChecked(true);
    d.edtFilename.SetText(file);
    d.cmdOKClick();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(d.LastRunMarked());
    EXPECT_EQ(Company().Scalar("select count(*) from sales where printed"), "0");

    d.rdbPrinter.SetChecked(true);
    d.cmdOKClick();
    ASSERT_EQ(sink.Jobs().size(), 1u);
    // Two detail rows of 6 mm each fit easily on one A4 page.
    EXPECT_EQ(sink.Jobs()[0].Pages, 1);
    EXPECT_TRUE(sink.Jobs()[0].CancelDialogShown);
    EXPECT_TRUE(d.LastRunMarked());
  }
  EXPECT_EQ(Company().Scalar("select count(*) from sales where printed and invprinted"), "2");
  // INV003 lies outside the range INV001 to INV002, so it must stay unmarked.
  EXPECT_EQ(Company().Scalar("select count(*) from sales where invno='INV003' and printed"), "0");
}

// Follows everything that hangs on the summary box: the template, the default file, the proposed
// name, the output caption and the two dependent check boxes have to change together.
TEST_F(ReportsDialogTest, SummarySwitchTakesTheOtherTemplateAndSetUpStartsDetailedLists) {
  // Unticking the summary box switches to this template, which must exist or the dialog would
  // report it missing and close.
  std::ofstream(Company().DataDir() + "/repsanly.rtm") << kInvoiceTemplate;
  TfrmReports d;
  d.SetTag(4000010);
  d.FormShow();
  // Set-up ticks "Order By Asc. Amount", which runs the switch as a click would.
  EXPECT_EQ(d.TemplateName(), "repsaarp.rtm");
  EXPECT_EQ(d.DefaultFile(), "SUMSTATE.PDF");
  EXPECT_TRUE(d.chkTaxformat.Enabled());
  d.chkSummary.SetChecked(false);
  EXPECT_EQ(d.TemplateName(), "repsanly.rtm");
  EXPECT_EQ(d.edtFilename.Text(), Company().DataDir() + "/SABYSTAT.PDF") << "the folder as the system spells it";
  EXPECT_EQ(d.grpOutput.Caption(), "Output Options (REPSANLY.RTM)");
  EXPECT_FALSE(d.chkTaxformat.Enabled());
  EXPECT_FALSE(d.chkSimple.Enabled());
  EXPECT_TRUE(Ui().Messages().empty());
  // For these two codes the set-up itself starts in detail, so template, default file and main
  // pipeline are already the detailed ones after FormShow.
  for (int code : {1002030, 2002030}) {
    TfrmReports list;
    list.SetTag(code);
    list.FormShow();
    EXPECT_EQ(list.TemplateName(), "repIvlst.rtm") << code;
    EXPECT_EQ(list.DefaultFile(), "INVLIST.PDF") << code;
    EXPECT_EQ(list.MainPipeline(), "pDbdetsales") << code;
  }
  // A switch to a template the company lacks closes the dialog.
  TfrmReports assets;
  assets.SetTag(4001050);
  assets.FormShow();
  EXPECT_EQ(assets.rdbPrinter.Caption(), "P&rinter (Wide paper required)");
  // The wide-paper note belongs to the summary layout only, so it goes from the caption even
  // though the other template turns out to be missing.
  assets.chkSummary.SetChecked(false);
  EXPECT_EQ(assets.rdbPrinter.Caption(), "P&rinter");
  EXPECT_NE(UpperCase(Ui().LastMessage().Text).find("REPALSTD.RTM NOT FOUND"), std::string::npos);
}

TEST_F(ReportsDialogTest, F2OpensTheFieldsLookupAndTakesTheChosenCode) {
  Company().Exec("insert into stokdat (code, barcode) values ('A100', '9555')");
  TfrmReports d;
  d.SetTag(4000045);
  d.FormShow();
  int64_t kind = 0;
  // The lookup is modal and opens inside the key handler below, so this script must be in place
  // first. Its Tag tells which list the field asked for.
  Ui().OnModal("frmHelpform", [&](TForm& f) {
    auto& help = static_cast<TfrmHelpform&>(f);
    kind = help.Tag();
    ASSERT_TRUE(help.List()->Locate("code", Variant(std::string("A100")), {}));
    Ui().Click(help.cmdOK);
  });
  d.edtStartingKeyDown(d.edtCode1, TSelectionField::Stock);
  EXPECT_EQ(kind, 9800100);
  EXPECT_EQ(d.edtCode1.Text(), "A100");
  // A barcode typed into a stock field becomes its item's code.
  d.edtCode2.SetText("9555");
  // Leaving a stock field looks the text up as a barcode: 9555 belongs to item A100, so the field
  // ends up holding A100.
  d.edtStartingExit(d.edtCode2, true);
  EXPECT_EQ(d.edtCode2.Text(), "A100");

  TfrmReports purchases;
  purchases.SetTag(4000860);
  purchases.FormShow();
  std::string filter;
  Ui().OnModal("frmHelpform", [&](TForm& f) {
    kind = f.Tag();
    // LookupFilter is global and holds the purchase filter only while the lookup is open, so it is
    // copied here. The checks below expect it to be empty again afterwards, or the next lookup
    // would be narrowed too.
    filter = LookupFilter;
    Ui().Click(static_cast<TfrmHelpform&>(f).cmdCancel);
  });
  purchases.edtStarting.SetText("TX");
  purchases.edtStartingKeyDown(purchases.edtStarting, TSelectionField::Number);
  EXPECT_EQ(kind, 9000255);
  EXPECT_EQ(filter, "P");
  EXPECT_EQ(LookupFilter, "");
  // Cancelling the lookup must leave the typed text as it was.
  EXPECT_EQ(purchases.edtStarting.Text(), "TX");
}

// The confirmation comes before the log and the queue, so answering No leaves both untouched.
// After Yes the range gives three invoices, but only the one of D002 is queued, which makes one
// file for one party.
TEST_F(ReportsDialogTest, EmailedInvoicesAreQueuedPerPartyConfirmedFirstAndNeverMarked) {
  TfrmReports d;
  d.SetTag(1000945);
  d.FormShow();
  ASSERT_TRUE(d.rdbEmail.Visible());
  d.OnProduce = [&](TfrmReports& f) { return Produce(f); };
  d.rdbEmail.SetChecked(true);
  const int before = LogRows();
  Ui().Answer(TModalResult::No);
  d.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, "Are you sure you want to EMAIL the invoice(s)?");
  EXPECT_EQ(Ui().LastMessage().Default, TModalResult::No);
  EXPECT_EQ(LogRows(), before);
  EXPECT_EQ(Company().RowCount("pdfemlst"), 0);

  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  EXPECT_EQ(d.LastRunQueued(), 1);
  EXPECT_EQ(LogRows(), before + 1);
  EXPECT_EQ(Company().Scalar("select arpcode from pdfemlst"), "D002");
  const std::string file = Company().Scalar("select filename from pdfemlst");
  EXPECT_TRUE(OSFileExists(file)) << file;
  EXPECT_NE(Ui().LastMessage().Text.find("1 PDF file queued for e-mailing"), std::string::npos);
  // Queueing a file is not printing, so neither the run nor the invoices are marked.
  EXPECT_FALSE(d.LastRunMarked());
  EXPECT_EQ(Company().Scalar("select count(*) from sales where printed"), "0");
}

TEST_F(ReportsDialogTest, PartiesTakingEmailAreLeftOutUnlessIncluded) {
  TfrmReports d;
  d.SetTag(1000945);
  d.FormShow();
  d.OnProduce = [&](TfrmReports& f) { return Produce(f); };
  const std::string file = Company().DataDir() + "/INVOICES.PDF";
  d.rdbFile.SetChecked(true);
  d.edtFilename.SetText(file);
  d.cmdOKClick();
  // Reads the PDF afresh at each call, because every successful run below writes over the same
  // file.
  auto text = [&] {
    std::string all;
    for (const std::string& line : report::testing::PdfLines(file)) all += line + "\n";
    return all;
  };
  EXPECT_NE(text().find("INV001"), std::string::npos);
  EXPECT_EQ(text().find("INV003"), std::string::npos) << "D002 takes its invoices by e-mail";

  d.chkInclude.SetChecked(true);
  Ui().Answer(TModalResult::Yes);  // overwrite
  d.cmdOKClick();
  EXPECT_NE(text().find("INV003"), std::string::npos);

  // Only D002's invoice in the range: nothing is left to print.
  d.chkInclude.SetChecked(false);
  // The range is narrowed to the one invoice that the e-mail filter removes, which leaves the run
  // with no rows after a production that did find data.
  d.edtStarting.SetText("INV003");
  d.edtEnding.SetText("INV003");
  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text,
            "No data available after filtering out debtors who are emailed documents");
  // A run that ends early must also put the status bar back to "Ready".
  EXPECT_EQ(d.staBar.Panel(0).Text, "Ready");

  // Flagged for e-mail but without an address: nothing would reach it, so it is printed.
  Company().Exec("update ardata set arpemail='' where arpcode='D002'");
  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  EXPECT_NE(text().find("INV003"), std::string::npos);
}

TEST_F(ReportsDialogTest, TheCreditCardAnalysisSaysWhyItCannotBeProducedAndLogsNothing) {
  TfrmReports d;
  d.SetTag(4000030);  // the sales analysis by credit card types
  d.FormShow();
  const int before = LogRows();
  d.cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SCreditCardAnalysisUnavailable});
  EXPECT_EQ(LogRows(), before);
}

// Without a production Print stops before the log. Once a producer is registered the row is
// written, even though that producer returns false.
TEST_F(ReportsDialogTest, PrintWithoutDataProductionSaysSoAndLogsNothing) {
  TfrmReports d;
  d.SetTag(4000050);
  d.FormShow();
  const int before = LogRows();
  d.cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SReportNotBuilt});
  EXPECT_EQ(LogRows(), before);
  bool produced = false;
  // Registered producers outlive the dialog and the test. This one refers to the local variable
  // above, so it has to be removed before the test ends, which is done by registering an empty
  // one.
  RegisterReportProducer(4000050, [&](TfrmReports&) { return produced = true, false; });
  d.cmdOKClick();
  RegisterReportProducer(4000050, {});
  EXPECT_TRUE(produced);
  EXPECT_EQ(LogRows(), before + 1);
  EXPECT_FALSE(ReportProducerRegistered(4000050));
}

// The unlock key depends on the company: key4rep=10 stands for Shift+F10. Shift+F9 is therefore
// passed on with its key value unchanged, while Shift+F10 is consumed by setting the key to zero.
TEST_F(ReportsDialogTest, LockKeyOpensTheFormatButtonWhichOpensTheWriterAndLogs) {
  Company().Exec("update prefer set key4rep=10");
  LogIn("_5000055_");
  // The unlocked state is global, so it is cleared here for a known start and again at the end for
  // the tests that follow.
  ReportDesignUnlocked = false;
  TfrmReports d;
  d.SetTag(1000945);
  d.FormShow();
  EXPECT_FALSE(d.cmdFormat.Visible());
  uint16_t key = VK_F1 + 8;  // F9: not this company's key
  d.FormKeyDown(key, ssShift);
  EXPECT_EQ(key, VK_F1 + 8);
  Ui().OnModal("frmFormat", [&](TForm& f) {
    EXPECT_EQ(f.Caption(), "Report Format Access Control");
    // The code is entered and confirmed with Enter inside the lock window, which opens during the
    // key handler below.
    auto& lock = static_cast<TfrmFormat&>(f);
    lock.edtFormatpassword.SetText(ReportDesignCode);
    char enter = '\r';
    lock.FormKeyPress(enter);
  });
  key = VK_F10;
  d.FormKeyDown(key, ssShift);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(ReportDesignUnlocked);
  EXPECT_TRUE(d.cmdFormat.Visible());
  bool designer = false;
  Ui().OnModal("frmDesigner", [&](TForm& f) {
    designer = f.Caption() == "TALLO BREMO Report Writer";
    f.Close();
  });
  d.cmdFormatClick();
  EXPECT_TRUE(designer);
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='FORMAT'"), "REPINV.RTM");
  ReportDesignUnlocked = false;
}

// Uses three dialogs in turn: the first stores the January dates, the second closes with an ending
// date before its starting date, and the third shows what was kept. The bad dates must not replace
// January, but the file name from that same close is still stored.
TEST_F(ReportsDialogTest, ClosingWithAnInvalidDateKeepsTheRememberedDatesNotTheFileName) {
  LogIn("_1000975_");
  {
    TfrmReports d;
    d.SetTag(1000975);
    d.FormShow();
    d.datStarting.SetDate(EncodeDate(2024, 1, 1));
    d.datEnding.SetDate(EncodeDate(2024, 1, 31));
    d.FormClose();
  }
  TfrmReports d;
  d.SetTag(1000975);
  d.FormShow();
  EXPECT_EQ(d.datEnding.Date(), EncodeDate(2024, 1, 31));
  d.datEnding.SetDate(EncodeDate(2023, 12, 1));
  d.datStartingExit(false);
  EXPECT_EQ(d.datEnding.Hint(), "Ending date must be later than or equal to the starting date");
  EXPECT_FALSE(d.cmdOK.Enabled());
  d.edtFilename.SetText("LIST.XLSX");
  d.FormClose();
  TfrmReports again;
  again.SetTag(1000975);
  again.FormShow();
  EXPECT_EQ(again.datEnding.Date(), EncodeDate(2024, 1, 31));
  EXPECT_EQ(again.edtFilename.Text(), "LIST.XLSX");
}

// With the program date at 3 January 2020 the limit is the end of the day before, so the row at
// 23:58 on 2 January has to go as well.
TEST_F(ReportsDialogTest, ClearRemovesUserLogsUpToYesterdayAfterTheQuestion) {
  LogIn("_6000017_");
  // Rows already in the log would upset the exact counts and the list of actions below.
  Company().Exec("delete from userlog");
  for (const char* when : {"2020-01-01 10:00:00", "2020-01-02 23:58:00"})
    Company().Exec(std::string("insert into userlog (module, action, datetime) values ('Login', "
                               "'LOGIN', '") + when + "')");
  ProgramDate = EncodeDate(2020, 1, 3);
  TfrmReports d;
  d.SetTag(6000015);
  d.FormShow();
  EXPECT_EQ(d.cmdGstsub.Caption(), "Clear");
  // The two LOGIN rows give a single entry, so the list holds distinct actions after the fixed
  // first one.
  EXPECT_EQ(d.cboAction.Items(), (std::vector<std::string>{"<All Actions>", "LOGIN"}));
  Ui().Answer(TModalResult::No);
  d.cmdGstsubClick();
  EXPECT_EQ(Ui().LastMessage().Text,
            "Are you sure you want to CLEAR user logs up to and including 02/01/2020?");
  EXPECT_EQ(Company().RowCount("userlog"), 2);
  Ui().Answer(TModalResult::Yes);
  d.cmdGstsubClick();
  EXPECT_EQ(Ui().LastMessage().Text, "2 user logs were cleared successfully");
  EXPECT_EQ(Company().RowCount("userlog"), 0);
  Ui().Answer(TModalResult::Yes);
  d.cmdGstsubClick();
  EXPECT_EQ(Ui().LastMessage().Text,
            "There are no user logs up to and including 02/01/2020 to clear");
}

// The codes are loaded from the preferences and checked on showing, and they are written back on
// closing. An invalid code or an empty list only sets a hint and does not block Print, unlike the
// dates and the file name.
TEST_F(ReportsDialogTest, DebtorCodesOfTheAnalysisAreCheckedAndRememberedInThePreferences) {
  Company().Exec("update prefer set arpcode1='D001', arpcode2='NOSUCH'");
  {
    TfrmReports d;
    d.SetTag(4000003);
    d.FormShow();
    EXPECT_EQ(d.edtArpcode[0]->Text(), "D001");
    EXPECT_EQ(d.edtArpcode[0]->Hint(), "");
    EXPECT_EQ(d.edtArpcode[1]->Hint(), "Code is not valid");
    d.edtArpcode1Exit(*d.edtArpcode[0]);
    EXPECT_EQ(d.staArpname.Caption(), "Paper Sdn Bhd");
    d.cmdResetClick();
    EXPECT_EQ(d.edtArpcode[0]->Hint(), "No valid debtor codes present");
    EXPECT_TRUE(d.cmdOK.Enabled()) << "the debtor codes only carry hints";
    // The vector counts from zero, so index 2 is stored as arpcode3. The reset has emptied the
    // others, and closing writes those empty values back too.
    d.edtArpcode[2]->SetText("D002");
    d.FormClose();
  }
  EXPECT_EQ(Company().Scalar("select arpcode1 from prefer"), "");
  EXPECT_EQ(Company().Scalar("select arpcode3 from prefer"), "D002");
}

// Checks one field at a time on the GST return. Each case sets a value, leaves the field and
// expects the hint, the colour and the Print button to agree.
TEST_F(ReportsDialogTest, ReturnFieldsAndDatesAreCheckedAndMarked) {
  Company().Exec("insert into indcode (code, name) values ('46100', 'Wholesale on a fee basis')");
  // Two-month returns: the period rule (whole months, gstretnmonth of them) holds as well.
  Company().Exec("update prefer set entrydate1='2024-01-01', entrydate2='2025-12-31', gstretnmonth=2");
  TfrmReports d;
  d.SetTag(4000845);
  d.FormShow();
  ASSERT_TRUE(d.grpFile.Visible());
  struct TCase {
    TControl* Field;
    std::function<void()> Set, Leave;
    std::string Hint;
  };
  const std::string missing = Company().DataDir() + "/NOWHERE";
  // The cases build on each other and must keep their order. Each field ends on a valid value
  // before the next is tried, so just one field is wrong at a time and Print depends on it alone.
  // With the end at 31 March 2024, a start of 1 February gives the two months needed, 1 March
  // gives only one, and 15 February is still accepted.
  const std::vector<TCase> cases = {
      {&d.edtMsic, [&] { d.edtMsic.SetText(""); }, [&] { d.edtMsicExit(); },
       "Field cannot be blank"},
      {&d.edtMsic, [&] { d.edtMsic.SetText("99999"); }, [&] { d.edtMsicExit(); },
       "Code is not valid"},
      {&d.edtMsic, [&] { d.edtMsic.SetText("46100"); }, [&] { d.edtMsicExit(); }, ""},
      {&d.edtTapdir, [&] { d.edtTapdir.SetText(" "); }, [&] { d.edtTapdirExit(); },
       "Directory cannot be blank"},
      {&d.edtTapdir, [&] { d.edtTapdir.SetText(missing); }, [&] { d.edtTapdirExit(); },
       "Directory does not exist"},
      {&d.edtTapdir, [&] { d.edtTapdir.SetText(Company().DataDir()); }, [&] { d.edtTapdirExit(); },
       ""},
      {&d.datStarting, [&] { d.datStarting.SetBlank(); }, [&] { d.datStartingExit(true); },
       "Date cannot be blank"},
      {&d.datStarting,
       [&] {
         d.datStarting.SetDate(EncodeDate(2024, 2, 1));
         d.datEnding.SetDate(EncodeDate(2024, 1, 1));
       },
       [&] { d.datStartingExit(true); },
       "Starting date must be earlier than or equal to the ending date"},
      {&d.datStarting, [&] { d.datEnding.SetDate(EncodeDate(2024, 3, 31)); },
       [&] { d.datStartingExit(true); }, ""},
      {&d.datStarting, [&] { d.datStarting.SetDate(EncodeDate(2023, 12, 1)); },
       [&] { d.datStartingExit(true); },
       "Date is not within the preference's allowed date range of 01/01/2024 to 31/12/2025"},
      {&d.datStarting, [&] { d.datStarting.SetDate(EncodeDate(2024, 3, 1)); },
       [&] { d.datStartingExit(true); }, "Starting and ending dates are not 2 months apart"},
      {&d.datStarting, [&] { d.datStarting.SetDate(EncodeDate(2024, 2, 15)); },
       [&] { d.datStartingExit(true); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Hint);
    c.Set();
    c.Leave();
    EXPECT_EQ(c.Field->Hint(), c.Hint);
    EXPECT_EQ(c.Field->Color(), c.Hint.empty() ? clWindow : clYellow);
    EXPECT_EQ(d.cmdOK.Enabled(), c.Hint.empty());
  }
  EXPECT_EQ(d.staName.Caption(), "Wholesale on a fee basis");
  // The GST submission list is not built yet: said plainly after the access check.
  LogIn("_4000875_");
  d.cmdGstsubClick();
  EXPECT_EQ(Ui().LastMessage().Text, SReportNotBuilt);

  TfrmReports analysis;
  analysis.SetTag(4000830);
  analysis.FormShow();
  analysis.datStarting.SetDate(EncodeDate(2024, 1, 1));
  // From 1 January 2024 to 1 January 2025 reaches into a thirteenth month and is refused; ending
  // on 31 December 2024 makes exactly 12 and passes.
  analysis.datEnding.SetDate(EncodeDate(2025, 1, 1));
  analysis.datStartingExit(false);
  EXPECT_EQ(analysis.datEnding.Hint(), "The maximum number of months between dates is 12");
  analysis.datEnding.SetDate(EncodeDate(2024, 12, 31));
  analysis.datStartingExit(false);
  EXPECT_EQ(analysis.datEnding.Hint(), "");
}

// Needs no company, as it only reads the code table. The count is fixed, so adding or removing a
// code means changing the number here as well.
TEST(ReportCodes, EveryCodeNamesATemplateAndADefaultFile) {
  EXPECT_EQ(ReportCodes().size(), 78u);
  for (const TReportCode& c : ReportCodes()) {
    EXPECT_NE(std::string(c.Template).find(".rtm"), std::string::npos) << c.Code;
    EXPECT_FALSE(std::string(c.DefaultFile).empty()) << c.Code;
  }
  EXPECT_STREQ(FindReportCode(2008535)->DefaultFile, "FINSTMT.XLS");
}

}  // namespace
}  // namespace tb
