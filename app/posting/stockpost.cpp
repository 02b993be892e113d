/*
 * Writes stock movements, keeps the items' quantity on hand in step with them, and takes them
 * back. PostStockMovement looks up the item, derives flags from the kind, writes the row and then
 * adjusts the item; UnpostStockMovements works the effect out again from the stored rows, reverses
 * it, and deletes or zeroes them. Both take the sign from StockQtyEffect, so a reversal follows
 * the posting's rule. Posting a row and adjusting an item go through the data module's table
 * object when it is open and through prepared SQL otherwise, tested separately for the movement
 * and the item table.
 */
#include "app/posting/stockpost.h"

#include <vector>

#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/posting/preparedsql.h"
#include "app/posting/stockitem.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// 01/01/1900: an earlier expiry date (the empty date 30/12/1899 included) means none.
constexpr double kFirstExpiryDate = 2.0;

bool IsOneOf(const std::string& kind, std::initializer_list<const char*> kinds) {
  for (const char* k : kinds) {
    if (kind == k) return true;
  }
  return false;
}

struct TItemKind {
  bool Found = false;
  std::string Code;
  bool Nonstock = false;
};

// Found stays false for an unknown record, which PostStockMovement treats as nothing to post.
TItemKind FindItem(int32_t stkrecno) {
  TItemKind item;
  if (dtaMod != nullptr && dtaMod->tblStokdat.Active()) {
    OnStockItem(stkrecno, [&](TtblStokdat& t) {
      item = {true, t.tblStokdatcode->AsString(), t.tblStokdatnonstock->AsBoolean()};
    });
    return item;
  }
  TTabraQuery& q = PreparedSql("select code, nonstock from stokdat where record=:nRecord",
                               {{"nRecord", Variant(stkrecno)}});
  q.Open();
  if (!q.Eof()) {
    item = {true, q.FieldByName("code")->AsString(), q.FieldByName("nonstock")->AsBoolean()};
  }
  q.Close();
  return item;
}

// Null and empty are ruled out before the conversion. 31/12/1899 is day 1.0 and counts as no date;
// 01/01/1900 is day 2.0 and is kept.
bool HasExpiry(const Variant& value) {
  return !value.IsNullOrEmpty() && value.AsDateTime() >= kFirstExpiryDate;
}

// Has to write the same values as InsertThroughSql: a column changed in one needs the same change
// in the other, or the stored row would depend on whether the table was open.
void AppendThroughTable(const TPostingArray& v, const TStockMoveFlags& f, Currency qty,
                        bool noCost) {
  TtblStokmove& t = dtaMod->tblStokmove;
  t.Append();
  t.tblStokmovestkrecno->SetAsInteger(PostingInt(v, starr::Stkrecno));
  t.tblStokmovearprecno->SetAsInteger(PostingInt(v, starr::Arprecno));
  t.tblStokmovetrandate->SetAsDateTime(PostingDate(v, starr::Trandate));
  if (HasExpiry(v[starr::Expdate])) {
    t.tblStokmoveexpdate->SetAsDateTime(PostingDate(v, starr::Expdate));
  } else {
    t.tblStokmoveexpdate->Clear();
  }
  t.tblStokmoveref->SetAsString(PostingText(v, starr::Ref));
  t.tblStokmovedesc->SetAsString(PostingText(v, starr::Desc));
  t.tblStokmoveqty->SetAsCurrency(qty);
  t.tblStokmoveunitamt->SetAsCurrency(noCost ? Currency{} : PostingMoney(v, starr::Unitamt));
  t.tblStokmovediscamt->SetAsCurrency(PostingMoney(v, starr::Discamt));
  // A net of 106.00 with 6.00 less is stored as 100.00; a movement without cost stores zero.
  // Discount and selling price are written either way.
  t.tblStokmovenetamt->SetAsCurrency(
      noCost ? Currency{} : PostingMoney(v, starr::Netamt) - PostingMoney(v, starr::NetamtLess));
  t.tblStokmovetaxamt->SetAsCurrency(Currency{});
  // At most ten characters are written, so "STADJINCQTY" is stored as "STADJINCQT". The flags
  // therefore have to come from the uncut kind, before this point.
  t.tblStokmovetrantype->SetAsString(Copy(Trim(PostingText(v, starr::Trantype)), 1, 10));
  t.tblStokmovetranrecno->SetAsInteger(PostingInt(v, starr::Tranrecno));
  t.tblStokmovetranrecno2->SetAsInteger(PostingInt(v, starr::Tranrecno2));
  t.tblStokmoveob->SetAsBoolean(PostingBool(v, starr::Ob));
  t.tblStokmovesellprice->SetAsCurrency(PostingMoney(v, starr::Sellprice));
  t.tblStokmovebatchrecno->SetAsInteger(PostingInt(v, starr::Batchrecno));
  t.tblStokmoveisin->SetAsBoolean(f.isin);
  t.tblStokmoveisreceipt->SetAsBoolean(f.isreceipt);
  t.tblStokmoveisbycust->SetAsBoolean(f.isbycust);
  t.tblStokmoveistosupp->SetAsBoolean(f.istosupp);
  t.tblStokmoveistocust->SetAsBoolean(f.istocust);
  t.tblStokmoveisbysupp->SetAsBoolean(f.isbysupp);
  t.tblStokmoveiswriteoff->SetAsBoolean(f.iswriteoff);
  t.tblStokmoveisissue->SetAsBoolean(f.isissue);
  t.tblStokmoveisinv->SetAsBoolean(f.isinv);
  t.tblStokmoveisincqty->SetAsBoolean(f.isincqty);
  t.tblStokmoveisdecqty->SetAsBoolean(f.isdecqty);
  t.Post();
}

