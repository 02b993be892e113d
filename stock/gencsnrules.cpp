/*
 * Selects consignment sales, runs the checks that can refuse them, and then writes and posts one
 * invoice per sale in a single transaction. GenerateConsignmentInvoices drives this: records
 * become TSale values with their sums, the accounts are checked against those values, and
 * WriteInvoice handles them one by one. WriteInvoice uses the accounts without testing them, so
 * the checks have to run first. Account checks refuse by throwing ERefusal, while the date check
 * returns its text, so that the form can also show it on the field.
 */
#include "stock/gencsnrules.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "app/posting/docload.h"
#include "app/posting/document.h"
#include "app/posting/csninvpost.h"
#include "app/posting/preparedsql.h"
#include "app/posting/stockpost.h"
#include "app/services/entrydate.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"

namespace tb::stock {

namespace {

// Zero takes the plural too.
std::string Plural(int32_t n) { return n == 1 ? "" : "s"; }

// The tables handed to the transaction, built once on the first call. A name is added only if the
// posting tables do not already hold it, so these additions cause no duplicates. A further table
// written by the run belongs in this list.
const std::vector<std::string>& GencsnTables() {
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> t = DocumentPostingTables();
    for (const char* more : {"sales", "csnsale", "csnsale2", "consign", "consign2", "userlog"}) {
      if (std::find(t.begin(), t.end(), more) == t.end()) t.emplace_back(more);
    }
    return t;
  }();
  return tables;
}

// One selected consignment sale with its sums.
struct TSale {
  int32_t Record = 0, Debtor = 0;
  std::string Tranno, Remarks;
  // Total is the sum of the lines before rounding; Rounding is signed and is added to it for the
  // net amount.
  Currency Gross, Tax, Total, Rounding;
};


// Gives the signed difference, not the rounded total: 10.02 rounds to 10.00 and yields -0.02,
// while 10.03 rounds to 10.05 and yields 0.02.
Currency RoundingOf(Currency total) {
  return Currency::FromExtended(RoundToFiveSen(total.ToDouble())) - total;
}

// The column name becomes part of the SQL text, since a parameter cannot stand for a column; the
// callers here pass fixed names. Without a preferences row the result is 0, which AccountExists
// turns down.
int32_t PreferAccount(const std::string& column) {
  auto q = NewQuery();
  SetQuerySql(*q, "select " + column + " from prefer");
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

bool AccountExists(int32_t account) {
  // Zero or less means that no account is set, so the chart of accounts is not asked.
  if (account <= 0) return false;
  TTabraQuery& q = PreparedSql("select record from glac where record=:nRecord", {{"nRecord", Variant(account)}});
  q.Open();
  const bool found = !q.Eof();
  q.Close();
  return found;
}

// The refusal when a default account of the preferences is not usable.
void RequireDefault(const std::string& column, const std::string& name) {
  // One refusal covers an empty preference, a missing preferences row and an account that is no
  // longer in the chart.
  if (!AccountExists(PreferAccount(column))) {
    throw ERefusal("The " + name + " account in the preferences is not a valid GL account");
  }
}

// Every tax code on a line of the selected sales that carries GST, or that names a code, must
// have a GST account; a line with GST but no tax code cannot be posted either.
void RequireTaxAccounts(const std::vector<TSale>& sales) {
  // Shared by all sales, so a tax code used on many lines is looked up once.
  std::set<int32_t> checked;
  for (const TSale& s : sales) {
    TTabraQuery& q = PreparedSql("select taxrecno, taxamt from csnsale2 where salerecno=:nSalerecno",
                                 {{"nSalerecno", Variant(s.Record)}});
    q.Open();
    // The lines are copied and the query closed before they are judged, because the loop below
    // runs further queries through AccountExists.
    std::vector<std::pair<int32_t, Currency>> lines;
    for (; !q.Eof(); q.Next()) {
      lines.emplace_back(q.FieldByName("taxrecno")->AsInteger(), q.FieldByName("taxamt")->AsCurrency());
    }
    q.Close();
    for (const auto& [code, tax] : lines) {
      // A line without a code is fine while its GST is zero. With GST there would be no account to
      // post it to, so the whole run is refused.
      if (code <= 0) {
        if (tax != Currency{}) {
          throw ERefusal("Consignment sale " + s.Tranno + " has GST on a line without a tax code");
        }
        continue;
      }
      // insert reports false when the code is already in the set, which means it has passed
      // before; a failing code would have thrown.
      if (!checked.insert(code).second) continue;
      auto t = NewQuery();
      SetQuerySql(*t, "select code, glrecno from taxcode where record=:nRecord", {{"nRecord", Variant(code)}});
      t->Open();
      if (t->Eof()) throw ERefusal("Consignment sale " + s.Tranno + " names a tax code that does not exist");
      const std::string name = t->FieldByName("code")->AsString();
      if (!AccountExists(t->FieldByName("glrecno")->AsInteger())) {
        throw ERefusal("Tax code " + name + " has no valid GST account");
      }
    }
  }
}

// Keeps the order of the records, so invoice numbers are later drawn in the order of the
// selection.
std::vector<TSale> LoadSales(const std::vector<int32_t>& records) {
  std::vector<TSale> sales;
  sales.reserve(records.size());
  for (const int32_t r : records) {
    TSale s;
    s.Record = r;
    TTabraQuery& h = PreparedSql("select arprecno, tranno, remarks from csnsale where record=:nRecord",
                                 {{"nRecord", Variant(r)}});
    h.Open();
    s.Debtor = h.FieldByName("arprecno")->AsInteger();
    s.Tranno = h.FieldByName("tranno")->AsString();
    s.Remarks = h.FieldByName("remarks")->AsString();
    h.Close();
    TTabraQuery& t = PreparedSql(
        "select sum(grossamt) as grossamt, sum(taxamt) as taxamt, sum(total) as total from csnsale2 where "
        "salerecno=:nSalerecno",
        {{"nSalerecno", Variant(r)}});
    t.Open();
    if (!t.Eof()) {
      s.Gross = t.FieldByName("grossamt")->AsCurrency();
      s.Tax = t.FieldByName("taxamt")->AsCurrency();
      s.Total = t.FieldByName("total")->AsCurrency();
    }
    t.Close();
    // Rounds the sum, not the lines. Lines of 10.02 and 20.06 make 30.08, which rounds to 30.10;
    // rounding each line first would give 30.05.
    s.Rounding = RoundingOf(s.Total);
    sales.push_back(std::move(s));
  }
  return sales;
}

struct TDebtor {
  std::string Name, Contact, Tel, Fax;
  int32_t Salesman = 0, Area = 0;
};

TDebtor LoadDebtor(int32_t record) {
  TDebtor d;
  TTabraQuery& q = PreparedSql(
      "select arpname, arpcp, arptel1, arpfax, arpsprecno, arparearecno from ardata where record=:nRecord",
      {{"nRecord", Variant(record)}});
  q.Open();
  // For a debtor that is not found the texts stay empty and the records 0; the attention text is
  // then empty as well.
  if (!q.Eof()) {
    d.Name = q.FieldByName("arpname")->AsString();
    d.Contact = q.FieldByName("arpcp")->AsString();
    d.Tel = q.FieldByName("arptel1")->AsString();
    d.Fax = q.FieldByName("arpfax")->AsString();
    d.Salesman = q.FieldByName("arpsprecno")->AsInteger();
    d.Area = q.FieldByName("arparearecno")->AsInteger();
  }
  q.Close();
  return d;
}

int32_t AccountPayType() {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from paytype where code='ACCOUNT'");
  q->Open();
  // Prefers the pay type coded ACCOUNT, otherwise takes the one with the lowest record, or 0 when
  // the table is empty.
  if (!q->Eof()) return q->Fields()[0]->AsInteger();
  SetQuerySql(*q, "select record from paytype order by record");
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

bool InvoiceNumberTaken(const std::string& number) {
  TTabraQuery& q = PreparedSql("select record from sales where invno=:cInvno", {{"cInvno", Variant(number)}});
  q.Open();
  const bool taken = !q.Eof();
  q.Close();
  return taken;
}

// Writes one invoice from the sale and posts it.
void WriteInvoice(const TSale& sale, const TGencsnCriteria& c, int32_t payType, int32_t control, int32_t salesAccount) {
  const TDebtor debtor = LoadDebtor(sale.Debtor);
  // The counter can lag behind numbers already in use. If it gives one that a sales row has, the
  // loop below draws until a free one comes up, leaving the taken ones behind.
  std::string number = NextDocumentNumber("INV");
  while (InvoiceNumberTaken(number)) number = NextDocumentNumber("INV");
  // Gross and tax are stored as summed; only the net amount carries the rounding. A total of 10.02
  // is stored with roundamt -0.02 and netamt 10.00.
  PreparedSql(
      "insert into sales (arprecno, attn, date, invno, payrecno, sprecno, arearecno, ctrlrecno, grossamt, taxamt, "
      "netamt, userrecno, batchrecno, roundamt, remarks, fromcsn) values (:nArprecno, :cAttn, :dDate, :cInvno, "
      ":nPayrecno, :nSprecno, :nArearecno, :nCtrlrecno, :nGrossamt, :nTaxamt, :nNetamt, :nUserrecno, :nBatchrecno, "
      ":nRoundamt, :cRemarks, True)",
      {{"nArprecno", Variant(sale.Debtor)},
       {"cAttn", Variant(AttentionText(debtor.Contact, debtor.Tel, debtor.Fax))},
       {"dDate", Variant::FromDate(c.InvoiceDate)},
       {"cInvno", Variant(number)},
       {"nPayrecno", Variant(payType)},
       {"nSprecno", Variant(debtor.Salesman)},
       {"nArearecno", Variant(debtor.Area)},
       {"nCtrlrecno", Variant(control)},
       {"nGrossamt", Variant(sale.Gross)},
       {"nTaxamt", Variant(sale.Tax)},
       {"nNetamt", Variant(sale.Total + sale.Rounding)},
       {"nUserrecno", Variant(CurrentUserRecord)},
       {"nBatchrecno", Variant(c.Batch)},
       {"nRoundamt", Variant(sale.Rounding)},
       {"cRemarks", Variant(sale.Remarks)}})
      .ExecSQL();
  // Read straight after the insert, before another sales row could replace it as the last one. The
  // link on the sale, the detail lines and the posting all depend on this record.
  const int32_t invoice = PreparedLastAutoIncRecord("sales");
  // Takes the sale out of later selections, which want it unlocked and with invrecno 0, so a
  // second run does not invoice it again.
  PreparedSql("update csnsale set invno=:cInvno, invrecno=:nInvrecno, locked=True where record=:nRecord",
              {{"cInvno", Variant(number)}, {"nInvrecno", Variant(invoice)}, {"nRecord", Variant(sale.Record)}})
      .ExecSQL();

  TTabraQuery& lines = PreparedSql(
      "select record, stkrecno, maindesc, adddesc, qty, unitp, grossamt, taxrecno, taxamt, total, csnrecno from "
      "csnsale2 where salerecno=:nSalerecno order by record",
      {{"nSalerecno", Variant(sale.Record)}});
  lines.Open();
  struct TLine {
    int32_t Record, Item, Taxrecno, Csnrecno;
    std::string Maindesc, Adddesc;
    Currency Qty, Unitp, Gross, Tax, Total;
  };
  // The lines are read completely and the query closed before the loop below starts writing.
  std::vector<TLine> read;
  for (; !lines.Eof(); lines.Next()) {
    // The braces fill TLine by position: four integers, two texts, then five amounts. Swapping two
    // of the same type would still compile and store values in the wrong columns.
    read.push_back({lines.FieldByName("record")->AsInteger(), lines.FieldByName("stkrecno")->AsInteger(),
                    lines.FieldByName("taxrecno")->AsInteger(), lines.FieldByName("csnrecno")->AsInteger(),
                    lines.FieldByName("maindesc")->AsString(), lines.FieldByName("adddesc")->AsString(),
                    lines.FieldByName("qty")->AsCurrency(), lines.FieldByName("unitp")->AsCurrency(),
                    lines.FieldByName("grossamt")->AsCurrency(), lines.FieldByName("taxamt")->AsCurrency(),
                    lines.FieldByName("total")->AsCurrency()});
  }
  lines.Close();
  for (const TLine& l : read) {
    // Every line goes to the one default sales account, and csnsalerecno points back to the
    // consignment sale line it came from.
    PreparedSql(
        "insert into salesdet (salerecno, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, taxrecno, "
        "taxamt, total, csnrecno, csnsalerecno) values (:nSalerecno, :nGlrecno, :nStkrecno, :cMaindesc, :cAdddesc, "
        ":nQty, :nUnitp, :nGrossamt, :nTaxrecno, :nTaxamt, :nTotal, :nCsnrecno, :nCsnsalerecno)",
        {{"nSalerecno", Variant(invoice)},
         {"nGlrecno", Variant(salesAccount)},
         {"nStkrecno", Variant(l.Item)},
         {"cMaindesc", Variant(l.Maindesc)},
         {"cAdddesc", Variant(l.Adddesc)},
         {"nQty", Variant(l.Qty)},
         {"nUnitp", Variant(l.Unitp)},
         {"nGrossamt", Variant(l.Gross)},
         {"nTaxrecno", Variant(l.Taxrecno)},
         {"nTaxamt", Variant(l.Tax)},
         {"nTotal", Variant(l.Total)},
         {"nCsnrecno", Variant(l.Csnrecno)},
         {"nCsnsalerecno", Variant(l.Record)}})
        .ExecSQL();
    // The sale is invoiced now, so its line counts as sold on the delivery line it names.
    if (l.Csnrecno > 0) {
      // Adds to the stored quantity, so earlier sales from the same delivery stay counted: 5 sold
      // before and a line of 2 leave 7.
      PreparedSql("update consign2 set qtysold=qtysold+:nQtysold where salerecno=:nSalerecno and stkrecno=:nStkrecno",
                  {{"nQtysold", Variant(l.Qty)}, {"nSalerecno", Variant(l.Csnrecno)}, {"nStkrecno", Variant(l.Item)}})
          .ExecSQL();
    }
  }

  // The goods come back from the customer's consignment stock; the invoice then issues them.
  PostConsignmentSaleReturns(invoice);
  // Loads the invoice from the tables, so the posting works on what was stored. It therefore has
  // to come after the header and all lines are inserted.
  std::optional<TDocument> doc = LoadDocument(TDocumentKind::DebtorInvoice, invoice);
  // Thrown inside the transaction, so it ends the whole run and not just this invoice.
  if (!doc) throw std::runtime_error("The invoice just written cannot be read back");
  PostDocument(*doc);
}

}  // namespace

std::string CheckGencsnInvoiceDate(int32_t batch, TDateTime invoiceDate) {
  // If no DI batch has this record, both ends stay 0 and a present-day date falls outside the
  // range, so a missing batch is refused without a case of its own.
  TDateTime start = 0, end = 0;
  auto q = NewQuery();
  SetQuerySql(*q, "select startdate, enddate from batch where record=:nRecord and module='DI'",
              {{"nRecord", Variant(batch)}});
  q->Open();
  if (!q->Eof()) {
    start = q->FieldByName("startdate")->AsDateTime();
    end = q->FieldByName("enddate")->AsDateTime();
  }
  // Both ends of the range are allowed.
  if (!(start <= invoiceDate && invoiceDate <= end)) {
    return "Invoice date is not within the batch's date range of " + DmyText(start) + " and " + DmyText(end);
  }
  const TDateCheck entry = ValidateEntryDate(invoiceDate);
  if (!entry.Ok) return entry.Message;
  if (SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDouble();
    // Compares whole days by dropping the time of day. The lock date itself is refused: with a
    // lock on the 30th, the day after is the first one allowed.
    if (static_cast<int64_t>(invoiceDate) <= static_cast<int64_t>(lock)) {
      return "Date must be after the last GST ending tax period of " + DmyText(lock);
    }
  }
  return "";
}

// Without a contact the result is empty even if there are numbers. The brackets appear only with
// at least one number: contact "Desk" with telephone 123 and no fax gives "Desk ( Tel: 123)".
std::string AttentionText(const std::string& contact, const std::string& tel, const std::string& fax) {
  if (contact.empty()) return "";
  std::string text = contact;
  if (!tel.empty() || !fax.empty()) {
    text += " (";
    if (!tel.empty()) text += " Tel: " + tel;
    if (!fax.empty()) text += " Fax: " + fax;
    text += ")";
  }
  return text;
}

std::string InvoicesGeneratedMessage(int32_t count) {
  return std::to_string(count) + " invoice" + Plural(count) + " generated";
}

std::vector<int32_t> SelectConsignmentSales(const TGencsnCriteria& c) {
  auto q = NewQuery();
  // Leaves out locked, cancelled and already invoiced sales. An empty code opens its end of the
  // range on its own, so "X" with no ending code selects from "X" to "zz". Sales of the same date
  // follow their record, which makes the numbering order repeatable.
  SetQuerySql(*q,
              "select a.record, a.date from csnsale a where a.record>0 and not a.locked and not a.cancelled and a.invrecno=0 "
              "and a.date between :dDate1 and :dDate2 and a.arprecno in (select record from ardata where arpcode "
              "between :cCode1 and :cCode2) order by a.date, a.record",
              {{"dDate1", Variant::FromDate(c.Date1)},
               {"dDate2", Variant::FromDate(c.Date2)},
               {"cCode1", Variant(c.Debtor1.empty() ? std::string("!!") : c.Debtor1)},
               {"cCode2", Variant(c.Debtor2.empty() ? std::string("zz") : c.Debtor2)}});
  q->Open();
  std::vector<int32_t> records;
  for (; !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
  return records;
}

int32_t GenerateConsignmentInvoices(const TGencsnCriteria& c, const TGencsnRun& run) {
  // Lives until the function returns, so selecting, checking and writing all happen within one
  // scope.
  TCompanyWorkScope scope;
  const std::vector<int32_t> records = SelectConsignmentSales(c);
  // Comes before the other checks, so an empty selection is reported as such even if the date or
  // an account would be refused.
  if (records.empty()) return 0;
  // Checked here as well as on the form, because this function can be called without it and the
  // settings may have changed since the field was checked.
  const std::string dateError = CheckGencsnInvoiceDate(c.Batch, c.InvoiceDate);
  if (!dateError.empty()) throw ERefusal(dateError);
  const std::vector<TSale> sales = LoadSales(records);
  RequireDefault("defsales", "default sales");
  RequireDefault("defdrctrl", "default debtors' control");
  // The rounding account matters only if a sale rounds; a run of totals such as 10.00 and 25.50
  // goes through without one.
  if (std::any_of(sales.begin(), sales.end(), [](const TSale& s) { return s.Rounding != Currency{}; })) {
    RequireDefault("defroundingadj", "default rounding adjustment");
  }
  RequireTaxAccounts(sales);
  // Read after RequireDefault has accepted both columns, so neither is expected to be 0 here.
  const int32_t control = PreferAccount("defdrctrl");
  const int32_t salesAccount = PreferAccount("defsales");
  const int32_t payType = AccountPayType();
  const int32_t total = static_cast<int32_t>(sales.size());
  int32_t count = 0;
  InCompanyTransaction(GencsnTables(), [&] {
    for (const TSale& s : sales) {
      // count still holds the invoices finished so far, so the one about to start is count + 1. It
      // goes up only after WriteInvoice returns, which gives AfterInvoice the finished number.
      if (run.Progress) run.Progress(count + 1, total);
      WriteInvoice(s, c, payType, control, salesAccount);
      ++count;
      if (run.AfterInvoice) run.AfterInvoice(count);
    }
    // Done once after the last invoice, not for each one.
    MarkStockCostRefresh();
    // Written inside the transaction, so a rollback takes the log entry away together with the
    // invoices it counts.
    WriteUserLog(SGencsnCaption, "GENERATE", InvoicesGeneratedMessage(count));
  });
  return count;
}

}  // namespace tb::stock
