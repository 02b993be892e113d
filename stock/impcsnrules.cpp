/*
 * Replaces the consignment deliveries and sales with copies of marked invoices and works out how
 * much of each delivery was sold. ImportConsignments drives it inside one transaction: it empties
 * the four consignment tables, copies each marked invoice with CopyAsDelivery or CopyAsSale, and
 * then lets LinkSaleLines spread the sale quantities over the deliveries. The links must wait for
 * every copy, because a sale may stand ahead of its delivery in the marks. LoadImportList and
 * SaveImportMarks carry the marks to and from their own table, and ImportTypeOf decides in all
 * these paths what counts as a mark.
 */
#include "stock/impcsnrules.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "app/posting/consignpost.h"
#include "app/posting/preparedsql.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"

namespace tb::stock {

namespace {

// Used both as the insert list and as the select list, so the columns pair up by position and each
// name has to exist in sales and in consign.
const char* const kHeaderColumns =
    "arprecno, attn, date, invno, cashsale, do4supp, payrecno, payref, pono, othrref, sprecno, arearecno, "
    "shiprecno, ctrlrecno, grossamt, discamt, discprct, cdiscamt, taxamt, taxrecno, htaxamt, netamt, remarks, "
    "invprinted, doprinted, locked, printed, payfor, cancelled, userrecno, valerror, wrecno, batchrecno, qtrecno, "
    "qtno, siguserrecno, csarpname, csarpadd1, csarpadd2, csarpadd3, csarpcp, csarphp, roundamt";
// The line columns after salerecno.
const char* const kLineColumns =
    "invno, invdate, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, discamt, discprct, cdiscamt, "
    "taxrecno, taxamt, total, remarks, valerror, wcrecno, wrecno, expdate, gltran4dep, do4supp, impdeclform, "
    "cntryrecno, currecno, fxamtexgst, fxamtgst";

// Zero takes the plural too: "0 records".
std::string Plural(int32_t n) { return n == 1 ? "" : "s"; }

// Every table the import writes directly. The sales table is here for its fromcsn flag and prefer
// for the number counter; salesdet is only read.
std::vector<std::string> ImportTables() {
  return {"consign", "consign2", "csnsale", "csnsale2", "sales", "prefer"};
}

void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}

// The query comes back by reference and is not owned here, so it is closed before returning.
bool CsnsaleNumberTaken(const std::string& number) {
  TTabraQuery& q = PreparedSql("select record from csnsale where tranno=:cTranno", {{"cTranno", Variant(number)}});
  q.Open();
  const bool taken = !q.Eof();
  q.Close();
  return taken;
}

// Copies the invoice's lines into the line table under the new header: the copies are written
// with salerecno 0 (no header has record 0) and then given the header.
void CopyLines(const std::string& table, int32_t invoice, int32_t header) {
  // The table name goes straight into the SQL text, so it must be a fixed name; the callers pass
  // "consign2" and "csnsale2".
  PreparedSql("insert into " + table + " (salerecno, " + kLineColumns + ") select 0, " + kLineColumns +
                  " from salesdet where salerecno=:nInvoice",
              {{"nInvoice", Variant(invoice)}})
      .ExecSQL();
  // Picks out the new copies by their 0 alone, so no row may keep salerecno 0 between calls. An
  // invoice with three lines copied for header 5 gives three rows at 0, and all three then move to
  // 5.
  PreparedSql("update " + table + " set salerecno=:nHeader where salerecno=0", {{"nHeader", Variant(header)}}).ExecSQL();
}

// The column list brings the invoice's own batchrecno along, so the update that follows the insert
// replaces it with the consignment batch.
void CopyAsDelivery(int32_t invoice, int32_t batch) {
  PreparedSql(std::string("insert into consign (") + kHeaderColumns + ") select " + kHeaderColumns +
                  " from sales where record=:nRecord",
              {{"nRecord", Variant(invoice)}})
      .ExecSQL();
  // CopyLines needs the record of the header just inserted, so it is read before anything else is
  // added to consign.
  const int32_t delivery = LastAutoIncRecord("consign");
  PreparedSql("update consign set batchrecno=:nBatch where record=:nRecord",
              {{"nBatch", Variant(batch)}, {"nRecord", Variant(delivery)}})
      .ExecSQL();
  CopyLines("consign2", invoice, delivery);
}

// The table was emptied earlier in the transaction, so a number found taken here was given out by
// this same import. The loop then draws the next one.
void CopyAsSale(int32_t invoice) {
  std::string number = NextDocumentNumber("CSNS");
  while (CsnsaleNumberTaken(number)) number = NextDocumentNumber("CSNS");
  PreparedSql(
      "insert into csnsale (arprecno, date, invno, invrecno, locked) select arprecno, date, invno, record, True from "
      "sales where record=:nRecord",
      {{"nRecord", Variant(invoice)}})
      .ExecSQL();
  // Both the number and the copied lines are attached through this record, so it is read right
  // after the insert.
  const int32_t sale = LastAutoIncRecord("csnsale");
  PreparedSql("update csnsale set tranno=:cTranno where record=:nRecord",
              {{"cTranno", Variant(number)}, {"nRecord", Variant(sale)}})
      .ExecSQL();
  CopyLines("csnsale2", invoice, sale);
  // Marks the invoice as the source of a consignment sale. The next import clears the flag on all
  // invoices before it copies again.
  PreparedSql("update sales set fromcsn=True where record=:nRecord", {{"nRecord", Variant(invoice)}}).ExecSQL();
}

// One sold line: Sale is the csnsale record, Line the csnsale2 record, and Debtor and Item select
// the deliveries it may draw on.
struct TSaleLine {
  int32_t Sale = 0, Debtor = 0, Line = 0, Item = 0;
  Currency Qty;
};

// Links every consignment sale line to the deliveries of its debtor and item; the error count.
int32_t LinkSaleLines(const TImportRun& run) {
  // All lines are read before any is linked, which gives the total for the progress calls and ends
  // the reading before the updates start.
  std::vector<TSaleLine> lines;
  {
    auto q = NewQuery();
    // The condition on b.record drops sales without lines, which the left join would return with
    // nulls. The order decides who is served first when deliveries run short: the lower sale
    // record, then the lower line record.
    SetQuerySql(*q,
                "select a.record, a.arprecno, b.record as csnsrecno, b.stkrecno, b.qty from csnsale a left join "
                "csnsale2 b on (a.record=b.salerecno) where b.record>0 order by a.record, b.record");
    q->Open();
    for (; !q->Eof(); q->Next()) {
      lines.push_back({q->FieldByName("record")->AsInteger(), q->FieldByName("arprecno")->AsInteger(),
                       q->FieldByName("csnsrecno")->AsInteger(), q->FieldByName("stkrecno")->AsInteger(),
                       q->FieldByName("qty")->AsCurrency()});
    }
  }
  int32_t errors = 0;
  const int32_t total = static_cast<int32_t>(lines.size());
  int32_t done = 0;
  for (const TSaleLine& l : lines) {
    // Called before the line is worked on, so the call with done equal to total comes while the
    // last line is still to be linked.
    if (run.Progress) run.Progress(++done, total);
    struct TOpen {
      int32_t Delivery, Line;
      Currency Balance;
    };
    std::vector<TOpen> open;
    // Read afresh for each sale line, so the balances already include what earlier lines took. A
    // balance can be negative when an earlier excess was booked on that delivery line.
    TTabraQuery& d = PreparedSql(
        "select a.record, a.date, b.record as csn2recno, b.qty-b.qtysold as qtybal from consign a left join consign2 b "
        "on (a.record=b.salerecno) where a.arprecno=:nArprecno and b.stkrecno=:nStkrecno order by a.date, a.record, "
        "b.record",
        {{"nArprecno", Variant(l.Debtor)}, {"nStkrecno", Variant(l.Item)}});
    d.Open();
    for (; !d.Eof(); d.Next()) {
      open.push_back({d.FieldByName("record")->AsInteger(), d.FieldByName("csn2recno")->AsInteger(),
                      d.FieldByName("qtybal")->AsCurrency()});
    }
    d.Close();
    Currency q = l.Qty;
    const TOpen* last = nullptr;
    for (const TOpen& o : open) {
      // A sale line of zero or negative quantity stops here at once: it gets no link, changes no
      // qtysold and counts as no error.
      if (q <= Currency{}) break;
      // Takes the smaller of what is still needed and what is left, never below zero. A sale of 5
      // against balances 3 and 4 takes 3, then 2.
      const Currency take = o.Balance >= q ? q : std::max(o.Balance, Currency{});
      // An exhausted delivery line is passed over unless it is the final one. That one goes
      // through with a take of 0, so the sale still gets a link and last is set for an excess to
      // land on.
      if (take == Currency{} && &o != &open.back()) continue;
      PreparedSql("update consign2 set qtysold=qtysold+:nQtysold where record=:nRecord",
                  {{"nQtysold", Variant(take)}, {"nRecord", Variant(o.Line)}})
          .ExecSQL();
      // Overwritten for each delivery drawn on, so a line served by several ends up naming the
      // last of them.
      PreparedSql("update csnsale2 set csnrecno=:nCsnrecno where record=:nRecord",
                  {{"nCsnrecno", Variant(o.Delivery)}, {"nRecord", Variant(l.Line)}})
          .ExecSQL();
      q -= take;
      last = &o;
    }
    // What is left found no balance. With no delivery of this debtor and item, last is null and
    // only the message is written. Otherwise the rest is added to the last line as well: 5 sold
    // against a single 3 takes 3, then adds 2, and qtysold becomes 5.
    if (q > Currency{}) {
      std::string message = SImportNoConsignment;
      if (last != nullptr) {
        PreparedSql("update consign2 set qtysold=qtysold+:nQtysold where record=:nRecord",
                    {{"nQtysold", Variant(q)}, {"nRecord", Variant(last->Line)}})
            .ExecSQL();
        message = "Quantity sold exceeds consigned quantity by " + ShortestQuantityText(q);
      }
      PreparedSql("update csnsale set valerror=:cError where record=:nRecord",
                  {{"cError", Variant(std::string(SImportBodyErrors))}, {"nRecord", Variant(l.Sale)}})
          .ExecSQL();
      PreparedSql("update csnsale2 set valerror=:cError where record=:nRecord",
                  {{"cError", Variant(message)}, {"nRecord", Variant(l.Line)}})
          .ExecSQL();
      // Counts lines, not sales, so one sale with two bad lines adds two.
      ++errors;
    }
  }
  return errors;
}

}  // namespace

