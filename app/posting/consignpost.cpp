/*
 * Keeps the sold and returned quantities of consignment lines in step with the documents that draw
 * on them, and turns stored consignment documents into stock movements. The balances are summed
 * afresh from the document lines and overwrite the old values, so a recomputation can be repeated
 * without drift, but it must run after those lines have been written or deleted. Posting and
 * unposting look up the kind in one table, whose movement type decides whether the kind touches
 * stock at all. Everything works through queries on stored rows, with no state kept between calls.
 */
#include "app/posting/consignpost.h"

#include <vector>

#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"

namespace tb {

namespace {

// Indexed by the numeric value of TConsignKind, so the rows must stay in the order of the
// enumerators. Each row's values follow the field order of TConsignKindInfo.
constexpr TConsignKindInfo kKinds[] = {
    {"csnsale", "csnsale2", "consign", "consign2", "", "CSNS", "ardata", true, true, false},
    {"csnretn", "csnretn2", "consign", "consign2", "CSNR", "CSNR", "ardata", true, false, true},
    {"csncrct", "csncrct2", "csncrct", "csncrct2", "CSNCRCT", "", "apdata", false, false, false},
    {"csncsal", "csncsal2", "csncrct", "csncrct2", "", "", "apdata", false, true, false},
    {"csncret", "csncret2", "csncrct", "csncrct2", "CSNCR", "CSNCRETN", "apdata", false, false, true},
};

// The sum of one column of a select with bound values (0 for no row or null).
Currency SumOf(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  // A sum over no rows still returns one row holding null, so the null test is what yields 0 for
  // an item that nothing names.
  if (q->Eof() || q->Fields()[0]->IsNull()) return Currency{};
  return q->Fields()[0]->AsCurrency();
}

// The stock items of the consignment's lines.
std::vector<int32_t> ConsignmentItems(const std::string& lineTable, int32_t record) {
  std::vector<int32_t> items;
  auto q = NewQuery();
  // Distinct, because an item's totals cover the whole consignment and need computing once,
  // however many lines carry the item.
  SetQuerySql(*q, "select distinct stkrecno from " + lineTable + " where salerecno=:nRecord",
              {{"nRecord", Variant(record)}});
  q->Open();
  for (; !q->Eof(); q->Next()) items.push_back(q->FieldByName("stkrecno")->AsInteger());
  return items;
}

// sold: the sum of the sale lines counted; retn: the sum of the return lines.
void RewriteBalances(const std::string& consLines, int32_t record, const std::string& soldSql,
                     const std::string& retnSql) {
  // Works per item: both sums are taken with the same consignment and item, then written to the
  // lines matching that pair. If sales of 3 and 4 and a return of 2 name the item, qtysold becomes
  // 7 and qtyretn 2, whatever stood there before.
  for (const int32_t item : ConsignmentItems(consLines, record)) {
    const TSqlArgs args = {{"nCsnrecno", Variant(record)}, {"nStkrecno", Variant(item)}};
    const Currency sold = SumOf(soldSql, args);
    const Currency retn = SumOf(retnSql, args);
    auto q = NewQuery();
    SetQuerySql(*q,
                "update " + consLines +
                    " set qtysold=:nSold, qtyretn=:nRetn where salerecno=:nCsnrecno and stkrecno=:nStkrecno",
                {{"nSold", Variant(sold)}, {"nRetn", Variant(retn)}, {"nCsnrecno", Variant(record)},
                 {"nStkrecno", Variant(item)}});
    q->ExecSQL();
  }
}

// Reads the full list before returning, so the query is finished by the time the caller starts
// updating the same tables.
std::vector<int32_t> Records(const std::string& sql) {
  std::vector<int32_t> records;
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  for (; !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
  return records;
}

}  // namespace

const TConsignKindInfo& ConsignKindInfo(TConsignKind kind) { return kKinds[static_cast<int>(kind)]; }

// The two sums differ on purpose in what they count: a sale line waits for its invoice, while a
// return line counts as soon as it is stored.
void RecomputeDeliveryBalances(int32_t consignRecord) {
  RewriteBalances("consign2", consignRecord,
                  "select sum(qty) from csnsale2 where csnrecno=:nCsnrecno and stkrecno=:nStkrecno and "
                  "salerecno in (select record from csnsale where invrecno>0)",
                  "select sum(qty) from csnretn2 where csnrecno=:nCsnrecno and stkrecno=:nStkrecno");
}

void RecomputeReceiptBalances(int32_t receiptRecord) {
  RewriteBalances("csncrct2", receiptRecord,
                  "select sum(qty) from csncsal2 where csnrecno=:nCsnrecno and stkrecno=:nStkrecno and "
                  "salerecno in (select record from csncsal where tranno<>'')",
                  "select sum(qty) from csncret2 where csnrecno=:nCsnrecno and stkrecno=:nStkrecno");
}

// Counts sale lines whether invoiced or not, unlike qtysold: a delivery named just by an
// uninvoiced sale has qtysold 0 and is still in use.
void RecomputeDeliveryInUse(int32_t consignRecord) {
  const TSqlArgs args = {{"nCsnrecno", Variant(consignRecord)}};
  const bool inuse =
      SumOf("select count(record) from csnsale2 where csnrecno=:nCsnrecno", args) > Currency{} ||
      SumOf("select count(record) from csnretn2 where csnrecno=:nCsnrecno", args) > Currency{};
  auto q = NewQuery();
  SetQuerySql(*q, "update consign set inuse=:lInuse where record=:nRecord",
              {{"lInuse", Variant(inuse)}, {"nRecord", Variant(consignRecord)}});
  q->ExecSQL();
}

void RecomputeConsignmentBalances(bool debtorSide, int32_t consignmentRecord) {
  // Callers may pass 0 for a line that draws on no consignment; nothing is rewritten then.
  if (consignmentRecord <= 0) return;
  if (debtorSide) {
    RecomputeDeliveryBalances(consignmentRecord);
    RecomputeDeliveryInUse(consignmentRecord);
  } else {
    // The in-use flag is kept for deliveries alone, so receipts get just their balances.
    RecomputeReceiptBalances(consignmentRecord);
  }
}

void RecomputeAllConsignmentBalances() {
  for (const int32_t r : Records("select record from consign")) RecomputeConsignmentBalances(true, r);
  for (const int32_t r : Records("select record from csncrct")) RecomputeConsignmentBalances(false, r);
}

// Reads the document back from its tables, so header and lines must be stored before the call. A
// kind without a movement type, or a record that does not exist, posts nothing.
void PostConsignmentMovements(TConsignKind kind, int32_t record) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  if (*info.Trantype == '\0') return;
  auto header = NewQuery();
  // The left join keeps the header when its party row is missing, so the movements are still
  // posted.
  SetQuerySql(*header,
              std::string("select h.arprecno, h.date, h.tranno, p.arpname from ") + info.Header + " h left join " +
                  info.PartyTable + " p on (h.arprecno=p.record) where h.record=:nRecord",
              {{"nRecord", Variant(record)}});
  header->Open();
  if (header->Eof()) return;
  const int32_t party = header->FieldByName("arprecno")->AsInteger();
  const TDateTime date = header->FieldByName("date")->AsDateTime();
  const std::string tranno = header->FieldByName("tranno")->AsString();
  const std::string name = header->FieldByName("arpname")->AsString();
  auto lines = NewQuery();
  // Price columns are selected for debtor documents alone; creditor lines are read with item and
  // quantity.
  SetQuerySql(*lines,
              std::string("select record, stkrecno, qty") +
                  (info.Debtor ? ", unitp, discamt, cdiscamt, taxamt, total" : "") + " from " + info.Lines +
                  " where salerecno=:nRecord order by record",
              {{"nRecord", Variant(record)}});
  lines->Open();
  for (; !lines->Eof(); lines->Next()) {
    // Must test the side before asking for the field, since the creditor select has no such
    // column; the amount is then 0.
    auto money = [&](const char* column) {
      return info.Debtor ? lines->FieldByName(column)->AsCurrency() : Currency{};
    };
    // The values are positional, so their order must match what PostStockMovement expects. The
    // quantity goes in as stored, without a change of sign, and the two discounts are posted as
    // one sum: 5.00 and 2.00 give 7.00.
    PostStockMovement({Variant(lines->FieldByName("stkrecno")->AsInteger()), Variant(party), Variant::FromDate(date),
                       Variant::FromDate(0), Variant(tranno), Variant(name), Variant(Currency{}),
                       Variant(lines->FieldByName("qty")->AsCurrency()), Variant(money("unitp")),
                       Variant(money("discamt") + money("cdiscamt")), Variant(Currency{}), Variant(money("total")),
                       Variant(std::string(info.Trantype)), Variant(record),
                       Variant(lines->FieldByName("record")->AsInteger()), Variant(false), Variant(Currency{}),
                       Variant(int32_t{0})});
  }
}

// Finds the movements by the type and document record they were posted with, so both must be the
// same as at posting.
void UnpostConsignmentMovements(TConsignKind kind, int32_t record) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  if (*info.Trantype == '\0') return;
  UnpostStockMovements(info.Trantype, record, true);
}

}  // namespace tb
