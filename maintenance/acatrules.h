// The rules of the asset category form (acatdet.h) that need no window: the
// checks of the code, the rates and the three general-ledger accounts, and the
// save of a category with its user-log row in one transaction.
//
// User-interface thread (they read and write the company database).
#pragma once

#include <cstdint>
#include <string>

#include "app/helpers/fieldmessages.h"
#include "platform/rtl/datetime.h"
#include "app/forms/savetx.h"

namespace tb::maintenance {

inline constexpr const char *SCatCodeBlank = "Code cannot be blank";
inline constexpr const char *SCatDuplicateCode = "Duplicate code found";
inline constexpr const char *SCatFieldBlank = SFieldBlank;
inline constexpr const char *SRateNegative =
    "Depreciation rate cannot be negative";
inline constexpr const char *SRateAbove100 =
    "Depreciation rate cannot be more than 100.00%";
inline constexpr const char *SBlankGlCode = "Blank GL code not allowed";
inline constexpr const char *SGlCodeInvalid = "GL code is not valid";
inline constexpr const char *SNotAlType = "GL code does not have the AL type";
inline constexpr const char *SNotAdCategory =
    "GL code does not have the AD category";
inline constexpr const char *SDebtorsControl =
    "Debtors' control code is not allowed";
inline constexpr const char *SCreditorsControl =
    "Creditors' control code is not allowed";
inline constexpr const char *SCategoryDiscard =
    "One or more fields have been updated. Are you sure you want to discard "
    "these changes?";
inline constexpr const char *SCategoryNotSaved = STransactionNotSaved;

// The three accounts of a category.
enum class TCatAccount : uint8_t { Depreciation, Provision, Asset };

// "" or what is wrong with the code: blank, or used by another category (in add
// mode by any).
std::string CheckCategoryCode(const std::string &code, bool adding,
                              int32_t self);
// "" or what is wrong with a rate in percent per year.
std::string CheckDepreciationRate(double rate);

// The result of an account field's check.
struct TAccountCheck {
  std::string Message; // "" when the field is right
  std::string
      Name; // what the name field shows: the account's name or the message
  int32_t Record = 0; // glac.record; 0 when blank or unknown
  bool Found = false; // the code names an account
};
// The check of an account field on leaving it: blank allowed for the
// depreciation and provision accounts while the category's rate is 0; the
// provision account needs the financial category "AD", the asset account the
// type "AL"; neither control account of the preferences is allowed.
TAccountCheck CheckCategoryAccount(TCatAccount which, const std::string &glcode,
                                   double depnrate);

// A category as the form saves it.
struct TAssetCategory {
  int32_t Record = 0; // 0: a new category
  std::string Code, Name;
  double Depnrate = 0, Odepnrate = 0;
  TDateTime Depnrated = 0;
  std::string Depncode, Provcode, Assetcode; // GL codes; blank stores 0
  int32_t Catnextno = 1, Catlpad = 1;
  std::string Catprefix, Catsuffix;
  std::string Assettype = "O";
};
// Writes the category (insert when Record is 0, else update) and its user-log
// row in one engine transaction; the record saved. Engine errors pass on with
// nothing written.
int32_t SaveAssetCategory(const TAssetCategory &category);

} // namespace tb::maintenance
