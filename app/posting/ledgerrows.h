// Typed ledger rows: one struct per row a posting primitive writes (`gledger`, `arledger` or
// `apledger`, `stokmove`), each converted to the primitive's positional array here and nowhere
// else. Callers fill a row by name; the arrays of glpost.h, arappost.h and stockpost.h stay the
// primitives' internal form.
//
//   TGlRow row;
//   row.Account = sales; row.Date = date; row.Number = "INV0001";
//   row.Credit = Currency::FromInt(100);
//   row.Trantype = "INV"; row.Tranrecno = record;
//   PostGlRow(row);
//
// Values only; the Post* functions run in the caller's transaction on "MyData", as the primitives
// do. User-interface thread or a modal job's worker.
#pragma once

#include <cstdint>
#include <string>

#include "app/posting/postingarray.h"

namespace tb {

// One `gledger` row. Debit and credit are both kept non-negative by the document rules; the
// GST columns say which tax code and how much GST the amount carries (taxdebit signed as the
// posting routine was handed it).
struct TGlRow {
  int32_t Account = 0;  // glrecno
  TDateTime Date = 0;
  std::string Number;     // tranno: the document number
  std::string AddRef;     // addref: the document's other reference
  std::string ShortDesc;  // sdesc: the party name
  std::string Desc;
  Currency Debit, Credit, TaxDebit, TaxCredit;
  int32_t TaxCode = 0;  // taxrecno
  std::string Trantype;
  int32_t Tranrecno = 0, Tranrecno2 = 0;
  bool Opening = false;  // ob
  int32_t Batch = 0, User = 0;

  friend bool operator==(const TGlRow&, const TGlRow&) = default;
};

// The party ledger a row goes to.
enum class TPartySide : uint8_t { Debtors, Creditors };

// One `arledger` (debtors) or `apledger` (creditors) row; userrecno is the current user and
// `left` is recomputed by the primitive. Debit is signed: what the party owes grows with a
// positive debit on the debtors' side and with a negative one on the creditors'.
struct TPartyRow {
  TPartySide Side = TPartySide::Debtors;
  int32_t Party = 0;  // arprecno
  TDateTime Date = 0;
  std::string InvoiceRef;  // invref: the open item the row belongs to
  std::string Ref;
  std::string CheckOffRef;  // ckoref
  Currency Discount, Debit, TaxDebit;
  std::string Trantype;
  int32_t Tranrecno = 0, Tranrecno2 = 0;
  bool Opening = false;
  int32_t Batch = 0;

  friend bool operator==(const TPartyRow&, const TPartyRow&) = default;
};

// One `stokmove` row. The written quantity is Qty - QtyLess and the written amount Net - NetLess
// (a document hands its line GST as NetLess, so the movement carries the amount before GST); the
// direction comes from the trantype (StockMoveFlagsOf).
struct TStockRow {
  int32_t Item = 0;   // stkrecno
  int32_t Party = 0;  // arprecno
  TDateTime Date = 0;
  TDateTime Expiry = 0;  // before 01/01/1900: none
  std::string Ref;
  std::string Desc;
  Currency QtyLess, Qty, UnitAmount, Discount, NetLess, Net;
  std::string Trantype;
  int32_t Tranrecno = 0, Tranrecno2 = 0;
  bool Opening = false;
  Currency SellPrice;
  int32_t Batch = 0;

  friend bool operator==(const TStockRow&, const TStockRow&) = default;
};

// The primitives' arrays (17, 14 and 18 values in glarr::, ararr::, starr:: order).
TPostingArray ToPostingArray(const TGlRow& row);
TPostingArray ToPostingArray(const TPartyRow& row);
TPostingArray ToPostingArray(const TStockRow& row);

// PostGeneralLedger, PostArApLedger and PostStockMovement of the row.
void PostGlRow(const TGlRow& row);
void PostPartyRow(const TPartyRow& row);
void PostStockRow(const TStockRow& row);

}  // namespace tb