// The statement text is constant, so one prepared query serves both dated and undated movements.
// Each parameter has to be set on each call, because the query keeps its last bindings.
void InsertThroughSql(const TPostingArray& v, const TStockMoveFlags& f, Currency qty, bool noCost) {
  TTabraQuery& q = PreparedSql("insert into stokmove (stkrecno, arprecno, trandate, expdate, ref, \"desc\", qty, "
             "unitamt, discamt, taxamt, netamt, sellprice, trantype, tranrecno, tranrecno2, ob, "
             "isin, isreceipt, isbycust, istosupp, istocust, isbysupp, iswriteoff, isissue, isinv, "
             "isincqty, isdecqty, batchrecno) values (:nStkrecno, :nArprecno, :dTrandate, "
             ":dExpdate, :cRef, :cDesc, :nQty, :nUnitamt, :nDiscamt, :nTaxamt, :nNetamt, "
             ":nSellprice, :cTrantype, :nTranrecno, :nTranrecno2, :lOb, :lIsin, :lIsreceipt, "
             ":lIsbycust, :lIstosupp, :lIstocust, :lIsbysupp, :lIswriteoff, :lIsissue, :lIsinv, "
             ":lIsincqty, :lIsdecqty, :nBatchrecno) ");
  q.ParamByName("nStkrecno")->SetAsInteger(PostingInt(v, starr::Stkrecno));
  q.ParamByName("nArprecno")->SetAsInteger(PostingInt(v, starr::Arprecno));
  q.ParamByName("dTrandate")->SetAsDateTime(PostingDate(v, starr::Trandate));
  TTabraParam* expiry = q.ParamByName("dExpdate");
  if (HasExpiry(v[starr::Expdate])) {
    expiry->SetAsDateTime(PostingDate(v, starr::Expdate));
  } else {
    // Without the Clear, an expiry date bound for an earlier movement would be written here as
    // well. The type is named because a null value shows none itself.
    expiry->SetDataType(ftDateTime);
    expiry->Clear();
  }
  q.ParamByName("cRef")->SetAsString(PostingText(v, starr::Ref));
  q.ParamByName("cDesc")->SetAsString(PostingText(v, starr::Desc));
  q.ParamByName("nQty")->SetAsBCD(qty);
  q.ParamByName("nUnitamt")->SetAsBCD(noCost ? Currency{} : PostingMoney(v, starr::Unitamt));
  q.ParamByName("nDiscamt")->SetAsBCD(PostingMoney(v, starr::Discamt));
  q.ParamByName("nTaxamt")->SetAsBCD(Currency{});
  q.ParamByName("nNetamt")->SetAsBCD(
      noCost ? Currency{} : PostingMoney(v, starr::Netamt) - PostingMoney(v, starr::NetamtLess));
  q.ParamByName("nSellprice")->SetAsBCD(PostingMoney(v, starr::Sellprice));
  q.ParamByName("cTrantype")->SetAsString(Copy(Trim(PostingText(v, starr::Trantype)), 1, 10));
  q.ParamByName("nTranrecno")->SetAsInteger(PostingInt(v, starr::Tranrecno));
  q.ParamByName("nTranrecno2")->SetAsInteger(PostingInt(v, starr::Tranrecno2));
  q.ParamByName("lOb")->SetAsBoolean(PostingBool(v, starr::Ob));
  q.ParamByName("lIsin")->SetAsBoolean(f.isin);
  q.ParamByName("lIsreceipt")->SetAsBoolean(f.isreceipt);
  q.ParamByName("lIsbycust")->SetAsBoolean(f.isbycust);
  q.ParamByName("lIstosupp")->SetAsBoolean(f.istosupp);
  q.ParamByName("lIstocust")->SetAsBoolean(f.istocust);
  q.ParamByName("lIsbysupp")->SetAsBoolean(f.isbysupp);
  q.ParamByName("lIswriteoff")->SetAsBoolean(f.iswriteoff);
  q.ParamByName("lIsissue")->SetAsBoolean(f.isissue);
  q.ParamByName("lIsinv")->SetAsBoolean(f.isinv);
  q.ParamByName("lIsincqty")->SetAsBoolean(f.isincqty);
  q.ParamByName("lIsdecqty")->SetAsBoolean(f.isdecqty);
  q.ParamByName("nBatchrecno")->SetAsInteger(PostingInt(v, starr::Batchrecno));
  q.ExecSQL();
}

}  // namespace

