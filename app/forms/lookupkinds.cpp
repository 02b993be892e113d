/*
 * Turns a look-up kind number into the specification of a selection list: its query name, SQL,
 * bound values, columns, key field and title. LookupSpecFor finds the kind's builder in the
 * Builders map and runs it; the builder starts from fixed text and adds conditions, arguments and
 * title words taken from the process-wide SettingsBlock. Those slots must therefore be filled
 * before the specification is asked for, since it is built afresh on every call and does not
 * follow later changes. For two kinds the user's choice also writes back into a slot through
 * OnSelect. LookupResultText turns the chosen key into the text handed back.
 */
#include "app/forms/lookupkinds.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/data/queryregistry.h"
#include "app/helpers/modulecodes.h"
#include "app/services/dslookup.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// SlotInt and SlotText read the slot at the moment of the call, so a specification carries the
// values that were current when it was built.
int32_t SlotInt(int s) { return SettingsBlock[static_cast<size_t>(s)].AsInteger(); }
std::string SlotText(int s) { return SettingsBlock[static_cast<size_t>(s)].AsString(); }

// " where/and batchrecno=:nBatch" when a batch is current: every document list of a transaction
// manager shows the documents of its batch only.
void AddBatchFilter(TLookupSpec& s, const std::string& column) {
  // Zero or a negative record means no current batch: the statement stays as it is and lists
  // documents of every batch.
  const int32_t batch = SlotInt(slot::CurrentBatchRecord);
  if (batch <= 0) return;
  // The text is searched for " where " to choose the joining word, so this must run before "order
  // by" is appended. "select tranno from x" gains " where batchrecno=:nBatch", while a statement
  // that already has a condition gains " and batchrecno=:nBatch". The argument is added together
  // with its placeholder, keeping the two in step.
  s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where " : " and ") + column + "=:nBatch";
  s.Args.push_back({"nBatch", Variant(batch)});
}

// Appends to the title, so the caller must have set it first. With batches switched off nothing is
// added, not even the consignment wording, which appears only when batches are on but no batch ID
// is current.
void BatchTitle(TLookupSpec& s) {
  if (!SettingsBlock[slot::BatchesOn].AsBoolean()) return;
  const std::string batch = SlotText(slot::CurrentBatchId);
  if (!batch.empty()) {
    s.Title += " (Batch ID: " + batch + ")";
  } else if (SlotText(slot::CurrentTranType) == "CSNS") {
    s.Title += " (Created From Consignment Sales)";
  }
}

// Covers the common shape of one code column, one name column and a key. Without an explicit key
// the code field is the key, so a list with an empty code column has to pass one, as the expense
// descriptions do with glname.
TLookupSpec Simple(int32_t kind, const char* title, const char* query, const char* sql, const char* code,
                   const char* name, const char* key = nullptr) {
  TLookupSpec s;
  s.Kind = kind;
  s.Title = title;
  s.Query = query;
  // A null statement means the kind gives no SQL of its own and Sql stays empty; the test is
  // needed because a std::string must not be built from a null pointer.
  s.Sql = sql != nullptr ? sql : "";
  s.Code.Field = code;
  s.Name.Field = name;
  s.KeyField = key != nullptr ? key : code;
  return s;
}

// The document-number kinds on the invoice-number query, one row each.
struct TDocumentNumbers {
  // The lookup constant by which DocumentNumbers finds the row and Builders registers it.
  int32_t Kind;
  const char* Table;        // the document header table
  const char* Number;       // its number column
  bool Debtors;             // party table ardata (else apdata)
  const char* CodeCaption;  // caption of the number column
  const char* What;         // "Selection Of Debtors' " + What + " Numbers"
  bool InBatch;             // the current batch filters the list
  bool BatchInTitle;        // the title names the current batch
  bool PartyColumns;        // the date and party name are shown
  const char* Condition;    // a further condition of the list ("" none)
};

