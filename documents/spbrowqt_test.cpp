// The code-table browse (debtors, stock items), the salesman form, the state form and the stock
// search rendered by the Qt front end off-screen on a real company; each writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "documents/areadet.h"
#include "documents/classdet.h"
#include "app/data/opentables.h"
#include "documents/spbrow.h"
#include "documents/spdet.h"
#include "documents/srchbcode.h"
#include "documents/testing/partyworld.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

class SpbrowQtTest : public testing_documents::TPartyWorldTest {
 protected:
  void SetUp() override {
    TPartyWorldTest::SetUp();
    Run("insert into ardata (arpcode, arpname, arpvaleinv) values ('D100', 'SYARIKAT MAJU JAYA SDN BHD', 'Yes'); "
        "insert into ardata (arpcode, arpname, arpvaleinv) values ('D200', 'KEDAI RUNCIT AH KOW', 'Inc'); "
        "insert into ardata (arpcode, arpname, arpvaleinv) values ('!CASH', 'CASH SALES', 'No'); "
        "insert into stokdat (code, name, barcode, ums, valstkeinv) values ('A100', 'HEX BOLT M8', '955001', 'PCS', "
        "'Yes'); "
        "insert into stokdat (code, name, barcode, ums, valstkeinv, hide, valerror) values ('B200', 'NUT M8', '955002', "
        "'PCS', 'Inc', True, 'UMS type is not valid')");
    shots_.Start();
  }
  void TearDown() override {
    TPartyWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(SpbrowQtTest, TheDebtorAndStockBrowses) {
  for (const auto& [code, name] : {std::pair{1000600, "spbrow_debtors"}, std::pair{1000700, "spbrow_stock"},
                                    std::pair{4000500, "spbrow_taxcodes"}}) {
    auto f = TForm::Create<TfrmSpbrow>(code);
    f->Show();
    // The stock list stands on the row with a validation error: the bar under the grid says it.
    if (code == 1000700) f->ListQuery().Locate("code", Variant("B200"), {});
    shots_.Shot(*f, name);
    if (code == 1000700) {
      // A click on the Hide header keeps the hidden items only; the header says so.
      f->grdList.UserClickHeader(f->grdList.ColumnByField("hide"));
      EXPECT_EQ(f->grdList.RowCount(), 1);
      shots_.Shot(*f, "spbrow_stock_hidden");
    }
    f->Close();
  }
}

TEST_F(SpbrowQtTest, TheSalesmanStateAndStockSearchForms) {
  {
    auto f = TForm::Create<TfrmSpdet>();
    f->SetTag(1000105);
    f->Show();
    shots_.Shot(*f, "spdet_salesman");
    f->Hide();
  }
  {
    auto f = TForm::Create<TfrmAreadet>();
    f->SetTag(5001605);
    f->Show();
    shots_.Shot(*f, "areadet_state");
    f->Hide();
  }
  {
    Run("insert into classify (code, name, fulldesc) values ('001', 'Breastfeeding equipment', "
        "'Breastfeeding equipment as listed in the e-invoice classification codes')");
    OpenQueries("classify", true);
    auto c = TForm::Create<TfrmClassdet>();
    c->Show();
    EXPECT_EQ(c->edtCode.Text(), "001");
    shots_.Shot(*c, "classdet");
    c->Hide();
    OpenQueries("classify", false);
  }
  auto f = TForm::Create<TfrmSrchbcode>();
  f->Show();
  f->rgpKind.SetItemIndex(2);
  f->edtSearch.SetText("M8");
  f->cmdSearchClick();
  shots_.Shot(*f, "srchbcode_found");
  f->Hide();
}

}  // namespace
}  // namespace tb::documents
