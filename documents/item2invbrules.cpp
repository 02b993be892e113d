/*
 * Turns the rows of item2inv into unnumbered invoices in a temporary batch, and takes those
 * invoices away again. Creating reads all items sorted by debtor, cuts them into one run per
 * debtor, lets InvoiceLinesOf fold each run into lines, and writes a header, its lines and then
 * the header's totals. The sort order of the read is a precondition of both the cutting and the
 * folding, which look only at neighbouring items. The invoiced flag on the items ties the two
 * commands together: creating sets it, removing clears it, and HasItemsToInvoice tests it.
 */
#include "documents/item2invbrules.h"

#include "app/checks/batchctx.h"
#include "app/data/settings.h"
#include "app/posting/preparedsql.h"
#include "app/services/dslookup.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {

namespace {

// Null reads as 0, so an item without a debtor, account or tax code gets key 0 and is grouped with
// others that have 0 there.
int32_t IntOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return f->IsNull() ? 0 : f->AsInteger();
}
Currency MoneyOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return f->IsNull() ? Currency{} : f->AsCurrency();
}
// Null counts as false: an item whose consol is null is treated as not consolidated and closes its
// line.
bool FlagOf(TTabraQuery& q, const char* name) {
  TField* f = q.FieldByName(name);
  return !f->IsNull() && f->AsBoolean();
}

// The first column, named, of the first row (0 without a row).
int32_t ScalarInt(const std::string& sql, const std::string& column, const TSqlArgs& args = {}) {
  return SqlScalarInt(sql, column, "Default", "MyData", args);
}

// Takes every row whatever its invoiced flag. Create deletes the earlier unnumbered invoices, so
// items already in them must be read again to be rebuilt.
std::vector<TItemToInvoice> ReadItems() {
  std::vector<TItemToInvoice> items;
  auto q = NewQuery();
  // The debtor must come first, or one debtor would be split over several invoices. The remaining
  // columns bring consolidated items with equal stock item, tax code and account next to each
  // other, which InvoiceLinesOf needs to join them.
  SetQuerySql(*q, "select * from item2inv order by arprecno, recurring, consol, stkrecno, taxrecno, glrecno ");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TItemToInvoice it;
    it.Record = IntOf(*q, "record");
    it.Debtor = IntOf(*q, "arprecno");
    it.Account = IntOf(*q, "glrecno");
    it.Item = IntOf(*q, "stkrecno");
    it.TaxCode = IntOf(*q, "taxrecno");
    it.MainDesc = q->FieldByName("maindesc")->AsString();
    it.AddDesc = q->FieldByName("adddesc")->AsString();
    it.Qty = MoneyOf(*q, "qty");
    it.UnitPrice = MoneyOf(*q, "unitp");
    it.Gross = MoneyOf(*q, "grossamt");
    it.Discount = MoneyOf(*q, "discamt");
    it.DiscPercent = MoneyOf(*q, "discprct");
    it.ComputedDiscount = MoneyOf(*q, "cdiscamt");
    it.Tax = MoneyOf(*q, "taxamt");
    it.Total = MoneyOf(*q, "total");
    it.Consolidate = FlagOf(*q, "consol");
    it.Recurring = FlagOf(*q, "recurring");
    items.push_back(std::move(it));
  }
  return items;
}

// The temporary batch of the created invoices, appended when missing.
int32_t TempBatchRecord() {
  // An existing batch is reused, so repeated runs do not append a second one.
  if (std::optional<TBatchRow> batch = FindBatch("DI", STempBatchId)) return batch->Record;
  Variant start, end;  // the preferences' entry dates (none without a preferences row)
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select entrydate1, entrydate2 from prefer");
    q->Open();
    if (!q->Eof()) {
      start = q->FieldByName("entrydate1")->AsVariant();
      end = q->FieldByName("entrydate2")->AsVariant();
    }
  }
  RunSql("insert into batch (batchid, module, userrecno, startdate, enddate, description) values (:cId, 'DI', "
         ":nUser, :dStart, :dEnd, 'Temporary batch for created invoices')",
         {{"cId", Variant(std::string(STempBatchId))}, {"nUser", Variant(CurrentUserRecord)},
          {"dStart", start}, {"dEnd", end}});
  // Must directly follow the insert; another insert in between could change which record is
  // reported.
  return LastAutoIncRecord("batch");
}

struct TDebtorDefaults {
  int32_t Salesman = 0, Area = 0;
};
// A debtor that is not found gives zeros for both, and the invoice is still made.
TDebtorDefaults DefaultsOf(int32_t debtor) {
  auto q = NewQuery();
  SetQuerySql(*q, "select arpsprecno, arparearecno from ardata where record=:nRecord", {{"nRecord", Variant(debtor)}});
  q->Open();
  if (q->Eof()) return {};
  return {IntOf(*q, "arpsprecno"), IntOf(*q, "arparearecno")};
}

