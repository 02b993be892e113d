/*
 * Reads the invoice lines that came from consignment sales, builds one stock row for each, and
 * posts them once the read has finished. The function opens no transaction itself, so a failure
 * part way leaves undoing the rows already posted to the caller.
 */
#include "app/posting/csninvpost.h"

#include <string>
#include <vector>

#include "app/posting/ledgerrows.h"
#include "app/posting/preparedsql.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb {

int32_t PostConsignmentSaleReturns(int32_t invoice) {
  // The left joins keep an invoice line even when its consignment sale or debtor no longer exists,
  // so its goods still come back.
  TTabraQuery& q = PreparedSql(
      "select a.record, a.stkrecno, a.qty, a.unitp, a.taxamt, a.total, b.arprecno, b.date, d.tranno, e.arpname "
      "from salesdet a left join sales b on (a.salerecno=b.record) left join csnsale2 c on "
      "(a.csnsalerecno=c.record) left join csnsale d on (c.salerecno=d.record) left join ardata e on "
      "(b.arprecno=e.record) where a.salerecno=:nInvoice and a.csnsalerecno>0 order by a.record",
      {{"nInvoice", Variant(invoice)}});
  q.Open();
  std::vector<TStockRow> rows;
  for (; !q.Eof(); q.Next()) {
    TStockRow back;
    back.Item = q.FieldByName("stkrecno")->AsInteger();
    back.Party = q.FieldByName("arprecno")->AsInteger();
    back.Date = q.FieldByName("date")->AsDateTime();
    back.Ref = q.FieldByName("tranno")->AsString();
    back.Desc = q.FieldByName("arpname")->AsString();
    back.Qty = q.FieldByName("qty")->AsCurrency();
    back.UnitAmount = q.FieldByName("unitp")->AsCurrency();
    back.NetLess = q.FieldByName("taxamt")->AsCurrency();
    back.Net = q.FieldByName("total")->AsCurrency();
    back.Trantype = "CSNS";
    back.Tranrecno = invoice;
    back.Tranrecno2 = q.FieldByName("record")->AsInteger();
    rows.push_back(std::move(back));
  }
  // The rows are held in memory so that this query is closed before the first PostStockRow runs.
  q.Close();
  for (const TStockRow& row : rows) PostStockRow(row);
  return static_cast<int32_t>(rows.size());
}

}  // namespace tb
