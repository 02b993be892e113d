/*
 * Checks, reads and writes rows of the price table, one row per debtor, item and salesman. The
 * message functions work on values alone, while the data functions query the table. Each function
 * that writes does so within InCompanyTransaction together with its user-log row, so the two stand
 * or fall together. StorePriceRow reports a refusal by throwing out of that transaction; the bulk
 * functions pass over rows whose triple is taken and return counts, which the message functions
 * put into words.
 */
#include "documents/pricerules.h"

#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "app/helpers/rounding.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// A slash in the mask stands for the DateSeparator of the settings, so it is set here to get
// 01/01/2025 whatever the default separator.
std::string Dmy(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

// The names must match the placeholders in the statements that use them. StorePriceRow appends its
// own values to this list.
TSqlArgs TripleArgs(const TPriceTriple& t) {
  return {{"nArprecno", Variant(t.Debtor)}, {"nStkrecno", Variant(t.Item)}, {"nArpsprecno", Variant(t.Salesman)}};
}

}  // namespace

TDateTime PriceEndDefault() { return EncodeDate(2999, 12, 31); }

std::vector<int32_t> PriceRowsOfTriple(const TPriceTriple& triple) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select record from price where arprecno=:nArprecno and stkrecno=:nStkrecno and "
              "arpsprecno=:nArpsprecno and record>0 order by record",
              TripleArgs(triple));
  q->Open();
  std::vector<int32_t> rows;
  for (q->First(); !q->Eof(); q->Next()) rows.push_back(q->FieldByName("record")->AsInteger());
  return rows;
}

// With row 7 as the triple's only row, editing row 7 finds it free and editing row 9 finds it
// taken. Should the table hold both 7 and 9 for one triple, it counts as taken for either of them,
// so neither can be saved again under that triple.
bool PriceTripleTaken(bool adding, const TPriceTriple& triple, int32_t editedRecord) {
  const std::vector<int32_t> rows = PriceRowsOfTriple(triple);
  if (rows.empty()) return false;
  if (adding) return true;
  return !(rows.size() == 1 && rows.front() == editedRecord);
}

// Orders by start date first, unlike PriceRowsOfTriple, so of several rows the one that starts
// earliest is taken, and the lowest record among equal dates.
int32_t FindPriceRow(const TPriceTriple& triple) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select record, startdate from price where arprecno=:nArprecno and stkrecno=:nStkrecno and "
              "arpsprecno=:nArpsprecno order by startdate, record",
              TripleArgs(triple));
  q->Open();
  return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
}

// Record is set only once a row was found, so callers can tell a missing row by its 0; the other
// fields then keep their zeros.
TPriceRow ReadPriceRow(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from price where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  TPriceRow row;
  if (q->Eof()) return row;
  row.Record = record;
  row.Triple = {q->FieldByName("arprecno")->AsInteger(), q->FieldByName("stkrecno")->AsInteger(),
                q->FieldByName("arpsprecno")->AsInteger()};
  row.Price = q->FieldByName("price")->AsFloat();
  row.Discamt = q->FieldByName("discamt")->AsFloat();
  row.Discprct = q->FieldByName("discprct")->AsFloat();
  row.Start = q->FieldByName("startdate")->AsDateTime();
  row.End = q->FieldByName("enddate")->AsDateTime();
  return row;
}

std::string PriceValueMessage(const std::string& text) {
  return SafeStrToFloat(Trim(text)) > 0 ? std::string() : std::string(SPriceNotPositive);
}

std::string DiscountValueMessage(const std::string& text) {
  return SafeStrToFloat(Trim(text)) >= 0 ? std::string() : std::string(SDiscountNegative);
}

// Entering 5 beside 3 gives 0, entering 0 beside 3 leaves 3.
double OtherDiscountAfterEntry(double entered, double other) { return entered > 0 ? 0.0 : other; }

// Only the side being left is tested for a blank; with the other side blank there is no order to
// test yet. Equal dates pass. For a start of 01/02/2025 and an end of 01/01/2025 the message
// depends on the side, so that it tells the user what to do in the field at hand.
std::string PriceDateMessage(TDateTime start, TDateTime end, bool startSide) {
  const TDateTime self = startSide ? start : end;
  if (self == 0) return "Date cannot be blank";
  if (start == 0 || end == 0 || start <= end) return {};
  return startSide ? SPriceStartAfterEnd : SPriceEndBeforeStart;
}

