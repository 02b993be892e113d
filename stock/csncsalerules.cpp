/*
 * Turns sales of consigned stock into statements per creditor, in two separate steps. Extraction
 * clears the unnumbered statements, gathers unprocessed invoice lines, matches them against open
 * creditor receipts from the oldest on and writes csncsal headers with csncsal2 lines. Assignment
 * then numbers the statements, recomputes the receipts and marks the invoices as processed. An
 * empty tranno is the state shared by both steps. Since extraction marks no invoice, it can be
 * repeated until numbers are assigned, and replaces its earlier result each time.
 */
#include "stock/csncsalerules.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/posting/consignpost.h"
#include "app/posting/preparedsql.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "stock/impcsnrules.h"

namespace tb::stock {

namespace {

std::string Plural(int32_t n) { return n == 1 ? "" : "s"; }

// Handed to each transaction below; csncsal, csncsal2 and sales are written directly by the
// statements in this code.
std::vector<std::string> CsncTables() { return {"csncsal", "csncsal2", "csncrct2", "sales", "prefer"}; }

void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}

// One invoice line: Invoice is the record of the sales header, Item the stock record.
struct TSoldLine {
  int32_t Invoice = 0, Item = 0;
  std::string Invno, Maindesc, Code;
  Currency Qty;
};

// One open receipt line. Receipt is the header's record, so a receipt with two lines of the same
// item gives two entries with the same number.
struct TOpenReceipt {
  int32_t Receipt = 0, Creditor = 0;
  Currency Balance;
};

// Line points into the vector of sold lines, which must therefore not be changed or destroyed
// while allocations are in use.
struct TAllocation {
  const TSoldLine* Line;
  int32_t Receipt, Creditor;
  Currency Qty;
};

// Allocates the lines of the invoices not excluded; the lines it could not cover whole.
std::vector<TAllocation> Allocate(const std::vector<TSoldLine>& sold,
                                  const std::map<int32_t, std::vector<TOpenReceipt>>& receipts,
                                  const std::set<int32_t>& excluded, std::vector<TCsncShortage>& shortages,
                                  std::set<int32_t>& short_invoices) {
  // Works on a copy, so each pass starts from the full balances and nothing taken for an invoice
  // excluded later stays deducted.
  std::map<int32_t, std::vector<TOpenReceipt>> open = receipts;
  std::vector<TAllocation> out;
  for (const TSoldLine& l : sold) {
    // Lines with a zero or negative quantity are passed over: they take no receipt, give nothing
    // back and cannot exclude their invoice.
    if (excluded.count(l.Invoice) > 0 || l.Qty <= Currency{}) continue;
    std::vector<TOpenReceipt>& lines = open[l.Item];
    Currency available;
    for (const TOpenReceipt& r : lines) available += r.Balance;
    // A line is covered whole or not at all. With 10 available and 12 sold, the shortage is 2 and
    // the 10 stay open for later lines. Lines of the same invoice allocated earlier remain in the
    // result, which is why the caller has to run another pass.
    if (available < l.Qty) {
      shortages.push_back({l.Code, l.Invno, l.Qty - available});
      short_invoices.insert(l.Invoice);
      continue;
    }
    Currency q = l.Qty;
    // Takes from the receipts in their given order, oldest first. A line of 8 against balances of
    // 5 and 6 yields two allocations, 5 and 3, and leaves 3 on the second receipt.
    for (TOpenReceipt& r : lines) {
      if (q <= Currency{}) break;
      if (r.Balance <= Currency{}) continue;
      const Currency take = std::min(r.Balance, q);
      r.Balance -= take;
      q -= take;
      out.push_back({&l, r.Receipt, r.Creditor, take});
    }
  }
  return out;
}

}  // namespace