// Writes the header without amounts, because the lines need its record number first; the caller
// fills in the totals once the lines are known.
int32_t AppendHeader(int32_t debtor, int32_t batch, int32_t control, int32_t payType) {
  const TDebtorDefaults d = DefaultsOf(debtor);
  TTabraQuery& q = PreparedSql(
      "insert into sales (arprecno, date, invno, userrecno, batchrecno, ctrlrecno, payrecno, sprecno, arearecno) "
      "values (:nArprecno, :dDate, :cInvno, :nUser, :nBatch, :nCtrl, :nPay, :nSp, :nArea)",
      {{"nArprecno", Variant(debtor)},
       {"dDate", Variant::FromDate(ProgramDate)},
       {"cInvno", Variant(std::string(SCreatedInvoiceNumber))},
       {"nUser", Variant(CurrentUserRecord)},
       {"nBatch", Variant(batch)},
       {"nCtrl", Variant(control)},
       {"nPay", Variant(payType)},
       {"nSp", Variant(d.Salesman)},
       {"nArea", Variant(d.Area)}});
  q.ExecSQL();
  return LastAutoIncRecord("sales");
}

void AppendLine(int32_t header, const TCreatedLine& l) {
  TTabraQuery& q = PreparedSql(
      "insert into salesdet (salerecno, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, discamt, "
      "discprct, cdiscamt, taxrecno, taxamt, total) values (:nSale, :nGl, :nStk, :cMain, :mAdd, :nQty, :nUnitp, "
      ":nGross, :nDisc, :nDiscprct, :nCdisc, :nTax, :nTaxamt, :nTotal)",
      {{"nSale", Variant(header)},
       {"nGl", Variant(l.Account)},
       {"nStk", Variant(l.Item)},
       {"cMain", Variant(l.MainDesc)},
       SqlMemo("mAdd", l.AddDesc),
       {"nQty", Variant(l.Qty)},
       {"nUnitp", Variant(l.UnitPrice)},
       {"nGross", Variant(l.Gross)},
       {"nDisc", Variant(l.Discount)},
       {"nDiscprct", Variant(l.DiscPercent)},
       {"nCdisc", Variant(l.ComputedDiscount)},
       {"nTax", Variant(l.TaxCode)},
       {"nTaxamt", Variant(l.Tax)},
       {"nTotal", Variant(l.Total)}});
  q.ExecSQL();
}

// The debtor is not compared, so callers must pass the items of one debtor only.
bool SameLine(const TItemToInvoice& a, const TItemToInvoice& b) {
  return a.Item == b.Item && a.TaxCode == b.TaxCode && a.Account == b.Account;
}

}  // namespace