std::string PriceLogRemarks(const TPriceTriple& t) {
  return GetCodeOfRecord(t.Debtor, "ardata") + ", " + GetCodeOfRecord(t.Salesman, "sp") + ", " +
         GetCodeOfRecord(t.Item, "stokdat");
}

// The entry form keeps the stored values of these columns when it loads a row. A column added to
// the insert and update below belongs here too, or a change to it elsewhere would not be noticed.
std::vector<std::string> PriceColumns() {
  return {"arprecno", "stkrecno", "arpsprecno", "price", "discamt", "discprct", "startdate", "enddate"};
}

int32_t StorePriceRow(const TPriceRow& row, const std::string& logModule, const std::string& remarks) {
  const bool adding = row.Record == 0;
  int32_t saved = row.Record;
  InCompanyTransaction({"price", "userlog"}, [&] {
    // An update of a deleted row would match nothing and raise no error, leaving only a log row
    // for a change that never took place.
    if (!adding && ReadPriceRow(row.Record).Record == 0) throw std::runtime_error(SPriceRowGone);
    // Read again inside the transaction: another workstation may have taken the triple.
    if (PriceTripleTaken(adding, row.Triple, row.Record)) throw std::runtime_error(SPriceDuplicate);
    // Written ahead of the price statement but in the same transaction, so an insert or update
    // that throws takes the log row with it.
    WriteUserLog(logModule, adding ? "ADD" : "CHANGE", remarks);
    TSqlArgs args = TripleArgs(row.Triple);
    args.emplace_back("nPrice", Variant(row.Price));
    args.emplace_back("nDiscamt", Variant(row.Discamt));
    args.emplace_back("nDiscprct", Variant(row.Discprct));
    args.emplace_back("dStartdate", Variant::FromDate(row.Start));
    args.emplace_back("dEnddate", Variant::FromDate(row.End));
    auto q = NewQuery();
    if (adding) {
      SetQuerySql(*q,
                  "insert into price (arprecno, stkrecno, arpsprecno, price, discamt, discprct, startdate, enddate) "
                  "values (:nArprecno, :nStkrecno, :nArpsprecno, :nPrice, :nDiscamt, :nDiscprct, :dStartdate, "
                  ":dEnddate)",
                  args);
      q->ExecSQL();
      // Read straight after the insert, while no other insert of this function stands between the
      // two.
      saved = LastAutoIncRecord("price");
    } else {
      // Only the update has a :nRecord placeholder, so the value joins the shared list here.
      args.emplace_back("nRecord", Variant(row.Record));
      SetQuerySql(*q,
                  "update price set arprecno=:nArprecno, stkrecno=:nStkrecno, arpsprecno=:nArpsprecno, "
                  "price=:nPrice, discamt=:nDiscamt, discprct=:nDiscprct, startdate=:dStartdate, enddate=:dEnddate "
                  "where record=:nRecord",
                  args);
      q->ExecSQL();
    }
  });
  return saved;
}

// Only 1 takes the singular: "1 record changed", but "0 records changed".
std::string RecordCountMessage(int64_t n, const std::string& verb) {
  return std::to_string(n) + " record" + (n == 1 ? "" : "s") + " " + verb;
}