TCsncExtraction ExtractCreditorConsignmentSales(TDateTime docDate, const TCsncRun& run) {
  const auto status = [&](const std::string& s) {
    if (run.Status) run.Status(s);
  };
  TCsncExtraction result;
  status("Removing Previous Unassigned Consignment Sales Data...");
  // Has its own transaction, so the old unnumbered statements are gone even if the extraction is
  // refused further down. The lines go first because they are found through their headers.
  InCompanyTransaction(CsncTables(), [] {
    Exec("delete from csncsal2 where salerecno in (select record from csncsal where tranno='')");
    Exec("delete from csncsal where tranno=''");
  });
  status("Extracting First Date...");
  TDateTime first = 0;
  {
    // The date of the oldest receipt that is still open becomes the lower limit for invoices;
    // earlier sales are not considered.
    auto q = NewQuery();
    SetQuerySql(*q,
                "select min(a.date) as firstdate from csncrct a left join csncrct2 b on (a.record=b.salerecno) where "
                "b.qty-b.qtysold-b.qtyretn>0.00 and not a.cancelled");
    q->Open();
    if (!q->Eof() && !q->Fields()[0]->IsNull()) first = q->Fields()[0]->AsDateTime();
  }
  if (first < 2) {  // before 01/01/1900: no open receipt line
    result.Refusal = SNoOpenConsignments;
    return result;
  }
  status("Selecting Sales Invoices...");
  std::vector<TSoldLine> sold;
  {
    auto q = NewQuery();
    // The condition on iscsnc also drops lines without a stock record, despite the left joins.
    // Within one item the order is by invoice date and then record, so earlier sales get first
    // claim on the receipts.
    SetQuerySql(*q,
                "select a.record, a.date, a.invno, b.record as linerecno, b.stkrecno, b.maindesc, b.qty, c.code from "
                "sales a left join salesdet b on (a.record=b.salerecno) left join stokdat c on (b.stkrecno=c.record) "
                "where not a.csncproc and not a.fromcsn and a.date>=:dDate and c.iscsnc order by b.stkrecno, a.date, "
                "a.record, b.record",
                {{"dDate", Variant::FromDate(first)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      sold.push_back({q->FieldByName("record")->AsInteger(), q->FieldByName("stkrecno")->AsInteger(),
                      q->FieldByName("invno")->AsString(), q->FieldByName("maindesc")->AsString(),
                      q->FieldByName("code")->AsString(), q->FieldByName("qty")->AsCurrency()});
    }
  }
  if (sold.empty()) {
    result.Refusal = SNoConsignmentInvoices;
    return result;
  }
  std::map<int32_t, std::vector<TOpenReceipt>> receipts;
  for (const TSoldLine& l : sold) {
    // Each item is queried once. One without open receipts keeps an empty list, so its whole sold
    // quantity becomes the shortage.
    if (receipts.count(l.Item) > 0) continue;
    std::vector<TOpenReceipt>& open = receipts[l.Item];
    TTabraQuery& q = PreparedSql(
        "select a.record, a.date, a.arprecno, b.record as linerecno, b.qty-b.qtysold-b.qtyretn as qtybal from "
        "csncrct a left join csncrct2 b on (a.record=b.salerecno) where b.stkrecno=:nStkrecno and "
        "b.qty-b.qtysold-b.qtyretn>0.00 and not a.cancelled order by a.date, a.record, b.record",
        {{"nStkrecno", Variant(l.Item)}});
    q.Open();
    for (; !q.Eof(); q.Next()) {
      open.push_back({q.FieldByName("record")->AsInteger(), q.FieldByName("arprecno")->AsInteger(),
                      q.FieldByName("qtybal")->AsCurrency()});
    }
    // PreparedSql hands out a reference to a query it keeps, so the cursor is closed before the
    // next item uses the same statement.
    q.Close();
  }
  // An invoice with a line the receipts cannot cover takes no part; the others are allocated
  // again without it until every allocated invoice is covered whole.
  std::set<int32_t> excluded;
  std::vector<TAllocation> allocations;
  // Ends because each repeat excludes at least one more invoice, and Allocate skips excluded ones.
  // The allocations are replaced in each pass, while the shortages add up; an invoice reported
  // once cannot be reported again in a later pass.
  for (;;) {
    std::vector<TCsncShortage> shortages;
    std::set<int32_t> shortInvoices;
    allocations = Allocate(sold, receipts, excluded, shortages, shortInvoices);
    if (shortInvoices.empty()) break;
    result.Shortages.insert(result.Shortages.end(), shortages.begin(), shortages.end());
    excluded.insert(shortInvoices.begin(), shortInvoices.end());
  }
  const int32_t total = static_cast<int32_t>(allocations.size());
  InCompanyTransaction(CsncTables(), [&] {
    // Creates one statement per creditor, at the first allocation that needs it. An invoice line
    // split over receipts of two creditors therefore ends up on two statements.
    std::map<int32_t, int32_t> headers;  // creditor -> statement
    int32_t done = 0;
    for (const TAllocation& a : allocations) {
      if (run.Progress) run.Progress(++done, total);
      auto h = headers.find(a.Creditor);
      if (h == headers.end()) {
        PreparedSql("insert into csncsal (arprecno, date) values (:nArprecno, :dDate)",
                    {{"nArprecno", Variant(a.Creditor)}, {"dDate", Variant::FromDate(docDate)}})
            .ExecSQL();
        // The record number must be fetched right after the insert, before another insert can
        // replace it.
        h = headers.emplace(a.Creditor, LastAutoIncRecord("csncsal")).first;
      }
      PreparedSql(
          "insert into csncsal2 (salerecno, stkrecno, maindesc, qty, csnrecno, invno, invrecno) values (:nSalerecno, "
          ":nStkrecno, :cMaindesc, :nQty, :nCsnrecno, :cInvno, :nInvrecno)",
          {{"nSalerecno", Variant(h->second)},
           {"nStkrecno", Variant(a.Line->Item)},
           {"cMaindesc", Variant(a.Line->Maindesc)},
           {"nQty", Variant(a.Qty)},
           {"nCsnrecno", Variant(a.Receipt)},
           {"cInvno", Variant(a.Line->Invno)},
           {"nInvrecno", Variant(a.Line->Invoice)}})
          .ExecSQL();
    }
    // Counts statements, not lines. It is 0 with an empty Refusal when shortages excluded every
    // invoice.
    result.Added = static_cast<int32_t>(headers.size());
  });
  return result;
}

int32_t UnassignedCreditorSalesCount() {
  auto q = NewQuery();
  SetQuerySql(*q, "select count(record) as nCount from csncsal where tranno=''");
  q->Open();
  // An aggregate without grouping returns one row even for an empty table, so no end-of-data test
  // is needed.
  return q->Fields()[0]->AsInteger();
}

int32_t AssignCreditorSaleNumbers(const TCsncRun& run) {
  if (run.Status) run.Status("Preparing Data...");
  // Reads the record numbers into memory first, so the updates of tranno do not disturb the query
  // that selects on it. Numbers are given in record order.
  std::vector<int32_t> statements;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select record from csncsal where tranno='' order by record");
    q->Open();
    for (; !q->Eof(); q->Next()) statements.push_back(q->Fields()[0]->AsInteger());
  }
  const int32_t total = static_cast<int32_t>(statements.size());
  if (run.Status) run.Status("Assigning Transaction Numbers...");
  int32_t n = 0;
  InCompanyTransaction(CsncTables(), [&] {
    for (const int32_t s : statements) {
      if (run.Progress) run.Progress(n + 1, total);
      std::string number = NextDocumentNumber("CSNCSALE");
      // Draws numbers until one is free: if the counter gives 101 and a statement already has it,
      // the next number is tried. The query is closed before each new attempt.
      for (;;) {
        TTabraQuery& taken = PreparedSql("select record from csncsal where tranno=:cTranno", {{"cTranno", Variant(number)}});
        taken.Open();
        const bool used = !taken.Eof();
        taken.Close();
        if (!used) break;
        number = NextDocumentNumber("CSNCSALE");
      }
      PreparedSql("update csncsal set tranno=:cTranno where record=:nRecord",
                  {{"cTranno", Variant(number)}, {"nRecord", Variant(s)}})
          .ExecSQL();
      // Sets, because several lines often share a receipt or an invoice, and each needs handling
      // once per statement.
      std::set<int32_t> receipts, invoices;
      TTabraQuery& lines =
          PreparedSql("select csnrecno, invrecno from csncsal2 where salerecno=:nSalerecno", {{"nSalerecno", Variant(s)}});
      lines.Open();
      for (; !lines.Eof(); lines.Next()) {
        receipts.insert(lines.FieldByName("csnrecno")->AsInteger());
        invoices.insert(lines.FieldByName("invrecno")->AsInteger());
      }
      lines.Close();
      // The statement has its number now, so its lines count as sold on the receipts.
      for (const int32_t r : receipts) RecomputeReceiptBalances(r);
      for (const int32_t i : invoices) {
        // This mark keeps the invoice out of the next extraction. An invoice spread over two
        // statements is marked twice, with the same result.
        PreparedSql("update sales set csncproc=True where record=:nRecord", {{"nRecord", Variant(i)}}).ExecSQL();
      }
      ++n;
    }
  });
  return n;
}

// 0 gives "0 Records Added", 1 gives "1 Record Added Successfully" and 2 gives "2 Records Added
// Successfully".
std::string RecordsAddedMessage(int32_t count) {
  return std::to_string(count) + " Record" + Plural(count) + " Added" + (count > 0 ? " Successfully" : "");
}

std::string RecordsAssignedMessage(int32_t count) {
  return std::to_string(count) + " Record" + Plural(count) + " Assigned" + (count > 0 ? " Successfully" : "");
}

// The quantity is the part of the line not covered, whereas the invoice is left out as a whole.
std::string ShortageText(const TCsncShortage& s) {
  return "Stock code " + s.Code + ": " + ShortestQuantityText(s.Qty) + " sold beyond the open consignment receipts (invoice " +
         s.Invno + " left unprocessed)";
}

}  // namespace tb::stock
