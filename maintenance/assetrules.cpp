/*
 * Turns an asset struct into table rows and back with plain SQL. A save settles the code first,
 * then writes the log row, the asset row and, for an opening asset, its ledger rows, which carry
 * the record number the insert produced. LoadAsset fills the same struct, so load, edit and save
 * make a round trip, with Record choosing between insert and update. SaveAsset opens no
 * transaction of its own; the caller needs one over AssetSaveTables, or a failure halfway can
 * leave a log row or an advanced counter behind.
 */
#include "maintenance/assetrules.h"

#include <cmath>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/helpers/rounding.h"
#include "app/posting/assetpost.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "maintenance/acatrules.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

// The opened query belongs to the caller, who must keep it alive while reading its fields.
std::unique_ptr<TTabraQuery> Select(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

// Runs the statement with its dates bound; an empty date (0) is written as NULL in the text, so
// no parameter of unknown type is bound.
void RunWithDates(std::string sql, TSqlArgs args, const std::vector<std::pair<std::string, TDateTime>>& dates) {
  for (const auto& [name, value] : dates) {
    if (value != 0) {
      args.emplace_back(name, Variant::FromDate(value));
      continue;
    }
    const std::string param = ":" + name;
    // Replacement is by plain text, so no date's name may be the start of another parameter's
    // name: an empty dPdate would turn a :dPdate2 into NULL2. With no warranty date, ":cAssid,
    // :dWarranty" becomes ":cAssid, NULL".
    for (size_t at = sql.find(param); at != std::string::npos; at = sql.find(param, at))
      sql.replace(at, param.size(), "NULL");
  }
  RunSql(sql, args);
}

// Rows with a record of 0 or less do not count, the same filter as in CheckAssetCode, so drawn and
// typed codes are judged alike.
bool CodeUsed(const std::string& code) {
  return !Select("select record from asset where code=:cCode and record>0 ", {{"cCode", Variant(code)}})
              ->Eof();
}

// The category's next code no asset uses; the category's counter ends one past it.
std::string DrawFreeCode(int32_t category) {
  TTabraTable* cats = dtaMod->FindTable("tblAssetcat");
  if (cats == nullptr) throw std::logic_error("The asset category table is missing");
  const bool wasActive = cats->Active();
  if (!wasActive) OpenOneTable(true, false, *cats, "code");
  // The table comes from the data module, so one that was closed is closed again on return and on
  // throw; one that was open stays open but has moved to this category.
  auto closeAgain = ScopeExit([&] {
    if (!wasActive) OpenOneTable(false, false, *cats, "");
  });
  if (!cats->Locate("record", Variant(category), TLocateOptions()))
    throw std::runtime_error("Asset category not found");
  // Each NextAssetCode call moves the counter on, so codes already typed by hand are passed over.
  // With the counter at 2 and PLANT002 taken, the second turn returns PLANT003 and the counter
  // ends at 4.
  for (;;) {
    std::string code = Trim(NextAssetCode(*cats));
    if (!CodeUsed(code)) return code;
  }
}

}  // namespace

int32_t AssetTranTypeRecord(const std::string& code) {
  auto q = Select("select record from atrntype where code=:cCode", {{"cCode", Variant(code)}});
  return q->Eof() ? -1 : q->FieldByName("record")->AsInteger();
}

std::string AssetShortName(const std::string& name) {
  std::string s;
  s.reserve(name.size());
  for (char c : name) {
    if (c != '\r' && c != '\n') s += c;
  }
  return s.substr(0, 50);
}

std::string CheckAssetCode(const std::string& code, bool adding, int32_t self) {
  const std::string c = Trim(code);
  if (c.empty()) return adding ? std::string() : std::string(SCatCodeBlank);
  auto q = Select("select record from asset where code=:cCode and record>0 ", {{"cCode", Variant(c)}});
  int found = 0;
  bool own = false;
  // All matches are counted, as a change passes only when the one holder of the code is the asset
  // itself. If two assets share A1, found is 2 and either is refused under A1.
  for (; !q->Eof(); q->Next()) {
    ++found;
    own = own || q->FieldByName("record")->AsInteger() == self;
  }
  if (found == 0) return {};
  if (!adding && found == 1 && own) return {};
  return SCatDuplicateCode;
}