// Collects the rows to move first and updates them afterwards, one by one. With equal salesmen it
// returns zeros and writes no log row; otherwise the log row is written even if nothing moved.
TSalesmanChange ChangePriceSalesman(int32_t from, int32_t to, const std::string& fromName,
                                    const std::string& toName) {
  TSalesmanChange change;
  if (from == to) return change;
  InCompanyTransaction({"price", "userlog"}, [&] {
    // The debtor and item pairs the new salesman already has.
    std::set<std::pair<int32_t, int32_t>> taken;
    auto q = NewQuery();
    SetQuerySql(*q, "select arprecno, stkrecno from price where arpsprecno=:nSp", {{"nSp", Variant(to)}});
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      taken.emplace(q->FieldByName("arprecno")->AsInteger(), q->FieldByName("stkrecno")->AsInteger());
    SetQuerySql(*q, "select record, arprecno, stkrecno from price where arpsprecno=:nSp order by record",
                {{"nSp", Variant(from)}});
    q->Open();
    std::vector<int32_t> move;
    for (q->First(); !q->Eof(); q->Next()) {
      const auto pair = std::make_pair(q->FieldByName("arprecno")->AsInteger(), q->FieldByName("stkrecno")->AsInteger());
      // The insert both tests and claims the pair, so two rows of the old salesman cannot land on
      // the same triple. If the new salesman has (1, 5) and the old one has rows 10 (1, 5), 11 (2,
      // 5) and 12 (2, 5), then 11 moves and 10 and 12 are skipped. The lowest record wins through
      // the order of the query.
      if (!taken.insert(pair).second) {
        ++change.Skipped;
        continue;
      }
      move.push_back(q->FieldByName("record")->AsInteger());
    }
    q->Close();
    auto update = NewQuery();
    // Prepared once for all rows; the 0 only holds the place of the record that the loop sets
    // before each run.
    SetQuerySql(*update, "update price set arpsprecno=:nNewsp where record=:nRecord",
                {{"nNewsp", Variant(to)}, {"nRecord", Variant(0)}});
    update->Prepare();
    for (int32_t record : move) {
      update->ParamByName("nRecord")->SetAsInteger(record);
      update->ExecSQL();
      change.Changed += update->RowsAffected();
    }
    update->UnPrepare();
    WriteUserLog("Change Salesman", "CHANGESP", fromName + ", " + toName);
  });
  return change;
}

// One row moved and two skipped read "1 record changed, 2 records skipped (the new salesman
// already has that price)". The second part is left out when nothing was skipped.
std::string SalesmanChangeMessage(const TSalesmanChange& change) {
  std::string text = RecordCountMessage(change.Changed, "changed");
  if (change.Skipped > 0)
    text += ", " + RecordCountMessage(change.Skipped, "skipped") + " (the new salesman already has that price)";
  return text;
}

// Touches every row of the item whatever its debtor, salesman or dates, and leaves the discounts
// alone. The price is written as given, while code and priceText go only into the log.
int32_t ChangeItemPrice(int32_t item, double price, const std::string& code, const std::string& priceText) {
  int32_t changed = 0;
  InCompanyTransaction({"price", "userlog"}, [&] {
    auto q = NewQuery();
    SetQuerySql(*q, "update price set price=:nPrice where stkrecno=:nStkrecno ",
                {{"nPrice", Variant(price)}, {"nStkrecno", Variant(item)}});
    q->ExecSQL();
    changed = q->RowsAffected();
    WriteUserLog("Change Price", "CHANGEPRICE", code + ", " + priceText);
  });
  return changed;
}

