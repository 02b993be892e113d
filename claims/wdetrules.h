// The rules of warranty data and of warranty claims without a window: a new warranty's dates,
// the checks of its cost limits (one per covered item, each ending within the warranty), the
// checks of a claim (its warranty still in force and unlocked, its quantity in minutes when
// billed by time, its unit cost from the warranty's limit or else the item's base price), the
// numbering of a claim left without a number, and the saves: a warranty with its limits, and a
// claim, each in one engine transaction.
//
// User-interface thread; data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

// ---- warranties ------------------------------------------------------------------------------

struct TWarrantyDates {
  TDateTime Purchase = 0, End = 0;
};
// A new warranty runs from today to one year later less a day.
TWarrantyDates NewWarrantyDates(TDateTime today);

struct TWarrantyLimitRow {
  int32_t Item = 0;  // 0: a row without an item (not stored)
  Currency MaxQty = Currency::FromInt(1);
  Currency UnitCost;
  TDateTime EndDate = 0;
  std::string Remarks;
  bool Error = false;
};

// "" when the limits may be saved, else the warning; out-of-range rows get Error set.
std::string CheckWarrantyLimits(std::vector<TWarrantyLimitRow>& rows, TDateTime purchase, TDateTime end);

// "Duplicate warranty reference found" when another warranty holds the number (own: this
// warranty's record, 0 when adding).
std::string WarrantyNumberMessage(const std::string& wno, int32_t own);

struct TWarranty {
  int32_t Record = 0;  // 0: a new warranty
  std::string Wno;
  int32_t Debtor = 0, Item = 0;
  TDateTime Purchase = 0, End = 0;
  std::string Invoice, AddRef, Dealer, Location, SerialNo;
  Currency Cost;
  bool Locked = false;
};
// Writes the warranty and replaces its limits by the rows with an item, in one transaction;
// the warranty's record.
int32_t SaveWarranty(const TWarranty& w, const std::vector<TWarrantyLimitRow>& limits);

// ---- warranty claims -------------------------------------------------------------------------

// The quantity of a claim billed by time: the minutes from start to end, to 2 decimals.
Currency MinutesQuantity(TDateTime start, TDateTime end);
// The refusal of the claim's warranty: "Warranty has already expired on 31/12/2026",
// "Warranty has already been locked", or "".
std::string WarrantyInForceMessage(TDateTime claimDate, TDateTime warrantyEnd, bool locked);
// The unit cost of a new claim: the warranty's limit on the item, else the item's base price.
Currency ClaimUnitCost(const std::string& wno, const std::string& stkcode);
// The next claim number ("WC" series) that no claim holds; every draw advances the series.
std::string NextClaimNumber();

struct TWarrantyClaim {
  int32_t Record = 0;  // 0: a new claim
  std::string Tranno;  // empty: numbered at save
  int32_t Warranty = 0, Item = 0;
  TDateTime Date = 0;
  std::string Desc;
  bool ByTime = false;
  TDateTime Start = 0, End = 0;
  Currency Qty, UnitCost;
  bool ToBill = true;
  std::string ExtInvNo;
  TDateTime ExtInvDate = 0;
  bool Locked = false;
};
inline constexpr const char* SWarrantyClaimNumberAssigned = "Claims number successfully auto-assigned";
// Writes the claim in one transaction (its number drawn inside it when empty, so a failed save
// gives it back); the number written. totalcost = qty x unit cost to 2 decimals.
std::string SaveWarrantyClaim(const TWarrantyClaim& c);

}  // namespace tb::claims
