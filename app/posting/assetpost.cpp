/*
 * Writes asset ledger entries and derives from them the cost, depreciation and disposal figures
 * kept on each asset. A general ledger transaction goes line by line through PostGlAssetLine to
 * PostAssetLedger, after which every asset concerned is recomputed. RecalcAssetBalances and
 * CalcMonthlyDepreciation act on the current record of the shared dtaMod->tblAsset, so a caller
 * must place that table first. PlanDepreciation, RemainingValue and DepreciationCharges work on
 * their arguments alone.
 */
#include "app/posting/assetpost.h"

#include <algorithm>
#include <cmath>

#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// A code "occurs within" a list text as a substring; an empty code occurs in none.
bool CodeIn(const std::string& code, const char* list) {
  // The empty test is needed because find reports an empty text at position 0, which would put an
  // entry without a code in the first list tried.
  return !code.empty() && std::string(list).find(code) != std::string::npos;
}

}  // namespace

void PostAssetLedger(const TPostingArray& v) {
  CheckPostingArray(v, asarr::Count, "PostAssetLedger");
  TCursorGuard hourglass;
  TtblAledger& t = dtaMod->tblAledger;
  // A table the caller had open stays open; one opened here is closed again on every way out.
  const bool wasActive = t.Active();
  if (!wasActive) t.Open();
  auto closeAgain = ScopeExit([&] {
    if (!wasActive) t.Close();
  });
  const int32_t type = PostingInt(v, asarr::Fatrnrecno);
  const bool depreciation =
      FindKeyString(Variant(type), dtaMod->tblAtrntype, "record", "code", true) == "DEPN";
  const TDateTime date = PostingDate(v, asarr::Trandate);
  t.Append();
  // Declared after closeAgain, so on an exception it runs first: the half-filled row is cancelled
  // before the table may be closed.
  auto cancelOnError = ScopeFail([&] { t.Cancel(); });
  t.tblAledgerfarecno->SetAsInteger(PostingInt(v, asarr::Farecno));
  t.tblAledgerfatrnrecno->SetAsInteger(type);
  t.tblAledgertrandate->SetAsDateTime(date);
  t.tblAledgertranno->SetAsString(PostingText(v, asarr::Tranno));
  t.tblAledgeraddref->SetAsString(PostingText(v, asarr::Addref));
  t.tblAledgerdesc->SetAsString(PostingText(v, asarr::Desc));
  t.tblAledgersdesc->SetAsString(PostingText(v, asarr::Sdesc));
  t.tblAledgerdebit->SetAsFloat(PostingMoney(v, asarr::Debit).ToDouble());
  t.tblAledgertrantype->SetAsString(PostingText(v, asarr::Trantype));
  t.tblAledgertranrecno->SetAsInteger(PostingInt(v, asarr::Tranrecno));
  t.tblAledgertranrecno2->SetAsInteger(PostingInt(v, asarr::Tranrecno2));
  t.tblAledgerob->SetAsBoolean(PostingBool(v, asarr::Ob));
  t.tblAledgeruserrecno->SetAsInteger(CurrentUserRecord);
  // Only entries whose type has the code "DEPN" get the depreciation mark and its date.
  if (depreciation) {
    t.tblAledgercompdepn->SetAsBoolean(true);
    t.tblAledgercompdepndate->SetAsDateTime(date);
  }
  t.Post();
}

// Reads the current row of both queries and moves neither, so both must be open and on a row.
TGlAssetLine GlAssetLineOf(int32_t tran, TTabraQuery& header, TTabraQuery& row) {
  TGlAssetLine line;
  line.Tran = tran;
  line.Date = header.FieldByName("trandate")->AsDateTime();
  line.Tranno = header.FieldByName("tranno")->AsString();
  line.Addref = header.FieldByName("addref")->AsString();
  line.HeaderDesc = header.FieldByName("desc")->AsString();
  line.Asset = row.FieldByName("farecno")->AsInteger();
  line.AssetType = row.FieldByName("fatrnrecno")->AsInteger();
  line.Account = row.FieldByName("glrecno")->AsInteger();
  line.LineDesc = row.FieldByName("desc")->AsString();
  // The asset ledger holds one signed amount: a credit of 500.00 becomes -500.00.
  line.Amount = row.FieldByName("debit")->AsCurrency() - row.FieldByName("credit")->AsCurrency();
  return line;
}

// Answers false, posting nothing, when the line's account is the depreciation account of the
// asset's category.
bool PostGlAssetLine(const TGlAssetLine& l) {
  auto q = NewQuery();
  SetQuerySql(*q, "select c.depnrecno from asset a, assetcat c where a.catrecno=c.record and a.record=:n",
              {{"n", Variant(l.Asset)}});
  q->Open();
  // 0 stands for no asset, category or account; the test below leaves it out so that a line with
  // account 0 does not match it.
  const int32_t depreciation = q->Eof() ? 0 : q->Fields()[0]->AsInteger();
  if (depreciation != 0 && l.Account == depreciation) return false;
  PostAssetLedger({Variant(l.Asset), Variant(l.AssetType), Variant::FromDate(l.Date), Variant(l.Tranno),
                   Variant(l.Addref), Variant(l.LineDesc), Variant(l.HeaderDesc.empty() ? l.LineDesc : l.HeaderDesc),
                   Variant(l.Amount), Variant(std::string("GLTRAN")), Variant(l.Tran), Variant(int32_t{-1}),
                   Variant(false)});
  return true;
}

