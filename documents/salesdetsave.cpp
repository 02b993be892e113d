/*
 * Writes one priced document, header and lines, and posts what it implies to the ledgers.
 * SaveSalesDocument tests the input first, then WriteDocument runs inside the transaction in a
 * fixed order: number, header, removal of earlier postings and lines, new lines, new postings. A
 * TSaveKind worked out at the start carries the tables and flags of the kind through these steps.
 * Rows are built as lists of TColumn, cut down to the columns the table has, and one list yields
 * both the SQL text and its bound parameters. SalesLineOf and PutSalesLine stand apart from this
 * path and move a line between the form's buffer and TSalesLine.
 */
#include "documents/salesdetsave.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "app/data/settings.h"
#include "app/posting/preparedsql.h"
#include "app/posting/stockpost.h"
#include "app/services/applookups.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratypes.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {


using Id = TDocKindId;

// What the save of one document needs to know of its kind.
struct TSaveKind {
  // Null until SaveKindOf fills it. Debtor() and DrawsNumber read through it without a test, so a
  // TSaveKind has to come from SaveKindOf.
  const TDocKindRow* Row = nullptr;
  Id Kind = Id::DebtorInvoice;
  bool Warranty = false;
  bool Created = false;  // from items to invoice
  std::string HeaderTable, LineTable, NumberTable;
  // False for a warranty-claim bill whatever its Kind. LineColumns adds Warranty back for its own
  // test, HeaderColumns does not.
  bool DebtorInvoice() const { return !Warranty && (Kind == Id::DebtorInvoice || Kind == Id::CreatedInvoice); }
  bool Note() const {
    return Kind == Id::DebtorCredit || Kind == Id::DebtorDebit || Kind == Id::CreditorCredit ||
           Kind == Id::CreditorDebit;
  }
  // Read only by HeaderColumns, to leave out batchrecno. PostingFlag does not ask it, so
  // quotations and purchase orders still pass through LedgerRowsOf and PostLedgerRows.
  bool PostsNothing() const { return Kind == Id::Quotation || Kind == Id::PurchaseOrder; }
  bool Debtor() const { return Row->DebtorSide; }
};

TSaveKind SaveKindOf(const TSalesdetSaveInput& in) {
  // Thrown as invalid_argument and not as ERefusal: a stock adjustment here is a caller's mistake,
  // not something the user can correct in the form.
  if (in.Kind == Id::StockAdjustment) throw std::invalid_argument("SaveSalesDocument: not a priced document kind");
  TSaveKind k;
  k.Row = &DocKind(in.Kind);
  k.Kind = in.Kind;
  k.Warranty = in.WarrantyBill;
  // An invoice made from items arrives either under its own kind or as a debtors' invoice with the
  // flag set; both count the same from here on. Such a document draws no number, skips the
  // duplicate test and posts nothing. A warranty-claim bill takes precedence over both.
  k.Created = !in.WarrantyBill && (in.Kind == Id::CreatedInvoice ||
                                   (in.Kind == Id::DebtorInvoice && in.FromItemsToInvoice));
  k.HeaderTable = k.Warranty ? "wcbill" : std::string(k.Row->HeaderTable);
  k.LineTable = k.Warranty ? "wcbill2" : std::string(k.Row->LineTable);
  // A warranty-claim bill's number is checked against the debtors' invoices.
  k.NumberTable = k.Warranty ? "sales" : k.HeaderTable;
  return k;
}

// The column names of a table (the schema is fixed while the program runs).
const std::set<std::string>& ColumnsOf(const std::string& table) {
  static std::mutex mutex;
  // The returned reference stays valid after the lock is released, because std::map never moves
  // its nodes and nothing is erased here. The lock is held during the query too, so two callers
  // cannot both ask for the same table.
  static std::map<std::string, std::set<std::string>> known;
  std::lock_guard lock(mutex);
  auto it = known.find(table);
  if (it != known.end()) return it->second;
  auto q = NewQuery();
  // Only the field definitions are wanted; the condition keeps the query from fetching the table's
  // rows.
  SetQuerySql(*q, "select * from " + table + " where record=-1");
  q->Open();
  std::set<std::string> names;
  // Names are kept in lower case, so the column names in HeaderColumns and LineColumns must be
  // lower case as well, or the filter there drops them.
  for (int i = 0; i < q->FieldCount(); ++i) names.insert(LowerCase(q->Fields()[i]->FieldName()));
  q->Close();
  return known.emplace(table, std::move(names)).first->second;
}

