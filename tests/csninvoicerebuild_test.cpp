// Invoices generated from debtors' consignment sales, then the ledgers damaged and rebuilt: the
// stock movements of the invoices ("CSNS" back from consignment stock, "INV" out) and their GL
// rows come back as the generation wrote them, and the quantities agree with the movements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/posting/costrefresh.h"
#include "maintenance/ledgerrebuild.h"
#include "maintenance/ledgervalidate.h"
#include "platform/db/field.h"
#include "stock/gencsnrules.h"
#include "stock/testing/gencsnworld.h"

namespace tb {
namespace {

using stock::testing::TGencsnTest;
using stock::testing::Units;

class TQuietLog : public maintenance::TRunLog {
 public:
  void Status(const std::string&) override {}
  void AddLine(const std::string& text) override { Lines.push_back(text); }
  void FinishLine(const std::string&) override {}
  void Gauge(const std::string&, int64_t) override {}
  void QueryProgress(bool) override {}
  void StatementProgress(int) override {}
  void ErrorListChanged(bool) override {}
  std::vector<std::string> Lines;
};

// The rows of a select as texts without their record columns, sorted.
std::vector<std::string> RowsOf(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  std::vector<std::string> rows;
  for (; !q->Eof(); q->Next()) {
    std::string row;
    for (TField* f : q->Fields()) {
      if (f->FieldName() == "record" || f->FieldName() == "userrecno") continue;
      row += f->FieldName() + "=" + (f->IsNull() ? std::string("<null>") : f->AsString()) + " ";
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

class CsnInvoiceRebuildTest : public TGencsnTest {};

TEST_F(CsnInvoiceRebuildTest, TheMovementsOfGeneratedInvoicesComeBackAfterARebuild) {
  const int32_t a = Item("A1"), b = Item("B1");
  const int32_t dn = Deliver(debtor, "CSN1", {{a, 30}, {b, 10}});
  const int32_t dn2 = Deliver(debtor2, "CSN2", {{a, 5}});
  Sell(debtor, "CS1", {{dn, a, 4, 1000, 60}, {dn, b, 2, 250}});
  Sell(debtor2, "CS2", {{dn2, a, 1, 1003}});
  Sell(debtor, "CS3", {{dn, a, 3, 1000}}, 30);  // outside the criteria: stays uninvoiced
  ASSERT_EQ(stock::GenerateConsignmentInvoices(Criteria()), 2);
  // The generation leaves the costs to the stock cost refresh, as a save does; the rebuild runs it.
  RecomputeStockCosts(true, nullptr);

  const std::string movements = "select * from stokmove where trantype in ('CSNS', 'INV')";
  const std::string invoiceGl = "select * from gledger where trantype='INV'";
  const std::vector<std::string> moves = RowsOf(movements), gl = RowsOf(invoiceGl);
  const std::vector<std::string> onHand = RowsOf("select record, code, qtyonhand from stokdat");
  ASSERT_EQ(Int("select count(*) from stokmove where trantype='CSNS'"), 3);
  ASSERT_EQ(Int("select count(*) from stokmove where trantype='INV'"), 3);

  Run("delete from stokmove where trantype in ('CSNS', 'INV')");
  Run("delete from gledger where trantype='INV'");
  Run("update stokdat set qtyonhand=99");
  TQuietLog log;
  maintenance::RebuildLedgers(log, {});

  EXPECT_EQ(RowsOf(movements), moves);
  EXPECT_EQ(RowsOf(invoiceGl), gl);
  EXPECT_EQ(RowsOf("select record, code, qtyonhand from stokdat"), onHand);
  // The invoices leave the quantity on hand where the deliveries put it.
  EXPECT_EQ(Sum("select sum(if(isin,qty,-qty)) from stokmove where stkrecno=:a", {{"a", Variant(a)}}), Units(-35));
  EXPECT_EQ(Sum("select sum(debit-credit) from gledger"), Currency{});
  TQuietLog check;
  maintenance::ValidateLedgers(check, {}, true);
  EXPECT_NE(std::find(check.Lines.begin(), check.Lines.end(),
                      "Validating stock ledger quantities against summary..."),
            check.Lines.end());
  for (const std::string& line : check.Lines) {
    EXPECT_EQ(line.find("<ERROR> The stock movement quantity"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tb