// The raw value counts ten-thousandths, so 15000 is 1.5. The sign is written separately because
// -2500 has a whole part of 0, which would lose the minus.
std::string ShortestQuantityText(Currency q) {
  const int64_t raw = q.Value;
  const int64_t whole = raw < 0 ? -raw : raw;
  std::string text = (raw < 0 ? "-" : "") + std::to_string(whole / 10000);
  if (whole % 10000 == 0) return text;
  std::string digits = std::to_string(whole % 10000);
  // Restores the leading zeros that to_string drops: raw 10500 leaves 500, padded to "0500" and
  // trimmed to "05", giving "1.05". The trimming ends because a zero fraction has already
  // returned.
  digits.insert(0, 4 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

std::string ImportTypeOf(const std::string& typed) {
  if (typed.size() != 1) return "";
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
  return c == 'C' || c == 'S' ? std::string(1, c) : "";
}

std::vector<TImportRow> LoadImportList() {
  std::vector<TImportRow> rows;
  auto q = NewQuery();
  // The left join keeps an invoice whose debtor record is not found.
  SetQuerySql(*q,
              "select a.record, a.date, a.invno, b.arpname, a.netamt from sales a left join ardata b on "
              "(a.arprecno=b.record) order by a.date, a.record");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TImportRow r;
    r.Record = q->FieldByName("record")->AsInteger();
    r.Date = q->FieldByName("date")->AsDateTime();
    r.Invno = q->FieldByName("invno")->AsString();
    r.Arpname = q->FieldByName("arpname")->AsString();
    r.Netamt = q->FieldByName("netamt")->AsCurrency();
    rows.push_back(std::move(r));
  }
  SetQuerySql(*q, "select invno, imptype from impcsn");
  q->Open();
  std::vector<std::pair<std::string, std::string>> marks;
  for (; !q->Eof(); q->Next()) {
    const std::string type = ImportTypeOf(q->FieldByName("imptype")->AsString());
    if (!type.empty()) marks.emplace_back(q->FieldByName("invno")->AsString(), type);
  }
  // Invoices sharing a number all get its mark, and if a number is stored twice the mark read last
  // wins. A mark whose invoice is gone matches nothing and disappears at the next save.
  for (TImportRow& r : rows) {
    for (const auto& [invno, type] : marks) {
      if (invno == r.Invno) r.Imptype = type;
    }
  }
  return rows;
}

// The delete and the inserts share one transaction, so a failed save keeps the earlier marks.
// Unmarked rows are written too, with a blank type that LoadImportList skips.
void SaveImportMarks(const std::vector<TImportRow>& rows) {
  InCompanyTransaction({"impcsn"}, [&] {
    Exec("delete from impcsn");
    for (const TImportRow& r : rows) {
      PreparedSql(
          "insert into impcsn (date, invno, arpname, netamt, imptype) values (:dDate, :cInvno, :cArpname, :nNetamt, "
          ":cImptype)",
          {{"dDate", Variant::FromDate(r.Date)},
           {"cInvno", Variant(r.Invno)},
           {"cArpname", Variant(r.Arpname)},
           {"nNetamt", Variant(r.Netamt)},
           {"cImptype", Variant(ImportTypeOf(r.Imptype))}})
          .ExecSQL();
    }
  });
}

int32_t ImportConsignmentBatch() {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, batchid from batch where module='DN' order by batchid");
  q->Open();
  return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
}

int32_t ImportStartingNumber() {
  auto q = NewQuery();
  SetQuerySql(*q, "select nextcsnsaleno from prefer");
  q->Open();
  // A missing prefer row counts as 0 and so also gives 1.
  return std::max(1, q->Eof() ? 0 : q->Fields()[0]->AsInteger());
}

TImportResult ImportConsignments(const TImportRun& run) {
  const int32_t batch = ImportConsignmentBatch();
  // Checked before the transaction opens, so a refusal has removed nothing.
  if (batch <= 0) throw ERefusal(SNoConsignmentBatch);
  TImportResult result;
  InCompanyTransaction(ImportTables(), [&] {
    // Must come before the copies, because CopyAsSale draws its numbers from this counter.
    Exec("update prefer set nextcsnsaleno=:nNext", {{"nNext", Variant(run.StartingNumber)}});
    Exec("delete from consign");
    Exec("delete from consign2");
    Exec("delete from csnsale");
    Exec("delete from csnsale2");
    Exec("update sales set fromcsn=False where fromcsn");
    for (const TImportMark& m : run.Marks) {
      const std::string type = ImportTypeOf(m.Type);
      if (type == "C") {
        CopyAsDelivery(m.Invoice, batch);
        ++result.Added;
      } else if (type == "S") {
        CopyAsSale(m.Invoice);
        ++result.Added;
      }
    }
    if (run.AfterCopies) run.AfterCopies();
    // Runs after the loop over the marks, when every delivery a sale could draw on exists.
    result.Errors = LinkSaleLines(run);
    auto q = NewQuery();
    SetQuerySql(*q, "select record from consign");
    q->Open();
    // The records are collected first and the recomputation runs afterwards, so it does not work
    // on consign while this query is still stepping through it. It follows the links because they
    // change what each delivery has sold.
    std::vector<int32_t> deliveries;
    for (; !q->Eof(); q->Next()) deliveries.push_back(q->Fields()[0]->AsInteger());
    for (const int32_t d : deliveries) RecomputeDeliveryInUse(d);
  });
  return result;
}

// Added counts documents, while Errors counts sale lines.
std::string ImportResultMessage(const TImportResult& r) {
  std::string text = std::to_string(r.Added) + " record" + Plural(r.Added) + " added";
  if (r.Errors == 0) return text;
  return text + ". " + std::to_string(r.Errors) + " error" + Plural(r.Errors) + " encountered in consignment sales.";
}

}  // namespace tb::stock