// One column of a statement: its parameter is the column name with its first letter capitalised
// behind the type letter (c text, m memo, n number, d date, l logical).
struct TColumn {
  std::string Name;
  char Type = 'c';
  Variant Value;
  // For example invno of type c gives cInvno, and record of type n gives nRecord, the name
  // UpdateSql uses in its where clause.
  std::string Param() const { return std::string(1, Type) + UpperCase(Name.substr(0, 1)) + Name.substr(1); }
  // Both InsertSql and UpdateSql take the name from here, so a new column whose name needs quoting
  // is added to this test. The parameter name stays unquoted.
  std::string Quoted() const { return Name == "date" || Name == "total" ? "\"" + Name + "\"" : Name; }
};

// A blank value is stored by type: a date as null, a number as zero, a logical as False, a text as
// an empty string.
void Bind(TTabraQuery& q, const TColumn& c) {
  TTabraParam* p = q.ParamByName(c.Param());
  const bool blank = c.Value.IsNullOrEmpty();
  switch (c.Type) {
    case 'd':
      // A date before 1900 counts as no date, so the unset value 0 of the header and line
      // structures reaches the table as null.
      if (blank || c.Value.AsDateTime() < EncodeDate(1900, 1, 1)) {
        // A cleared parameter holds no value its type could be taken from, so the type is stated
        // first.
        p->SetDataType(ftDateTime);
        p->Clear();
      } else {
        p->SetValue(Variant::FromDate(c.Value.AsDateTime()));
      }
      break;
    case 'n': p->SetValue(blank ? Variant(Currency{}) : c.Value); break;
    case 'l': p->SetValue(Variant(!blank && c.Value.AsBoolean())); break;
    case 'm': BindSqlArg(q, SqlMemo(c.Param(), c.Value)); break;
    default: p->SetValue(Variant(blank ? std::string() : c.Value.AsString())); break;
  }
}

// The columns must be the list the statement was built from, since each one is looked up as a
// parameter by its name.
void Execute(const std::string& sql, const std::vector<TColumn>& columns) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  for (const TColumn& c : columns) Bind(*q, c);
  q->ExecSQL();
}

// Gives the first column of the first row, and 0 both when no row is found and when the value is
// null. The record columns use 0 for none, so callers store the result as it is.
int32_t FirstRecord(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q->Eof() || q->Fields()[0]->IsNull() ? 0 : q->Fields()[0]->AsInteger();
}