TAssetPlan ProposeAssetPlan(double pcost, TDateTime pdate, int32_t category) {
  TAssetPlan r;
  const double cost = RoundAmount(2, false, pcost);
  if (!(cost > 1.0)) return r;
  auto cat = Select("select depnrate, depnrated from assetcat where record=:nRecord",
                    {{"nRecord", Variant(category)}});
  if (cat->Eof()) return r;
  const double rate = pdate >= cat->FieldByName("depnrated")->AsDateTime()
                          ? cat->FieldByName("depnrate")->AsFloat()
                          : 0.0;
  // A rate of 0 still counts as a proposal, of 0 months, which differs from no proposal at all.
  // For 3600 at 33 percent the plan is 36 months of 100.00 with 99.00 in the last.
  r.Applies = true;
  r.Plan = PlanDepreciation(cost, 0, rate);
  return r;
}

// assetcat is listed because drawing a code advances the category's counter.
const std::vector<std::string>& AssetSaveTables() {
  static const std::vector<std::string> kTables{"asset", "assetcat", "aledger", "userlog"};
  return kTables;
}

TAssetSaved SaveAsset(const TAssetData& a) {
  TAssetSaved saved;
  const bool adding = a.Record == 0;
  saved.Code = Trim(a.Code);
  // The code is settled before any write because the log row and the asset row both carry it.
  if (adding && saved.Code.empty()) {
    saved.Code = DrawFreeCode(a.Catrecno);
    saved.CodeAssigned = true;
  }
  const std::string sname = AssetShortName(a.Name);
  WriteUserLog(std::string(adding ? "Add" : "Change") + " " + (a.Ob ? "Opening" : "") + " Asset Data",
               adding ? "ADD" : "CHANGE", saved.Code);
  TSqlArgs args{{"nCat", Variant(a.Catrecno)},          {"cCode", Variant(saved.Code)},
                {"mName", Variant(a.Name)},             {"cSname", Variant(sname)},
                {"cInvoice", Variant(a.Invoice)},       {"cAddref", Variant(a.Addref)},
                {"cPfrom", Variant(a.Pfrom)},           {"cSerial", Variant(a.Serialno)},
                {"nSize", Variant(a.Size)},             {"cUnit", Variant(UpperCase(a.Sizeunit))},
                {"cLoc", Variant(a.Location)},          {"cOwner", Variant(a.Owner)},
                {"cAssid", Variant(a.Assid)},
                {"nNomonth", Variant(a.Nomonth)},       {"nNomonthbf", Variant(a.Nomonthbf)},
                {"nNomonthcurr", Variant(a.Nomonthcurr)}, {"nDpnmonth", Variant(a.Dpnmonth)},
                {"nDpnlast", Variant(a.Dpnlast)}};
  // Costs and disposal follow the asset ledger; the form writes them only for a new asset and
  // for the brought-forward figures of an opening asset.
  const std::vector<std::pair<std::string, TDateTime>> dates{
      {"dPdate", a.Pdate}, {"dKeyin", a.Keyindate}, {"dWarranty", a.Warranty}};
  // For a change without opening balances the stored costs and disposed flag stay, whatever the
  // struct holds. The same flag adds the arguments here and their columns to the update text, so
  // the two must change together.
  const bool writeCosts = adding || a.Ob;
  if (writeCosts) {
    args.insert(args.end(), {{"nPcost", Variant(a.Pcost)},
                             {"nAddcost", Variant(a.Addcost)},
                             {"nDpnbf", Variant(a.Dpnbf)},
                             {"nDpncurr", Variant(a.Dpncurr)},
                             {"lDisposed", Variant(a.Sold > 0)}});
  }
  if (adding) {
    args.insert(args.end(), {{"lOb", Variant(a.Ob)},
                             {"cTrantype", Variant(a.Trantype)},
                             {"nTranrecno", Variant(a.Tranrecno)}});
    RunWithDates(
        "insert into asset (catrecno, code, name, sname, pdate, keyindate, invoice, addref, pfrom, "
        "serialno, size, sizeunit, location, owner, assid, warranty, nomonth, nomonthbf, "
        "nomonthcurr, dpnmonth, dpnlast, pcost, addcost, dpnbf, dpncurr, disposed, ob, trantype, "
        "tranrecno) values (:nCat, :cCode, :mName, :cSname, :dPdate, :dKeyin, :cInvoice, :cAddref, "
        ":cPfrom, :cSerial, :nSize, :cUnit, :cLoc, :cOwner, :cAssid, :dWarranty, :nNomonth, "
        ":nNomonthbf, :nNomonthcurr, :nDpnmonth, :nDpnlast, :nPcost, :nAddcost, :nDpnbf, "
        ":nDpncurr, :lDisposed, :lOb, :cTrantype, :nTranrecno)",
        args, dates);
    saved.Record = LastAutoIncRecord("asset");
  } else {
    saved.Record = a.Record;
    args.emplace_back("nRecord", Variant(a.Record));
    RunWithDates(std::string("update asset set catrecno=:nCat, code=:cCode, name=:mName, sname=:cSname, "
                       "pdate=:dPdate, keyindate=:dKeyin, invoice=:cInvoice, addref=:cAddref, "
                       "pfrom=:cPfrom, serialno=:cSerial, size=:nSize, sizeunit=:cUnit, "
                       "location=:cLoc, owner=:cOwner, assid=:cAssid, warranty=:dWarranty, "
                       "nomonth=:nNomonth, nomonthbf=:nNomonthbf, nomonthcurr=:nNomonthcurr, "
                       "dpnmonth=:nDpnmonth, dpnlast=:nDpnlast") +
               (writeCosts ? ", pcost=:nPcost, addcost=:nAddcost, dpnbf=:nDpnbf, dpncurr=:nDpncurr, "
                             "disposed=:lDisposed"
                           : "") +
               " where record=:nRecord",
           args, dates);
  }
  if (a.Ob) {
    // Old opening rows are found by the OB type and the asset's record, the same two values
    // stamped on each new row below. If the two sides differed, a second save would add rows
    // instead of replacing them.
    RunSql("delete from aledger where trantype=:cTrantype and tranrecno=:nTranrecno ",
           {{"cTrantype", Variant("OB")}, {"nTranrecno", Variant(saved.Record)}});
    const int32_t obType = std::max(0, AssetTranTypeRecord("OB"));
    // Depreciation goes in as a negative debit: a cost of 5000 with 1200 brought forward gives
    // rows of 5000 and -1200, which sum to the book value of 3800.
    auto row = [&](double debit) {
      TPostingArray v(asarr::Count);
      v[asarr::Farecno] = Variant(saved.Record);
      v[asarr::Fatrnrecno] = Variant(obType);
      v[asarr::Trandate] = Variant::FromDate(a.Pdate);
      v[asarr::Tranno] = Variant(a.Invoice);
      v[asarr::Addref] = Variant(a.Addref);
      v[asarr::Desc] = Variant(a.Name);
      v[asarr::Sdesc] = Variant(sname);
      v[asarr::Debit] = Variant(Currency::FromExtended(debit));
      v[asarr::Trantype] = Variant("OB");
      v[asarr::Tranrecno] = Variant(saved.Record);
      v[asarr::Tranrecno2] = Variant(-1);
      v[asarr::Ob] = Variant(true);
      PostAssetLedger(v);
    };
    row(RoundAmount(2, false, a.Pcost));
    if (RoundAmount(2, false, a.Dpnbf) != 0) row(-RoundAmount(2, false, a.Dpnbf));
  }
  return saved;
}

