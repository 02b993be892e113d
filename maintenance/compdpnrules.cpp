/*
 * Charges assets their depreciation for the months of a run, keeping the general ledger, the asset
 * ledger and the asset's own totals in step. RunDepreciation checks that the run is possible,
 * removes the computed transactions it replaces, recalculates the assets from what is left, and
 * only then works out new charges, which build on those recalculated totals. The steps share
 * dtaMod->tblAsset and act on its current row, so the row must not move while an asset is being
 * charged. The removal is one transaction; the charges are committed in groups of assets.
 */
#include "maintenance/compdpnrules.h"

#include <cmath>

#include "app/checks/docchange.h"
#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/helpers/datearith.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/posting/assetpost.h"
#include "app/posting/glpost.h"
#include "app/posting/glwrite.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "maintenance/assetrules.h"
#include "maintenance/asstranrules.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

// Assets whose charges one commit writes: a commit per asset-month would cost the run more than
// its rows.
constexpr int kAssetsPerCommit = 25;

// Sums of doubles gather tiny remainders. Rounding keeps them out of the stored totals and lets a
// cost of 0.001 count as zero.
double Money(double x) { return RoundAmount(2, false, x); }

// Reads the whole list before returning, so callers can delete or edit the rows it names without
// disturbing an open query. The first selected column must be the record number.
std::vector<int32_t> Records(const std::string& sql, const TSqlArgs& args = {}) {
  std::vector<int32_t> r;
  for (auto q = ScopeSelect(sql, args); !q->Eof(); q->Next()) r.push_back(q->Fields()[0]->AsInteger());
  return r;
}

void Say(const TDepnProgress& p, const std::string& text) {
  if (p.Status) p.Status(text);
}

// Refuses the run before anything is written: the type DEPN, and the category of every asset
// the run may charge, must exist.
void CheckRunPossible(TDateTime end) {
  if (AssetTranTypeRecord("DEPN") < 0) throw EDepreciationRefused(SDepnMissingType);
  // Looks at the purchase date only, so an asset already disposed of or fully depreciated also
  // stops the run if its category is missing. The first such code is the one reported.
  auto q = ScopeSelect(
      "select code from asset where pdate<=:dEnd and not catrecno in (select record from assetcat) "
      "order by code",
      {{"dEnd", Variant::FromDate(end)}});
  if (!q->Eof())
    throw EDepreciationRefused(Format(SDepnMissingCategory, {Trim(q->FieldByName("code")->AsString())}));
}

// Removes the computed transactions the run replaces with exactly their asset-ledger rows, and
// recomputes every asset from the asset-ledger rows left.
void RemoveAndRecompute(const TDepnRun& run, TTabraTable& assets, const TDepnProgress& progress,
                        int64_t& position, int64_t max) {
  // Without a reset only transactions dated exactly on the end date go: a run from 01/03 to 31/05
  // replaces those of 31/05. With a reset everything computed from the start to the end date goes,
  // both included.
  const std::string range = run.Reset ? "trandate between :dDate1 and :dDate2 " : "trandate=:dDate2 ";
  TSqlArgs dates{{"dDate2", Variant::FromDate(run.End)}};
  // The start date is bound only when the condition names it.
  if (run.Reset) dates.insert(dates.begin(), {"dDate1", Variant::FromDate(run.Start)});
  InCompanyTransaction(DepreciationTables(), [&] {
    Say(progress, "Removing Previous Transactions...");
    for (int32_t record : Records("select record from gltran where compdepn and " + range, dates)) {
      RemoveGlTransactionRows(record);
      if (progress.Gauge) progress.Gauge(++position, max);
    }
    Say(progress, "Updating additional asset costs and disposal/scrap amounts...");
    // One query serves all assets; the asset to recalculate is the row the table stands on.
    auto rows = AssetLedgerRowsQuery();
    assets.Refresh();
    for (assets.First(); !assets.Eof(); assets.Next()) {
      Say(progress, "Processing Asset " + Trim(assets.FieldByName("code")->AsString()) + "...");
      RecalcAssetBalances(*rows);
      if (progress.Gauge) progress.Gauge(++position, max);
    }
  });
}