// The records of the documents of the kind holding the number, in upper case.
std::vector<int32_t> HoldersOf(const TSaveKind& kind, const std::string& number) {
  std::vector<int32_t> records;
  auto q = NewQuery();
  // Both sides are compared in upper case, so inv-7 is found as INV-7. Only the table name is
  // joined into the text, and it comes from the kind; the number is bound.
  SetQuerySql(*q, "select record from " + kind.NumberTable + " where upper(invno)=:cInvno and record>0 ",
              {{"cInvno", Variant(UpperCase(number))}});
  q->Open();
  for (; !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
  return records;
}

std::string LowerKindWord(const TSaveKind& kind) {
  switch (kind.Kind) {
    case Id::Consignment: return "consignment";
    case Id::DebtorCredit:
    case Id::CreditorCredit: return "credit note";
    case Id::DebtorDebit:
    case Id::CreditorDebit: return "debit note";
    case Id::PurchaseOrder: return "purchase order";
    // A warranty-claim bill may carry the quotation kind, but its number is tested against the
    // invoices, so the message has to speak of an invoice.
    case Id::Quotation: return kind.Warranty ? "invoice" : "quotation";
    default: return "invoice";
  }
}

// When this is False a blank number is not filled in: it goes on as it stands, through the
// duplicate test unless the invoice was created from items.
bool DrawsNumber(const TSaveKind& kind) {
  return !kind.Warranty && !kind.Created && !kind.Row->NumberKind.empty() && kind.Kind != Id::CreditorInvoice &&
         kind.Kind != Id::CreditorCredit;
}

Variant Record(int32_t record) { return Variant(record); }
Variant Money(Currency amount) { return Variant(amount); }
Variant Text(const std::string& text) { return Variant(text); }
Variant Date(TDateTime date) { return Variant::FromDate(date); }

// The header's columns in the order they are written.
std::vector<TColumn> HeaderColumns(const TSalesdetSaveInput& in, const TSaveKind& kind, const std::string& number,
                                   int32_t party) {
  const TSalesHeader& h = in.Header;
  const Id k = kind.Kind;
  const bool di = kind.DebtorInvoice(), dn = k == Id::Consignment, ci = k == Id::CreditorInvoice;
  // Supplies ctrlrecno, from the debtors' or the creditors' column by the side of the kind. It is
  // 0 when prefer has no row or the column is null.
  auto prefer = FirstRecord(std::string("select ") + (kind.Debtor() ? "defdrctrl" : "defcrctrl") + " from prefer", {});
  // Decides which of the two discount columns holds the amount. With 10 percent and a working
  // discount of 50, discamt is 0 and cdiscamt 50; with no percent and 50 typed, discamt is 50 and
  // cdiscamt 0.
  const bool byPercent = h.DiscountPercent > Currency{};
  // The same list serves insert and update, so changing a document also sets cancelled back to
  // False and valerror back to blank. pono takes OrderNo for a creditors' invoice and CustomerPo
  // for the other kinds.
  std::vector<TColumn> cols = {
      {"invno", 'c', Text(number)},
      {"date", 'd', Date(h.Date)},
      {"sprecno", 'n', Record(h.Salesman)},
      {"arearecno", 'n', Record(h.Area)},
      {"shiprecno", 'n', Record(h.ShipTo)},
      {"payrecno", 'n', Record(h.PayType)},
      {"payref", 'c', Text(h.PayRef)},
      {"pono", 'c', Text(ci ? h.OrderNo : h.CustomerPo)},
      {"othrref", 'c', Text(h.OtherRef)},
      {"cancelled", 'l', Variant(false)},
      {"grossamt", 'n', Money(in.Gross)},
      {"discprct", 'n', Money(h.DiscountPercent)},
      {"discamt", 'n', Money(byPercent ? Currency{} : h.DiscountAmount)},
      {"cdiscamt", 'n', Money(byPercent ? in.HeaderDiscount : Currency{})},
      {"netamt", 'n', Money(in.Net)},
      {"taxamt", 'n', Money(in.LineTax)},
      {"arprecno", 'n', Record(party)},
      {"ctrlrecno", 'n', Record(prefer)},
      {"userrecno", 'n', Record(CurrentUserRecord)},
      {"valerror", 'c', Text(std::string())},
      {"htaxamt", 'n', Money(in.HeaderTax)},
      {"taxrecno", 'n', Record(h.TaxCode)},
      {"remarks", 'm', Text(h.Remarks)},
  };
  if (di) cols.push_back({"sono", 'c', Text(h.SalesOrderNo)});
  if (h.CashSale) {
    const std::pair<const char*, const std::string*> cash[] = {
        {"csarpname", &h.CashName},     {"csarpadd1", &h.CashAddress1}, {"csarpadd2", &h.CashAddress2},
        {"csarpadd3", &h.CashAddress3}, {"csarpcp", &h.CashContact},    {"csarphp", &h.CashPhone}};
    for (const auto& [column, value] : cash) cols.push_back({column, 'c', Text(*value)});
  }
  if (di || dn || k == Id::DebtorCredit || k == Id::DebtorDebit || k == Id::Quotation || k == Id::PurchaseOrder) {
    cols.push_back({"attn", 'c', Text(h.Attention)});
  }
  if (di || dn) cols.push_back({"roundamt", 'n', Money(in.Rounding)});
  if (di && !kind.Created) {
    // Bound: the number is the user's text.
    const int32_t quote = Trim(h.QuoteNo).empty()
                              ? 0
                              : FirstRecord("select record from quote where invno=:cInvno", {{"cInvno", Variant(h.QuoteNo)}});
    // The text typed is kept in qtno even when no quotation carries it; qtrecno is then 0.
    cols.push_back({"qtrecno", 'n', Record(quote)});
    cols.push_back({"qtno", 'c', Text(h.QuoteNo)});
  }
  if (ci) {
    const int32_t order =
        Trim(h.OrderNo).empty()
            ? 0
            : FirstRecord("select coalesce(record,0) as record from porder where invno=:cInvno", {{"cInvno", Variant(h.OrderNo)}});
    // Follows the same rule as the quotation: a blank or unknown order number gives 0 here, while
    // pono keeps the text.
    cols.push_back({"porecno", 'n', Record(order)});
  }
  if (di || dn) cols.push_back({"do4supp", 'l', Variant(h.Do4Supp)});
  if (di || ci || dn) cols.push_back({"cashsale", 'l', Variant(h.CashSale)});
  // The second test matters for a warranty-claim bill under the quotation kind, which PostsNothing
  // would otherwise shut out.
  if (!kind.PostsNothing() || kind.Warranty) cols.push_back({"batchrecno", 'n', Record(h.Batch)});
  if (k != Id::CreditorInvoice && k != Id::CreditorCredit) {
    const int32_t signer = h.Signer.empty() ? 0
                                            : FirstRecord("select record from mnpsmain where realname=:cRealname ",
                                                          {{"cRealname", Variant(h.Signer)}});
    cols.push_back({"siguserrecno", 'n', Record(signer)});
  }
  // Only the columns the table holds.
  const std::set<std::string>& have = ColumnsOf(kind.HeaderTable);
  // This lets one list serve tables of different shapes. A misspelt column name is dropped here
  // without an error, so check a new name against the table.
  std::erase_if(cols, [&](const TColumn& c) { return !have.contains(c.Name); });
  return cols;
}

std::vector<TColumn> LineColumns(const TSalesLine& line, const TSaveKind& kind, int32_t record) {
  const Id k = kind.Kind;
  // Unlike in HeaderColumns, a warranty-claim bill counts as a debtors' invoice here, so its lines
  // are offered the delivery-order, import and foreign-currency columns too.
  const bool di = kind.DebtorInvoice() || kind.Warranty, dn = k == Id::Consignment, ci = k == Id::CreditorInvoice;
  std::vector<TColumn> cols = {
      {"salerecno", 'n', Record(record)},
      {"glrecno", 'n', Record(line.Account)},
      {"stkrecno", 'n', Record(line.Item)},
      {"maindesc", 'c', Text(line.MainDesc)},
      {"adddesc", 'm', Text(line.AddDesc)},
      {"qty", 'n', Money(line.Qty)},
      {"unitp", 'n', Money(line.UnitPrice)},
      {"grossamt", 'n', Money(line.Gross)},
      {"discamt", 'n', Money(line.TypedDiscount)},
      {"discprct", 'n', Money(line.DiscountPercent)},
      {"cdiscamt", 'n', Money(line.Discount)},
      {"total", 'n', Money(line.Total)},
      {"taxamt", 'n', Money(line.Tax)},
      {"taxrecno", 'n', Record(line.TaxCode)},
      {"expdate", 'd', Date(line.Expiry)},
      {"gltran4dep", 'c', Text(line.DepreciationTran)},
  };
  // In the lines do4supp is a text, the delivery order; the header column of the same name is a
  // logical.
  if (di || dn) cols.push_back({"do4supp", 'c', Text(line.DeliveryOrder)});
  if (kind.Note()) {
    cols.push_back({"invno", 'c', Text(line.InvoiceRef)});
    cols.push_back({"invdate", 'd', Date(line.InvoiceDate)});
    cols.push_back({"remarks", 'c', Text(line.Remarks)});
  }
  if (di || ci || dn) {
    cols.push_back({"impdeclform", 'c', Text(line.ImportForm)});
    cols.push_back({"cntryrecno", 'n', Record(line.Country)});
    cols.push_back({"currecno", 'n', Record(line.ForeignCurrency)});
    cols.push_back({"fxamtexgst", 'n', Variant(line.FxAmountExGst)});
    cols.push_back({"fxamtgst", 'n', Variant(line.FxGst)});
  }
  if (ci || k == Id::PurchaseOrder || k == Id::CreditorCredit || k == Id::CreditorDebit) {
    cols.push_back({"mancalc", 'l', Variant(line.ManualCalc)});
  }
  const std::set<std::string>& have = ColumnsOf(kind.LineTable);
  std::erase_if(cols, [&](const TColumn& c) { return !have.contains(c.Name); });
  return cols;
}

// Columns invno and date give (invno, "date") values (:cInvno, :dDate). Names and parameters are
// gathered in one pass, so they stay in step.
std::string InsertSql(const std::string& table, const std::vector<TColumn>& cols) {
  std::string names, params;
  for (const TColumn& c : cols) {
    names += (names.empty() ? "" : ", ") + c.Quoted();
    params += (params.empty() ? ":" : ", :") + c.Param();
  }
  return "insert into " + table + " (" + names + ") values (" + params + ")";
}
// The where clause needs nRecord, which is not added here: the caller must have a record column in
// the list it hands to Execute.
std::string UpdateSql(const std::string& table, const std::vector<TColumn>& cols) {
  std::string sets;
  for (const TColumn& c : cols) sets += (sets.empty() ? "" : ", ") + c.Quoted() + "=:" + c.Param();
  return "update " + table + " set " + sets + " where record=:nRecord";
}

// Governs both directions in WriteDocument: taking back the earlier postings of a changed document
// and posting the new rows. A warranty-claim bill takes part only once its number is assigned.
bool PostingFlag(const TSalesdetSaveInput& in, const TSaveKind& kind) {
  if (kind.Created) return false;
  if (kind.Warranty) return in.Header.NumberAssigned;
  return true;
}

// The list is handed to InCompanyTransaction, so it has to keep step with the tables WriteDocument
// touches. Tables the posting list already names are not added twice.
std::vector<std::string> SaveTables(const TSaveKind& kind) {
  std::vector<std::string> tables = DocumentPostingTables();
  for (const std::string& t : {kind.HeaderTable, kind.LineTable, std::string("userlog"), std::string("consign2")}) {
    if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
  }
  if (kind.Note()) tables.push_back(kind.HeaderTable + "inv");
  return tables;
}

// Has to run inside the transaction: it undoes nothing itself, and a throw at any step, the
// duplicate refusal included, relies on the rollback.
TSalesdetSaveResult WriteDocument(const TSalesdetSaveInput& in, const TSaveKind& kind) {
  const bool adding = in.Mode != TSalesdetMode::Changing;
  TSalesdetSaveResult result;
  result.Record = adding ? 0 : in.Record;
  result.Number = in.Header.Number;

  // The number: drawn when left blank, then tested against every other document of the kind.
  if (adding && DrawsNumber(kind) && Trim(result.Number).empty()) {
    // Ends only at a number no document holds: if 101 and 102 are taken, 103 is kept. It relies on
    // NextDocumentNumber moving on with each call.
    for (;;) {
      result.Number = NextDocumentNumber(std::string(kind.Row->NumberKind));
      if (HoldersOf(kind, result.Number).empty()) break;
    }
    result.NumberAssigned = true;
  } else if (!kind.Created) {
    // A changed document that keeps its number finds itself among the holders; that hit is passed
    // over, any other refuses the save.
    for (int32_t holder : HoldersOf(kind, result.Number)) {
      // A warranty-claim bill is checked against the debtors' invoices, none of which is itself.
      if (adding || kind.Warranty || holder != in.Record) {
        throw ERefusal("Duplicate " + LowerKindWord(kind) + " number found", kSalesdetNumberField);
      }
    }
  }

  // The header.
  const std::string partyTable = kind.Debtor() ? "ardata" : "apdata";
  const int32_t party = FindRecordByCode(in.Header.PartyCode, partyTable, 0);
  std::vector<TColumn> header = HeaderColumns(in, kind, result.Number, party);
  if (adding) {
    Execute(InsertSql(kind.HeaderTable, header), header);
    // Read straight after the insert, before anything else can add a row to the table. The lines
    // and postings below all hang on this record.
    result.Record = PreparedLastAutoIncRecord(kind.HeaderTable);
  } else {
    // Added after the header was filtered, to give the where clause its nRecord. It also joins the
    // set list, where it writes the same value back.
    header.push_back({"record", 'n', Variant(in.Record)});
    Execute(UpdateSql(kind.HeaderTable, header), header);
  }
  SettingsBlock[slot::SelectedRecord] = Variant(result.Record);
  WriteUserLog(in.LogModule, adding ? "ADD" : "CHANGE", result.Number);

  // What the document posted before goes: its party rows (every open item they touched is
  // recomputed), stock movements and GL rows, its lines and a note's invoice applications. A
  // document just added has posted nothing yet, and looking for its rows would cost a pass over
  // every ledger row of its kind.
  const bool posting = PostingFlag(in, kind);
  const TDocumentKind postingKind = PostingKindOf(kind.Kind, kind.Warranty);
  const TSqlArgs byRecord = {{"nSalerecno", Variant(result.Record)}};
  if (posting && !adding) UnpostDocument(postingKind, result.Record, true);
  // Lines are replaced, not updated, so each gets a new record of its own on every save. Nothing
  // may keep a line's record from before a change.
  RunSql("delete from " + kind.LineTable + " where salerecno=:nSalerecno", byRecord);
  if (kind.Note()) RunSql("delete from " + kind.HeaderTable + "inv where salerecno=:nSalerecno", byRecord);

  // The lines, then the rows they post.
  TDocument doc;
  // The posting code works from this copy of the input, so a value that affects the ledgers must
  // be set here as well as in the columns written.
  doc.Kind = postingKind;
  doc.Record = result.Record;
  doc.Number = result.Number;
  doc.Party = party;
  // Without a party there is nothing to look up; a party record that is not found also leaves the
  // name empty.
  doc.PartyName = party == 0 ? std::string()
                             : [&] {
                                 auto q = NewQuery();
                                 SetQuerySql(*q, "select arpname from " + partyTable + " where record=:nRecord",
                                             {{"nRecord", Variant(party)}});
                                 q->Open();
                                 return q->Eof() ? std::string() : q->Fields()[0]->AsString();
                               }();
  doc.Date = in.Header.Date;
  doc.OtherRef = in.Header.OtherRef;
  doc.CashSale = in.Header.CashSale;
  // Limited to the kinds for which HeaderColumns offers do4supp, so a flag left set on another
  // kind does not reach the posting.
  doc.DeliveryOrder = in.Header.Do4Supp && (kind.DebtorInvoice() || kind.Kind == Id::Consignment);
  doc.HeaderDiscount = in.HeaderDiscount;
  doc.HeaderTax = in.HeaderTax;
  doc.HeaderTaxCode = in.Header.TaxCode;
  doc.Rounding = in.Rounding;
  doc.Batch = in.Header.Batch;
  doc.User = CurrentUserRecord;
  // Narrower than the test in LineColumns: a warranty-claim bill's delivery order is written with
  // the line but not passed to the posting.
  const bool lineDo = kind.DebtorInvoice() || kind.Kind == Id::Consignment;
  for (const TSalesLine& line : in.Lines) {
    const std::vector<TColumn> cols = LineColumns(line, kind, result.Record);
    Execute(InsertSql(kind.LineTable, cols), cols);
    TDocumentLine l;
    // Must be read before the next line is inserted, which moves the auto-increment value on.
    l.Record = PreparedLastAutoIncRecord(kind.LineTable);
    l.Item = line.Item;
    l.Account = line.Account;
    l.Qty = line.Qty;
    l.UnitPrice = line.UnitPrice;
    l.TypedDiscount = line.TypedDiscount;
    l.Discount = line.Discount;
    l.Tax = line.Tax;
    l.TaxCode = line.TaxCode;
    l.Total = line.Total;
    l.Expiry = line.Expiry;
    // Trimmed for the posting only; the table keeps the text as it was typed.
    if (lineDo) l.DeliveryOrder = Trim(line.DeliveryOrder);
    if (kind.Note()) l.InvoiceRef = line.InvoiceRef;
    doc.Lines.push_back(std::move(l));
  }
  if (posting) {
    // LedgerRowsOf is given nothing but doc, so the accounts have to be settled in it first.
    ResolveDocumentAccounts(doc);
    PostLedgerRows(LedgerRowsOf(doc));
  }
  if (kind.Kind == Id::Consignment && !adding) UpdateConsignmentQty(result.Record);
  if (in.FailAfterNumbering) in.FailAfterNumbering();
  return result;
}

// The line buffer's columns of a line, with the field each holds.
struct TDateField {
  // The wrapper gives dates an alternative of their own, distinct from plain double members even
  // if TDateTime is itself a double. PutSalesLine depends on that to write a zero date as null and
  // not as a number.
  TDateTime TSalesLine::*Field;
};
using TLineField = std::variant<int32_t TSalesLine::*, std::string TSalesLine::*, Currency TSalesLine::*,
                                TDateField, double TSalesLine::*, bool TSalesLine::*>;
struct TLineColumn {
  const char* Name;
  TLineField Field;
};
// Serves SalesLineOf and PutSalesLine alike. A new field of TSalesLine needs an entry here to
// travel to and from the buffer, and one in LineColumns to reach the table.
const TLineColumn kLineColumns[] = {
    {"glrecno", &TSalesLine::Account},
    {"stkrecno", &TSalesLine::Item},
    {"maindesc", &TSalesLine::MainDesc},
    {"adddesc", &TSalesLine::AddDesc},
    {"qty", &TSalesLine::Qty},
    {"unitp", &TSalesLine::UnitPrice},
    {"grossamt", &TSalesLine::Gross},
    {"discamt", &TSalesLine::TypedDiscount},
    {"discprct", &TSalesLine::DiscountPercent},
    {"cdiscamt", &TSalesLine::Discount},
    {"total", &TSalesLine::Total},
    {"taxamt", &TSalesLine::Tax},
    {"taxrecno", &TSalesLine::TaxCode},
    {"expdate", TDateField{&TSalesLine::Expiry}},
    {"gltran4dep", &TSalesLine::DepreciationTran},
    {"do4supp", &TSalesLine::DeliveryOrder},
    {"invno", &TSalesLine::InvoiceRef},
    {"invdate", TDateField{&TSalesLine::InvoiceDate}},
    {"remarks", &TSalesLine::Remarks},
    {"impdeclform", &TSalesLine::ImportForm},
    {"cntryrecno", &TSalesLine::Country},
    {"currecno", &TSalesLine::ForeignCurrency},
    {"fxamtexgst", &TSalesLine::FxAmountExGst},
    {"fxamtgst", &TSalesLine::FxGst},
    {"mancalc", &TSalesLine::ManualCalc}};

}  // namespace