// Adding a row here is enough to make a new kind known, because Builders walks this table.
// Creditor and self-billed invoices both read apinv; the self-billed row narrows it with its
// condition and shows only the number column.
constexpr TDocumentNumbers kDocumentNumbers[] = {
    {lookup::DebtorInvoices, "sales", "invno", true, "Invoice Number", "Invoice", true, true, true, ""},
    {lookup::CreditorInvoices, "apinv", "invno", false, "Invoice Number", "Invoice", true, false, true, ""},
    {lookup::SelfBilledInvoices, "apinv", "invno", false, "Invoice Number", "Invoice", true, false, false,
     "b.arpsbappno<>''"},
    {lookup::DebtorConsignmentDeliveries, "consign", "invno", true, "CSN No.", "Consignment ", true, true, true, ""},
    {lookup::DebtorConsignmentSales, "csnsale", "tranno", true, "CSN Sales No.", "Consignment Sales", false, false,
     true, ""},
    {lookup::DebtorConsignmentReturns, "csnretn", "tranno", true, "CSN Retn No.", "Consignment Return", false, false,
     true, ""},
    {lookup::CreditorConsignmentReceipts, "csncrct", "tranno", false, "CSN Rct No.", "Consignment Receipt", false,
     false, true, ""},
    {lookup::CreditorConsignmentReturns, "csncret", "tranno", false, "CSN Retn No.", "Consignment Return", false,
     false, true, ""},
    {lookup::CreditorConsignmentSales, "csncsal", "tranno", false, "Invoice Number", "Consignment Sales", false,
     false, true, ""},
};

// Joins with the same " where " test as AddBatchFilter, so it too must come before the ordering.
// The condition is added without parentheses: one containing "or" would have to bring its own.
void AddCondition(TLookupSpec& s, const std::string& condition) {
  s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where " : " and ") + condition;
}

// Assembles the statement in the order join, batch, conditions, ordering. For self-billed invoices
// with batch 7 current it gives "select a.invno, a.date, b.arpname from apinv a left join apdata b
// on (a.arprecno=b.record) where a.batchrecno=:nBatch and b.arpsbappno<>'' order by a.invno ",
// with nBatch bound to 7.
TLookupSpec DocumentNumbers(int32_t kind) {
  const TDocumentNumbers* row = nullptr;
  for (const TDocumentNumbers& r : kDocumentNumbers)
    if (r.Kind == kind) row = &r;
  // Builders sends only kinds of the table here, so this guards against a direct call or a wrong
  // registration; without it the next lines would read through a null pointer.
  if (row == nullptr) throw std::invalid_argument("Unknown look-up kind " + std::to_string(kind));
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryInvno";
  const std::string number = row->Number;
  // The left join keeps a document in the list when its party record is not found; its party name
  // is then null. Table and column names come from the constant table, as they cannot be bound as
  // arguments.
  s.Sql = "select a." + number + ", a.date, b.arpname from " + row->Table + " a left join " +
          (row->Debtors ? "ardata" : "apdata") + " b on (a.arprecno=b.record)";
  if (row->InBatch) AddBatchFilter(s, "a.batchrecno");
  // The debtors' invoices called from consignment sales are those the sales created.
  if (kind == lookup::DebtorInvoices && SlotText(slot::CurrentTranType) == "CSNS") AddCondition(s, "fromcsn");
  if (*row->Condition != '\0') AddCondition(s, row->Condition);
  // The ordering comes last because both filter helpers append at the end of the statement.
  s.Sql += " order by a." + number + " ";
  s.KeyField = number;
  s.Code = {number, row->CodeCaption};
  // The date and party name are selected in either case; this decides only whether they become
  // columns of the list.
  if (row->PartyColumns) {
    s.Name = {"date", "Date", 120, taCenter};
    s.Third = {"arpname", row->Debtors ? "Debtor's Name" : "Creditor's Name", 550};
  }
  s.Title = std::string("Selection Of ") + (row->Debtors ? "Debtors' " : "Creditors' ") + row->What + " Numbers";
  if (row->BatchInTitle) BatchTitle(s);
  return s;
}