// Copies the current row, so it must be called again after the row changes. The cost is the
// purchase cost plus later additions.
TDepnAsset FiguresOf(TTabraTable& t) {
  TDepnAsset a;
  a.Pdate = t.FieldByName("pdate")->AsDateTime();
  a.Cost = t.FieldByName("pcost")->AsFloat() + t.FieldByName("addcost")->AsFloat();
  a.Dpnbf = t.FieldByName("dpnbf")->AsFloat();
  a.Dpncurr = t.FieldByName("dpncurr")->AsFloat();
  a.Nomonth = t.FieldByName("nomonth")->AsInteger();
  a.Nomonthbf = t.FieldByName("nomonthbf")->AsInteger();
  a.Nomonthcurr = t.FieldByName("nomonthcurr")->AsInteger();
  a.Dpnmonth = t.FieldByName("dpnmonth")->AsFloat();
  return a;
}

// Looked up once, as these values are the same for all charges of a run.
struct TRunContext {
  std::string Trantype;  // the first GL transaction type of source document JV
  int32_t Batch = 0;
  int32_t DepnType = -1;
  std::string Desc;
};

// Posts one month's charge of the asset the table stands on: one transaction.
void PostCharge(TTabraTable& assets, const TRunContext& ctx, TDateTime end, double amount) {
  const int32_t asset = assets.FieldByName("record")->AsInteger();
  auto cat = ScopeSelect("select depnrecno, dprovrecno from assetcat where record=:nRecord",
                    {{"nRecord", Variant(assets.FieldByName("catrecno")->AsInteger())}});
  // Looked up again at the time of posting, as the category may have gone since the check at the
  // start.
  if (cat->Eof()) throw EDepreciationRefused(Format(SDepnMissingCategory, {Trim(assets.FieldByName("code")->AsString())}));
  InCompanyTransaction(DepreciationTables(), [&] {
    TGlTransaction tx;
    tx.Trantype = ctx.Trantype;
    // All charges of a run carry the end date, whichever month they stand for: March to May gives
    // three transactions dated 31/05. Replacing a run by its end date relies on this.
    tx.Date = end;
    tx.Number = DrawGlTransactionNumber(ctx.Trantype);
    tx.Desc = ctx.Desc;
    tx.User = CurrentUserRecord;
    tx.EntryType = "N";
    tx.Batch = ctx.Batch;
    // This mark is how DepreciationComputedOn and the removal find the transaction. Without it a
    // later run would leave the charge in place and add another.
    tx.CompDepn = true;
    const Currency a = Currency::FromExtended(amount);
    TGlLine debit;
    debit.Account = cat->FieldByName("depnrecno")->AsInteger();
    debit.Desc = ctx.Desc;
    debit.Debit = a;
    debit.IsDebit = true;
    debit.AssetRecord = asset;
    debit.AssetTranRecord = ctx.DepnType;
    // Copied for the description and the asset links, so the account, both amounts and the side
    // must all be set again.
    TGlLine credit = debit;
    credit.Account = cat->FieldByName("dprovrecno")->AsInteger();
    credit.Debit = Currency{};
    credit.Credit = a;
    credit.IsDebit = false;
    tx.Lines = {debit, credit};
    const TGlWritten written = WriteGlTransaction(tx);
    TPostingArray v(asarr::Count);
    v[asarr::Farecno] = Variant(asset);
    v[asarr::Fatrnrecno] = Variant(ctx.DepnType);
    v[asarr::Trandate] = Variant::FromDate(end);
    v[asarr::Tranno] = Variant(tx.Number);
    v[asarr::Addref] = Variant("");
    v[asarr::Desc] = Variant(ctx.Desc);
    v[asarr::Sdesc] = Variant(GlShortDescription(ctx.Desc, ctx.Desc));
    // Depreciation lowers the asset's value, so a charge of 100.00 enters the asset ledger as a
    // debit of -100.00.
    v[asarr::Debit] = Variant(-a);
    v[asarr::Trantype] = Variant("GLTRAN");
    // Ties the asset row to the GL transaction, so the transaction has to be written first to have
    // a record number.
    v[asarr::Tranrecno] = Variant(written.Record);
    v[asarr::Tranrecno2] = Variant(-1);
    v[asarr::Ob] = Variant(false);
    PostAssetLedger(v);
    assets.Edit();
    auto cancel = ScopeFail([&] { assets.Cancel(); });
    // The asset's totals move with each charge: three charges of 200.00 add 600.00 to dpncurr and
    // 3 to nomonthcurr.
    assets.FieldByName("dpncurr")->SetAsFloat(Money(assets.FieldByName("dpncurr")->AsFloat() + amount));
    assets.FieldByName("nomonthcurr")->SetAsInteger(assets.FieldByName("nomonthcurr")->AsInteger() + 1);
    assets.Post();
  });
}

}  // namespace