// Asks get for every column of the table, whatever the document's kind, so get must answer with a
// blank value for a column its buffer lacks.
TSalesLine SalesLineOf(const std::function<Variant(const std::string& column)>& get) {
  TSalesLine line;
  for (const TLineColumn& column : kLineColumns) {
    const Variant value = get(column.Name);
    const bool none = value.IsNullOrEmpty();
    std::visit(
        [&](auto field) {
          using T = decltype(field);
          // Each branch compiles only for its own member type. The last else stands for bool, so a
          // new alternative in TLineField needs a branch before it.
          if constexpr (std::is_same_v<T, int32_t TSalesLine::*>) line.*field = none ? 0 : value.AsInteger();
          else if constexpr (std::is_same_v<T, std::string TSalesLine::*>) line.*field = none ? std::string() : value.AsString();
          else if constexpr (std::is_same_v<T, Currency TSalesLine::*>) line.*field = none ? Currency{} : value.AsCurrency();
          else if constexpr (std::is_same_v<T, TDateField>) line.*field.Field = none ? TDateTime(0) : value.AsDateTime();
          else if constexpr (std::is_same_v<T, double TSalesLine::*>) line.*field = none ? 0.0 : value.AsDouble();
          else line.*field = !none && value.AsBoolean();
        },
        column.Field);
  }
  return line;
}