// Transaction numbers on the receipt-number query.
TLookupSpec TransactionNumbers(int32_t kind) {
  // The two lambdas below fill this same specification by reference; the switch then adds the
  // caption and title belonging to the kind.
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryRctno";
  s.KeyField = "tranno";
  s.Code.Field = "tranno";
  // The number column invno is renamed to tranno, so that KeyField and the code column set above
  // hold for these tables too. The last argument chooses between two filters that are not
  // combined: the current party for quotations and purchase orders, the current batch for credit
  // and debit notes.
  auto party = [&](const char* table, const char* partyTable, bool partyFilter) {
    s.Sql = std::string("select a.invno as tranno, a.date, b.arpname from ") + table + " a left join " + partyTable +
            " b on (a.arprecno=b.record)";
    if (partyFilter) {
      const int32_t p = SlotInt(slot::CurrentPartyRecord);
      // With no current party the condition is left out and documents of every party are listed.
      if (p > 0) {
        s.Sql += " where a.arprecno=:nParty";
        s.Args.push_back({"nParty", Variant(p)});
      }
    } else {
      AddBatchFilter(s, "a.batchrecno");
    }
    s.Sql += " order by a.invno ";
    s.Name = {"date", "Date", 120, taCenter};
    // The comparison goes through std::string because comparing two char pointers would compare
    // addresses, not text.
    s.Third = {"arpname", std::string(partyTable) == "ardata" ? "Debtor's Name" : "Creditor's Name", 550};
  };
  // For tables listed by number alone: no batch or party condition and no further columns.
  auto replaced = [&](const char* table) {
    s.Sql = std::string("select tranno from ") + table + " order by tranno";
  };
  // There is no default branch: a kind registered for this builder without a case here would come
  // back with empty SQL and no title. The list in Builders and these cases must be kept the same.
  switch (kind) {
    case lookup::DebtorCreditNotes: party("arcn", "ardata", false); s.Code.Caption = "C/Note No."; s.Title = "Selection for Credit Note Numbers"; break;
    case lookup::DebtorDebitNotes: party("ardn", "ardata", false); s.Code.Caption = "D/Note No."; s.Title = "Selection for Debit Note Numbers"; break;
    case lookup::CreditorCreditNotes: party("apcn", "apdata", false); s.Code.Caption = "C/Note No."; s.Title = "Selection for Credit Note Numbers"; break;
    case lookup::CreditorDebitNotes: party("apdn", "apdata", false); s.Code.Caption = "D/Note No."; s.Title = "Selection for Debit Note Numbers"; break;
    case lookup::Quotations: party("quote", "ardata", true); s.Code.Caption = "Quote No."; s.Title = "Selection for Quotation Numbers"; break;
    case lookup::PurchaseOrders: party("porder", "apdata", true); s.Code.Caption = "P/Order No."; s.Title = "Selection for Purchase Order Numbers"; break;
    case lookup::GlTransactions: {
      // The description stands in when the payee is null, so one column serves both kinds of
      // entry.
      s.Sql = "select tranno, trandate, coalesce(payee, \"desc\") as payee from gltran";
      AddBatchFilter(s, "batchrecno");
      const std::string type = SlotText(slot::VoucherTranType);
      if (!type.empty()) {
        // The batch condition may or may not be there already, so the joining word is chosen
        // again. With a batch and a voucher type both current the statement ends " where
        // batchrecno=:nBatch and trantype=:cTrantype" before its ordering.
        s.Sql += (s.Sql.find(" where ") == std::string::npos ? " where " : " and ") + std::string("trantype=:cTrantype");
        s.Args.push_back({"cTrantype", Variant(type)});
      }
      s.Sql += " order by tranno ";
      s.Code.Caption = "Tran. No.";
      s.Name = {"trandate", "Date", 120, taCenter};
      s.Third = {"payee", "Payee/Description", 550};
      s.Title = "Selection for GL Transaction Numbers";
      BatchTitle(s);
      break;
    }
    case lookup::StockAdjustments:
      s.Sql = "select tranno, date, \"desc\" from stokadj";
      AddBatchFilter(s, "batchrecno");
      s.Sql += " order by tranno ";
      s.Code.Caption = "Tran. No.";
      s.Name = {"date", "Date", 120, taCenter};
      s.Third = {"desc", "Description", 550};
      s.Title = "Selection for Stock Adjustment Numbers";
      break;
    case lookup::Payments: replaced("payment"); s.Code.Caption = "Transaction No."; s.Title = "Selection for Transaction Numbers"; break;
    case lookup::StockReceipts: replaced("stokrct"); s.Code.Caption = "Stock Receipt No."; s.Title = "Selection for Stock Receipt Numbers"; break;
    case lookup::ExpenseClaimPayments: replaced("expay"); s.Code.Caption = "Expense Claim Transaction Numbers"; s.Title = "Selection for Expense Claim Transaction Numbers"; break;
    case lookup::AssetTransactions:
      // A table name cannot be a bound argument, so it is put into the statement in double quotes.
      // The slot must already name the temporary table when the specification is built.
      s.Sql = "select tranno from \"" + SlotText(slot::AssetTranTempTable) + "\" order by tranno ";
      s.Code.Caption = "Asset Transaction No.";
      s.Title = "Selection for Asset Transaction Numbers";
      break;
  }
  return s;
}

