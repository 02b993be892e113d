/*
 * Writes a GL transaction or an expense-claim payment edited in the form to the company tables and
 * posts it. GlTrandLinesOf turns the line working table into structures that carry their
 * identifiers; SaveGlTransaction and SaveExpensePayment take them, each refusing the module codes
 * of the other. Refusals the user can correct are thrown before the first write, and the writes
 * then run inside InCompanyTransaction. The result pairs the identifier of each line with its
 * stored record, so the caller can match new lines, which came in with negative identifiers.
 */
#include "ledger/gltrandsave.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/data/settings.h"
#include "app/posting/assetpost.h"
#include "app/posting/expaypost.h"
#include "app/posting/glpost.h"
#include "app/posting/glwrite.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratypes.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// A column of the current row read as the save takes it: Null reads as 0, "" or false.
const TField* NonNullField(const TDataSet& q, const char* column) {
  // The field is used at once, so the query must contain the column; a null pointer from here
  // means a Null value.
  const TField* f = q.FieldByName(column);
  return f->IsNull() ? nullptr : f;
}
int32_t Int(const TDataSet& q, const char* c) {
  const TField* f = NonNullField(q, c);
  return f == nullptr ? 0 : f->AsInteger();
}
bool Bool(const TDataSet& q, const char* c) {
  const TField* f = NonNullField(q, c);
  return f != nullptr && f->AsBoolean();
}
Currency Money(const TDataSet& q, const char* c) {
  const TField* f = NonNullField(q, c);
  return f == nullptr ? Currency{} : f->AsCurrency();
}

// Reads the row the cursor stands on and does not move it. Applications are not part of the row:
// SaveGlTransaction attaches them later by line identifier.
TGlLine LineOf(const TDataSet& r) {
  TGlLine line;
  line.Account = Int(r, "glrecno");
  const TField* desc = NonNullField(r, "desc");
  line.Desc = desc == nullptr ? std::string() : desc->AsString();
  line.Debit = Money(r, "debit");
  line.Credit = Money(r, "credit");
  line.TaxCode = Int(r, "taxrecno");
  line.TaxDebit = Money(r, "taxdebit");
  line.TaxCredit = Money(r, "taxcredit");
  line.AssetRecord = Int(r, "farecno");
  line.AssetTranRecord = Int(r, "fatrnrecno");
  TGstTypeFlags& g = line.Gst;
  g.Dep4supply = Bool(r, "dep4supply");
  g.Bdrlf = Bool(r, "bdrlf");
  g.Impgoods = Bool(r, "impgoods");
  g.Bdrcv = Bool(r, "bdrcv");
  g.Cga = Bool(r, "cga");
  g.Ntadj = Bool(r, "ntadj");
  g.Mt6 = Bool(r, "mt6");
  g.Payos2cr = Bool(r, "payos2cr");
  g.Otinadj = Bool(r, "otinadj");
  g.Oscrinvmt6 = Bool(r, "oscrinvmt6");
  g.Otoutadj = Bool(r, "otoutadj");
  line.IsDebit = Bool(r, "isdebit");
  line.PvcPrint = Bool(r, "pvcprint");
  return line;
}

// Only the first character of the method is stored, with "N" for an empty one.
std::string EntryTypeOf(const std::string& method) { return method.empty() ? "N" : method.substr(0, 1); }

// The applications of one working table by line identifier, in table order.
std::map<int32_t, std::vector<TGlApplication>> ReadApplications(const std::string& table,
                                                                TPartySide side) {
  std::map<int32_t, std::vector<TGlApplication>> byLine;
  // Without a table there are no applications, so a line on that control account passes the later
  // comparison only if its net amount is zero.
  if (table.empty()) return byLine;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from \"\\memory\\" + table + "\" ");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TGlApplication app;
    app.Side = side;
    app.Party = q->FieldByName("arprecno")->AsInteger();
    app.InvoiceRef = q->FieldByName("invref")->AsString();
    app.InvoiceDate = q->FieldByName("invdate")->IsNull() ? 0 : q->FieldByName("invdate")->AsDateTime();
    app.InvoiceAmount = q->FieldByName("invamt")->AsCurrency();
    app.Amount = q->FieldByName("amt")->AsCurrency();
    // The key is the same identifier GlTrandLinesOf reads, so the applications of lines not stored
    // yet are found by their negative number too.
    byLine[q->FieldByName("gltranrecno2")->AsInteger()].push_back(std::move(app));
  }
  return byLine;
}

