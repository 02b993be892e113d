/*
 * Recomputes stock costs by replaying each chosen item's movements from zero and storing what
 * changes. The costing method is read first, then every item is loaded, sorted, replayed and
 * written back in a transaction of its own, so items already finished stay done if a later one
 * fails. Adjustment lines are updated after the last item because they copy the costs the replay
 * has just stored on the movements. The company-wide refresh flag is looked at last, once the item
 * flags have been cleared. All of this shares one set of prepared statements, and progress
 * callbacks are optional throughout.
 */
#include "app/posting/costrefresh.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/posting/costreplay.h"

#include "engine/components/tabraquery.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The run's statements, each prepared on first use and kept for the run. They belong to the run,
// not to its thread, so they are let go when it ends, on whichever thread it ran.
class TRunSql {
 public:
  // Hands out a shared query: a second call with the same text closes the first result, so callers
  // copy out the rows they need before asking again. Arguments may be left out and bound by name
  // afterwards.
  TTabraQuery& operator()(const std::string& sql, const TSqlArgs& args = {}) {
    std::unique_ptr<TTabraQuery>& q = queries_[sql];
    if (!q) {
      q = NewQuery();
      SetQuerySql(*q, sql);
      q->Prepare();
    }
    q->Close();
    for (const TSqlArg& arg : args) BindSqlArg(*q, arg);
    return *q;
  }

 private:
  // Keyed by the exact SQL text, so changing values belong in parameters; written into the text,
  // each value would add another prepared query.
  std::map<std::string, std::unique_ptr<TTabraQuery>> queries_;
};

// One item's transaction. Its commit is atomic but not flushed at once: a run that is lost with
// the machine leaves the item's flag set, and the next run replays it again.
void InItemTransaction(const std::vector<std::string>& tables, const std::function<void()>& fn) {
  TTabraDatabase& db = CompanyDatabase();
  // Inside a transaction that is already open the work simply joins it, and commit or rollback
  // stays with whoever started it.
  if (db.InTransaction()) {
    fn();
    return;
  }
  db.StartTransaction(tables);
  // Armed only after the start has succeeded and dismissed only after the commit, so an exception
  // from the work or from the commit itself rolls the item back.
  auto undo = ScopeFail([&] { db.Rollback(); });
  fn();
  db.Commit(false);
  undo.Dismiss();
}

void Say(const TCostProgress* p, const std::string& text) {
  if (p != nullptr && p->Status) p->Status(text);
}
void Gauge(const TCostProgress* p, int done, int total) {
  // The 64-bit 100LL keeps the product from overflowing int once done passes about 21 million. The
  // division truncates, so 3 of 8 shows 37, and an empty total shows 100.
  if (p != nullptr && p->Gauge) p->Gauge(total > 0 ? static_cast<int>(100LL * done / total) : 100);
}

struct TItemRow {
  int32_t Record = 0;
  std::string Code;
};

// The list is read to the end before any replay starts, since the flagged selection filters on
// rfshcost and WriteItem clears that column. Nonstock items are included: they have no movements
// replayed, but their row is still written.
std::vector<TItemRow> ChosenItems(TRunSql& run, bool all) {
  std::vector<TItemRow> items;
  TTabraQuery& q = run(all ? "select record, code from stokdat order by record "
                                   : "select record, code from stokdat where rfshcost order by record ");
  q.Open();
  for (; !q.Eof(); q.Next())
    items.push_back({q.FieldByName("record")->AsInteger(), Trim(q.FieldByName("code")->AsString())});
  q.Close();
  return items;
}

// Serves only as the total for the gauge. Nonstock items are left out because RefreshItem loads no
// movements for them.
int MovementCount(TRunSql& run, bool all) {
  TTabraQuery& q = run(
      all ? "select count(*) as n from stokmove where stkrecno in (select record from stokdat where not nonstock) "
          : "select count(*) as n from stokmove where stkrecno in (select record from stokdat where not nonstock "
            "and rfshcost) ");
  q.Open();
  const int n = q.Eof() ? 0 : q.FieldByName("n")->AsInteger();
  q.Close();
  return n;
}