std::string DepreciationDescription(TDateTime end) {
  return "Depreciation charged for month ended " + DmyText(end);
}

std::string RecomputeQuestion(TDateTime end) {
  return "Depreciation/Amortisation has been computed using " + DmyText(end) +
         "! Are you sure you want to CLEAR the previous data and recompute?";
}

std::string CompletedMessage(int32_t processed) {
  return "Computation completed. " + std::to_string(processed) + " asset" + (processed == 1 ? "" : "s") +
         " processed.";
}

// Matches the exact date: charges of 31/05 are not found when asked about 30/04.
bool DepreciationComputedOn(TDateTime end) {
  return !ScopeSelect("select record from gltran where compdepn and trandate=:dDate ",
                 {{"dDate", Variant::FromDate(end)}})
              ->Eof();
}

// Built on the first call and shared by the removal, the single charges and the batched commits.
const std::vector<std::string>& DepreciationTables() {
  static const std::vector<std::string> kTables = [] {
    std::vector<std::string> t = GlWriteTables();
    t.insert(t.end(), {"assetcat", "atrntype", "glac", "gltype"});
    return t;
  }();
  return kTables;
}

// Returns how many assets passed the tests below, counting also one for which no charge came out.
int32_t RunDepreciation(const TDepnRun& run, const TDepnProgress& progress) {
  // One action of many transactions (one per asset-month): its tables stay open between them.
  TCompanyWorkScope scope;
  Say(progress, "Preparing...");
  CheckRunPossible(run.End);
  TRunContext ctx;
  ctx.DepnType = AssetTranTypeRecord("DEPN");
  ctx.Desc = DepreciationDescription(run.End);
  // Several types may belong to JV; the lowest typeno is taken.
  if (auto q = ScopeSelect("select typeno from gltype where srcdoc='JV' order by typeno"); !q->Eof())
    ctx.Trantype = Trim(q->FieldByName("typeno")->AsString());
  if (auto q = ScopeSelect("select record from batch where module='GT' and batchid=:cBatch",
                      {{"cBatch", Variant(run.BatchId)}});
      !q->Eof())
    ctx.Batch = q->FieldByName("record")->AsInteger();

  TTabraTable& assets = dtaMod->tblAsset;
  const bool wasActive = assets.Active();
  if (!wasActive) OpenOneTable(true, false, assets, "record");
  const std::string previousIndex = assets.IndexName();
  // The main loop finds its assets by record number, so the table is ordered that way for the run.
  assets.SetIndexName("record");
  // The table is shared with the rest of the program, so its index and its open or closed state
  // are put back even when the run throws. A pending edit is cancelled first.
  auto restore = ScopeExit([&] {
    if (assets.State() != TDataSetState::dsBrowse) assets.Cancel();
    assets.SetIndexName(previousIndex);
    if (!wasActive) OpenOneTable(false, false, assets, "");
  });
  // The asset ledger and the type table stay open for the run, not once per posted row.
  std::vector<TTabraTable*> openedHere;
  for (TTabraTable* t : std::initializer_list<TTabraTable*>{&dtaMod->tblAledger, &dtaMod->tblAtrntype}) {
    if (!t->Active()) {
      t->Open();
      openedHere.push_back(t);
    }
  }
  // Guards unwind in reverse order: the batch ends first, then these tables close, then the asset
  // table is restored.
  auto closeTables = ScopeExit([&] {
    for (TTabraTable* t : openedHere) t->Close();
  });
  // Both end months count: March to May are two months apart and make three charges.
  const int32_t months = MonthsBetween(run.Start, run.End) + 1;
  // Counted before the removal, with the same condition it uses, or the gauge would not match the
  // work.
  const int64_t removals =
      static_cast<int64_t>(Records(std::string("select record from gltran where compdepn and ") +
                                       (run.Reset ? "trandate between :dDate1 and :dDate2 " : "trandate=:dDate2 "),
                                   run.Reset ? TSqlArgs{{"dDate1", Variant::FromDate(run.Start)},
                                                        {"dDate2", Variant::FromDate(run.End)}}
                                             : TSqlArgs{{"dDate2", Variant::FromDate(run.End)}})
                               .size());
  // One step per removal and two passes over the assets, recalculating and charging. The extra
  // step keeps the gauge short of full until the end: 3 removals and 10 assets make 24.
  const int64_t max = removals + 2 * static_cast<int64_t>(assets.RecordCount()) + 1;
  int64_t position = 0;
  RemoveAndRecompute(run, assets, progress, position, max);

  int32_t processed = 0;
  TCompanyBatchedTransaction batch(DepreciationTables(), kAssetsPerCommit);
  const std::vector<int32_t> records = Records("select record from asset order by record");
  for (int32_t record : records) {
    if (!assets.Locate("record", Variant(record), TLocateOptions())) continue;
    Say(progress, "Processing Asset " + Trim(assets.FieldByName("code")->AsString()) + "...");
    if (progress.Gauge) progress.Gauge(++position, max);
    const TDepnAsset figures = FiguresOf(assets);
    // A disposal counts only with a sale date up to the end date: an asset sold on 10/06 is still
    // charged in a run to 31/05.
    const bool disposed = assets.FieldByName("disposed")->AsBoolean() &&
                          !assets.FieldByName("solddate")->IsNull() &&
                          assets.FieldByName("solddate")->AsDateTime() <= run.End;
    // Leaves out assets bought after the end date, without cost, disposed of, or with 1.00 or less
    // remaining. Written as !(x > 1.0), the last test also skips a value that is not a number.
    if (figures.Pdate > run.End || !(Money(figures.Cost) > 0) || disposed ||
        !(RemainingValue(figures) > 1.0))
      continue;
    // The asset's monthly figures and its charges are written together, with those of the
    // assets before it since the last commit.
    batch.Run([&] {
      assets.Edit();
      auto cancel = ScopeFail([&] { assets.Cancel(); });
      CalcMonthlyDepreciation();
      assets.Post();
      // The guard is for this edit alone; PostCharge below opens and guards its own.
      cancel.Dismiss();
      // The figures are read afresh here, because the monthly amounts have just been recalculated
      // and posted.
      for (double amount : DepreciationCharges(FiguresOf(assets), run.Start, months))
        PostCharge(assets, ctx, run.End, amount);
    });
    ++processed;
  }
  // Commits the last, usually incomplete group: 60 charged assets make two groups of 25 and leave
  // 10 for this call. The log entry follows it, so only a finished run is logged.
  batch.Commit();
  WriteUserLog(SCompdepnCaption, "COMPDEPN", DmyText(run.Start) + ", " + DmyText(run.End));
  if (progress.Gauge) progress.Gauge(max, max);
  Say(progress, "Completed");
  return processed;
}

}  // namespace tb::maintenance
