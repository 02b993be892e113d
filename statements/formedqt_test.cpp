// The format editor rendered by the Qt front end off-screen on a real company: the browse with
// its buttons and the detail form of a format. Screenshots go to TB_SCREENSHOT_DIR.
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "statements/formdet.h"
#include "statements/formed.h"
#include "statements/formedrules.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

class FormedQtTest : public testing::TStatementWorldTest {
 protected:
  // The base SetUp goes first because the queries below need its company to be open.
  void SetUp() override {
    TStatementWorldTest::SetUp();
    // The lowest user record becomes the current user, so the forms run under a user that exists
    // in this company.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    for (const char* name : {"Balance Sheet", "Profit And Loss"}) {
      auto q = NewQuery();
      // Both formats get the same types and content, so the checks on the detail form hold
      // whichever row it shows. The added 0.5 is half a day, which makes the creation time noon.
      SetQuerySql(*q, "insert into glformat (formname, gltype, formcontent, created) values (:n, 'BS, PL', :c, :d)",
                  {{"n", Variant(std::string(name))},
                   {"c", Variant(DefaultFormatText(EncodeDate(2024, 3, 5), "ALI BIN ABU"))},
                   {"d", Variant::FromDate(EncodeDate(2024, 3, 5) + 0.5)}});
      q->ExecSQL();
    }
    shots_.Start();
  }
  void TearDown() override {
    TStatementWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

// The browse stays open while the detail form is shown, and the two close in reverse order.
TEST_F(FormedQtTest, TheBrowseAndTheFormatForm) {
  auto browse = TForm::Create<TfrmFormed>();
  browse->Show();
  EXPECT_EQ(browse->Caption(), "Format Editor For Financial Statements");
  EXPECT_TRUE(browse->cmdPrint.Visible());
  shots_.Shot(*browse, "formed_browse");

  auto detail = TForm::Create<TfrmFormdet>();
  // The tag is set before Show, and the caption expected below is the one for changing a format.
  detail->SetTag(code::FinancialStatementFormatsChange);
  detail->Show();
  EXPECT_EQ(detail->Caption(), "Changing Financial Statement Format");
  EXPECT_EQ(detail->edtGltype.Text(), "BS, PL");
  // The header line comes from DefaultFormatText, so finding it shows that the stored content
  // reached the memo.
  EXPECT_NE(detail->memFormcontent.Text().find("@headerCURRENT ASSETS"), std::string::npos);
  shots_.Shot(*detail, "formed_detail");
  detail->Close();
  browse->Close();
}

}  // namespace
}  // namespace tb::statements
