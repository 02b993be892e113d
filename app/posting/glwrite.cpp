/*
 * Stores a GL transaction in its own tables and turns its lines and applications into ledger rows.
 * WriteGlTransaction writes the header first, because the record number it yields keys the rows
 * that follow; each line's record number in turn keys that line's applications. PostLineRows and
 * WritePartyRow also serve RepostGlTransaction, so a first write and a later repost build their
 * rows the same way. A rewrite or removal must read the invoices through InvoicesOf before the old
 * rows are unposted, and recompute them only afterwards. No function here begins or commits a
 * transaction, so the order of steps matters only inside the one the caller holds.
 */
#include "app/posting/glwrite.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>

#include "app/helpers/rounding.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/preparedsql.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Shares its parameter names with kUpdateHeader, so WriteHeader can fill either statement from one
// argument list. A column added here needs the same parameter there.
constexpr const char* kInsertHeader =
    "insert into gltran (trantype, trandate, tranno, addref, payee, \"desc\", amt, userrecno, "
    "valerror, entrytype, locked, cancelled, printed, batchno, batchrecno, prnchq, impgid, "
    "compdepn, defglrecno) values (:cTrantype, :dTrandate, :cTranno, :cAddref, :cPayee, :cDesc, "
    ":nAmt, :nUserrecno, :cValerror, :cEntrytype, :lLocked, :lCancelled, :lPrinted, :nBatchno, "
    ":nBatchrecno, :lPrnchq, :cImpgid, :lCompdepn, :nDefglrecno) ";

constexpr const char* kUpdateHeader =
    "update gltran set trantype=:cTrantype, trandate=:dTrandate, tranno=:cTranno, "
    "addref=:cAddref, payee=:cPayee, \"desc\"=:cDesc, amt=:nAmt, userrecno=:nUserrecno, "
    "valerror=:cValerror, entrytype=:cEntrytype, locked=:lLocked, cancelled=:lCancelled, "
    "printed=:lPrinted, batchno=:nBatchno, batchrecno=:nBatchrecno, prnchq=:lPrnchq, "
    "impgid=:cImpgid, compdepn=:lCompdepn, defglrecno=:nDefglrecno where record=:nRecord";

constexpr const char* kInsertLine =
    "insert into gltran2 (gltranrecno, glrecno, \"desc\", debit, credit, taxrecno, taxdebit, "
    "taxcredit, farecno, fatrnrecno, dep4supply, bdrlf, impgoods, bdrcv, cga, ntadj, mt6, "
    "payos2cr, otinadj, oscrinvmt6, otoutadj, isdebit, pvcprint) values (:nGltranrecno, "
    ":nGlrecno, :cDesc, :nDebit, :nCredit, :nTaxrecno, :nTaxdebit, :nTaxcredit, :nFarecno, "
    ":nFatrnrecno, :lDep4supply, :lBdrlf, :lImpgoods, :lBdrcv, :lCga, :lNtadj, :lMt6, "
    ":lPayos2cr, :lOtinadj, :lOscrinvmt6, :lOtoutadj, :lIsdebit, :lPvcprint) ";

constexpr const char* kInsertArpgl =
    "insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, invdate, invamt, amt, "
    "debtor) values (:nGltranrecno, :nGltranrecno2, :nArprecno, :cInvref, :dInvdate, :nInvamt, "
    ":nAmt, :lDebtor) ";

// A table name cannot be a bound parameter, so it is spliced into the text; it comes from the two
// literals here, and the values stay bound.
std::string InsertPartyRowSql(TPartySide side) {
  return std::string("insert into ") + (side == TPartySide::Debtors ? "arledger" : "apledger") +
         " (arprecno, trandate, invref, ref, ckoref, debit, \"left\", trantype, tranrecno, "
         "tranrecno2, userrecno, batchrecno) values (:nArprecno, :dTrandate, :cInvref, :cRef, "
         ":cCkoref, :nDebit, :nLeft, :cTrantype, :nTranrecno, :nTranrecno2, :nUserrecno, "
         ":nBatchrecno) ";
}

const char* SideText(TPartySide side) { return side == TPartySide::Debtors ? "ar" : "ap"; }