// Amounts are rounded one by one, then the sum, to be comparable with the rounded net of the line.
// No list at all counts as zero.
Currency SumOf(const std::vector<TGlApplication>* apps) {
  Currency sum;
  if (apps == nullptr) return sum;
  for (const TGlApplication& a : *apps) sum += RoundMoney(a.Amount);
  return RoundMoney(sum);
}

int32_t PreferInt(const std::string& column) {
  auto q = NewQuery();
  SetQuerySql(*q, "select " + column + " from prefer");
  q->Open();
  // Zero when the table has no row. The control-account tests demand an account above 0, so a zero
  // setting matches no line.
  return q->Eof() ? 0 : q->FieldByName(column)->AsInteger();
}

// Cheque printing is allowed when a line credits the GL account of a cheque-writing bank.
bool CreditsChequeBank(const std::vector<TGlLine>& lines) {
  for (const TGlLine& line : lines) {
    // A line that only debits the bank, such as a deposit, does not count; neither does a line
    // without an account.
    if (line.Credit <= Currency{} || line.Account <= 0) continue;
    auto q = NewQuery();
    SetQuerySql(*q, "select record from cwbank where glrecno=:nGlrecno",
                {{"nGlrecno", Variant(line.Account)}});
    q->Open();
    if (!q->Eof()) return true;
  }
  return false;
}

// The callbacks are optional: a save without a window leaves them unset and runs the same way.
void Say(const TGlTrandSaveInput& in, const std::string& text) {
  if (in.Status) in.Status(text);
}
void Count(const TGlTrandSaveInput& in, int64_t done, int64_t total) {
  if (in.Gauge) in.Gauge(done, total);
}

// A check's refusal: shown as an error (after its warning, when there is one).
ERefusal GlRefusal(const std::string& message, const std::vector<std::string>& field, std::string warning = {}) {
  return ERefusal(message, field, TMsgDlgType::Error, std::move(warning));
}

}  // namespace

const std::vector<std::string>& GlTrandSaveTables() { return GlWriteTables(); }

// Moves the caller's dataset: it starts at the first row and leaves the cursor at the end. The
// order of the rows is kept, and the save relies on it when it reports lines by position.
std::vector<TGlTrandLine> GlTrandLinesOf(TDataSet& lines) {
  std::vector<TGlTrandLine> out;
  for (lines.First(); !lines.Eof(); lines.Next()) out.push_back({Int(lines, "gltranrecno2"), LineOf(lines)});
  return out;
}