// Invoices of the party with an amount still open: debtors' above 0.00, creditors' below.
TLookupSpec OpenInvoices(int32_t kind) {
  // An invoice's balance is the sum of its ledger rows, grouped by invref, and the sign decides.
  // Debtor rows of 100.00 and -40.00 sum to 60.00 and are listed; 100.00 and -100.00 sum to 0.00
  // and drop out. For creditors -100.00 and 40.00 sum to -60.00 and are listed. The date shown is
  // the earliest among the invoice's rows.
  const bool debtors = kind == lookup::DebtorOpenInvoices;
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryInvno";
  s.Sql = std::string("select invref as invno, min(trandate) as trandate, sum(debit) as debit from ") +
          (debtors ? "arledger" : "apledger") + " where arprecno=:nParty group by invref having sum(debit)" +
          (debtors ? ">" : "<") + "0.00 order by invref";
  // The party is the one in DocPartyRecord, not the CurrentPartyRecord that quotations and
  // consignment balances use. It is always bound: a zero here does not widen the list to other
  // parties.
  s.Args = {{"nParty", Variant(SlotInt(slot::DocPartyRecord))}};
  s.KeyField = "invno";
  s.Code = {"invno", "Invoice Number"};
  s.Name = {"trandate", "Date", 0, taCenter};
  s.Third = {"debit", "Amount", 150, taRightJustify, "#,0.00;-#,0.00"};
  s.Title = std::string("Selection Of ") + (debtors ? "Debtors' " : "Creditors' ") + "Invoice Numbers";
  return s;
}

// Invoices of the party that sold or bought the current stock item (lookup::InvoicesWithStock).
TLookupSpec InvoicesWithStock() {
  // "ARCN" and "ARDN", in upper or lower case, choose the sales tables; a type not found in the
  // text chooses the purchase tables. The second test is needed because searching for an empty
  // string succeeds at position 0, which would make a missing type count as sales.
  const bool sales = std::string("_ARCN_ARDN_").find(UpperCase(SlotText(slot::CurrentTranType))) != std::string::npos &&
                     !SlotText(slot::CurrentTranType).empty();
  TLookupSpec s;
  s.Kind = lookup::InvoicesWithStock;
  s.Query = "qryInvno";
  // The "in" subquery keeps one row per invoice even when the item stands on several of its lines,
  // which a join would repeat.
  s.Sql = std::string("select invno, date as trandate from ") + (sales ? "sales" : "apinv") +
          " where arprecno=:nParty and record in (select salerecno from " + (sales ? "salesdet" : "apinv2") +
          " where stkrecno=:nStock) order by invno, trandate";
  s.Args = {{"nParty", Variant(SlotInt(slot::DocPartyRecord))}, {"nStock", Variant(SlotInt(slot::CurrentStockRecord))}};
  s.KeyField = "invno";
  s.Code = {"invno", "Invoice Number"};
  s.Name = {"trandate", "Date", 0, taCenter};
  s.Title = std::string("Selection Of ") + (sales ? "Debtors' " : "Creditors' ") + "Invoice Numbers With Stock Code " +
            SlotText(slot::CurrentItemCode);
  // The key returns only the invoice number, so the date of the chosen row is passed on through a
  // slot, as text. The lambda captures nothing and can outlive this function.
  s.OnSelect = [](const TDataSet& row) {
    SettingsBlock[slot::RefInvoiceDate] = Variant(row.FieldByName("trandate")->AsString());
  };
  return s;
}

// Lists consignment lines of the current party and stock item that still have a balance, quantity
// less sold less returned: 10 - 4 - 1 leaves 5 and is shown, 10 - 6 - 4 leaves 0 and is not. The
// rows are lines, not documents, so one consignment number can appear more than once.
TLookupSpec ConsignmentBalances(int32_t kind) {
  const bool debtor = kind == lookup::DebtorConsignmentBalances;
  TLookupSpec s;
  s.Kind = kind;
  s.Query = "qryRctno";
  // The two header tables name their number differently; the csnno alias lets key, column and
  // ordering be the same for both.
  s.Sql = std::string("select a.maindesc, ") + (debtor ? "b.invno" : "b.tranno") +
          " as csnno, a.qty-a.qtysold-a.qtyretn as qtybal from " + (debtor ? "consign2" : "csncrct2") +
          " a left join " + (debtor ? "consign" : "csncrct") +
          " b on (a.salerecno=b.record) where b.arprecno=:nParty and a.stkrecno=:nStock and "
          "a.qty-a.qtysold-a.qtyretn>0 order by csnno, a.maindesc ";
  s.Args = {{"nParty", Variant(SlotInt(slot::CurrentPartyRecord))}, {"nStock", Variant(SlotInt(slot::CurrentStockRecord))}};
  s.KeyField = "csnno";
  s.Code = {"csnno", "CSN No."};
  s.Name = {"maindesc", "Stock Description"};
  s.Third = {"qtybal", "Bal. Qty", 0, taRightJustify};
  // Stays empty when the shared stock query is not found, so the title then ends without a code
  // instead of the look-up failing.
  std::string stock;
  if (TTabraQuery* items = FindSharedQuery("qryStokdat"))
    stock = LookupString(Variant(SlotInt(slot::CurrentStockRecord)), *items, "record", "code", true);
  s.Title = std::string("Selection Of ") + (debtor ? "Debtor" : "Creditor") +
            " Consignment Numbers With Quantities For Stock " + stock;
  return s;
}

