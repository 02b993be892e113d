// The stock item form, the cost refresh, and the opening stock browse and its line form rendered
// by the Qt front end off-screen on a real company. Each test writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "stock/rfshstk.h"
#include "stock/stkob.h"
#include "stock/stkobdet.h"
#include "stock/stockdet.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Runs the real forms on a real company and takes pictures of them. Few values are asserted; the
// pictures are the main result.
class StockScreensQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // The forms run under a user, so the lowest record in the user table stands in for a login.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    shots_.Start();
  }
  void TearDown() override {
    // Runs after every test, also those that did not open these queries themselves.
    OpenQueries("stokdat", false);
    TCompanyTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(StockScreensQtTest, StockItemFormAddingAndChanging) {
  ASSERT_TRUE(OpenQueries("stokdat", true));
  auto add = TForm::Create<TfrmStockdet>();
  add->SetTag(code::StocksAdd);
  // As in normal use, the tag is set before Show, since it decides whether the form adds or
  // changes.
  add->Show();
  shots_.Shot(*add, "stockdet_add");
  add->Close();

  const int32_t item = AddItem("PEN-RED");
  Company().Exec("update stokdat set name='Red ballpoint pen', fulldesc='Red ballpoint pen, medium', "
                 "baseprice=1.5, baseprice1=1.4, msrp=1.9, stdcost=0.8, reorder=50, qtyonhand=120, "
                 "barcode='9555000000017' where record=" + std::to_string(item));
  TTabraQuery* list = FindSharedQuery("qryStokdat");
  // The shared list was opened before the item existed, so it is read again; the form then takes
  // the row Locate stops on.
  list->Close();
  list->Open();
  ASSERT_TRUE(list->Locate("record", Variant(item), {}));
  auto change = TForm::Create<TfrmStockdet>();
  change->SetTag(code::StocksChange);
  change->Show();
  change->edtBaseprice.SetText("0");
  // SetText does not move the focus, so no field check runs by itself. The test calls the check
  // and marks the field, giving the picture its refused price of 0.
  change->MarkField(change->edtBaseprice, change->CheckDefaultPrice());
  shots_.Shot(*change, "stockdet_change_price_refused");
  // Clears the change flag so that Close does not stop to ask about discarding the edited price.
  change->SetFieldsChanged(false);
  change->Close();
}

TEST_F(StockScreensQtTest, RefreshStockCosts) {
  auto f = TForm::Create<TfrmRfshstk>();
  f->Show();
  // Fills in the confirmation word for the picture only; the refresh itself is not started.
  f->edtYes.SetText("YES");
  shots_.Shot(*f, "rfshstk");
  f->Close();
}

TEST_F(StockScreensQtTest, OpeningStockBrowseAndLine) {
  const int32_t a = AddItem("A100");
  const int32_t b = AddItem("B200");
  // "desc" is quoted because it is an SQL keyword. The amounts agree with quantity times unit
  // price: 10 x 2.5 = 25 here, and -4 x 1.25 = -5 in the next row, which shows how negatives are
  // drawn.
  Company().Exec("insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt) values (" +
                 std::to_string(a) + ", '2026-01-01', 'OB-1', 'Opening Balance', 10, 2.5, 25)");
  Company().Exec("insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt) values (" +
                 std::to_string(b) + ", '2026-01-01', 'OB-2', 'Opening Balance', -4, 1.25, -5)");
  auto browse = TForm::Create<TfrmStkob>();
  browse->Show();
  EXPECT_EQ(browse->Lines().RecordCount(), 2);
  shots_.Shot(*browse, "stkob_browse");
  // Opened while the browse is still open, and closed before it.
  auto line = TForm::Create<TfrmStkobdet>();
  line->SetTag(code::StockOpeningBalancesChange);
  line->Show();
  shots_.Shot(*line, "stkobdet_change");
  line->Close();
  browse->Close();
}

}  // namespace
}  // namespace tb::stock