// Steps 1 to 5 only read and may refuse; nothing is written until they have passed. The input
// stays unchanged, so what the save decides itself, such as a drawn number or a voucher mark,
// comes back in the result and the form has to take it from there.
TGlTrandSaveResult SaveGlTransaction(const TGlTrandSaveInput& in) {
  // An expense-claim payment lives in expay/expay2, which this save does not write: refused
  // before anything is touched rather than written into the GL transaction tables.
  if (in.Tag != code::GlTransactionsAdd && in.Tag != code::GlTransactionsChange) {
    throw std::invalid_argument("only GL transactions are written here (module code " + std::to_string(in.Tag) + ")");
  }
  const bool adding = in.Tag == code::GlTransactionsAdd;
  // 1. No lines.
  if (in.Lines.empty()) {
    throw GlRefusal("Transaction cannot be saved if there are no details", kGlDateField);
  }
  const TGlTrandHeader& h = in.Header;
  TGlTransaction tx;
  // The record an addition carries in its header is ignored, since it can be a provisional
  // negative number; 0 marks the transaction as new.
  tx.Record = adding ? 0 : h.Record;
  // Settled before the source document is looked up, so the voucher rules follow the type that is
  // really written.
  tx.Trantype = h.Trantype.empty() ? "1" : h.Trantype;
  tx.Date = h.Date;
  // Trimmed first, so a reference of blanks only counts as empty and an addition draws a number
  // for it.
  tx.Number = Trim(h.Number);
  tx.AddRef = h.AddRef;
  tx.Payee = h.Payee;
  tx.Desc = h.Desc;
  tx.User = CurrentUserRecord;
  tx.EntryType = EntryTypeOf(in.EntryMethod);
  tx.BatchNo = h.BatchNo;
  tx.Batch = h.Batch;
  tx.PrnChq = h.PrnChq;
  tx.ImpGid = h.ImpGid;
  tx.CompDepn = h.CompDepn;

  // 2. Verification: voucher marks and the applications of control-account lines.
  Say(in, "Verifying...");
  const std::string srcdoc = GetGlTypeSourceDoc(tx.Trantype);
  const bool voucher = srcdoc == "PC" || srcdoc == "PV";
  const int32_t debtorsControl = PreferInt("defdrctrl");
  const int32_t creditorsControl = PreferInt("defcrctrl");
  auto debtorApps = ReadApplications(in.DebtorApplicationsTable, TPartySide::Debtors);
  auto creditorApps = ReadApplications(in.CreditorApplicationsTable, TPartySide::Creditors);
  std::vector<int32_t> ids;
  int marks = 0;
  // Remembered rather than thrown on the spot, so that voucher and cheque refusals are reported
  // first. Once it is set, later lines are no longer compared, and the message names the side of
  // the first mismatch.
  std::optional<TPartySide> unequal;
  for (size_t i = 0; i < in.Lines.size(); ++i) {
    Count(in, static_cast<int64_t>(i + 1), static_cast<int64_t>(in.Lines.size()));
    // A copy, because applications are attached and the mark may be cleared below without changing
    // the input.
    TGlLine line = in.Lines[i].Line;
    const int32_t id = in.Lines[i].Id;
    if (voucher && line.PvcPrint) ++marks;
    // The sign matters: a debit of 150.00 needs applications adding up to 150.00, a credit of
    // 80.00 needs them to add up to -80.00.
    const Currency net = RoundMoney(line.Debit - line.Credit);
    if (!unequal && line.Account > 0 && line.Account == debtorsControl) {
      auto it = debtorApps.find(id);
      if (SumOf(it == debtorApps.end() ? nullptr : &it->second) != net) {
        unequal = TPartySide::Debtors;
      } else if (it != debtorApps.end()) {
        line.Applications = it->second;
      }
    }
    if (!unequal && line.Account > 0 && line.Account == creditorsControl) {
      auto it = creditorApps.find(id);
      if (SumOf(it == creditorApps.end() ? nullptr : &it->second) != net) {
        unequal = TPartySide::Creditors;
      } else if (it != creditorApps.end()) {
        // Appended, not assigned: if one account serves as both controls, the debtor applications
        // are already on the line.
        line.Applications.insert(line.Applications.end(), it->second.begin(), it->second.end());
      }
    }
    // A mark left from a time when the transaction had a voucher type is not stored under another
    // type.
    if (!voucher) line.PvcPrint = false;
    tx.Lines.push_back(std::move(line));
    // Kept in step with tx.Lines, so that position i means the same line in both after the write.
    ids.push_back(id);
  }
  // 3. Voucher marks: none marks the first credit line; two or more refuse.
  TGlTrandSaveResult result;
  if (voucher && marks > 1) {
    throw GlRefusal(
        "An error has occurred that prevents this transaction from being saved. Please contact "
        "technical support.",
        kGlLinesField,
        std::string("You cannot have more than one credit item designated for printing in the ") +
            (srcdoc == "PC" ? "petty cash" : "payment") + " voucher");
  }
  if (voucher && marks == 0) {
    for (size_t i = 0; i < tx.Lines.size(); ++i) {
      if (tx.Lines[i].Credit > Currency{}) {
        tx.Lines[i].PvcPrint = true;
        // The zero-based position, from which the caller can tell the line that was marked for it.
        // With no credit line it keeps its initial value.
        result.PvcMarkedLine = static_cast<int>(i);
        break;
      }
    }
  }
  // 4. Cheque printing needs a credit to a cheque-writing bank's account and a payee.
  if (tx.PrnChq) {
    if (!CreditsChequeBank(tx.Lines)) {
      throw GlRefusal(
          "Cheque printing is enabled for this transaction but there are no related bank "
          "accounts available",
          kGlDateField);
    }
    if (Trim(tx.Payee).empty()) {
      throw GlRefusal(
          "Cheque printing is enabled for this transaction but the payee field is blank",
          kGlDateField);
    }
  }
  // 5. Applications that do not add up to their line.
  if (unequal) {
    throw GlRefusal(std::string("Amounts for invoice application(s) and ") +
                             (*unequal == TPartySide::Debtors ? "debtors'" : "creditors'") +
                             " control account not equal",
                         kGlDateField);
  }

  // 6.-14. One transaction: numbering, header, lines, applications, user log.
  Say(in, "Saving data...");
  const std::string code = Trim(in.DefaultGlCode);
  tx.DefaultAccount = code.empty() ? 0 : FindRecordByCode(code, "glac", 0);
  InCompanyTransaction(GlTrandSaveTables(), [&] {
    // Drawn only now, after the last check that can refuse, so a refused save uses up no number.
    if (adding && tx.Number.empty()) {
      tx.Number = DrawGlTransactionNumber(tx.Trantype);
      result.NumberAssigned = true;
    }
    if (!adding) Say(in, "Removing previous data...");
    // The assets the earlier version named get their balances again after the rewrite.
    std::vector<int32_t> earlierAssets;
    // Has to run before WriteGlTransaction replaces the lines. If a line moves from asset 7 to
    // asset 9, only this list still knows 7, whose balance must be worked out again too.
    if (!adding) {
      auto q = NewQuery();
      SetQuerySql(*q, "select farecno from gltran2 where gltranrecno=:n and farecno>0", {{"n", Variant(tx.Record)}});
      q->Open();
      for (; !q->Eof(); q->Next()) earlierAssets.push_back(q->Fields()[0]->AsInteger());
    }
    Say(in, "Saving current data...");
    const TGlWritten written = WriteGlTransaction(tx);
    PostGlTransactionAssets(written.Record, earlierAssets);
    result.Record = written.Record;
    result.Amount = written.Amount;
    for (size_t i = 0; i < ids.size(); ++i) {
      // Relies on the write returning one record per line in the order of tx.Lines: identifier -3
      // in second place is paired with the second record.
      result.LineRecords.emplace_back(ids[i], written.LineRecords[i]);
    }
    const std::string module = in.CurrentTranType == "ASSTRAN" ? "Asset Transactions"
                                                                 : "GL Transactions";
    // Uses tx.Number, not the header's number, so a number drawn in this save appears in the log.
    WriteUserLog(std::string(adding ? "Add" : "Change") + " " + module,
                 adding ? "ADD" : "CHANGE", tx.Number);
  });
  result.Reference = tx.Number;
  // Reached on success only; after an exception the last status text and gauge position remain for
  // the caller to clear.
  Say(in, "");
  Count(in, 0, 1);
  return result;
}

