/*
 * Turns typed ledger rows into the positional arrays that the GL, party and stock posting
 * functions take. The Post functions at the end choose the conversion by row type and hand the
 * result straight on, so callers can fill named fields and never deal with array positions.
 * Nothing is checked or rounded on the way; amounts must arrive ready to post.
 */
#include "app/posting/ledgerrows.h"

#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/stockpost.h"

namespace tb {

// The array is created at its full size first, so every index below exists. A field added to the
// row reaches the ledger only if it is also assigned here.
TPostingArray ToPostingArray(const TGlRow& r) {
  TPostingArray v(glarr::Count);
  v[glarr::Glrecno] = Variant(r.Account);
  v[glarr::Trandate] = Variant::FromDate(r.Date);
  v[glarr::Tranno] = Variant(r.Number);
  v[glarr::Addref] = Variant(r.AddRef);
  v[glarr::Sdesc] = Variant(r.ShortDesc);
  v[glarr::Desc] = Variant(r.Desc);
  v[glarr::Debit] = Variant(r.Debit);
  v[glarr::Credit] = Variant(r.Credit);
  v[glarr::Taxdebit] = Variant(r.TaxDebit);
  v[glarr::Taxcredit] = Variant(r.TaxCredit);
  v[glarr::Taxrecno] = Variant(r.TaxCode);
  v[glarr::Trantype] = Variant(r.Trantype);
  v[glarr::Tranrecno] = Variant(r.Tranrecno);
  v[glarr::Tranrecno2] = Variant(r.Tranrecno2);
  v[glarr::Ob] = Variant(r.Opening);
  v[glarr::Batchrecno] = Variant(r.Batch);
  v[glarr::Userrecno] = Variant(r.User);
  return v;
}

// The side is passed as the text "ar" or "ap".
TPostingArray ToPostingArray(const TPartyRow& r) {
  TPostingArray v(ararr::Count);
  v[ararr::Arprecno] = Variant(r.Party);
  v[ararr::Trandate] = Variant::FromDate(r.Date);
  v[ararr::Invref] = Variant(r.InvoiceRef);
  v[ararr::Ref] = Variant(r.Ref);
  v[ararr::Ckoref] = Variant(r.CheckOffRef);
  v[ararr::Discamt] = Variant(r.Discount);
  v[ararr::Debit] = Variant(r.Debit);
  v[ararr::Taxdebit] = Variant(r.TaxDebit);
  v[ararr::Trantype] = Variant(r.Trantype);
  v[ararr::Tranrecno] = Variant(r.Tranrecno);
  v[ararr::Tranrecno2] = Variant(r.Tranrecno2);
  v[ararr::Ob] = Variant(r.Opening);
  v[ararr::Batchrecno] = Variant(r.Batch);
  v[ararr::Side] = Variant(r.Side == TPartySide::Debtors ? "ar" : "ap");
  return v;
}

// Quantity and net amount each fill two positions, a "less" value and a plain one, and both are
// passed as given.
TPostingArray ToPostingArray(const TStockRow& r) {
  TPostingArray v(starr::Count);
  v[starr::Stkrecno] = Variant(r.Item);
  v[starr::Arprecno] = Variant(r.Party);
  v[starr::Trandate] = Variant::FromDate(r.Date);
  v[starr::Expdate] = Variant::FromDate(r.Expiry);
  v[starr::Ref] = Variant(r.Ref);
  v[starr::Desc] = Variant(r.Desc);
  v[starr::QtyLess] = Variant(r.QtyLess);
  v[starr::Qty] = Variant(r.Qty);
  v[starr::Unitamt] = Variant(r.UnitAmount);
  v[starr::Discamt] = Variant(r.Discount);
  v[starr::NetamtLess] = Variant(r.NetLess);
  v[starr::Netamt] = Variant(r.Net);
  v[starr::Trantype] = Variant(r.Trantype);
  v[starr::Tranrecno] = Variant(r.Tranrecno);
  v[starr::Tranrecno2] = Variant(r.Tranrecno2);
  v[starr::Ob] = Variant(r.Opening);
  v[starr::Sellprice] = Variant(r.SellPrice);
  v[starr::Batchrecno] = Variant(r.Batch);
  return v;
}

// Posts through PostGeneralLedger, so an error raised there reaches the caller unchanged.
void PostGlRow(const TGlRow& row) { PostGeneralLedger(ToPostingArray(row)); }
void PostPartyRow(const TPartyRow& row) { PostArApLedger(ToPostingArray(row)); }
void PostStockRow(const TStockRow& row) { PostStockMovement(ToPostingArray(row)); }

}  // namespace tb