// Reads the debtors and the item's taken pairs before the first insert, so the total for progress
// is known and a pair can be tested without a query per debtor.
TFastAddResult FastAddPrices(const TFastAddition& run, const std::function<void(int, int)>& progress) {
  TFastAddResult result;
  const int32_t ns = FindRecordByCode("NS", "sp", 0);
  InCompanyTransaction({"price", "userlog"}, [&] {
    auto q = NewQuery();
    // A debtor without a salesman gets the record of NS in the result itself, so the loop below
    // treats all debtors alike. Both ends of the code range are included.
    SetQuerySql(*q,
                "select record, arpcode, if(arpsprecno is null or arpsprecno<=0, " + std::to_string(ns) +
                    ", arpsprecno) as arpsprecno from ardata where arpcode between :cArpcode1 and :cArpcode2 order "
                    "by arpcode",
                {{"cArpcode1", Variant(run.Code1)}, {"cArpcode2", Variant(run.Code2)}});
    q->Open();
    std::vector<std::pair<int32_t, int32_t>> debtors;
    for (q->First(); !q->Eof(); q->Next())
      debtors.emplace_back(q->FieldByName("record")->AsInteger(), q->FieldByName("arpsprecno")->AsInteger());
    // The item's triples already priced, whatever their dates: one row per triple.
    std::set<std::pair<int32_t, int32_t>> taken;
    SetQuerySql(*q, "select arprecno, arpsprecno from price where stkrecno=:nStkrecno",
                {{"nStkrecno", Variant(run.Item)}});
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      taken.emplace(q->FieldByName("arprecno")->AsInteger(), q->FieldByName("arpsprecno")->AsInteger());
    q->Close();
    result.Debtors = static_cast<int32_t>(debtors.size());
    auto insert = NewQuery();
    SetQuerySql(*insert,
                "insert into price (arprecno, stkrecno, arpsprecno, startdate, enddate, price, discamt, discprct) "
                "values (:nArprecno, :nStkrecno, :nArpsprecno, :dStartdate, :dEnddate, :nPrice, 0, 0)",
                {{"nArprecno", Variant(0)},
                 {"nStkrecno", Variant(run.Item)},
                 {"nArpsprecno", Variant(0)},
                 {"dStartdate", Variant::FromDate(run.Start)},
                 {"dEnddate", Variant::FromDate(run.End)},
                 {"nPrice", Variant(run.Price)}});
    insert->Prepare();
    int done = 0;
    for (const auto& [debtor, salesman] : debtors) {
      // Adds the pair to the set and inserts the row only if it was new. With three debtors of
      // whom one already has the item under the same salesman, Added becomes 2 and Debtors stays
      // 3.
      if (taken.emplace(debtor, salesman).second) {
        insert->ParamByName("nArprecno")->SetAsInteger(debtor);
        insert->ParamByName("nArpsprecno")->SetAsInteger(salesman);
        insert->ExecSQL();
        ++result.Added;
      }
      // Runs for skipped debtors too, so done reaches the total. It is called within the open
      // transaction, which lasts as long as the callbacks take.
      if (progress) progress(++done, result.Debtors);
    }
    insert->UnPrepare();
    WriteUserLog("Fast Addition", "FASTADD", run.Code1 + " To " + run.Code2 + ", " + run.ItemCode);
  });
  return result;
}

// The plural follows the debtors and not the rows added: "1 out of 5 records added", "0 out of 1
// record added".
std::string FastAddMessage(const TFastAddResult& r) {
  return std::to_string(r.Added) + " out of " + std::to_string(r.Debtors) + " record" + (r.Debtors == 1 ? "" : "s") +
         " added";
}

// The kind picks the statement, its values and the log remarks together, and the arguments of the
// other kinds are ignored. A new kind needs its own case, as the statement is empty without one.
int32_t FastDeletePrices(TPriceDeletion by, const std::string& code1, const std::string& code2, TDateTime date1,
                         TDateTime date2) {
  std::string sql, remarks;
  TSqlArgs args;
  switch (by) {
    case TPriceDeletion::Debtors:
      // The range is matched against the codes in ardata, so a price row whose debtor record is
      // not there stays.
      sql = "delete from price where arprecno in (select record from ardata where arpcode between :cCode1 and "
            ":cCode2) ";
      remarks = "Debtor: " + code1 + " To " + code2;
      args = {{"cCode1", Variant(code1)}, {"cCode2", Variant(code2)}};
      break;
    case TPriceDeletion::Stocks:
      sql = "delete from price where stkrecno in (select record from stokdat where code between :cCode1 and "
            ":cCode2) ";
      remarks = "Stock: " + code1 + " To " + code2;
      args = {{"cCode1", Variant(code1)}, {"cCode2", Variant(code2)}};
      break;
    case TPriceDeletion::StartDates:
      // Goes by the start date alone, both ends included; a row that started earlier stays even if
      // it is still valid within the range.
      sql = "delete from price where startdate between :dDate1 and :dDate2 ";
      remarks = "Dates: " + Dmy(date1) + " To " + Dmy(date2);
      args = {{"dDate1", Variant::FromDate(date1)}, {"dDate2", Variant::FromDate(date2)}};
      break;
  }
  int32_t deleted = 0;
  InCompanyTransaction({"price", "userlog"}, [&] {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
    deleted = q->RowsAffected();
    WriteUserLog("Fast Deletion", "FASTDELETE", remarks);
  });
  return deleted;
}

}  // namespace tb::documents
