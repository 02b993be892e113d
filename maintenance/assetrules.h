// The rules of the asset register form (assetdet.h) that need no window: the short name, the
// code check, the depreciation figures the form proposes, and the save of an asset with its
// code, its opening asset-ledger rows and its user-log row in one transaction.
//
// User-interface thread (they read and write the company database).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/posting/assetpost.h"
#include "platform/rtl/datetime.h"

namespace tb {
class TTabraQuery;
}

namespace tb::maintenance {

inline constexpr const char* SValueNegative = "Value cannot be negative";
inline constexpr const char* SValueNotPositive = "Value cannot be zero or negative";
inline constexpr const char* SCodeAssigned = "Code successfully assigned";
inline constexpr const char* SAddCategoryQuestion = "Asset category not found. Do you wish to add?";

// The record of the asset transaction type of that code; -1 when there is none.
int32_t AssetTranTypeRecord(const std::string& code);

// The short name: the description without line breaks, at most its first 50 characters.
std::string AssetShortName(const std::string& name);

// "" or what is wrong with a code: blank (allowed while adding: it is assigned on save), or
// used by another asset (while adding, by any).
std::string CheckAssetCode(const std::string& code, bool adding, int32_t self);

// The figures the form proposes for a purchase cost: none (nullopt-like: Months -1) when the
// cost rounded is not above 1.00 or the category does not exist; else the category's rate
// when the purchase date is on or after its effective date (0 before it) turned into months.
struct TAssetPlan {
  bool Applies = false;
  TDepreciationPlan Plan;
};
TAssetPlan ProposeAssetPlan(double pcost, TDateTime pdate, int32_t category);

// An asset as the form saves it.
struct TAssetData {
  int32_t Record = 0;  // 0: a new asset
  int32_t Catrecno = 0;
  std::string Code;  // empty while adding: the category's next free code
  std::string Name = "Some Asset Name";
  TDateTime Pdate = 0, Keyindate = 0, Warranty = 0;  // 0: empty
  std::string Invoice, Addref, Pfrom, Serialno, Sizeunit = "EA", Location, Owner, Assid;
  double Size = 0;
  double Pcost = 1, Addcost = 0, Dpnbf = 0, Dpncurr = 0;
  int32_t Nomonth = 0, Nomonthbf = 0, Nomonthcurr = 0;
  double Dpnmonth = 0, Dpnlast = 0;
  double Sold = 0;
  bool Ob = false;
  std::string Trantype = "NONE";
  int32_t Tranrecno = 0;
};

struct TAssetSaved {
  int32_t Record = 0;
  std::string Code;
  bool CodeAssigned = false;  // the code was drawn from the category
};

// The tables a save writes.
const std::vector<std::string>& AssetSaveTables();

// Writes the asset inside the caller's transaction (SaveInTransaction): the code drawn when
// empty (NextAssetCode until no asset uses it); `disposed` and `sname` derived; the user-log
// row ("Add"/"Change" [" Opening"] " Asset Data"); the row inserted or updated; for an opening
// asset its "OB" asset-ledger rows replaced (+pcost, and -dpnbf when not 0). Costs, disposal
// and the year's depreciation of an asset without opening balances come from its asset ledger
// and are written only when it is added.
TAssetSaved SaveAsset(const TAssetData& asset);

// The asset of a record as stored (Record 0 when there is none).
TAssetData LoadAsset(int32_t record);

}  // namespace tb::maintenance
