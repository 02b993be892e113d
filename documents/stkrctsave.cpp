/*
 * Stores a stock receipt as a header row plus line rows and renews its stock postings.
 * SaveStockReceipt wraps WriteStockReceipt in a transaction, and WriteStockReceipt runs the steps
 * in a fixed order around the header's record number. Adding and changing share the same path
 * after the header is written.
 */
#include "documents/stkrctsave.h"

#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/posting/rctpost.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {

namespace {

// Both statements share one argument list; the update adds only nRecord. The insert starts
// cancelled as False, while the update leaves that column alone. The column desc is quoted because
// DESC is an SQL keyword.
int32_t WriteHeader(const TStockReceipt& r, bool adding) {
  TSqlArgs args = {{"nArprecno", Variant(r.Party)},
                   {"dDate", Variant::FromDate(r.Date)},
                   {"cTranno", Variant(r.Number)},
                   {"cAddref", Variant(r.AddRef)},
                   {"cDesc", Variant(r.Desc)},
                   {"nAmt", Variant(r.Amount())},
                   {"nUserrecno", Variant(CurrentUserRecord)},
                   {"lLocked", Variant(r.Locked)},
                   {"lPrinted", Variant(r.Printed)},
                   SqlMemo("mRemarks", r.Remarks)};
  if (!adding) {
    args.emplace_back("nRecord", Variant(r.Record));
    RunSql("update stokrct set arprecno=:nArprecno, date=:dDate, tranno=:cTranno, addref=:cAddref, \"desc\"=:cDesc, "
           "amt=:nAmt, userrecno=:nUserrecno, locked=:lLocked, printed=:lPrinted, remarks=:mRemarks "
           "where record=:nRecord",
           args);
    return r.Record;
  }
  RunSql("insert into stokrct (arprecno, date, tranno, addref, \"desc\", amt, userrecno, locked, cancelled, printed, "
         "remarks) values (:nArprecno, :dDate, :cTranno, :cAddref, :cDesc, :nAmt, :nUserrecno, :lLocked, False, "
         ":lPrinted, :mRemarks) ",
         args);
  const int32_t record = LastAutoIncRecord("stokrct");
  // Stops the save here, as lines written under a record of 0 or less would belong to no receipt.
  if (record <= 0) throw std::runtime_error("the new stock receipt's record was not found");
  return record;
}

// An expiry before 1 January 1900 counts as not given and is stored as null; 1 January 1900 itself
// is kept.
void WriteLine(int32_t record, const TStockReceiptLine& line) {
  auto q = NewQuery();
  SetQuerySqlWithNullDates(
      *q,
      "insert into stokrct2 (tranrecno, stkrecno, expdate, qty, unitamt, netamt) values (:nTranrecno, :nStkrecno, "
      ":dExpdate, :nQty, :nUnitamt, :nNetamt) ",
      {{"nTranrecno", Variant(record)},
       {"nStkrecno", Variant(line.Item)},
       {"dExpdate", line.Expiry >= EncodeDate(1900, 1, 1) ? Variant::FromDate(line.Expiry) : Variant::Null()},
       {"nQty", Variant(line.Qty)},
       {"nUnitamt", Variant(line.UnitAmt)},
       {"nNetamt", Variant(line.NetAmt)}});
  q->ExecSQL();
}

}  // namespace

// The header amount is worked out from the lines at each save, so it cannot drift from them: net
// amounts of 10.00 and 5.50 give 15.50.
Currency TStockReceipt::Amount() const {
  Currency sum;
  for (const TStockReceiptLine& l : Lines) sum += l.NetAmt;
  return sum;
}

// A table newly written by the save belongs in this list too, since SaveInTransaction is given
// these names.
const std::vector<std::string>& StockReceiptSaveTables() {
  static const std::vector<std::string> tables = {"stokrct", "stokrct2", "stokmove", "stokdat", "prefer", "userlog"};
  return tables;
}

// Old movements are taken back before the old lines are deleted, and posting comes after the new
// lines are in, as it receives only the record number. Call it inside a transaction: an exception
// midway would otherwise leave a receipt with its lines or postings missing.
int32_t WriteStockReceipt(const TStockReceipt& receipt, bool adding, const std::string& logModule) {
  const int32_t record = WriteHeader(receipt, adding);
  WriteUserLog(logModule, adding ? "ADD" : "CHANGE", receipt.Number);
  // What the receipt posted before goes, quantities first.
  UnpostStockMovements(kStockReceiptKind, record, true);
  // Lines are replaced as a whole instead of being matched one by one, so removed and reordered
  // lines need no special handling.
  RunSql("delete from stokrct2 where tranrecno=:nTranrecno", {{"nTranrecno", Variant(record)}});
  for (const TStockReceiptLine& line : receipt.Lines) WriteLine(record, line);
  PostStockReceipt(record);
  MarkStockCostRefresh();
  return record;
}

// saved is assigned only on success, so after a failure the caller still has its earlier value.
bool SaveStockReceipt(const TStockReceipt& receipt, bool adding, const std::string& logModule, int32_t& saved,
                      TControl* busyForm) {
  int32_t record = 0;
  const bool ok = SaveInTransaction(
      StockReceiptSaveTables(), [&] { record = WriteStockReceipt(receipt, adding, logModule); },
      SStockReceiptNotSaved, busyForm);
  if (ok) saved = record;
  return ok;
}

}  // namespace tb::documents