// Binds NULL for a date before 1 January 1900, so an unset date of 0 is not stored as a real day.
// The data type is set before the clear so the parameter is still typed as a date-time when it
// holds no value.
void BindDateOrNull(TTabraQuery& q, const char* name, TDateTime date) {
  TTabraParam* p = q.ParamByName(name);
  if (date >= EncodeDate(1900, 1, 1)) {
    p->SetAsDateTime(date);
  } else {
    p->SetDataType(ftDateTime);
    p->Clear();
  }
}

// Returns the record that the lines, applications and ledger rows will name: the given one on an
// update, the new one on an insert.
int32_t WriteHeader(const TGlTransaction& tx, Currency amount) {
  // One list serves both statements. As locked, cancelled and printed are bound to false,
  // rewriting a stored transaction also resets those three flags.
  TSqlArgs args = {{"cTrantype", Variant(tx.Trantype)},
                   {"dTrandate", Variant::FromDate(tx.Date)},
                   {"cTranno", Variant(tx.Number)},
                   {"cAddref", Variant(tx.AddRef)},
                   {"cPayee", Variant(tx.Payee)},
                   {"cDesc", Variant(tx.Desc)},
                   {"nAmt", Variant(amount)},
                   {"nUserrecno", Variant(tx.User)},
                   {"cValerror", Variant(std::string())},
                   {"cEntrytype", Variant(tx.EntryType)},
                   {"lLocked", Variant(false)},
                   {"lCancelled", Variant(false)},
                   {"lPrinted", Variant(false)},
                   {"nBatchno", Variant(tx.BatchNo)},
                   {"nBatchrecno", Variant(tx.Batch)},
                   {"lPrnchq", Variant(tx.PrnChq)},
                   {"cImpgid", Variant(tx.ImpGid)},
                   {"lCompdepn", Variant(tx.CompDepn)},
                   {"nDefglrecno", Variant(tx.DefaultAccount)}};
  // Only the update has a :nRecord parameter, so it is added here and not in the shared list.
  if (tx.Record > 0) {
    args.emplace_back("nRecord", Variant(tx.Record));
    PreparedSql(kUpdateHeader, args).ExecSQL();
    return tx.Record;
  }
  PreparedSql(kInsertHeader, args).ExecSQL();
  // Must directly follow the insert, since it asks for the last record number given out for
  // gltran.
  return PreparedLastAutoIncRecord("gltran");
}

// The invoice groups a transaction's stored applications and GL-sourced party rows name.
using TInvoiceKey = std::tuple<TPartySide, int32_t, std::string>;

