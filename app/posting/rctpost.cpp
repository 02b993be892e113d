/*
 * Turns a stored stock receipt into stock movements: the header is read once into a template row,
 * and each line, in record order, fills a copy of it and goes through PostStockRow. The values
 * come from the tables, so the receipt and its lines must be written before the call.
 */
#include "app/posting/rctpost.h"

#include <string>

#include "app/posting/ledgerrows.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

int PostStockReceipt(int32_t receipt) {
  auto header = NewQuery();
  SetQuerySql(*header, "select arprecno, date, tranno, \"desc\", cancelled from stokrct where record=:nRecord",
              {{"nRecord", Variant(receipt)}});
  header->Open();
  // A receipt that is not found returns 0 just as a cancelled one does.
  if (header->Eof() || header->FieldByName("cancelled")->AsBoolean()) return 0;
  TStockRow move;
  move.Party = header->FieldByName("arprecno")->AsInteger();
  move.Date = header->FieldByName("date")->AsDateTime();
  move.Ref = Trim(header->FieldByName("tranno")->AsString());
  move.Desc = Trim(header->FieldByName("desc")->AsString());
  move.Trantype = kStockReceiptKind;
  move.Tranrecno = receipt;
  header->Close();
  auto lines = NewQuery();
  SetQuerySql(*lines,
              "select record, stkrecno, expdate, qty, unitamt, netamt from stokrct2 where tranrecno=:nRecord "
              "order by record",
              {{"nRecord", Variant(receipt)}});
  int posted = 0;
  for (lines->Open(); !lines->Eof(); lines->Next()) {
    // A fresh copy keeps one line's values out of the next; QtyLess and NetLess stay zero, so
    // quantity and net are posted in full.
    TStockRow line = move;
    line.Item = lines->FieldByName("stkrecno")->AsInteger();
    const TField* expiry = lines->FieldByName("expdate");
    line.Expiry = expiry->IsNull() ? 0 : expiry->AsDateTime();
    line.Qty = lines->FieldByName("qty")->AsCurrency();
    line.UnitAmount = lines->FieldByName("unitamt")->AsCurrency();
    line.Net = lines->FieldByName("netamt")->AsCurrency();
    line.Tranrecno2 = lines->FieldByName("record")->AsInteger();
    PostStockRow(line);
    // Counts the lines handed over, including those whose item moves no stock.
    ++posted;
  }
  return posted;
}

}  // namespace tb
