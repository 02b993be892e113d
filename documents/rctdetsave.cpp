/*
 * Writes a stock adjustment to the database: header, log entry, lines and the stock movements they
 * cause. SaveStockAdjustment wraps WriteStockAdjustment in a transaction; the latter settles the
 * number, writes the header to learn its record, removes what that record posted before, then
 * writes each line and its movement. The header's record ties lines and movements together, so the
 * header has to come first. A failure at any step is thrown, which is how the transaction learns
 * that it must roll back.
 */
#include "documents/rctdetsave.h"

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/posting/adjpost.h"
#include "app/posting/preparedsql.h"
#include "app/posting/stockpost.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/rctdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// Four decimals survive, as a unit price of 1.3333 needs. A value too large for Currency, such as
// 1e17, makes the save fail.
Currency Money(double x) { return Currency::FromExtended(static_cast<Extended>(x)); }

void BindDateOrNull(TTabraQuery& q, const char* name, TDateTime date) {
  TTabraParam* p = q.ParamByName(name);
  if (date >= EncodeDate(1900, 1, 1)) {
    p->SetAsDateTime(date);
  } else {
    // The type is set before the value is cleared, so that the null still goes to the database as
    // a date. A line's default expiry of 0 takes this path.
    p->SetDataType(ftDateTime);
    p->Clear();
  }
}

// The next "SA" number no adjustment holds yet.
std::string DrawFreeNumber() {
  // Each round takes a new number from the counter, so the loop moves on past numbers typed by
  // hand: with SA00001 and SA00002 held, the third draw returns SA00003.
  for (;;) {
    std::string number = NextDocumentNumber("SA");
    if (AdjustmentsWithNumber(number).empty()) return number;
  }
}

// Returns the header's record, which the lines and movements are keyed by: the given one when
// changing, the newly assigned one when adding.
int32_t WriteHeader(const TStockAdjustment& adj, bool adding, const std::string& number) {
  TSqlArgs args = {{"dDate", Variant::FromDate(adj.Date)},
                   {"cTranno", Variant(number)},
                   {"cAddref", Variant(adj.AddRef)},
                   {"cDesc", Variant(adj.Desc)},
                   {"nAmt", Variant(Money(adj.Amt))},
                   {"nUserrecno", Variant(CurrentUserRecord)},
                   {"lLocked", Variant(adj.Locked)},
                   {"lCancelled", Variant(false)},
                   {"lPrinted", Variant(adj.Printed)},
                   SqlMemo("mRemarks", adj.Remarks),
                   {"nBatchrecno", Variant(adj.Batch)}};
  if (!adding) {
    // Added for the update alone, since the insert statement has no such parameter.
    args.emplace_back("nRecord", Variant(adj.Record));
    RunSql("update stokadj set date=:dDate, tranno=:cTranno, addref=:cAddref, \"desc\"=:cDesc, amt=:nAmt, "
           "userrecno=:nUserrecno, locked=:lLocked, cancelled=:lCancelled, printed=:lPrinted, "
           "remarks=:mRemarks, batchrecno=:nBatchrecno where record=:nRecord",
           args);
    return adj.Record;
  }
  RunSql("insert into stokadj (date, tranno, addref, \"desc\", amt, userrecno, locked, cancelled, printed, "
         "remarks, batchrecno) values (:dDate, :cTranno, :cAddref, :cDesc, :nAmt, :nUserrecno, :lLocked, "
         ":lCancelled, :lPrinted, :mRemarks, :nBatchrecno) ",
         args);
  // The row just inserted, whatever other adjustment shares its number.
  auto q = NewQuery();
  SetQuerySql(*q, "select lastautoinc('stokadj') as record from stokadj top 1");
  q->Open();
  const int32_t record = q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
  // Going on with record 0 would leave lines and movements that belong to no header, so the whole
  // save is given up.
  if (record <= 0) throw std::runtime_error("the new stock adjustment's record was not found");
  return record;
}