void PutSalesLine(TTabraQuery& buffer, const TSalesLine& line, const std::vector<std::string>& columns) {
  for (const std::string& name : columns) {
    // The comparison is exact, case included: Qty would not find qty.
    const auto* column = std::find_if(std::begin(kLineColumns), std::end(kLineColumns),
                                      [&](const TLineColumn& c) { return name == c.Name; });
    // Tested before the buffer is asked, so a misspelt name raises while a proper column the
    // buffer lacks is skipped. Columns named earlier in the list have already been written by
    // then.
    if (column == std::end(kLineColumns)) throw std::logic_error("PutSalesLine: " + name + " is no column of a line");
    TField* f = buffer.FindField(name);
    if (f == nullptr) continue;
    std::visit(
        [&](auto field) {
          using T = decltype(field);
          if constexpr (std::is_same_v<T, int32_t TSalesLine::*>) {
            f->SetAsInteger(line.*field);
          } else if constexpr (std::is_same_v<T, std::string TSalesLine::*>) {
            f->SetAsString(line.*field);
          } else if constexpr (std::is_same_v<T, Currency TSalesLine::*>) {
            f->SetAsFloat((line.*field).ToDouble());
          } else if constexpr (std::is_same_v<T, TDateField>) {
            // SalesLineOf turns the null back into 0, so an unset date survives the trip both
            // ways.
            if (line.*field.Field == 0) f->Clear();
            else f->SetAsDateTime(line.*field.Field);
          } else if constexpr (std::is_same_v<T, double TSalesLine::*>) {
            f->SetAsFloat(line.*field);
          } else {
            f->SetAsBoolean(line.*field);
          }
        },
        column->Field);
  }
}