// The code column is built as code plus type, so code X1 of type S reads "X1 (S)". That joined
// text is also the key, which is why LookupResultText has to take the type off again.
TLookupSpec TaxCodes() {
  TLookupSpec s;
  s.Kind = lookup::TaxCodes;
  s.Query = "qryTaxcode";
  s.Title = "Selection for GST Tax Codes";
  const std::string filter = LookupFilter;
  if (filter.empty()) {
    s.Sql = "select type, code+' ('+type+')' as code, desc, rate from taxcode where showinhelp order by type, code";
  } else {
    // The filter is compared with the first character of the type, so it has to be a single letter
    // to match. Only "S" is titled as supplies; another non-empty filter gets the purchases
    // wording.
    s.Title += filter == "S" ? " (Supplies Only)" : " (Purchases Only)";
    s.Sql = "select type, code+' ('+type+')' as code, desc, rate from taxcode where left(type,1)=:cType and "
            "showinhelp order by type, code";
    s.Args = {{"cType", Variant(filter)}};
  }
  s.Code.Field = "code";
  s.Name.Field = "desc";
  s.Third = {"rate", "Rate", 0, taRightJustify};
  s.KeyField = "code";
  return s;
}

using TBuilder = TLookupSpec (*)(int32_t kind);

// Builds the kinds that need little beyond a fixed statement. While a drill-down is open, stock
// items, debtors, creditors and GL accounts get -1 as AddCode, which offers no Add; stock items
// and GL accounts also change to the drill-down query and leave Sql empty.
TLookupSpec Master(int32_t kind) {
  const bool drill = SettingsBlock[slot::DrilldownOpen].AsBoolean();
  TLookupSpec s;
  switch (kind) {
    case lookup::StockItems:
      s = Simple(kind, "Code Selection for Stock Data", drill ? "qryDrillglac" : "qryStockhelp",
                 drill ? nullptr : "select code, name, ums from stokdat where not hide order by code", "code", "name");
      s.Third = {"ums", "UMS"};
      s.AddCode = drill ? -1 : code::StocksAdd;
      break;
    case lookup::Debtors:
      s = Simple(kind, "Code Selection for Debtors' Data", "qryArdatahelp", "select arpcode, arpname from ardata",
                 "arpcode", "arpname");
      // The statement has no "order by"; this flag asks for the order by code instead.
      s.SortByCode = true;
      s.AddCode = drill ? -1 : code::DebtorsAdd;
      break;
    case lookup::Creditors:
      s = Simple(kind, "Code Selection for Creditors' Data", "qryApdatahelp", "select arpcode, arpname from apdata",
                 "arpcode", "arpname");
      s.SortByCode = true;
      s.AddCode = drill ? -1 : code::CreditorsAdd;
      break;
    case lookup::Salesmen:
      s = Simple(kind, "Code Selection for Salesmen Data", "qrySphelp", "select code, name from sp", "code", "name");
      s.AddCode = code::SalesmenAdd;
      break;
    case lookup::States:
      s = Simple(kind, "Code Selection for States", "qryAreahlp", "select code, name from area order by code", "code",
                 "name");
      s.AddCode = code::StateCodesAdd;
      break;
    case lookup::PaymentModes:
      s = Simple(kind, "Code Selection for Payment Modes", "qryPaytypehelp",
                 "select code, name from paytype order by code", "code", "name");
      s.AddCode = code::PaymentModesAdd;
      break;
    case lookup::CreditCardTypes:
      s = Simple(kind, "Selection for Credit Card Types", "qryCctypehelp", "select name from cctype order by name",
                 "name", "");
      s.Code.Caption = "Credit Card Name";
      // No form adds credit-card types (the code-and-name form edits states and payment modes
      // only), so the look-up offers no Add.
      s.AddCode = -1;
      break;
    case lookup::MsicCodes:
      s = Simple(kind, "Code Selection for MSIC Codes", "qryMSIChelp", "select code, name from indcode order by code",
                 "code", "name");
      break;
    case lookup::GlAccounts:
      s = Simple(kind, "Code Selection for General Ledger", drill ? "qryDrillglac" : "qryGlac",
                 drill ? nullptr : "select glcode, glname, gltype from glac", "glcode", "glname");
      s.Third = {"gltype", "Type"};
      s.SortByCode = true;
      s.AddCode = drill ? -1 : code::GlCodesAdd;
      break;
    case lookup::GlGroups:
      s = Simple(kind, "Code Selection for GL Groups", "qryGlgrphlp", nullptr, "glcode", "glname");
      s.Third = {"gltype", "Type"};
      break;
    case lookup::EmployeeExpenseAccounts:
      s = Simple(kind, "Expense Code Selection For Employee", "qryExcgl", nullptr, "glcode", "glname");
      // This kind gives no SQL here, but the employee is still bound by name for the query's own
      // placeholder.
      s.Args = {{"nEmprecno", Variant(SlotInt(slot::CurrentEmployeeRecord))}};
      s.SortByCode = true;
      break;
    case lookup::ClaimedExpenseAccounts:
      // "distinct" lists an account once however many claim lines use it.
      s = Simple(kind, "Expense Code Selection", "qryGlac",
                 "select distinct b.glcode, b.glname, b.gltype from exclaim2 a left join glac b on "
                 "(a.glrecno=b.record) order by b.glcode ",
                 "glcode", "glname");
      s.Third = {"gltype", "Type"};
      break;
    case lookup::ExpenseDescriptions:
      // The code column is left empty and the key is the name, so choosing a row returns the
      // description and not the account code.
      s = Simple(kind, "Expense Description Selection", "qryGlac", "select glcode, glname, gltype from glac", "",
                 "glname", "glname");
      s.SortByName = true;
      break;
    case lookup::Assets:
      s = Simple(kind, "Code Selection for Assets", "qryAsset", "select code, sname from asset order by code", "code",
                 "sname");
      s.AddCode = code::AssetsAdd;
      break;
    case lookup::AssetCategories:
      s = Simple(kind, "Code Selection for Asset Categories", "qryAssetcat",
                 "select code, name from assetcat order by code", "code", "name");
      break;
    case lookup::IncomeDeductionCodes:
      s = Simple(kind, "Code Selection for Income/Deduction Data", "qryIdcode", "select * from idcode", "code", "desc");
      s.AddCode = code::GlCodesManage;
      break;
    case lookup::TaxAnalysisCodes:
      s = Simple(kind, "Selection for Tax Analysis Codes", "qryTaxanly", "select code, desc from taxanly order by code",
                 "code", "desc");
      break;
    case lookup::Employees:
      s = Simple(kind, "Code Selection for Employee Data", "qryEmphelp", "select eno, ename from employee order by eno",
                 "eno", "ename");
      break;
    case lookup::EmployeesWithExpenseLimits:
      s = Simple(kind, "Code Selection for Employee Data In Expense Limits Table", "qryEmphelp",
                 "select eno, ename from employee where record in (select distinct emprecno from exlimit) order by "
                 "eno ",
                 "eno", "ename");
      break;
    case lookup::EmployeeNames:
      s = Simple(kind, "Employee Name Selection", "qryEmphelp", "select eno, ename from employee order by eno", "",
                 "ename", "ename");
      s.SortByName = true;
      break;
    case lookup::Warranties:
      s = Simple(kind, "Code Selection for Warranties", "qryWno", nullptr, "wno", "arpname");
      s.Name.Caption = "Debtor's Name";
      break;
    case lookup::PriceTableStartDates:
      // "distinct" works on the pair of dates, so one start date with two different end dates
      // gives two rows with the same key.
      s = Simple(kind, "Selection for Price Table Start Dates", "qryStartdate",
                 "select distinct startdate, enddate from price order by startdate", "startdate", "enddate");
      s.Code.Caption = "Start Date";
      s.Name.Caption = "End Date";
      break;
    case lookup::Countries:
    case lookup::Currencies:
    case lookup::IndustryCodes: {
      // The three kinds differ only in table and title. Industry codes read indcode, the same
      // table as the MSIC codes, with another title and other captions.
      const char* table = kind == lookup::Countries ? "country" : kind == lookup::Currencies ? "currency" : "indcode";
      const char* title = kind == lookup::Countries   ? "Selection Of Country Codes"
                          : kind == lookup::Currencies ? "Selection Of Currency Codes"
                                            : "Selection Of Industry Codes";
      s = Simple(kind, title, "qryRctno", nullptr, "code", "name");
      // Set after Simple because the text is put together at run time; Simple was given no
      // statement.
      s.Sql = std::string("select code, name from ") + table + " order by code ";
      s.Code.Caption = "Code";
      s.Name.Caption = "Name";
      break;
    }
    case lookup::AssetsWithCapitalGoodsAdjustments:
      s = Simple(kind, "Selection for Asset Codes With Capital Goods Adjustments", "qryCgasum", nullptr, "code",
                 "sname");
      s.Code.Caption = "Code";
      s.Name.Caption = "Name";
      break;
    case lookup::WarrantyClaimInvoices:
      s = Simple(kind, "Selection Of Warranty Claim Invoice Numbers", "qryInvno",
                 "select invno from wcbill where invno<>'' order by invno ", "invno", "");
      s.Code.Caption = "Invoice Number";
      break;
    case lookup::ChequeBankAccounts:
      s = Simple(kind, "Selection Of Bank Accounts For Cheque Writing", "qryRctno",
                 "select b.glcode, a.bankname from cwbank a left join glac b on (a.glrecno=b.record) order by b.glcode ",
                 "glcode", "bankname");
      break;
    case lookup::UnusedChequeNumbers:
      s = Simple(kind, "Selection Of Unused Cheque Numbers", "qryRctno",
                 "select chequeno from cwchq where cwbankrecno=:nBank and not used order by chequeno ", "chequeno", "");
      // ReturnedRecord must hold the bank account's record at this moment, so the account has to
      // be chosen before the cheque number.
      s.Args = {{"nBank", Variant(SlotInt(slot::ReturnedRecord))}};
      s.Code.Caption = "Cheque Number";
      break;
    case lookup::UserNames:
      s = Simple(kind, "Selection Of User Names", "qryRctno", "select realname from mnpsmain order by realname",
                 "realname", "");
      s.Code.Caption = "User Name";
      break;
    case lookup::ImportIds:
      s = Simple(kind, "Selection Of Import IDs", "qryRctno",
                 "select distinct impgid from gltran where impgid<>'' order by impgid ", "impgid", "");
      s.Code.Caption = "Import ID";
      break;
    case lookup::GlDepositsForSupply:
      s = Simple(kind, "Selection Of GL Transaction Number With Deposits For Supply", "qryRctno",
                 "select tranno from gltran where record in (select gltranrecno from gltran2 where dep4supply) order "
                 "by tranno ",
                 "tranno", "");
      s.Code.Caption = "GL Transaction Number";
      break;
    case lookup::DeliveryOrdersForFutureSupply:
      s = Simple(kind, "Selection Of Delivery Order Numbers Issued For Future Supplies", "qryRctno",
                 "select invno from sales where do4supp order by invno ", "invno", "");
      s.Code.Caption = "Delivery Order Number";
      break;
    case lookup::ManualCheques:
      s = Simple(kind, "Selection Of Manual Transactions For Cheque Writing", "qrySelemanchq", nullptr, "payee", "credit");
      // Takes the bank account from the same slot as the unused cheque numbers, under a different
      // argument name.
      s.Args = {{"nCwbankrecno", Variant(SlotInt(slot::ReturnedRecord))}};
      s.Code.Caption = "Payee";
      s.Name = {"credit", "Amount", 200, taRightJustify, "#,0.00;-#,0.00"};
      // The key is the payee alone, so the amount of the chosen row is handed on through
      // LookupCredit.
      s.OnSelect = [](const TDataSet& row) {
        SettingsBlock[slot::LookupCredit] = Variant(row.FieldByName("credit")->AsCurrency());
      };
      break;
    case lookup::Batches: {
      s = Simple(kind, "Selection for Batch IDs", "qrySelebatch", nullptr, "batchid", "description");
      s.Code.Caption = "Batch ID";
      s.Name.Caption = "Description";
      const std::string exclude = SlotText(slot::ExcludeBatchId);
      const std::string module = SlotText(slot::CurrentTranType);
      const std::string excludeGl = SlotText(slot::ExcludeGlBatchId);
      // Both values must be set for the GL form of the filter: module ARCN with excluded batch B1
      // gives "module='ARCN' and batchid<>'B1'". If either is empty, only ExcludeBatchId is used
      // and the module does not narrow the list. QuotedStr is needed because a filter is plain
      // text without bound arguments.
      if (!module.empty() && !excludeGl.empty()) {
        s.Filter = "module=" + QuotedStr(module) + " and batchid<>" + QuotedStr(excludeGl);
      } else {
        s.Filter = "batchid<>" + QuotedStr(exclude);
      }
      break;
    }
    case lookup::BadDebtInvoices:
      s = Simple(kind, "Selection for Invoice Numbers", "qryBdinvno", nullptr, "invref", "trandate");
      s.Args = {{"nArprecno", Variant(SlotInt(slot::CurrentPartyRecord))}};
      // Replaces the whole column set by Simple to add caption and width; KeyField was copied
      // earlier and stays invref.
      s.Code = {"invref", "Invoice No.", 100};
      s.Name = {"trandate", "Inv. Date", 100, taCenter};
      s.Third = {"debit", "Outstanding", 0, taRightJustify, "#,0.00;-#,0.00"};
      break;
    default:
      // Reached when a kind is registered for Master without a case above, so a forgotten case
      // fails at once instead of giving an empty list.
      throw std::invalid_argument("Unknown look-up kind " + std::to_string(kind));
  }
  return s;
}