void WriteLine(const TStockAdjustment& adj, int32_t record, const std::string& number, const TAdjustmentLine& line) {
  // All parameters are bound again on each call, so no value of one line can carry over to the
  // next.
  TTabraQuery& q = PreparedSql(
      "insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt, isbycust, istosupp, isissue, iswriteoff, "
      "isincqty, isdecqty, expdate) values (:nTranrecno, :nStkrecno, :nQty, :nUnitamt, :nNetamt, :lIsbycust, "
      ":lIstosupp, :lIsissue, :lIswriteoff, :lIsincqty, :lIsdecqty, :dExpdate) ");
  q.ParamByName("nTranrecno")->SetAsInteger(record);
  q.ParamByName("nStkrecno")->SetAsInteger(line.Item);
  q.ParamByName("nQty")->SetAsBCD(Money(line.Qty));
  // The line keeps the price and total it was given whatever its kind; dropping them for a
  // decrease or write-off concerns the movement, not this row.
  q.ParamByName("nUnitamt")->SetAsBCD(Money(line.UnitAmt));
  q.ParamByName("nNetamt")->SetAsBCD(Money(line.NetAmt));
  q.ParamByName("lIsbycust")->SetAsBoolean(false);
  q.ParamByName("lIstosupp")->SetAsBoolean(false);
  q.ParamByName("lIsissue")->SetAsBoolean(false);
  q.ParamByName("lIswriteoff")->SetAsBoolean(line.IsWriteOff);
  q.ParamByName("lIsincqty")->SetAsBoolean(line.IsIncQty);
  q.ParamByName("lIsdecqty")->SetAsBoolean(line.IsDecQty);
  BindDateOrNull(q, "dExpdate", line.Expiry);
  q.ExecSQL();
  // The movement names the stored line (the edit buffer's key of a new line is no record).
  const int32_t lineRecord = LastAutoIncRecord("stokadj2");

  PostAdjustmentMovement({.Item = line.Item,
                          .Date = adj.Date,
                          .Expiry = line.Expiry,
                          .Ref = number,
                          .Desc = adj.Desc,
                          .Qty = line.Qty,
                          .UnitAmt = line.UnitAmt,
                          .NetAmt = line.NetAmt,
                          .IsIncQty = line.IsIncQty,
                          .IsDecQty = line.IsDecQty,
                          .IsWriteOff = line.IsWriteOff,
                          .Tranrecno = record,
                          .Tranrecno2 = lineRecord,
                          .Batch = adj.Batch});  // skips "!" and non-stock items
}

}  // namespace

// SaveInTransaction is given this list, so a table the save newly writes has to be added here.
// "stokdat" holds the quantities on hand, "prefer" the number counter and the refresh flag.
const std::vector<std::string>& AdjustmentSaveTables() {
  static const std::vector<std::string> tables = {"stokadj", "stokadj2", "stokmove", "stokdat", "prefer", "userlog"};
  return tables;
}

std::vector<int32_t> AdjustmentsWithNumber(const std::string& number) {
  std::vector<int32_t> records;
  auto q = NewQuery();
  SetQuerySql(*q, "select record from stokadj where tranno=:cTranno and record>0 ", {{"cTranno", Variant(number)}});
  q->Open();
  for (; !q->Eof(); q->Next()) records.push_back(q->FieldByName("record")->AsInteger());
  return records;
}

TAdjustmentSaved WriteStockAdjustment(const TStockAdjustment& adj, bool adding, const std::string& logModule) {
  TAdjustmentSaved saved;
  saved.Number = adj.Number;
  // A number of blanks counts as none. When changing, the number is written as it stands, even if
  // blank.
  if (adding && Trim(adj.Number).empty()) {
    saved.Number = DrawFreeNumber();
    saved.NumberAssigned = true;
  }
  saved.Record = WriteHeader(adj, adding, saved.Number);
  WriteUserLog(logModule, adding ? "ADD" : "CHANGE", saved.Number);
  // What the adjustment posted before goes, quantities first.
  for (const std::string& kind : StoredMovementKinds()) UnpostStockMovements(kind, saved.Record, true);
  // The lines are deleted and inserted anew rather than updated, so they get new records on each
  // change. The new movements are posted with those records.
  RunSql("delete from stokadj2 where tranrecno=:nTranrecno; ", {{"nTranrecno", Variant(saved.Record)}});
  for (const TAdjustmentLine& line : adj.Lines) WriteLine(adj, saved.Record, saved.Number, line);
  MarkStockCostRefresh();
  return saved;
}

bool SaveStockAdjustment(const TStockAdjustment& adj, bool adding, const std::string& logModule,
                         TAdjustmentSaved& saved, TControl* busyForm) {
  // The result is built in a local and copied out after success, so a failed save leaves the
  // caller's value untouched.
  TAdjustmentSaved result;
  const bool ok = SaveInTransaction(
      AdjustmentSaveTables(), [&] { result = WriteStockAdjustment(adj, adding, logModule); }, SAdjustmentNotSaved,
      busyForm);
  if (ok) saved = result;
  return ok;
}

}  // namespace tb::documents