std::string SalesdetKindWord(TDocKindId kind) {
  switch (kind) {
    case Id::Quotation: return "Quotation";
    case Id::PurchaseOrder: return "Purchase order";
    case Id::DebtorCredit:
    case Id::CreditorCredit: return "Credit note";
    case Id::DebtorDebit:
    case Id::CreditorDebit: return "Debit note";
    case Id::Consignment: return "Consignment";
    default: return "Invoice";
  }
}

std::string NumberAssignedText(TDocKindId kind) { return SalesdetKindWord(kind) + " number successfully assigned"; }

TDocumentKind PostingKindOf(TDocKindId kind, bool warrantyBill) {
  // Comes before the switch, so a warranty-claim bill gets its posting kind whatever kind it
  // carries.
  if (warrantyBill) return TDocumentKind::WarrantyBill;
  switch (kind) {
    case Id::DebtorInvoice:
    case Id::CreatedInvoice: return TDocumentKind::DebtorInvoice;
    case Id::Consignment: return TDocumentKind::ConsignmentDelivery;
    case Id::Quotation: return TDocumentKind::Quotation;
    case Id::DebtorCredit: return TDocumentKind::DebtorCreditNote;
    case Id::DebtorDebit: return TDocumentKind::DebtorDebitNote;
    case Id::CreditorInvoice: return TDocumentKind::CreditorInvoice;
    case Id::PurchaseOrder: return TDocumentKind::PurchaseOrder;
    case Id::CreditorDebit: return TDocumentKind::CreditorDebitNote;
    case Id::CreditorCredit: return TDocumentKind::CreditorCreditNote;
    case Id::StockAdjustment: break;
  }
  throw std::invalid_argument("PostingKindOf: a stock adjustment is no priced document");
}