// Made once, on first use, and then only read. It stores functions, not finished specifications,
// because these depend on slots that change while the program runs.
const std::map<int32_t, TBuilder>& Builders() {
  static const std::map<int32_t, TBuilder> builders = [] {
    std::map<int32_t, TBuilder> b;
    using namespace lookup;
    // Each kind named here needs its case in Master.
    for (int32_t k : {StockItems, Debtors, Creditors, Salesmen, States, PaymentModes, CreditCardTypes, MsicCodes,
                      GlAccounts, GlGroups, EmployeeExpenseAccounts, ClaimedExpenseAccounts, ExpenseDescriptions,
                      Assets, AssetCategories, IncomeDeductionCodes, TaxAnalysisCodes, Employees,
                      EmployeesWithExpenseLimits, EmployeeNames, Warranties, PriceTableStartDates, Countries,
                      Currencies, IndustryCodes, AssetsWithCapitalGoodsAdjustments, WarrantyClaimInvoices,
                      ChequeBankAccounts, UnusedChequeNumbers, UserNames, ImportIds, GlDepositsForSupply,
                      DeliveryOrdersForFutureSupply, ManualCheques, Batches, BadDebtInvoices})
      b[k] = Master;
    // Taken from the table itself, so its rows and the registered kinds cannot drift apart.
    for (const TDocumentNumbers& r : kDocumentNumbers) b[r.Kind] = DocumentNumbers;
    for (int32_t k : {DebtorCreditNotes, DebtorDebitNotes, CreditorCreditNotes, CreditorDebitNotes, Quotations,
                      PurchaseOrders, GlTransactions, StockAdjustments, Payments, StockReceipts, ExpenseClaimPayments,
                      AssetTransactions})
      b[k] = TransactionNumbers;
    b[lookup::DebtorOpenInvoices] = OpenInvoices;
    b[lookup::CreditorOpenInvoices] = OpenInvoices;
    // The wrapper drops the kind, which InvoicesWithStock does not take, to fit the TBuilder
    // signature; TaxCodes is wrapped for the same reason.
    b[lookup::InvoicesWithStock] = [](int32_t) { return InvoicesWithStock(); };
    b[lookup::DebtorConsignmentBalances] = ConsignmentBalances;
    b[lookup::CreditorConsignmentBalances] = ConsignmentBalances;
    b[lookup::TaxCodes] = [](int32_t) { return TaxCodes(); };
    return b;
  }();
  return builders;
}

}  // namespace