std::vector<TReplayMove> MovementsOf(TRunSql& run, int32_t item) {
  std::vector<TReplayMove> moves;
  TTabraQuery& q = run(
      "select record, trantype, trandate, qty, unitamt, netamt, avgunitcost, isin, isreceipt from stokmove "
      "where stkrecno=:nItem order by record ",
      {{"nItem", Variant(item)}});
  q.Open();
  // Fields are looked up once before the loop, which spares nine searches by name for each
  // movement.
  TField* record = q.FieldByName("record");
  TField* trantype = q.FieldByName("trantype");
  TField* trandate = q.FieldByName("trandate");
  TField* qty = q.FieldByName("qty");
  TField* unitamt = q.FieldByName("unitamt");
  TField* netamt = q.FieldByName("netamt");
  TField* avgunitcost = q.FieldByName("avgunitcost");
  TField* isin = q.FieldByName("isin");
  TField* isreceipt = q.FieldByName("isreceipt");
  for (; !q.Eof(); q.Next()) {
    // The values are positional, and the money columns share one type, so swapping two of them
    // would still compile and put costs in the wrong place.
    moves.push_back({record->AsInteger(), Trim(trantype->AsString()), trandate->AsDateTime(),
                     qty->AsCurrency(), unitamt->AsCurrency(), netamt->AsCurrency(),
                     avgunitcost->AsCurrency(), isin->AsBoolean(), isreceipt->AsBoolean()});
  }
  q.Close();
  return moves;
}

void WriteMovement(TRunSql& run, const TReplayMove& m) {
  TTabraQuery& q = run(
      "update stokmove set unitamt=:nUnitamt, netamt=:nNetamt, avgunitcost=:nAvgunitcost where record=:nRecord ");
  q.ParamByName("nUnitamt")->SetAsBCD(m.Unitamt);
  q.ParamByName("nNetamt")->SetAsBCD(m.Netamt);
  q.ParamByName("nAvgunitcost")->SetAsBCD(m.Avgunitcost);
  q.ParamByName("nRecord")->SetAsInteger(m.Record);
  q.ExecSQL();
}

// The flag is cleared in the same update that stores the costs, so an item can't be marked done
// without its new figures.
void WriteItem(TRunSql& run, int32_t item, const TItemCosts& c) {
  TTabraQuery& q = run(
      "update stokdat set lot1=:nLot1, lot2=:nLot2, lot3=:nLot3, lot4=:nLot4, lot5=:nLot5, lot6=:nLot6, "
      "lot7=:nLot7, lot8=:nLot8, lot9=:nLot9, lot10=:nLot10, cost1=:nCost1, cost2=:nCost2, cost3=:nCost3, "
      "cost4=:nCost4, cost5=:nCost5, cost6=:nCost6, cost7=:nCost7, cost8=:nCost8, cost9=:nCost9, "
      "cost10=:nCost10, qtyonhand=:nQtyonhand, avgcost=:nAvgcost, currcost=:nCurrcost, lastdate=:dLastdate, "
      "lastcost=:nLastcost, rfshcost=False where record=:nRecord ");
  for (int i = 0; i < 10; ++i) {
    // Array index 0 is layer 1: Lot[0] goes to nLot1 and Lot[9] to nLot10.
    q.ParamByName("nLot" + std::to_string(i + 1))->SetAsBCD(c.Layers.Lot[i]);
    q.ParamByName("nCost" + std::to_string(i + 1))->SetAsBCD(c.Layers.Cost[i]);
  }
  q.ParamByName("nQtyonhand")->SetAsBCD(c.QtyOnHand);
  q.ParamByName("nAvgcost")->SetAsBCD(c.AvgCost);
  q.ParamByName("nCurrcost")->SetAsBCD(c.CurrCost);
  TTabraParam* lastdate = q.ParamByName("dLastdate");
  // An item without a last date gets null. The statement is reused from item to item, so the
  // parameter must be cleared or an earlier item's date could remain bound.
  if (c.LastDate > 0) {
    lastdate->SetAsDateTime(c.LastDate);
  } else {
    lastdate->SetDataType(ftDateTime);
    lastdate->Clear();
  }
  q.ParamByName("nLastcost")->SetAsBCD(c.LastCost);
  q.ParamByName("nRecord")->SetAsInteger(item);
  q.ExecSQL();
}

// Resets and replays one item in its own transaction; the number of movements replayed.
int RefreshItem(TRunSql& run, int32_t item, const std::string& method) {
  int replayed = 0;
  InItemTransaction({"stokdat", "stokmove"}, [&] {
    TTabraQuery& row = run("select nonstock, stdcost from stokdat where record=:nRecord ",
                                   {{"nRecord", Variant(item)}});
    row.Open();
    const bool found = !row.Eof();
    const bool nonstock = found && row.FieldByName("nonstock")->AsBoolean();
    const Currency stdcost = found ? row.FieldByName("stdcost")->AsCurrency() : Currency{};
    row.Close();
    // Leaves only the lambda: an item deleted since the list was read writes nothing and counts as
    // 0 movements.
    if (!found) return;
    std::vector<TReplayMove> moves;
    if (!nonstock) moves = MovementsOf(run, item);
    // Sorting has to come before the copy below, because the write loop pairs moves[i] with
    // stored[i] by position.
    SortForReplay(moves);
    const std::vector<TReplayMove> stored = moves;  // to write only the movements that change
    const TItemCosts costs = ReplayItem(moves, method, stdcost);
    for (size_t i = 0; i < moves.size(); ++i) {
      if (!(moves[i] == stored[i])) WriteMovement(run, moves[i]);
    }
    // Written even when no movement changed, as this also clears the item's flag.
    WriteItem(run, item, costs);
    replayed = static_cast<int>(moves.size());
  });
  return replayed;
}

