/*
 * Finds the GL transactions that carry assets, decides whether one may be changed or deleted, and
 * deletes it with its postings. The refusal functions work purely on the facts and context handed
 * to them, so the database is read beforehand by AsstranFacts and TAsstranContext::Current. The
 * delete notes which assets the transaction touched, removes the rows, then recomputes those
 * assets from what is left. It opens no database transaction of its own; the caller must hold one,
 * or a failure midway would leave the ledgers half cleared.
 */
#include "maintenance/asstranrules.h"

#include "app/checks/docchange.h"
#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/posting/assetpost.h"
#include "app/posting/glpost.h"
#include "app/posting/glwrite.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "maintenance/assetrules.h"
#include "platform/rtl/cleanup.h"

namespace tb::maintenance {

// The line conditions sit in a subselect, so a transaction with several matching lines is listed
// once. Asset 7 with type 0 gives "farecno=:nFarecno and fatrnrecno>0". The left join keeps
// transactions whose type has no gltype row, and the record number settles the order within one
// date.
std::string AsstranListSql(const TAsstranFilter& f) {
  std::string line = "select gltranrecno from gltran2 where ";
  line += f.Asset != 0 ? "farecno=:nFarecno" : "farecno>0";
  line += " and ";
  line += f.Type > 0 ? "fatrnrecno=:nFatrnrecno" : "fatrnrecno>0";
  return "select a.record, a.trandate, b.srcdoc as trantypedesc, a.tranno, a.addref, a.desc, a.amt, "
         "a.locked, a.cancelled, a.printed, a.valerror, a.batchrecno from gltran a left join gltype b "
         "on (a.trantype=b.typeno) where a.record in (" +
         line + ") order by a.trandate, a.record";
}

// The conditions must stay the same as in AsstranListSql, so that a value is passed for exactly
// the placeholders in the text: asset 7 with type 0 passes nFarecno alone.
TSqlArgs AsstranListArgs(const TAsstranFilter& f) {
  TSqlArgs args;
  if (f.Asset != 0) args.emplace_back("nFarecno", Variant(f.Asset));
  if (f.Type > 0) args.emplace_back("nFatrnrecno", Variant(f.Type));
  return args;
}

TAsstranContext TAsstranContext::Current() {
  const TChangeContext c = CurrentChangeContext();
  return {.EntryFrom = c.EntryFrom,
          .EntryTo = c.EntryTo,
          .ChangeAfterPrint = c.ChangeAfterPrint,
          .GstLockOn = c.GstLockOn,
          .GstLockDate = c.GstLockDate};
}

namespace {
// Both ends of the range are allowed dates.
bool OutsideRange(const TAsstranFacts& tx, const TAsstranContext& ctx) {
  return tx.Date < ctx.EntryFrom || tx.Date > ctx.EntryTo;
}
}  // namespace

// The first rule that applies gives the message, so a transaction both locked and cancelled is
// reported as LOCKED.
std::string AsstranChangeRefusal(const TAsstranFacts& tx, const TAsstranContext& ctx) {
  if (tx.Locked) return "Changes not allowed for LOCKED transactions";
  if (tx.Cancelled) return "Changes not allowed for CANCELLED transactions";
  if (OutsideRange(tx, ctx))
    return "Changes not allowed for transactions outside the allowed date range of " + DmyText(ctx.EntryFrom) +
           " to " + DmyText(ctx.EntryTo);
  if (tx.Printed && !ctx.ChangeAfterPrint) return "Changes not allowed for transactions after it has been printed";
  // The lock date itself is locked: with a lock at 31 May, a transaction of 31 May is refused and
  // one of 1 June passes.
  if (ctx.GstLockOn && !(tx.Date > ctx.GstLockDate)) return "Changes not allowed for GST locked transactions";
  return {};
}

// Unlike a Change, a Delete has no rule about cancelled transactions, so one may be deleted if the
// other rules let it through.
std::string AsstranDeleteRefusal(const TAsstranFacts& tx, const TAsstranContext& ctx) {
  if (tx.Locked) return "Deletions not allowed for locked transactions";
  if (OutsideRange(tx, ctx)) return "Deletions not allowed for transactions outside the allowed date range";
  if (tx.Printed && !ctx.ChangeAfterPrint) return "Deletions not allowed for transactions after they have been printed";
  if (ctx.GstLockOn && !(tx.Date > ctx.GstLockDate)) return "Deletions not allowed for GST locked transactions";
  return {};
}

// When the record does not exist, facts is left as the caller passed it, so the result must be
// tested first.
bool AsstranFacts(int32_t record, TAsstranFacts& facts) {
  auto q = NewQuery();
  SetQuerySql(*q, "select trandate, locked, cancelled, printed from gltran where record=:nRecord",
              {{"nRecord", Variant(record)}});
  q->Open();
  if (q->Eof()) return false;
  facts.Date = q->FieldByName("trandate")->AsDateTime();
  facts.Locked = q->FieldByName("locked")->AsBoolean();
  facts.Cancelled = q->FieldByName("cancelled")->AsBoolean();
  facts.Printed = q->FieldByName("printed")->AsBoolean();
  return true;
}

// Built once on the first call and shared afterwards; callers get a reference to the same list.
const std::vector<std::string>& AsstranDeleteTables() {
  static const std::vector<std::string> kTables = [] {
    std::vector<std::string> t = GlWriteTables();
    t.insert(t.end(), {"atrntype", "assetcat"});
    return t;
  }();
  return kTables;
}

// Rows in the shared ledgers are matched on trantype as well as tranrecno, because another kind of
// document can have the same record number. The gledger and gltran2 rows have no statement of
// their own here; they go with the unposting.
void RemoveGlTransactionRows(int32_t record) {
  const TSqlArgs n{{"nRecord", Variant(record)}};
  UnpostGeneralLedger("GLTRAN", record, true);
  RunSql("delete from arpgl where gltranrecno=:nRecord", n);
  RunSql("delete from arledger where trantype='GLTRAN' and tranrecno=:nRecord", n);
  RunSql("delete from apledger where trantype='GLTRAN' and tranrecno=:nRecord", n);
  RunSql("delete from aledger where trantype='GLTRAN' and tranrecno=:nRecord", n);
  RunSql("delete from asset where trantype='GLTRAN' and tranrecno=:nRecord", n);
  RunSql("delete from gltran where record=:nRecord", n);
}

void DeleteAssetTransaction(int32_t record, const std::string& logRemarks) {
  const TSqlArgs n{{"nRecord", Variant(record)}};
  std::vector<int32_t> carried;
  {
    // This must run before the rows are removed, since it reads the asset ledger rows about to be
    // deleted. Assets registered by the transaction itself are left out: they are deleted with it
    // and have no balances to recompute.
    auto q = NewQuery();
    SetQuerySql(*q,
                "select distinct farecno from aledger where trantype='GLTRAN' and tranrecno=:nRecord "
                "and not farecno in (select record from asset where trantype='GLTRAN' and "
                "tranrecno=:nRecord)",
                n);
    q->Open();
    for (; !q->Eof(); q->Next()) carried.push_back(q->Fields()[0]->AsInteger());
  }
  WriteUserLog("Delete Asset Transaction", "DELEASSTRAN", logRemarks);
  RemoveGlTransactionRows(record);
  if (carried.empty()) return;
  TTabraTable& assets = dtaMod->tblAsset;
  // The asset table is shared, so it is opened here only if it was closed, and the guard then
  // closes it again, even when a recalculation throws.
  const bool wasActive = assets.Active();
  if (!wasActive) OpenOneTable(true, false, assets, "record");
  auto closeAgain = ScopeExit([&] {
    if (!wasActive) OpenOneTable(false, false, assets, "");
  });
  assets.Refresh();
  auto rows = AssetLedgerRowsQuery();
  for (int32_t asset : carried) {
    // RecalcAssetBalances is given no asset number, so the Locate is what selects the asset; one
    // that is not found is skipped.
    if (assets.Locate("record", Variant(asset), TLocateOptions())) RecalcAssetBalances(*rows);
  }
}

}  // namespace tb::maintenance