// For an unknown record the struct keeps its defaults with Record 0, which SaveAsset takes as a
// new asset, so test Record before saving the result.
TAssetData LoadAsset(int32_t record) {
  TAssetData a;
  auto q = Select("select * from asset where record=:nRecord", {{"nRecord", Variant(record)}});
  if (q->Eof()) return a;
  auto s = [&](const char* c) { return TrimRight(q->FieldByName(c)->AsString()); };
  // An empty date loads as 0, and RunWithDates writes 0 back as NULL.
  auto d = [&](const char* c) { return q->FieldByName(c)->IsNull() ? 0.0 : q->FieldByName(c)->AsDateTime(); };
  auto f = [&](const char* c) { return q->FieldByName(c)->AsFloat(); };
  auto i = [&](const char* c) { return q->FieldByName(c)->AsInteger(); };
  a.Record = record;
  a.Catrecno = i("catrecno");
  a.Code = s("code");
  a.Name = q->FieldByName("name")->AsString();
  a.Pdate = d("pdate");
  a.Keyindate = d("keyindate");
  a.Warranty = d("warranty");
  a.Invoice = s("invoice");
  a.Addref = s("addref");
  a.Pfrom = s("pfrom");
  a.Serialno = s("serialno");
  a.Sizeunit = s("sizeunit");
  a.Location = s("location");
  a.Owner = s("owner");
  a.Assid = s("assid");
  a.Size = f("size");
  a.Pcost = f("pcost");
  a.Addcost = f("addcost");
  a.Dpnbf = f("dpnbf");
  a.Dpncurr = f("dpncurr");
  a.Nomonth = i("nomonth");
  a.Nomonthbf = i("nomonthbf");
  a.Nomonthcurr = i("nomonthcurr");
  a.Dpnmonth = f("dpnmonth");
  a.Dpnlast = f("dpnlast");
  a.Sold = f("sold");
  a.Ob = q->FieldByName("ob")->AsBoolean();
  a.Trantype = s("trantype");
  a.Tranrecno = i("tranrecno");
  return a;
}

}  // namespace tb::maintenance