// Covers the adjustments of all stock items with a positive unit cost, not just the items
// refreshed in this run.
void CopyAdjustmentCosts(TRunSql& run, const TCostProgress* p) {
  Say(p, "Updating Stock Adjustment Unit Costs...");
  InCompanyTransaction({"stokadj2"}, [&] {
    struct TCost {
      int32_t Tranrecno, Item;
      Currency Qty, Unitamt, Netamt;
    };
    std::vector<TCost> costs;
    TTabraQuery& q = run(
        "select tranrecno, stkrecno, qty, unitamt, netamt from stokmove where trantype='STADJ' and unitamt>0.00 "
        "and stkrecno in (select record from stokdat where not nonstock) ");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      costs.push_back({q.FieldByName("tranrecno")->AsInteger(), q.FieldByName("stkrecno")->AsInteger(),
                       q.FieldByName("qty")->AsCurrency(), q.FieldByName("unitamt")->AsCurrency(),
                       q.FieldByName("netamt")->AsCurrency()});
    }
    q.Close();
    for (size_t i = 0; i < costs.size(); ++i) {
      const TCost& c = costs[i];
      // A line is found by transaction, item and quantity; the last condition passes over lines
      // that already carry both amounts.
      TTabraQuery& u = run(
          "update stokadj2 set unitamt=:nUnitamt, netamt=:nNetamt where tranrecno=:nTranrecno and "
          "stkrecno=:nItem and qty=:nQty and (unitamt<>:nUnitamt or netamt<>:nNetamt) ");
      u.ParamByName("nUnitamt")->SetAsBCD(c.Unitamt);
      u.ParamByName("nNetamt")->SetAsBCD(c.Netamt);
      u.ParamByName("nTranrecno")->SetAsInteger(c.Tranrecno);
      u.ParamByName("nItem")->SetAsInteger(c.Item);
      u.ParamByName("nQty")->SetAsBCD(c.Qty);
      u.ExecSQL();
      Gauge(p, static_cast<int>(i + 1), static_cast<int>(costs.size()));
    }
  });
  // Brings the gauge to 100 even when there were no adjustments and the loop never moved it.
  Gauge(p, 1, 1);
}

}  // namespace

TCostRefreshCount RecomputeStockCosts(bool allItems, const TCostProgress* progress) {
  TCostRefreshCount count;
  TRunSql run;
  TTabraQuery& prefer = run("select stkcostmethod from prefer ");
  prefer.Open();
  const std::string method = prefer.Eof() ? std::string() : Trim(prefer.FieldByName("stkcostmethod")->AsString());
  prefer.Close();
  // Puts the stored method into the settings slot too, so code reading the slot agrees with the
  // method passed to the replay. Without a prefer row it is empty.
  SettingsBlock[slot::StockCostMethod] = Variant(method);

  Say(progress, "Resetting Costs...");
  const std::vector<TItemRow> items = ChosenItems(run, allItems);
  Say(progress, "Selecting Stock Movement Records...");
  const int total = MovementCount(run, allItems);
  for (const TItemRow& item : items) {
    const int n = RefreshItem(run, item.Record, method);
    count.Movements += n;
    ++count.Items;
    Say(progress, "Processing Stock Code " + item.Code + "..." + std::to_string(n));
    // Progress is measured in movements, not items: after 50 of 200 movements it shows 25, however
    // many items those belonged to.
    Gauge(progress, count.Movements, total);
  }
  CopyAdjustmentCosts(run, progress);
  Say(progress, "Updating Stock Refresh Flags...");
  InCompanyTransaction({"stokdat", "prefer"}, [&] {
    TTabraQuery& left = run("select count(*) as n from stokdat where rfshcost ");
    left.Open();
    const bool anyLeft = left.FieldByName("n")->AsInteger() > 0;
    left.Close();
    // The company flag is cleared only when no item is still flagged, so an item flagged during
    // the run keeps it set for the next one.
    if (!anyLeft) run("update prefer set rfshcost=False ").ExecSQL();
  });
  return count;
}

}  // namespace tb