// Kinds are compared whole, so k must come trimmed. Only "STOB" looks at the sign of qty: 5 sets
// isin and isreceipt, -5 sets isissue, and 0 sets nothing. A kind named nowhere here, such as
// "STRCT", gets no flags and so counts as outgoing in StockQtyEffect.
TStockMoveFlags StockMoveFlagsOf(const std::string& k, Currency qty) {
  const bool stob = k == "STOB";
  TStockMoveFlags f;
  f.isin = (stob && qty > Currency{}) ||
           IsOneOf(k, {"APINV", "ARCN", "APCN", "STADJINCQTY", "CSNS", "CSNR", "CSNCRCT"});
  f.isreceipt = (stob && qty > Currency{}) || IsOneOf(k, {"APINV", "STADJINCQTY"});
  f.isbycust = k == "ARCN";
  f.istosupp = k == "APDN";
  f.istocust = k == "ARDN";
  f.isbysupp = k == "APCN";
  f.iswriteoff = k == "STADJWOFF";
  f.isissue = stob && qty < Currency{};
  f.isinv = k == "INV";
  f.isincqty = IsOneOf(k, {"STADJINCQTY", "CSNS", "CSNR", "CSNCRCT"});
  f.isdecqty = IsOneOf(k, {"STADJDECQTY", "CSNCR", "CSN"});
  return f;
}

// Gives the signed change to quantity on hand. An "INV" of 3 gives -3 and an "ARCN" of 3 gives 3.
// "STOB" already carries its sign: -5 is not flagged isin, yet must stay -5 and not turn into 5. A
// new incoming kind needs isin in StockMoveFlagsOf, or it would reduce the stock.
Currency StockQtyEffect(const std::string& trantype, bool isin, Currency qty) {
  if (isin || Trim(trantype) == "STOB") return qty;
  return -qty;
}

void PostStockMovement(const TPostingArray& values) {
  CheckPostingArray(values, starr::Count, "PostStockMovement");
  TCursorGuard hourglass;
  const int32_t stkrecno = PostingInt(values, starr::Stkrecno);
  const TItemKind item = FindItem(stkrecno);
  // Leaving before anything is written keeps the two sides together: these items get neither a
  // movement nor a change in quantity.
  if (!item.Found || Copy(item.Code, 1, 1) == "!" || item.Nonstock) return;
  const Currency qty = PostingMoney(values, starr::Qty) - PostingMoney(values, starr::QtyLess);
  const std::string kind = Trim(PostingText(values, starr::Trantype));
  const TStockMoveFlags flags = StockMoveFlagsOf(kind, qty);
  const bool throughTable = dtaMod != nullptr && dtaMod->tblStokmove.Active();
  // Consignment movements carry no cost. The rebuild's list also names "CSNCRCT"; a save's does
  // not, so those keep their amounts when a document writes them (a substring test, as the
  // lists have always been read).
  const std::string noCostKinds =
      throughTable ? "_CSN_CSNS_CSNR_CSNCRCT_CSNCR_" : "_CSN_CSNS_CSNR_CSNCR_";
  // The empty test matters because find returns 0 for an empty string, which would strip the
  // amounts from a movement that has no kind.
  const bool noCost = !kind.empty() && noCostKinds.find(kind) != std::string::npos;
  if (throughTable) {
    AppendThroughTable(values, flags, qty, noCost);
  } else {
    InsertThroughSql(values, flags, qty, noCost);
  }
  // The effect already has its sign, so the flag is 1 for outgoing movements too: an "INV" of 3
  // passes -3, and 10 on hand becomes 7.
  AdjustStockOnHand(stkrecno, 1, StockQtyEffect(kind, flags.isin, qty));
}

// An inFlag of 1 adds qty and any other value subtracts it. An item that is not found is passed
// over without an error on both paths.
void AdjustStockOnHand(int32_t stkrecno, int32_t inFlag, Currency qty) {
  const Currency delta = inFlag == 1 ? qty : -qty;
  if (dtaMod != nullptr && dtaMod->tblStokdat.Active()) {
    OnStockItem(stkrecno, [&](TtblStokdat& t) {
      t.Edit();
      t.tblStokdatqtyonhand->SetAsCurrency(t.tblStokdatqtyonhand->AsCurrency() + delta);
      // The cost refresh mark is set in the same write as the quantity, as the SQL below does, so
      // neither path can change stock without marking the item.
      t.tblStokdatrfshcost->SetAsBoolean(true);
      t.Post();
    });
    return;
  }
  // The addition is done inside the statement, so the new quantity builds on the stored one and
  // not on a value read earlier.
  PreparedSql("update stokdat set qtyonhand=qtyonhand+:nDelta, rfshcost=True where record=:nRecord",
              {{"nDelta", Variant(delta)}, {"nRecord", Variant(stkrecno)}})
      .ExecSQL();
}

