#include "reports/reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "platform/preview/previewdevice.h"
#include "platform/preview/testing/scriptedprint.h"
#include "reports/repcon.h"

namespace tb {
namespace {

constexpr const char* kInvoiceTemplate =
    "#tallobremo-report 1\n"
    "report units=mm\n"
    "page paper=A4 orientation=portrait margins=10,10,10,10\n"
    "band detail height=6\n"
    "  text x=0 y=0 w=40 h=5 value=pDbOPR.invno\n"
    "end\n";

class ReportsDialogTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SettingsBlock[slot::BatchesOn] = Variant(false);
    // D001 takes paper invoices, D002 its invoices by e-mail.
    Company().Exec("insert into ardata (arpcode, arpname, arpemail, arpemailinv) values "
                   "('D001', 'Paper Sdn Bhd', '', False)");
    Company().Exec("insert into ardata (arpcode, arpname, arpemail, arpemailinv) values "
                   "('D002', 'Mail Sdn Bhd', 'ap@mail.example', True)");
    const std::string d1 = Company().Scalar("select record from ardata where arpcode='D001'");
    const std::string d2 = Company().Scalar("select record from ardata where arpcode='D002'");
    for (const auto& [no, party] : {std::pair{"INV001", d1}, {"INV002", d1}, {"INV003", d2}})
      Company().Exec(std::string("insert into sales (invno, arprecno, printed, invprinted) "
                                 "values ('") + no + "', " + party + ", False, False)");
    std::ofstream(Company().DataDir() + "/repinv.rtm") << kInvoiceTemplate;
    preview::RegisterPreviewer();
  }
  void TearDown() override {
    preview::UnregisterPreviewer();
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }
  // The invoice run's data production: the range's invoices in qrySales.
  bool Produce(TfrmReports& d) {
    TTabraQuery& q = dtaQry->Query("qrySales");
    q.Close();
    SetQuerySql(q,
                "select a.*, b.arpcode, b.arpname from sales a left join ardata b on "
                "(a.arprecno=b.record) where a.invno between :a and :b order by a.invno",
                {{"a", Variant(d.Ranges().Start)}, {"b", Variant(d.Ranges().End)}});
    q.Open();
    d.DataQuery = &q;
    d.SetMainPipeline("pDbOPR");
    return true;
  }
  int LogRows() { return std::stoi(Company().Scalar("select count(*) from userlog where action='PRINT'")); }

  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(ReportsDialogTest, ABlankFileNameIsMarkedAndPrintDisabledUntilMended) {
  TfrmReports d;
  d.SetTag(1000975);
  d.FormShow();
  d.rdbFile.SetChecked(true);
  EXPECT_TRUE(d.edtFilename.Enabled());
  EXPECT_EQ(d.Caption(), "Print Sales Invoice List");
  EXPECT_EQ(d.grpOutput.Text(), "Output Options (REPSUMS.RTM)");
  SettingsBlock[slot::BatchesOn] = Variant(true);
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string("B0001"));
  TfrmReports batch;
  batch.SetTag(1000975);
  batch.FormShow();
  EXPECT_EQ(batch.Caption(), "Print Sales Invoice List (Batch ID: B0001)");
  d.edtFilename.SetText("   ");
  d.edtFilenameExit();
  EXPECT_EQ(d.edtFilename.Hint(), SBlankFileName);
  EXPECT_FALSE(d.cmdOK.Enabled());
  d.edtFilename.SetText("ledger");
  d.edtFilenameExit();
  EXPECT_EQ(d.edtFilename.Text(), "LEDGER.PDF");
  EXPECT_TRUE(d.cmdOK.Enabled());
}

TEST_F(ReportsDialogTest, AMissingTemplateIsShownAndTheDialogCloses) {
  TfrmReports d;
  d.SetTag(1000975);  // repSums.rtm is not in the company directory
  d.FormShow();
  d.FormActivate();
  ASSERT_EQ(Ui().Messages().size(), 1u);
  EXPECT_NE(Ui().LastMessage().Text.find("REPSUMS.RTM not found"), std::string::npos);
  EXPECT_EQ(Ui().LastMessage().Text.rfind("Report file /", 0), 0u) << Ui().LastMessage().Text;
}

TEST_F(ReportsDialogTest, OverwriteRefusedLogsNothingEmptyRangesLogTheirDefaults) {
  TfrmReports d;
  d.SetTag(1000975);
  d.FormShow();
  d.datStarting.SetDate(EncodeDate(2024, 1, 1));
  d.datEnding.SetDate(EncodeDate(2024, 1, 31));
  const std::string file = Company().DataDir() + "/LIST.PDF";
  std::ofstream(file) << "old";
  d.rdbFile.SetChecked(true);
  d.edtFilename.SetText(file);
  bool produced = false;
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
  ASSERT_EQ(LogRows(), before + 1);
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='PRINT'"),
            ("Range: !! To zz, Dates: 01/01/2024 To 31/01/2024, FILE: " + UpperCase(file)).substr(0, 100));
  EXPECT_EQ(Company().Scalar("select module from userlog where action='PRINT'"),
            "Print Sales Invoice List");
}

TEST_F(ReportsDialogTest, DocumentsToThePrinterAreMarkedToAFileNot) {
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
    EXPECT_EQ(sink.Jobs()[0].Pages, 1);
    EXPECT_TRUE(sink.Jobs()[0].CancelDialogShown);
    EXPECT_TRUE(d.LastRunMarked());
  }
  EXPECT_EQ(Company().Scalar("select count(*) from sales where printed and invprinted"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from sales where invno='INV003' and printed"), "0");
}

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
