/*
 * Replaces the whole opening stock with a given list of lines. The old opening movements are first
 * taken off the quantities on hand and deleted; then each new line is posted and stored, and the
 * log row and refresh mark follow. Removal has to come before posting, because it picks movements
 * by their ob mark alone and would take the new ones too. No transaction is begun here, so a
 * failure halfway is undone only by the caller's rollback.
 */
#include "stock/stkobsave.h"

#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::stock {

namespace {

// 01/01/1900: an earlier expiry date is none.
constexpr TDateTime kFirstExpiryDate = 2.0;

void Say(const TProgressSink* p, const std::string& text) {
  if (p != nullptr && p->Status) p->Status(text);
}
void Gauge(const TProgressSink* p, size_t done, size_t total) {
  // 1 of 3 gives 33; a total of 0 counts as finished, 100.
  if (p != nullptr && p->Gauge) p->Gauge(total > 0 ? static_cast<int>(100 * done / total) : 100);
}

void RemovePreviousOpening(const TProgressSink* progress) {
  Say(progress, "Removing previous...");
  struct TMove {
    int32_t Item;
    Currency Effect;
  };
  // The effects are read out in full first, so the query is gone before the quantities are changed
  // and its rows deleted.
  std::vector<TMove> moves;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select stkrecno, trantype, isin, qty from stokmove where ob ");
    q->Open();
    for (; !q->Eof(); q->Next()) {
      moves.push_back({q->FieldByName("stkrecno")->AsInteger(),
                       StockQtyEffect(q->FieldByName("trantype")->AsString(), q->FieldByName("isin")->AsBoolean(),
                                      q->FieldByName("qty")->AsCurrency())});
    }
  }
  for (size_t i = 0; i < moves.size(); ++i) {
    AdjustStockOnHand(moves[i].Item, 1, -moves[i].Effect);
    Gauge(progress, i + 1, moves.size());
  }
  RunSql("delete from stokmove where ob ");
  RunSql("delete from stokob ");
}

}  // namespace

std::vector<std::string> OpeningStockColumns() {
  return {"stkrecno", "trandate", "ref", "desc", "qty", "unitamt", "netamt", "expdate"};
}

// A table newly written by this save belongs in this list too, as the caller's transaction is
// opened over it.
std::vector<std::string> OpeningStockTables() { return {"stokmove", "stokdat", "stokob", "userlog", "prefer"}; }

void WriteOpeningStock(const std::vector<TStockObLine>& lines, const std::string& caption,
                       const TProgressSink* progress) {
  RemovePreviousOpening(progress);
  Say(progress, "Saving changes...");
  for (size_t i = 0; i < lines.size(); ++i) {
    const TStockObLine& l = lines[i];
    // One test serves both the movement and the stored row, so they agree on whether the line has
    // an expiry date.
    const bool expiry = l.Expdate >= kFirstExpiryDate;
    PostOpeningStockLine({.Item = l.Stkrecno,
                          .Date = l.Trandate,
                          .Expiry = expiry ? l.Expdate : 0,
                          .Ref = l.Ref,
                          .Desc = l.Desc,
                          .Qty = l.Qty,
                          .UnitAmt = l.Unitamt,
                          .NetAmt = l.Netamt});
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt, expdate) values "
                "(:nStkrecno, :dTrandate, :cRef, :cDesc, :nQty, :nUnitamt, :nNetamt, :dExpdate) ",
                {{"nStkrecno", Variant(l.Stkrecno)},
                 {"dTrandate", Variant::FromDate(l.Trandate)},
                 {"cRef", Variant(l.Ref)},
                 {"cDesc", Variant(l.Desc)},
                 {"nQty", Variant(l.Qty)},
                 {"nUnitamt", Variant(l.Unitamt)},
                 {"nNetamt", Variant(l.Netamt)}});
    TTabraParam* expdate = q->ParamByName("dExpdate");
    if (expiry) {
      expdate->SetAsDateTime(l.Expdate);
    } else {
      // A null carries no type of its own, so the parameter is given one before it is cleared.
      expdate->SetDataType(ftDateTime);
      expdate->Clear();
    }
    q->ExecSQL();
    Gauge(progress, i + 1, lines.size());
  }
  WriteUserLog(caption, "OBSTOCK", "");
  RunSql("update prefer set rfshcost=True ");
}

}  // namespace tb::stock