// Takes back the movements of one document: first the quantities, then the rows. The order
// matters, since the effects can only be worked out while the rows still hold their quantities.
void UnpostStockMovements(const std::string& trantype, int32_t tranrecno, bool doDelete) {
  // With the setting on, "CSNS" movements under the same tranrecno are reversed together with the
  // document's own kind.
  const std::string typeTest = SettingsBlock[slot::FromConsignment].AsBoolean()
                                   ? "(trantype=:cTrantype or trantype='CSNS')"
                                   : "trantype=:cTrantype";
  // The same condition serves the read and the delete or update, so the rows whose quantities are
  // given back are the ones then removed or zeroed.
  const std::string where = " where " + typeTest + " and tranrecno=:nTranrecno";
  const TSqlArgs args = {{"cTrantype", Variant(trantype)}, {"nTranrecno", Variant(tranrecno)}};
  // The movements are read whole before the quantities change.
  struct TMove {
    int32_t Item;
    // The signed change the movement made when posted, for instance -3 for an "INV" of 3.
    Currency Effect;
  };
  std::vector<TMove> moves;
  TTabraQuery& rows =
      PreparedSql("select stkrecno, isin, qty, trantype from stokmove" + where, args);
  rows.Open();
  for (; !rows.Eof(); rows.Next()) {
    moves.push_back({rows.FieldByName("stkrecno")->AsInteger(),
                     StockQtyEffect(rows.FieldByName("trantype")->AsString(),
                                    rows.FieldByName("isin")->AsBoolean(),
                                    rows.FieldByName("qty")->AsCurrency())});
  }
  rows.Close();
  // The flag 0 negates the effect: -3 gives 3 back to the stock. An item on two movements is
  // adjusted twice, once for each.
  for (const TMove& m : moves) AdjustStockOnHand(m.Item, 0, m.Effect);
  if (doDelete) {
    PreparedSql("delete from stokmove" + where, args).ExecSQL();
  } else {
    // The rows stay with their kind, references and flags. As their quantity is now 0, a later
    // call for the same document finds effects of 0 and gives nothing back a second time.
    PreparedSql("update stokmove set qty=0.00, unitamt=0.00, discamt=0.00, taxamt=0.00, "
                "avgunitcost=0.00, netamt=0.00, sellprice=0.00" + where,
                args)
        .ExecSQL();
  }
  // Zeroing keeps the document's detail rows; they are removed only along with the movements.
  if (!doDelete) return;
  if (trantype == "INV") {
    ExecSql("delete from salesdet where salerecno=:nRecord", "Default", kDataDatabase,
            {{"nRecord", Variant(tranrecno)}});
  } else if (trantype == "WCINV") {
    ExecSql("delete from wcbill2 where salerecno=:nRecord", "Default", kDataDatabase,
            {{"nRecord", Variant(tranrecno)}});
  }
}

// Marks the refresh on prefer, with no item named; AdjustStockOnHand marks the single item
// instead.
void MarkStockCostRefresh() { RunSql("update prefer set rfshcost=True"); }

// Posts an opening balance as a "STOB" movement, so the sign of Qty decides the direction: 5 adds
// to the stock and -5 takes from it. The party and both source records are -1, as no document
// stands behind the line.
void PostOpeningStockLine(const TOpeningStockLine& l) {
  // An earlier date is passed on as 0, which HasExpiry then reads as none.
  const bool expiry = l.Expiry >= EncodeDate(1900, 1, 1);
  // The values stand in starr:: order. CheckPostingArray notices a missing value but not two
  // swapped ones: the zero before Qty is QtyLess, and the two zeros before NetAmt are the discount
  // and the amount taken off the net.
  PostStockMovement({Variant(l.Item), Variant(int32_t{-1}), Variant::FromDate(l.Date),
                     Variant::FromDate(expiry ? l.Expiry : 0), Variant(l.Ref), Variant(l.Desc),
                     Variant(Currency{}), Variant(l.Qty), Variant(l.UnitAmt), Variant(Currency{}),
                     Variant(Currency{}), Variant(l.NetAmt), Variant(std::string("STOB")),
                     Variant(int32_t{-1}), Variant(int32_t{-1}), Variant(true), Variant(Currency{}),
                     Variant(int32_t{0})});
}

}  // namespace tb