// Collects each invoice the stored transaction touches, once, however many applications name it.
// Call it before UnpostGeneralLedger, which deletes the rows read here.
std::set<TInvoiceKey> InvoicesOf(int32_t record) {
  std::set<TInvoiceKey> keys;
  auto q = NewQuery();
  SetQuerySql(*q, "select arprecno, invref, debtor from arpgl where gltranrecno=:nRecord",
              {{"nRecord", Variant(record)}});
  q->Open();
  for (; !q->Eof(); q->Next()) {
    keys.emplace(q->FieldByName("debtor")->AsBoolean() ? TPartySide::Debtors
                                                        : TPartySide::Creditors,
                 q->FieldByName("arprecno")->AsInteger(), q->FieldByName("invref")->AsString());
  }
  // The party ledgers are read as well as arpgl, so an invoice group named only by a posted row
  // still gets recomputed once that row is gone.
  for (TPartySide side : {TPartySide::Debtors, TPartySide::Creditors}) {
    SetQuerySql(*q,
                std::string("select arprecno, invref from ") +
                    (side == TPartySide::Debtors ? "arledger" : "apledger") +
                    " where trantype='GLTRAN' and tranrecno=:nRecord",
                {{"nRecord", Variant(record)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      keys.emplace(side, q->FieldByName("arprecno")->AsInteger(),
                   q->FieldByName("invref")->AsString());
    }
  }
  return keys;
}

// Run this after the old rows are removed; earlier, the remaining amounts would still include
// them.
void Recalc(const std::set<TInvoiceKey>& keys) {
  for (const auto& [side, party, invref] : keys) RecalcInvoiceLeft(party, invref, SideText(side));
}

// Posts up to two ledger rows for a line. For a debit of 100.00 with GST of 6.00, the line's
// account gets a debit of 100.00 and the tax code's account a debit of 6.00.
void PostLineRows(const TGlTransaction& tx, int32_t record, const TGlLine& line) {
  const bool debitSide = GlLineOnDebitSide(line);
  const Currency gst = RoundMoney(line.TaxDebit);
  TGlRow row;
  row.Date = tx.Date;
  row.Number = tx.Number;
  row.AddRef = tx.AddRef;
  // The fallback to the header's text applies to the ledger rows alone; WriteLine stores the
  // line's own description, even when empty.
  row.Desc = line.Desc.empty() ? tx.Desc : line.Desc;
  row.ShortDesc = GlShortDescription(line.Desc, tx.Desc);
  row.TaxCode = line.TaxCode;
  row.TaxDebit = RoundMoney(line.TaxDebit);
  row.TaxCredit = RoundMoney(line.TaxCredit);
  row.Trantype = "GLTRAN";
  row.Tranrecno = record;
  row.Tranrecno2 = -1;  // the column's default: the GL rows name their transaction only
  row.Batch = tx.Batch;
  row.User = tx.User;

  // A line that has only GST skips this row but still goes on to the tax row below.
  if (line.Account > 0 && (line.Debit != Currency{} || line.Credit != Currency{})) {
    TGlRow account = row;
    account.Account = line.Account;
    account.Debit = RoundMoney(line.Debit);
    account.Credit = RoundMoney(line.Credit);
    PostGlRow(account);
  }
  // Tested after rounding, so GST of 0.004 counts as none: it posts nothing and needs no tax code.
  if (gst == Currency{}) return;
  int32_t taxAccount = 0;
  if (line.TaxCode > 0) {
    auto q = NewQuery();
    SetQuerySql(*q, "select glrecno from taxcode where record=:nRecord",
                {{"nRecord", Variant(line.TaxCode)}});
    q->Open();
    // When the tax code has no row, the account stays 0 and ends in the same error as a code
    // without an account.
    if (!q->Eof()) taxAccount = q->FieldByName("glrecno")->AsInteger();
  }
  // A GST amount without an account to carry it would leave the ledger out of balance.
  if (taxAccount <= 0) throw std::runtime_error("Tax code is not valid");
  // Copied from the shared fields and not from the account row, so the line's own debit or credit
  // does not carry over into the GST row.
  TGlRow tax = row;
  tax.Account = taxAccount;
  (debitSide ? tax.Debit : tax.Credit) = gst;
  PostGlRow(tax);
}

// Inserts a new row each time, also on a rewrite, and returns its record for the applications to
// refer to. The statement is held by reference and outlives the call, so every parameter is bound
// here instead of relying on an earlier value.
int32_t WriteLine(int32_t record, const TGlLine& line) {
  TTabraQuery& q = PreparedSql(kInsertLine);
  q.ParamByName("nGltranrecno")->SetAsInteger(record);
  q.ParamByName("nGlrecno")->SetAsInteger(line.Account);
  q.ParamByName("cDesc")->SetAsString(line.Desc);
  q.ParamByName("nDebit")->SetAsBCD(RoundMoney(line.Debit));
  q.ParamByName("nCredit")->SetAsBCD(RoundMoney(line.Credit));
  q.ParamByName("nTaxrecno")->SetAsInteger(line.TaxCode);
  q.ParamByName("nTaxdebit")->SetAsBCD(RoundMoney(line.TaxDebit));
  q.ParamByName("nTaxcredit")->SetAsBCD(RoundMoney(line.TaxCredit));
  q.ParamByName("nFarecno")->SetAsInteger(line.AssetRecord);
  q.ParamByName("nFatrnrecno")->SetAsInteger(line.AssetTranRecord);
  const TGstTypeFlags& g = line.Gst;
  q.ParamByName("lDep4supply")->SetAsBoolean(g.Dep4supply);
  q.ParamByName("lBdrlf")->SetAsBoolean(g.Bdrlf);
  q.ParamByName("lImpgoods")->SetAsBoolean(g.Impgoods);
  q.ParamByName("lBdrcv")->SetAsBoolean(g.Bdrcv);
  q.ParamByName("lCga")->SetAsBoolean(g.Cga);
  q.ParamByName("lNtadj")->SetAsBoolean(g.Ntadj);
  q.ParamByName("lMt6")->SetAsBoolean(g.Mt6);
  q.ParamByName("lPayos2cr")->SetAsBoolean(g.Payos2cr);
  q.ParamByName("lOtinadj")->SetAsBoolean(g.Otinadj);
  q.ParamByName("lOscrinvmt6")->SetAsBoolean(g.Oscrinvmt6);
  q.ParamByName("lOtoutadj")->SetAsBoolean(g.Otoutadj);
  q.ParamByName("lIsdebit")->SetAsBoolean(line.IsDebit);
  q.ParamByName("lPvcprint")->SetAsBoolean(line.PvcPrint);
  q.ExecSQL();
  return PreparedLastAutoIncRecord("gltran2");
}

// The "GLTRAN" open-item row of one application: debit = left = the applied amount.
void WritePartyRow(const TGlTransaction& tx, int32_t record, int32_t lineRecord, TPartySide side,
                   int32_t party, const std::string& invref, Currency amount) {
  // The statement text differs by side, so debtors and creditors each get their own prepared
  // query.
  TTabraQuery& p = PreparedSql(InsertPartyRowSql(side));
  p.ParamByName("nArprecno")->SetAsInteger(party);
  p.ParamByName("dTrandate")->SetAsDateTime(tx.Date);
  p.ParamByName("cInvref")->SetAsString(invref);
  p.ParamByName("cRef")->SetAsString(tx.Number);
  p.ParamByName("cCkoref")->SetAsString(tx.AddRef);
  p.ParamByName("nDebit")->SetAsBCD(amount);
  // Starts equal to the debit. WriteApplication then has the whole invoice group recomputed, while
  // a repost leaves that to its caller.
  p.ParamByName("nLeft")->SetAsBCD(amount);
  p.ParamByName("cTrantype")->SetAsString("GLTRAN");
  p.ParamByName("nTranrecno")->SetAsInteger(record);
  // Names the gltran2 line, unlike the GL rows, which carry -1 here.
  p.ParamByName("nTranrecno2")->SetAsInteger(lineRecord);
  p.ParamByName("nUserrecno")->SetAsInteger(tx.User);
  p.ParamByName("nBatchrecno")->SetAsInteger(tx.Batch);
  p.ExecSQL();
}

// Stores the application, posts it to the party's ledger and then recomputes the invoice. The
// recompute comes last because it must take in the row just posted: an invoice of 100.00 with
// -40.00 applied is left at 60.00.
void WriteApplication(const TGlTransaction& tx, int32_t record, int32_t lineRecord,
                      const TGlApplication& app) {
  // Rounded once, so the arpgl row and the party ledger row hold the same amount.
  const Currency amount = RoundMoney(app.Amount);
  TTabraQuery& a = PreparedSql(kInsertArpgl);
  a.ParamByName("nGltranrecno")->SetAsInteger(record);
  a.ParamByName("nGltranrecno2")->SetAsInteger(lineRecord);
  a.ParamByName("nArprecno")->SetAsInteger(app.Party);
  a.ParamByName("cInvref")->SetAsString(app.InvoiceRef);
  BindDateOrNull(a, "dInvdate", app.InvoiceDate);
  a.ParamByName("nInvamt")->SetAsBCD(RoundMoney(app.InvoiceAmount));
  a.ParamByName("nAmt")->SetAsBCD(amount);
  a.ParamByName("lDebtor")->SetAsBoolean(app.Side == TPartySide::Debtors);
  a.ExecSQL();

  WritePartyRow(tx, record, lineRecord, app.Side, app.Party, app.InvoiceRef, amount);
  RecalcInvoiceLeft(app.Party, app.InvoiceRef, SideText(app.Side));
}

}  // namespace

// The sign of the debit decides first. A debit of -50.00 falls on the credit side, so its GST is
// posted as a credit and stays out of GlTransactionAmount.
bool GlLineOnDebitSide(const TGlLine& line) {
  if (line.Debit > Currency{}) return true;
  if (line.Debit != Currency{} || line.Credit != Currency{}) return false;
  return line.IsDebit;
}

// Header totals, stored lines and posted rows all round through here; rounding one of them
// differently could make them disagree by a cent.
Currency RoundMoney(Currency amount) {
  return Currency::FromExtended(RoundAmount(2, false, amount.ToDouble()));
}

Currency GlTransactionAmount(const TGlTransaction& tx) {
  Currency total;
  for (const TGlLine& line : tx.Lines) {
    total += RoundMoney(line.Debit);
    if (GlLineOnDebitSide(line)) total += RoundMoney(line.TaxDebit);
  }
  return RoundMoney(total);
}

// The header's text is returned whole: the cut, the line-break replacement and the trim apply to a
// line's own text alone.
std::string GlShortDescription(const std::string& lineDesc, const std::string& headerDesc) {
  if (lineDesc.empty()) return headerDesc;
  std::string s = lineDesc.substr(0, 50);
  // The replacement is as long as the CR LF it replaces, so the text stays within 50 characters
  // and the search can resume two places on.
  for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) {
    s.replace(at, 2, "; ");
  }
  // Trimming has to come before the semicolon test: "a" followed by CR LF becomes "a; ", then
  // "a;", then "a".
  s = Trim(s);
  if (!s.empty() && s.back() == ';') s.pop_back();
  return s;
}