// The kinds come from the map's keys, so they are in ascending order without duplicates, and a
// newly registered kind appears here by itself. The list lives as long as the program, so the
// reference stays valid.
const std::vector<int32_t>& LookupKinds() {
  static const std::vector<int32_t> kinds = [] {
    std::vector<int32_t> k;
    for (const auto& [kind, builder] : Builders()) k.push_back(kind);
    return k;
  }();
  return kinds;
}

// Throws std::invalid_argument for a kind that is not registered. Looking it up runs no SQL, apart
// from the item code that the consignment balances take from the shared stock query for their
// title.
TLookupSpec LookupSpecFor(int32_t kind) {
  const auto it = Builders().find(kind);
  if (it == Builders().end()) throw std::invalid_argument("Unknown look-up kind " + std::to_string(kind));
  TLookupSpec s = it->second(kind);
  // Set here once more so that the result carries the requested kind whatever the builder put
  // there.
  s.Kind = kind;
  return s;
}

// Only tax codes are changed: the text is cut at its first parenthesis, undoing the " (type)" that
// TaxCodes added for display, though the space before the parenthesis stays. A value without a
// parenthesis, such as a bare code, comes back as it is.
std::string LookupResultText(int32_t kind, const std::string& keyValue) {
  if (kind != lookup::TaxCodes) return keyValue;
  const size_t paren = keyValue.find('(');
  return paren == std::string::npos ? keyValue : keyValue.substr(0, paren);
}

}  // namespace tb
