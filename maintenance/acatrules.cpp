/*
 * Decides whether a category's code, rate and accounts are acceptable, and writes the category to
 * the database. The checks report a refusal as text, empty when the value passes, which lets the
 * form mark the field with it. SaveAssetCategory does not run these checks itself, so its caller
 * has to run them first. It takes the accounts as codes, stores their record numbers, and writes
 * the row and its log entry in one transaction.
 */
#include "maintenance/acatrules.h"

#include <algorithm>
#include <memory>

#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

// The first row of a select, or null when it has none.
std::unique_ptr<TTabraQuery> FirstRow(const std::string &sql,
                                      const TSqlArgs &args) {
  // The query is handed over open on its first row, so a caller can also step on to further rows,
  // as CheckCategoryCode does.
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  if (q->IsEmpty())
    return nullptr;
  return q;
}

// A blank or unknown code gives 0, which the category row then holds as its account.
int32_t AccountRecord(const std::string &glcode) {
  if (Trim(glcode).empty())
    return 0;
  auto q = FirstRow("select record from glac where glcode=:cCode",
                    {{"cCode", Variant(Trim(glcode))}});
  return q == nullptr ? 0 : q->FieldByName("record")->AsInteger();
}

} // namespace

// Compares the code in the form SaveAssetCategory stores it, trimmed and in upper case: " plant "
// collides with PLANT.
std::string CheckCategoryCode(const std::string &code, bool adding,
                              int32_t self) {
  const std::string c = UpperCase(Trim(code));
  if (c.empty())
    return SCatCodeBlank;
  auto q =
      FirstRow("select record from assetcat where code=:cCode and record>0 ",
               {{"cCode", Variant(c)}});
  if (q == nullptr)
    return "";
  for (; !q->Eof(); q->Next()) {
    // When adding, a row with this code is already a duplicate. When changing, the category's own
    // row is passed over and only another record counts.
    if (adding || q->FieldByName("record")->AsInteger() != self)
      return SCatDuplicateCode;
  }
  return "";
}

// Both ends are allowed: 0 and 100 pass, -1 and 101 are refused.
std::string CheckDepreciationRate(double rate) {
  if (rate < 0)
    return SRateNegative;
  if (rate > 100)
    return SRateAbove100;
  return "";
}

// The tests go from blank to unknown to wrong kind to control account, and the first that fails
// gives the message.
TAccountCheck CheckCategoryAccount(TCatAccount which, const std::string &glcode,
                                   double depnrate) {
  TAccountCheck r;
  const std::string code = Trim(glcode);
  if (code.empty()) {
    // Without depreciation the depreciation and provision accounts may stay blank, with an empty
    // name and no message; the asset account may not.
    if (which != TCatAccount::Asset && depnrate == 0)
      return r;
    r.Message = SBlankGlCode;
    r.Name = r.Message;
    return r;
  }
  auto q = FirstRow("select record, glname, gltype, fincategory from glac "
                    "where glcode=:cCode",
                    {{"cCode", Variant(code)}});
  if (q == nullptr) {
    r.Message = SGlCodeInvalid;
    r.Name = r.Message;
    return r;
  }
  // Found says only that the account exists; it stays true when a test below refuses the account.
  r.Found = true;
  r.Record = q->FieldByName("record")->AsInteger();
  if (which == TCatAccount::Asset &&
      Trim(q->FieldByName("gltype")->AsString()) != "AL") {
    r.Message = SNotAlType;
  } else if (which == TCatAccount::Provision &&
             Trim(q->FieldByName("fincategory")->AsString()) != "AD") {
    r.Message = SNotAdCategory;
  } else {
    // Reached once the account is of the right kind. For a depreciation account, which has no test
    // of kind, this is the only restriction.
    auto p = FirstRow("select defdrctrl, defcrctrl from prefer", {});
    if (p != nullptr && p->FieldByName("defdrctrl")->AsInteger() == r.Record) {
      r.Message = SDebtorsControl;
    } else if (p != nullptr &&
               p->FieldByName("defcrctrl")->AsInteger() == r.Record) {
      r.Message = SCreditorsControl;
    }
  }
  // The name doubles as display text, so a refused account shows the reason where its name would
  // be.
  r.Name = r.Message.empty() ? TrimRight(q->FieldByName("glname")->AsString())
                             : r.Message;
  return r;
}

// Inserts when the record is 0 and updates otherwise; returns the record of the row written.
int32_t SaveAssetCategory(const TAssetCategory &c) {
  const std::string code = UpperCase(Trim(c.Code));
  const bool adding = c.Record == 0;
  int32_t saved = c.Record;
  InCompanyTransaction({"assetcat", "userlog"}, [&] {
    // The account codes are turned into record numbers here, and the next number and width are
    // raised to at least 1.
    TSqlArgs args = {
        {"cCode", Variant(code)},
        {"cName", Variant(Trim(c.Name))},
        {"nRate", Variant(c.Depnrate)},
        {"dRated", Variant::FromDate(c.Depnrated)},
        {"nOrate", Variant(c.Odepnrate)},
        {"nDepn", Variant(AccountRecord(c.Depncode))},
        {"nProv", Variant(AccountRecord(c.Provcode))},
        {"nAsset", Variant(AccountRecord(c.Assetcode))},
        {"cPrefix", Variant(UpperCase(c.Catprefix))},
        {"cSuffix", Variant(UpperCase(c.Catsuffix))},
        {"nNext", Variant(std::max<int32_t>(1, c.Catnextno))},
        {"nPad", Variant(std::max<int32_t>(1, c.Catlpad))},
        {"cType", Variant(c.Assettype)},
    };
    // Only the update names this parameter, so the insert goes without it.
    if (!adding)
      args.emplace_back("nRecord", Variant(c.Record));
    if (adding) {
      RunSql("insert into assetcat (code, name, depnrate, depnrated, "
             "odepnrate, depnrecno, "
             "dprovrecno, assetrecno, catprefix, catsuffix, catnextno, "
             "catlpad, assettype) "
             "values (:cCode, :cName, :nRate, :dRated, :nOrate, :nDepn, "
             ":nProv, :nAsset, "
             ":cPrefix, :cSuffix, :nNext, :nPad, :cType)",
             args);
    } else {
      RunSql("update assetcat set code=:cCode, name=:cName, depnrate=:nRate, "
             "depnrated=:dRated, odepnrate=:nOrate, depnrecno=:nDepn, "
             "dprovrecno=:nProv, "
             "assetrecno=:nAsset, catprefix=:cPrefix, catsuffix=:cSuffix, "
             "catnextno=:nNext, "
             "catlpad=:nPad, assettype=:cType where record=:nRecord",
             args);
    }
    WriteUserLog(adding ? "Add FA Category Data" : "Change FA Category Data",
                 adding ? "ADD" : "CHANGE", code);
    if (adding) {
      // The new row's record is read back by its code, which relies on the code being unique, as
      // CheckCategoryCode demands.
      auto q = FirstRow("select record from assetcat where code=:cCode",
                        {{"cCode", Variant(code)}});
      saved = q == nullptr ? 0 : q->FieldByName("record")->AsInteger();
    }
  });
  return saved;
}

} // namespace tb::maintenance