// The query is returned unopened; RecalcAssetBalances sets its parameter and opens it. Through the
// left join an entry of unknown type still comes back, with an empty code that counts towards no
// total.
std::unique_ptr<TTabraQuery> AssetLedgerRowsQuery() {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select b.code, a.trandate, a.debit from aledger a left join atrntype b on "
              "(a.fatrnrecno=b.record) where a.farecno=:nFarecno and a.trantype='GLTRAN' ");
  return q;
}

// The assets in `earlier` are recomputed even when the transaction no longer names them. A
// cancelled or absent transaction posts nothing, but those assets are still brought up to date.
// Entries of a former posting are not removed here.
void PostGlTransactionAssets(int32_t tran, const std::vector<int32_t>& earlier) {
  std::vector<int32_t> assets = earlier;
  auto h = NewQuery();
  SetQuerySql(*h, "select trandate, tranno, addref, \"desc\" from gltran where record=:n and not cancelled",
              {{"n", Variant(tran)}});
  h->Open();
  if (!h->Eof()) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select record, farecno, fatrnrecno, glrecno, \"desc\", debit, credit from gltran2 "
                "where gltranrecno=:n and farecno>0 order by record",
                {{"n", Variant(tran)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      const TGlAssetLine line = GlAssetLineOf(tran, *h, *q);
      PostGlAssetLine(line);
      // The asset is noted even when PostGlAssetLine declined the line.
      assets.push_back(line.Asset);
    }
  }
  if (assets.empty() || dtaMod == nullptr) return;
  TtblAsset& table = dtaMod->tblAsset;
  const bool wasActive = table.Active();
  if (!wasActive) OpenOneTable(true, false, table, "record");
  auto closeAgain = ScopeExit([&] {
    if (!wasActive) OpenOneTable(false, false, table, "");
  });
  table.Refresh();
  auto rows = AssetLedgerRowsQuery();
  // std::unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7 and each
  // asset is recomputed once.
  std::sort(assets.begin(), assets.end());
  assets.erase(std::unique(assets.begin(), assets.end()), assets.end());
  for (int32_t asset : assets) {
    // Locate makes the asset the current record that RecalcAssetBalances works on; an asset not
    // found is passed over.
    if (table.Locate("record", Variant(asset), TLocateOptions())) RecalcAssetBalances(*rows);
  }
}

TDepreciationPlan PlanDepreciation(double cost, int32_t nomonth, double rate) {
  TDepreciationPlan plan;
  plan.Months = nomonth;
  if (plan.Months < 1 && cost > 0 && rate >= 0) {
    plan.Months = rate > 0 ? static_cast<int32_t>(std::trunc(static_cast<Extended>(100) / rate)) * 12
                           : 0;
  }
  plan.Monthly = plan.Months == 0
                     ? 0.0
                     : RoundAmount(2, false, static_cast<double>(static_cast<Extended>(cost) /
                                                                 plan.Months));
  if (plan.Months >= 2) {
    // The final 1 keeps a value of 1.00 on the books, as DepreciationCharges does.
    const Extended last = static_cast<Extended>(cost) -
                          static_cast<Extended>(plan.Months - 1) * plan.Monthly - 1;
    plan.Last = RoundAmount(2, false, static_cast<double>(last));
    // A small cost can go below zero: 1.00 over 12 months is 0.08 a month, and 1.00 - 0.88 - 1.00
    // is -0.88.
    if (plan.Last < 0) plan.Last = 0;
  }
  return plan;
}

// Only sets the two fields of the current asset; putting the record into edit state and posting it
// are left to the caller.
void CalcMonthlyDepreciation() {
  TtblAsset& a = dtaMod->tblAsset;
  const double cost = RoundAmount(
      2, false,
      static_cast<double>(static_cast<Extended>(a.tblAssetpcost->AsFloat()) +
                          a.tblAssetaddcost->AsFloat()));
  const int32_t nomonth = a.tblAssetnomonth->AsInteger();
  double rate = -1;  // no category
  if (nomonth < 1 && cost > 0) {
    auto cat = NewQuery();
    SetQuerySql(*cat, "select depnrate, depnrated, odepnrate from assetcat where record=:nRecord",
                {{"nRecord", Variant(a.tblAssetcatrecno->AsInteger())}});
    cat->Open();
    if (!cat->Eof()) {
      // An asset bought on or after the category's `depnrated` takes `depnrate`, an earlier one
      // `odepnrate`.
      const bool newRate =
          a.tblAssetpdate->AsDateTime() >= cat->FieldByName("depnrated")->AsDateTime();
      rate = cat->FieldByName(newRate ? "depnrate" : "odepnrate")->AsFloat();
    }
  }
  const TDepreciationPlan plan = PlanDepreciation(cost, nomonth, rate);
  a.tblAssetdpnmonth->SetAsFloat(plan.Monthly);
  a.tblAssetdpnlast->SetAsFloat(plan.Last);
}