// The list includes tables that are read here, such as taxcode for the GST account and expay for
// the number check.
const std::vector<std::string>& GlWriteTables() {
  static const std::vector<std::string> kTables = {
      "gltran", "gltran2", "gledger", "arpgl", "arledger", "apledger", "aledger",
      "asset",  "prefer",  "userlog", "expay", "taxcode", "batch"};
  return kTables;
}

// Writes the header, clears what an earlier write posted, then handles the lines in order. An
// error partway leaves the rows written so far in the caller's transaction.
TGlWritten WriteGlTransaction(const TGlTransaction& tx) {
  TGlWritten written;
  written.Amount = GlTransactionAmount(tx);
  std::set<TInvoiceKey> earlier;
  // Has to be read now, because the unpost below deletes the rows that name these invoices.
  if (tx.Record > 0) earlier = InvoicesOf(tx.Record);
  written.Record = WriteHeader(tx, written.Amount);
  if (tx.Record > 0) {
    UnpostGeneralLedger("GLTRAN", tx.Record, true);
    // WriteApplication recomputes only the invoices in the new applications. Without this step, an
    // invoice dropped by the rewrite would keep the remaining amount it had while the old
    // application stood.
    Recalc(earlier);
  }
  for (const TGlLine& line : tx.Lines) {
    // Runs before WriteLine, so a line with an invalid tax code raises before its gltran2 row is
    // stored.
    PostLineRows(tx, written.Record, line);
    const int32_t lineRecord = WriteLine(written.Record, line);
    // Kept in step with tx.Lines, so LineRecords[i] belongs to line i. A rewrite returns new line
    // records although the header keeps its own.
    written.LineRecords.push_back(lineRecord);
    for (const TGlApplication& app : line.Applications) {
      WriteApplication(tx, written.Record, lineRecord, app);
    }
  }
  return written;
}

