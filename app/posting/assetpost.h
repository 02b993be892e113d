// The asset ledger: every value movement of a fixed asset is one `aledger` row (signed: cost
// positive, depreciation and disposal negative). PostAssetLedger writes a row, the asset's
// planned monthly depreciation comes from CalcMonthlyDepreciation, and RecalcAssetBalances
// recomputes the balance columns of `asset` from the asset's ledger rows.
//
// Rows always go through the data module's tblAledger (opened for the call when closed), also
// outside the rebuild. Callers: the asset form, asset transactions and the depreciation run, the
// ledger rebuild, the cancelling of GL transactions. User-interface thread or a modal job's
// worker; engine errors pass on to the caller's transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/posting/postingarray.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TTabraQuery;
class TtblAsset;

// Positions in the asset posting array (12 values).
namespace asarr {
inline constexpr size_t Farecno = 0, Fatrnrecno = 1, Trandate = 2, Tranno = 3, Addref = 4,
                        Desc = 5, Sdesc = 6, Debit = 7, Trantype = 8, Tranrecno = 9,
                        Tranrecno2 = 10, Ob = 11, Count = 12;
}

// Appends one `aledger` row with userrecno = CurrentUserRecord; a row whose asset transaction
// type (`atrntype` by `fatrnrecno`) has the code "DEPN" is marked `compdepn` with
// `compdepndate` = its date.
void PostAssetLedger(const TPostingArray& values);

// One asset line of a GL transaction (a `gltran2` row naming an asset) with its header's values.
struct TGlAssetLine {
  int32_t Tran = 0;  // the gltran record
  TDateTime Date = 0;
  std::string Tranno, Addref, HeaderDesc;
  int32_t Asset = 0, AssetType = 0, Account = 0;
  std::string LineDesc;
  Currency Amount;  // debit - credit
};
// The line read from its header row (trandate, tranno, addref, desc) and its `gltran2` row
// (farecno, fatrnrecno, glrecno, desc, debit, credit).
TGlAssetLine GlAssetLineOf(int32_t tran, TTabraQuery& header, TTabraQuery& line);
// Writes the line's asset-ledger row (trantype "GLTRAN", sdesc the header's description or else
// the line's), except for the line on the asset category's depreciation account: a depreciation
// transaction reaches the asset ledger through its provision line. True when a row was written.
bool PostGlAssetLine(const TGlAssetLine& line);

// After a GL transaction was written: posts the asset-ledger rows of its asset lines (none when
// it is cancelled) and recomputes the balances of those assets and of `earlier` (the assets its
// previous version named) through tblAsset. Inside the caller's transaction.
void PostGlTransactionAssets(int32_t tran, const std::vector<int32_t>& earlier);

// The rows RecalcAssetBalances reads: an asset's GL-sourced asset-ledger rows with their
// transaction type's code (parameter nFarecno).
std::unique_ptr<TTabraQuery> AssetLedgerRowsQuery();

// Sets `dpnmonth` and `dpnlast` of the row tblAsset stands on, which the caller has put in edit
// or insert state (and saves): cost = pcost + addcost; months = `nomonth`, or from the
// category's yearly rate (Trunc(100 / rate) x 12) when `nomonth` < 1 and the cost is positive;
// the last month leaves a book value of 1.00.
void CalcMonthlyDepreciation();

// The pure rule of CalcMonthlyDepreciation.
struct TDepreciationPlan {
  int32_t Months = 0;
  double Monthly = 0;  // dpnmonth
  double Last = 0;     // dpnlast
};
// rate: the category's rate in percent per year, or a negative value when the asset has no
// category (months then stay nomonth).
TDepreciationPlan PlanDepreciation(double cost, int32_t nomonth, double rate);

// One asset's figures that decide its charges.
struct TDepnAsset {
  TDateTime Pdate = 0;
  double Cost = 0;   // pcost + addcost
  double Dpnbf = 0;  // depreciation brought forward
  double Dpncurr = 0;
  int32_t Nomonth = 0, Nomonthbf = 0, Nomonthcurr = 0;
  double Dpnmonth = 0;
};

// The charges of the months start..start+months-1 (the month of the start date first): none in
// a month before the purchase month; no more once the life is used up (fixed life: the months
// charged reach nomonth; else the remaining value is 1.00 or less); each the monthly amount,
// except that the remaining value never falls below 1.00.
std::vector<double> DepreciationCharges(const TDepnAsset& asset, TDateTime start, int32_t months);

// The remaining value (cost - brought forward - this year's) rounded to 2 decimals.
double RemainingValue(const TDepnAsset& asset);

// Recomputes `pcost`, `addcost`, `dpnbf`, `dpncurr`, `nomonthcurr`, `disposed`, `sold` and
// `solddate` of the asset tblAsset stands on and posts the row. rows: a query with the parameter
// `nFarecno` whose text selects `code`, `trandate` and `debit` of the asset's transactions.
void RecalcAssetBalances(TTabraQuery& rows);

}  // namespace tb
