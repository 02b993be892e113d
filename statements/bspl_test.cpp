// The statement form's user log through the scripted front end on a real company: a run refused
// by its checks (no RE account, a broken depreciation link) writes no log row; a run that goes
// ahead writes exactly one.
#include "statements/bspl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "reports/repcon.h"
#include "statements/bsplcalc.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

// Prepares a company on which a balance sheet can really run: a current user, a fiscal year
// starting in January 2024, the template, the report container and one posting.
class BsplLogTest : public testing::TStatementWorldTest {
 protected:
  void SetUp() override {
    TStatementWorldTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    // Switched on so that a count of zero log rows comes from the refusal and not from logging
    // being off.
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Company().Exec("update prefer set fiscalmonth1=1, currentyear=2024, coname='TALLO TRADING SDN BHD'");
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repBspl.rtm", DataPath + "/repBspl.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    // Made only when none exists yet, so TearDown destroys just what this fixture created. It
    // comes before the container, which takes it as an argument.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    frmRepcon = repcon_.get();
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Open();
    // Dated inside the month ended 31 March 2024 that the test prints, so the run has amounts to
    // show.
    Pair("2000", "4000", EncodeDate(2024, 3, 10), testing::Money(10000));
  }
  void TearDown() override {
    for (const char* name : {"qryPrefer", "qryRepctrl", "qryBspl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Close();
    // Taken down in reverse: the global pointer is cleared before its container goes, and the
    // container goes before the query module it was built on.
    frmRepcon = nullptr;
    repcon_.reset();
    own3_.reset();
    TStatementWorldTest::TearDown();
  }
  // One balance-sheet run to a new PDF file; the messages it showed.
  void PrintBalanceSheet(const std::string& file) {
    auto f = TForm::Create<TfrmBspl>();
    f->SetTag(code::BalanceSheetPrint);
    f->Show();
    f->datDate.SetDate(EncodeDate(2024, 3, 31));
    // Setting a value from code is not leaving the field, so the exit and click handlers are
    // called by hand.
    f->datDateExit();
    f->rdbFile.SetChecked(true);
    f->rdbScreenClick();
    f->edtFilename.SetText(DataPath + "/" + file);
    // Drops whatever was shown so far, so the caller sees the messages of this run alone.
    Ui().ClearMessages();
    f->cmdOKClick();
    // Expected after refused and completed runs alike.
    EXPECT_EQ(f->staBar.SimpleText(), "Ready");
    f->Close();
  }
  // The module column holds the form's caption, so the text here has to match the one FirstShow
  // sets.
  static int PrintLogRows() {
    return testing::IntOf("select count(*) from userlog where action='PRINT' and module='Print Balance Sheet'");
  }
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(BsplLogTest, ARefusedRunIsNotLoggedAndARunThatGoesAheadIsLoggedOnce) {
  // Read before the link is broken, because the repair has to put the same record number back.
  const std::string link = std::to_string(Account("1100"));
  // Retyping 4100 leaves the chart without an RE account; clearing the link of 1000 leaves 1100
  // with no account pointing to it. Each case breaks one rule, so the message tells which check
  // refused.
  const struct {
    std::string Breakage;  // makes the run refuse
    std::string Repair;
    const char* Refusal;
  } refusals[] = {
      {"update glac set gltype='BS' where glcode='4100'", "update glac set gltype='RE' where glcode='4100'",
       SNoRetainedEarnings},
      {"update glac set fadepnrecno=0 where glcode='1000'",
       "update glac set fadepnrecno=" + link + " where glcode='1000'",
       SDepreciationNotLinked},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.Refusal);
    Company().Exec(r.Breakage);
    PrintBalanceSheet("REFUSED.PDF");
    ASSERT_FALSE(Ui().Messages().empty());
    EXPECT_EQ(Ui().LastMessage().Text, r.Refusal);
    EXPECT_FALSE(std::filesystem::exists(DataPath + "/REFUSED.PDF"));
    EXPECT_EQ(PrintLogRows(), 0);
    // Restores the chart so that the next case, and the good run at the end, start from a whole
    // one.
    Company().Exec(r.Repair);
  }
  PrintBalanceSheet("BS.PDF");
  EXPECT_TRUE(std::filesystem::exists(DataPath + "/BS.PDF"));
  // The count covers the whole test, so 1 also means the refused runs added nothing.
  EXPECT_EQ(PrintLogRows(), 1);
  EXPECT_NE(Company().Scalar("select remarks from userlog where action='PRINT'").find("Month Ended: 31/03/2024, FILE: "),
            std::string::npos);
}

}  // namespace
}  // namespace tb::statements