void RecalcAssetBalances(TTabraQuery& rows) {
  TtblAsset& a = dtaMod->tblAsset;
  const int32_t asset = a.tblAssetrecord->AsInteger();
  Extended costBf = 0, depnBf = 0;
  {
    auto opening = NewQuery();
    SetQuerySql(*opening, "select debit from aledger where farecno=:nFarecno and ob",
                {{"nFarecno", Variant(asset)}});
    opening->Open();
    for (; !opening->Eof(); opening->Next()) {
      const double debit = opening->FieldByName("debit")->AsFloat();
      // Opening entries are told apart by sign: 5000.00 and -1200.00 give a cost of 5000.00 and
      // depreciation brought forward of 1200.00.
      if (debit > 0) costBf += debit;
      if (debit < 0) depnBf -= debit;
    }
  }
  Extended additions = 0, purchases = 0, disposal = 0, depnCurr = 0;
  int32_t months = 0;
  TDateTime disposalDate = 0;
  // One query serves many assets, so it is closed before the parameter changes and opened afresh.
  rows.Close();
  rows.ParamByName("nFarecno")->SetAsInteger(asset);
  rows.Open();
  for (; !rows.Eof(); rows.Next()) {
    const std::string code = rows.FieldByName("code")->AsString();
    const double debit = rows.FieldByName("debit")->AsFloat();
    if (CodeIn(code, "ADD_REVALUE")) {
      additions += debit;
    } else if (CodeIn(code, "NEW")) {
      purchases += debit;
    } else if (CodeIn(code, "SALE_SCRAP")) {
      disposal += std::fabs(debit);
      disposalDate = rows.FieldByName("trandate")->AsDateTime();
    } else if (CodeIn(code, "DEPN")) {
      depnCurr += std::fabs(debit);
      // Counts depreciation entries, not calendar months: two entries in one month count as 2.
      ++months;
    }
  }
  a.Edit();
  a.tblAssetpcost->SetAsFloat(static_cast<double>(costBf + purchases));
  a.tblAssetaddcost->SetAsFloat(static_cast<double>(additions));
  a.tblAssetdpnbf->SetAsFloat(static_cast<double>(depnBf));
  a.tblAssetdpncurr->SetAsFloat(static_cast<double>(depnCurr));
  a.tblAssetnomonthcurr->SetAsInteger(months);
  if (disposal > 0) {
    a.tblAssetdisposed->SetAsBoolean(true);
    a.tblAssetsold->SetAsCurrency(Currency::FromExtended(disposal));
    a.tblAssetsolddate->SetAsDateTime(disposalDate);
  } else {
    // Resetting these fields lets an asset return to use once its disposal entry is gone.
    a.tblAssetdisposed->SetAsBoolean(false);
    a.tblAssetsold->SetAsCurrency(Currency{});
    a.tblAssetsolddate->Clear();
  }
  a.Post();
}

namespace {

// Numbers months without a break across years: December 2023 is 24287 and January 2024 is 24288.
int32_t MonthIndex(TDateTime d) { return YearOfDate(d) * 12 + MonthOfDate(d) - 1; }
double Money2(double x) { return RoundAmount(2, false, x); }

}  // namespace

// Rounded after each subtraction, so the comparisons in DepreciationCharges work on whole cents.
double RemainingValue(const TDepnAsset& a) { return Money2(Money2(a.Cost - a.Dpnbf) - a.Dpncurr); }

// Plays the months forward on a copy, so the caller's asset is unchanged. `months` counts calendar
// months from `start`, and those before the purchase use up a step without a charge: four months
// from January for an asset bought in March give at most two.
std::vector<double> DepreciationCharges(const TDepnAsset& asset, TDateTime start, int32_t months) {
  std::vector<double> charges;
  TDepnAsset a = asset;
  const int32_t bought = MonthIndex(a.Pdate);
  const double monthly = Money2(a.Dpnmonth);
  for (int32_t step = 0, month = MonthIndex(start); step < months; ++step, ++month) {
    if (month < bought) continue;
    const double r = RemainingValue(a);
    // Without a fixed life, charging goes on while more than 1.00 remains; with one, until the
    // months already charged reach it.
    const bool goesOn = a.Nomonth == 0 ? r > 1.0 : a.Nomonthbf + a.Nomonthcurr < a.Nomonth;
    if (!goesOn) break;
    // A charge that would leave less than 1.00 is replaced by one that leaves exactly 1.00. With
    // 250.00 remaining and 100.00 a month the charges are 100.00, 100.00 and 49.00.
    const double amount = (monthly > r || Money2(r - monthly) < 1.0) ? Money2(r - 1.0) : monthly;
    charges.push_back(amount);
    a.Dpncurr = Money2(a.Dpncurr + amount);
    ++a.Nomonthcurr;
  }
  return charges;
}

}  // namespace tb
