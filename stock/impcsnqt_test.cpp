// The import form rendered by the Qt front end off-screen with marked invoices; the test writes
// its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "stock/impcsn.h"
#include "stock/testing/impcsnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class ImpcsnQtTest : public qttest::TScreenshotTest<TImpcsnTest> {};

TEST_F(ImpcsnQtTest, InvoicesMarkedAsDeliveriesAndSales) {
  const int32_t a = Item("A1");
  for (int day = 2; day < 8; ++day) Invoiced("INV-00" + std::to_string(day), day, {{a, day}});
  // Marks kept from an earlier opening.
  for (const auto& [invno, type] : std::vector<std::pair<std::string, std::string>>{
           {"INV-002", "C"}, {"INV-003", "C"}, {"INV-005", "S"}}) {
    Run("insert into impcsn (invno, imptype) values (:i, :t)", {{"i", Variant(invno)}, {"t", Variant(type)}});
  }
  auto f = TForm::Create<TfrmImpcsn>();
  f->Show();
  ASSERT_EQ(f->tblView.RowCount(), 6);
  EXPECT_EQ(f->tblView.CellText(3, 4), "S");
  // The fifth invoice's type being typed.
  f->tblView.SetFocusedRow(4);
  ASSERT_TRUE(f->tblView.BeginCellEdit());
  f->tblView.CellEditor().SetText("S");
  f->tblView.EndCellEdit(true);
  EXPECT_EQ(f->tblView.CellText(4, 4), "S");
  shots_.Shot(*f, "impcsn_marked");
  f->Close();
}

}  // namespace
}  // namespace tb::stock