const std::vector<std::string>& ExpensePaymentSaveTables() {
  static const std::vector<std::string> tables = [] {
    // The posting's list is extended because this save also frees claim lines in exclaim2 and
    // writes a log entry.
    std::vector<std::string> t = ExpensePaymentPostingTables();
    for (const char* more : {"exclaim2", "userlog", "glac"}) t.emplace_back(more);
    return t;
  }();
  return tables;
}

// Lines are updated in place because the claim link sits in the line's own row. Take taxi 100.00,
// parking 50.00 and bank 150.00, changed to taxi 120.00 and bank 120.00 with parking removed: two
// rows are updated, the parking claim is set free and its row deleted, and the payment amount
// becomes 120.00.
TGlTrandSaveResult SaveExpensePayment(const TGlTrandSaveInput& in) {
  if (in.Tag != code::ExpenseClaimPaymentsChange) {
    throw std::invalid_argument("only the change of an expense-claim payment is written here (module code " +
                                std::to_string(in.Tag) + ")");
  }
  if (in.Lines.empty()) {
    throw GlRefusal("Transaction cannot be saved if there are no details", kGlDateField);
  }
  const TGlTrandHeader& h = in.Header;
  const int32_t record = h.Record;
  const std::string number = Trim(h.Number);
  TGlTrandSaveResult result;
  Say(in, "Saving data...");
  InCompanyTransaction(ExpensePaymentSaveTables(), [&] {
    const TSqlArgs header{{"nRecord", Variant(record)}};
    std::map<int32_t, int32_t> stored;  // line record -> its claim line
    {
      auto q = NewQuery();
      // Read before any line is written, so that the lines taken out can be told from the kept
      // ones afterwards.
      SetQuerySql(*q, "select record, exclaim2recno from expay2 where gltranrecno=:nRecord", header);
      q->Open();
      for (; !q->Eof(); q->Next()) {
        const TField* claim = q->FieldByName("exclaim2recno");
        stored[q->FieldByName("record")->AsInteger()] = claim->IsNull() ? 0 : claim->AsInteger();
      }
    }
    {
      auto q = NewQuery();
      SetQuerySql(*q, "select record from expay where record=:nRecord", header);
      q->Open();
      // Checked up front, since an update that matches no row reports nothing and the lines would
      // be written without a header.
      if (q->Eof()) throw std::runtime_error("the payment is no longer there");
    }
    Say(in, "Removing previous data...");
    // Only the ledger rows: the lines stay, each to be rewritten in place with its claim link.
    RunSql("delete from gledger where trantype='EXPAY' and tranrecno=:nRecord", header);
    Say(in, "Saving current data...");
    std::set<int32_t> kept;
    Currency total;
    for (size_t i = 0; i < in.Lines.size(); ++i) {
      Count(in, static_cast<int64_t>(i + 1), static_cast<int64_t>(in.Lines.size()));
      const TGlLine& line = in.Lines[i].Line;
      const int32_t id = in.Lines[i].Id;
      const Currency debit = RoundMoney(line.Debit), credit = RoundMoney(line.Credit);
      TSqlArgs values{{"nGlrecno", Variant(line.Account)},
                      {"cDesc", Variant(line.Desc)},
                      {"nDebit", Variant(debit)},
                      {"nCredit", Variant(credit)},
                      {"nGltranrecno", Variant(record)}};
      int32_t lineRecord = 0;
      // Only a stored line of this very payment is updated, and only once. A negative identifier,
      // a record of another payment or a second line with the same identifier is inserted as a new
      // row.
      if (id > 0 && stored.contains(id) && !kept.contains(id)) {
        values.push_back({"nRecord", Variant(id)});
        // The claim link is deliberately absent from the list of columns; that is how it survives
        // the change.
        RunSql("update expay2 set glrecno=:nGlrecno, \"desc\"=:cDesc, debit=:nDebit, credit=:nCredit, valerror='' "
               "where record=:nRecord and gltranrecno=:nGltranrecno",
               values);
        lineRecord = id;
      } else {
        // A line added in the form has no claim behind it, so no link is set.
        RunSql("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit, valerror) values "
               "(:nGltranrecno, :nGlrecno, :cDesc, :nDebit, :nCredit, '')",
               values);
        // Has to come straight after the insert, before another row is added to this table.
        lineRecord = LastAutoIncRecord("expay2");
      }
      kept.insert(lineRecord);
      result.LineRecords.emplace_back(id, lineRecord);
      // Debits only: the amount paid is one side of the entry, while debits less credits would
      // give 0 for a balanced payment.
      total += debit;
    }
    // Lines taken out of the payment: their claim lines may be paid again.
    for (const auto& [line, claim] : stored) {
      if (kept.contains(line)) continue;
      // A line without a claim, such as the bank line, has nothing to free.
      if (claim > 0) {
        // The second condition leaves a claim alone that no longer points to this payment; -1
        // means not paid by any.
        RunSql("update exclaim2 set epvrecno=-1 where record=:nClaim and epvrecno=:nRecord",
               {{"nClaim", Variant(claim)}, {"nRecord", Variant(record)}});
      }
      RunSql("delete from expay2 where record=:nLine", {{"nLine", Variant(line)}});
    }
    total = RoundMoney(total);
    // A blank type becomes "2" here, not the "1" of GL transactions. The amount comes from the
    // lines just written, and the old validation error and printed flag are reset.
    RunSql("update expay set trantype=:cTrantype, trandate=:dTrandate, tranno=:cTranno, addref=:cAddref, "
           "payee=:cPayee, \"desc\"=:cDesc, userrecno=:nUserrecno, valerror='', entrytype=:cEntrytype, amt=:nAmt, "
           "printed=False where record=:nRecord",
           {{"cTrantype", Variant(h.Trantype.empty() ? std::string("2") : h.Trantype)},
            {"dTrandate", Variant::FromDate(h.Date)},
            {"cTranno", Variant(number)},
            {"cAddref", Variant(h.AddRef)},
            {"cPayee", Variant(h.Payee)},
            {"cDesc", Variant(h.Desc)},
            {"nUserrecno", Variant(CurrentUserRecord)},
            {"cEntrytype", Variant(EntryTypeOf(in.EntryMethod))},
            {"nAmt", Variant(total)},
            {"nRecord", Variant(record)}});
    // Must follow the header and line updates, because the posting is handed just the record. A
    // payment without a number stays out of the ledger: its old rows were deleted above and no new
    // ones are made.
    if (!number.empty()) PostExpensePayment(record);
    WriteUserLog("Change Expense Claims", "CHANGE", number);
    result.Record = record;
    result.Amount = total;
  });
  result.Reference = number;
  Say(in, "");
  Count(in, 0, 1);
  return result;
}

}  // namespace tb::ledger