// Raises std::invalid_argument for a stock adjustment, just as the save does.
std::vector<std::string> SalesDocumentSaveTables(const TSalesdetSaveInput& input) {
  return SaveTables(SaveKindOf(input));
}

TSalesdetSaveResult SaveSalesDocument(const TSalesdetSaveInput& input) {
  const TSaveKind kind = SaveKindOf(input);
  // Checks before anything is written.
  if (input.Lines.empty()) {
    const std::string word = kind.Warranty ? "Invoice" : SalesdetKindWord(input.Kind);
    throw ERefusal(word + " transaction cannot be saved if there are no details", kSalesdetLinesField);
  }
  // Zero is allowed. Notes, quotations, purchase orders and warranty-claim bills are not held to
  // this and may come out negative.
  if (!kind.Warranty && input.Net < Currency{} &&
      (kind.DebtorInvoice() || kind.Kind == Id::CreditorInvoice || kind.Kind == Id::Consignment)) {
    throw ERefusal(kind.Kind == Id::Consignment ? "The consignment amount cannot be negative"
                                                : "The invoice amount cannot be negative",
                   kSalesdetLinesField);
  }
  TSalesdetSaveResult result;
  InCompanyTransaction(SaveTables(kind), [&] { result = WriteDocument(input, kind); });
  // Reached only when the transaction has gone through; a save that throws never sets DataChanged.
  SettingsBlock[slot::SelectedRecord] = Variant(result.Record);
  SettingsBlock[slot::DataChanged] = Variant(true);
  return result;
}

}  // namespace tb::documents