// Each outer pass starts a line from the next item, and the inner loop adds items until one closes
// it. Two consolidated items of one key with gross 100 and 50 and tax 6 and 3 give quantity 1,
// unit price 150, gross 150, tax 9 and total 159. An empty list gives no lines.
std::vector<TCreatedLine> InvoiceLinesOf(const std::vector<TItemToInvoice>& items) {
  std::vector<TCreatedLine> lines;
  size_t i = 0;
  while (i < items.size()) {
    const TItemToInvoice& first = items[i];
    TCreatedLine line;
    line.Account = first.Account;
    line.Item = first.Item;
    line.TaxCode = first.TaxCode;
    line.MainDesc = first.MainDesc;
    line.AddDesc = first.AddDesc;
    for (;;) {
      // Advancing here means each line takes at least one item, so the outer loop always ends;
      // below, i already points at the following item.
      const TItemToInvoice& it = items[i++];
      line.Gross += it.Gross - it.ComputedDiscount;
      line.Tax += it.Tax;
      line.Total += it.Total;
      line.ComputedDiscount = it.ComputedDiscount;
      // The closing item gives its own quantity and price while the sums keep what was gathered
      // before it: 100 consolidated, then 50 at 5 x 10, gives quantity 5, unit price 10 and gross
      // 150.
      if (!it.Consolidate) {
        line.Qty = it.Qty;
        line.UnitPrice = it.UnitPrice;
        line.DiscPercent = it.DiscPercent;
        line.Discount = it.Discount;
        break;
      }
      // The end test must come first, since items[i] does not exist after the last item.
      if (i == items.size() || !SameLine(first, items[i])) break;
    }
    // A line closed without a non-consolidated item still has unit price zero here and takes its
    // gross instead. An item whose own price is zero or negative gets the same treatment.
    if (!(line.UnitPrice > Currency{})) line.UnitPrice = line.Gross;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The comparison with the lock date is strict, so an item dated on the lock day itself does not
// count.
bool HasItemsToInvoice(bool gstLockOn, TDateTime gstLockDate) {
  if (gstLockOn) {
    return ScalarInt("select count(*) as nCount from item2inv where not invoiced and date>:dLock", "nCount",
                     {{"dLock", Variant::FromDate(gstLockDate)}}) > 0;
  }
  return ScalarInt("select count(*) as nCount from item2inv where not invoiced", "nCount") > 0;
}

int32_t CreateInvoicesFromItems(const std::function<void(int32_t, int32_t)>& progress) {
  int32_t invoices = 0;
  TCompanyWorkScope scope;
  // The list names the tables written inside; prefer, paytype and ardata are only read. A new
  // write to another table belongs in this list too.
  InCompanyTransaction({"item2inv", "sales", "salesdet", "batch", "userlog"}, [&] {
    // With no items the steps below still run: the earlier unnumbered invoices are deleted, the
    // log is written and 0 is returned.
    const std::vector<TItemToInvoice> items = ReadItems();
    const int32_t batch = TempBatchRecord();
    const TSqlArgs inBatch = {{"nBatch", Variant(batch)}, {"cInvno", Variant(std::string(SCreatedInvoiceNumber))}};
    // Lines go before headers because they are found through the headers; the other way round they
    // would be left behind.
    RunSql("delete from salesdet where salerecno in (select record from sales where batchrecno=:nBatch and "
           "invno=:cInvno)",
           inBatch);
    RunSql("delete from sales where batchrecno=:nBatch and invno=:cInvno", inBatch);
    const int32_t control = ScalarInt("select defdrctrl from prefer", "defdrctrl");
    // Picks the payment type with the lowest record number, or 0 when there is none.
    const int32_t payType = ScalarInt("select record from paytype order by record top 1", "record");
    const int32_t total = static_cast<int32_t>(items.size());
    size_t i = 0;
    while (i < items.size()) {
      const int32_t debtor = items[i].Debtor;
      // Finds the end of the debtor's run, so that i up to but not including end are this debtor's
      // items.
      size_t end = i;
      while (end < items.size() && items[end].Debtor == debtor) ++end;
      const std::vector<TItemToInvoice> own(items.begin() + static_cast<std::ptrdiff_t>(i),
                                            items.begin() + static_cast<std::ptrdiff_t>(end));
      const int32_t header = AppendHeader(debtor, batch, control, payType);
      Currency gross, tax, net;
      for (const TCreatedLine& line : InvoiceLinesOf(own)) {
        AppendLine(header, line);
        gross += line.Gross;
        tax += line.Tax;
        net += line.Total;
      }
      // The totals are summed from the lines just written, so header and lines agree.
      PreparedSql("update sales set grossamt=:nGross, taxamt=:nTax, netamt=:nNet where record=:nRecord",
                  {{"nGross", Variant(gross)}, {"nTax", Variant(tax)}, {"nNet", Variant(net)},
                   {"nRecord", Variant(header)}})
          .ExecSQL();
      ++invoices;
      i = end;
      // Called once per debtor, not per item, and still inside the transaction. Debtors with 2, 1
      // and 1 items report 2, 3 and 4 of 4.
      if (progress) progress(static_cast<int32_t>(i), total);
    }
    RunSql("update item2inv set invoiced=True");
    WriteUserLog("Create Invoices From items To Invoice", "CREATE", "");
  });
  return invoices;
}

// Counts every batch whose ID begins with "!!", which is wider than the single batch Create
// clears.
int32_t CreatedInvoiceCount() {
  return ScalarInt("select count(record) as nCount from sales where batchrecno in (select record from batch where "
                   "left(batchid,2)='!!')",
                   "nCount");
}

int32_t RemoveCreatedInvoices(bool gstLockOn, TDateTime gstLockDate) {
  int32_t removed = 0;
  InCompanyTransaction({"item2inv", "sales", "salesdet", "userlog"}, [&] {
    // Counted before the deletes, since afterwards the same query would find nothing.
    removed = CreatedInvoiceCount();
    const std::string created = "select record from sales where batchrecno in (select record from batch where "
                                "left(batchid,2)='!!')";
    RunSql("delete from salesdet where salerecno in (" + created + ")");
    RunSql("delete from sales where batchrecno in (select record from batch where left(batchid,2)='!!')");
    // Items dated on or before the lock date keep their invoiced mark although their invoice is
    // gone, so they do not come back as items to invoice.
    if (gstLockOn) {
      RunSql("update item2inv set invoiced=False where date>:dLock", {{"dLock", Variant::FromDate(gstLockDate)}});
    } else {
      RunSql("update item2inv set invoiced=False");
    }
    WriteUserLog("Remove Unposted Created Invoices", "REMOVE", "");
  });
  return removed;
}

// Only 1 takes the singular; 0 gives "0 invoices".
std::string InvoicesCreatedMessage(int32_t count) {
  return std::to_string(count) + " invoice" + (count == 1 ? "" : "s") + " created successfully";
}

}  // namespace tb::documents