// Follows the order of a rewrite: read the invoices, unpost, recompute.
void RemoveGlTransaction(int32_t record) {
  if (record <= 0) return;
  const std::set<TInvoiceKey> invoices = InvoicesOf(record);
  UnpostGeneralLedger("GLTRAN", record, true);
  Recalc(invoices);
  // The unpost leaves the gltran row in place, which a rewrite depends on, so a removal deletes it
  // separately.
  PreparedSql("delete from gltran where record=:nRecord", {{"nRecord", Variant(record)}})
      .ExecSQL();
}

// Loads just the fields that PostLineRows and WritePartyRow use; the rest of the transaction keeps
// its defaults, so it must not be passed to WriteGlTransaction.
void RepostGlTransaction(int32_t record) {
  TGlTransaction tx;
  {
    auto h = NewQuery();
    SetQuerySql(*h,
                "select trandate, tranno, addref, \"desc\", userrecno, batchrecno from gltran where "
                "record=:nRecord",
                {{"nRecord", Variant(record)}});
    h->Open();
    if (h->Eof()) return;
    tx.Record = record;
    tx.Date = h->FieldByName("trandate")->AsDateTime();
    tx.Number = h->FieldByName("tranno")->AsString();
    tx.AddRef = h->FieldByName("addref")->AsString();
    tx.Desc = h->FieldByName("desc")->AsString();
    tx.User = h->FieldByName("userrecno")->AsInteger();
    tx.Batch = h->FieldByName("batchrecno")->AsInteger();
  }
  std::vector<int32_t> lineRecords;
  {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select record, glrecno, \"desc\", debit, credit, taxrecno, taxdebit, taxcredit, "
                "isdebit from gltran2 where gltranrecno=:nRecord order by record",
                {{"nRecord", Variant(record)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      TGlLine line;
      line.Account = q->FieldByName("glrecno")->AsInteger();
      line.Desc = q->FieldByName("desc")->AsString();
      line.Debit = q->FieldByName("debit")->AsCurrency();
      line.Credit = q->FieldByName("credit")->AsCurrency();
      // A stored tax code below 0 is treated as no tax code.
      line.TaxCode = std::max(q->FieldByName("taxrecno")->AsInteger(), 0);
      // GST amounts are loaded only with a tax code, since PostLineRows raises on GST it has no
      // account for. A stored line without a code therefore reposts its account row alone.
      if (line.TaxCode > 0) {
        line.TaxDebit = q->FieldByName("taxdebit")->AsCurrency();
        line.TaxCredit = q->FieldByName("taxcredit")->AsCurrency();
      }
      line.IsDebit = q->FieldByName("isdebit")->AsBoolean();
      tx.Lines.push_back(std::move(line));
      lineRecords.push_back(q->FieldByName("record")->AsInteger());
    }
  }
  for (size_t i = 0; i < tx.Lines.size(); ++i) PostLineRows(tx, record, tx.Lines[i]);
  // The applications, of parties that still exist.
  auto a = NewQuery();
  SetQuerySql(*a,
              "select record, gltranrecno2, arprecno, invref, amt, debtor from arpgl where "
              "gltranrecno=:nRecord order by record",
              {{"nRecord", Variant(record)}});
  a->Open();
  for (; !a->Eof(); a->Next()) {
    const TPartySide side =
        a->FieldByName("debtor")->AsBoolean() ? TPartySide::Debtors : TPartySide::Creditors;
    const int32_t party = a->FieldByName("arprecno")->AsInteger();
    auto p = NewQuery();
    SetQuerySql(*p,
                std::string("select record from ") +
                    (side == TPartySide::Debtors ? "ardata" : "apdata") + " where record=:nRecord",
                {{"nRecord", Variant(party)}});
    p->Open();
    // The party is gone, so there is no ledger to post to; the arpgl row itself stays.
    if (p->Eof()) continue;
    // Uses the line record stored with the application, so the new party row points at the same
    // gltran2 line as before.
    WritePartyRow(tx, record, a->FieldByName("gltranrecno2")->AsInteger(), side, party,
                  a->FieldByName("invref")->AsString(),
                  RoundMoney(a->FieldByName("amt")->AsCurrency()));
  }
}

// Checks both tables because GL transactions and expense payments must not share a reference. Rows
// with a record of 0 or below do not count.
bool GlNumberInUse(const std::string& number) {
  for (const char* table : {"gltran", "expay"}) {
    TTabraQuery& q = PreparedSql(std::string("select record from ") + table + " where tranno=:cTranno and record>0 ",
                                 {{"cTranno", Variant(number)}});
    q.Open();
    const bool used = !q.Eof();
    // The query outlives this call, so it is closed on both paths, after the result has been read.
    q.Close();
    if (used) return true;
  }
  return false;
}

// Each pass takes another number from the series, so numbers found in use are passed over for good
// once the caller commits. The loop ends at the first free one.
std::string DrawGlTransactionNumber(const std::string& trantype) {
  for (;;) {
    std::string number = NextDocumentNumber(trantype);
    if (!GlNumberInUse(number)) return number;
  }
}

}  // namespace tb
