/*
 * Checks a company's stored documents and ledgers and leaves what it finds in three places:
 * verdict texts in the valerror column of the checked rows, rows of the valerror table, and lines
 * of the run log. ValidateLedgers opens a work scope and hands over to TValidator, whose Run
 * clears the old findings first and then takes the steps the switches allow, from orphans and
 * single documents to totals compared between ledgers. Steps that walk records gather their writes
 * in one batched transaction per walk, committed before the step's log line is finished. The steps
 * share errors_, which becomes the return value, so true means that faults were found.
 */
#include "maintenance/ledgervalidate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/checks/docverify.h"
#include "app/checks/fieldread.h"
#include "app/checks/glvalidate.h"
#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "maintenance/rebuildrules.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

using checks::F;
using checks::Int;
using checks::Money;
using checks::Round2;
using checks::Text;

// Drops the sign so that amounts can be compared by size alone: a GL line with credit 120.00 has
// debit minus credit of -120.00 and is compared as 120.00.
Currency Abs(Currency c) { return c < Currency{} ? -c : c; }

// Runs a statement (or script) on a query of its own; the rows it changed.
int32_t Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
  // TaxCodes uses this as its number of faulty rows, so the where clause of the statement decides
  // what is counted.
  return q->RowsAffected();
}
// A column of the first row as Currency (0 for no row or a null sum).
Currency MoneyOf(TTabraQuery& q, const std::string& column) {
  // A sum over no rows still returns one row, holding null, so the end-of-data test alone would
  // not catch an empty ledger.
  if (q.Eof() || q.FieldByName(column)->IsNull()) return Currency{};
  return q.FieldByName(column)->AsCurrency();
}
// Whether the first column of the select's first row holds a non-blank text.
bool HasText(const std::string& sql, int32_t record) {
  // The record is bound as :n, so the select passed in must use that parameter name.
  auto q = ScopeSelect(sql, {{"n", Variant(record)}});
  // A missing row and a row whose text is blank both give false, so callers treat a deleted master
  // record and one without a code alike.
  return !q->Eof() && !Trim(q->Fields()[0]->AsString()).empty();
}

// Returns the table already open and owned by the caller. The walks that call FindKey on a detail
// table must pass the index whose key is the parent record, because the lookup and the row order
// both depend on it.
std::unique_ptr<TTabraTable> OpenTable(const std::string& name, const std::string& index = {}) {
  auto t = std::make_unique<TTabraTable>();
  t->SetDatabaseName("MyData");
  t->SetTableName(name);
  if (!index.empty()) t->SetIndexName(index);
  t->Open();
  return t;
}

// The verdict edited into the row the table stands on, among the walk's writes, unless the row
// holds it already.
void SetVerdict(TTabraTable& table, const std::string& message, TCompanyBatchedTransaction& writes) {
  // A row that already holds the text is left alone, so a sound row with an empty verdict costs no
  // write on a walk over many records.
  if (Text(table, "valerror") == message) return;
  // Edit, assignment and Post go together inside Run so that the whole change of the row belongs
  // to the walk's transaction.
  writes.Run([&] {
    table.Edit();
    F(table, "valerror").SetAsString(message);
    table.Post();
  });
}

// The writes of one walk over many rows (verdicts, rows of valerror) go in transactions over the
// walk's tables and valerror, one for many writes instead of a commit each: a transaction starts
// at a walk's first write and is committed after this many writes, once it has been open this
// long (the writers of other workstations, which a validation does not keep out, wait no longer)
// and at the walk's end.
constexpr int kWritesPerCommit = 1000;
constexpr std::chrono::milliseconds kWritesHeldAtMost{250};

// Callers list the tables whose rows SetVerdict will edit. The valerror table is added here
// because the walks also add their error rows through the same transaction; Orphans, which edits
// no document, passes an empty list.
TCompanyBatchedTransaction WalkWrites(std::vector<std::string> tables) {
  tables.emplace_back("valerror");
  return TCompanyBatchedTransaction(std::move(tables), kWritesPerCommit, kWritesHeldAtMost);
}

// The shared error-list table, re-read after the rows changed behind it.
void RefreshErrorTable() {
  // Nothing happens when the data module does not exist, has no such table or has it closed, so a
  // run does not depend on the error list being open.
  if (TTabraTable* table = dtaMod != nullptr ? dtaMod->FindTable("tblValerror") : nullptr;
      table != nullptr && table->Active()) {
    table->Refresh();
  }
}

// A walk over n rows moves the gauge at most once per percent.
class TGaugeWalk {
 public:
  // The constructor sets the gauge's range and the destructor ends it, so the gauge is also
  // released when a walk is left by an exception.
  TGaugeWalk(TRunLog& log, int64_t rows) : log_(log), rows_(rows) { log_.Gauge("max", rows); }
  void Step() {
    ++done_;
    // The product is taken in 64 bits before the division, and an empty table counts as 100
    // percent instead of dividing by zero. With 250 rows, row 1 gives 0 and moves the gauge, row 2
    // gives 0 again and does not, row 3 gives 300 / 250 = 1 and does.
    const int64_t percent = rows_ > 0 ? done_ * 100 / rows_ : 100;
    if (percent != shown_) {
      shown_ = percent;
      log_.Gauge("prg", done_);
    }
  }
  ~TGaugeWalk() { log_.Gauge("done", 0); }

 private:
  TRunLog& log_;
  // Starting at -1 makes the first step differ from any real percentage, so the gauge moves at
  // once even when that step is still at 0 percent.
  int64_t rows_, done_ = 0, shown_ = -1;
};

// Holds one validation run. The log and the switches are kept as references and must outlive the
// object, and errors_ is not reset, so a second run needs a new object.
class TValidator {
 public:
  TValidator(TRunLog& log, const TValidationSwitches& on) : log_(log), on_(on) {}
  bool Run(bool afterRebuild);

 private:
  // A step's line finished with its suffix; the run's flag follows the count.
  void Finish(int32_t errors, const std::string& suffix) {
    // The flag is set and not cleared here, so a clean step after a faulty one does not hide the
    // earlier fault.
    if (errors > 0) errors_ = true;
    log_.FinishLine(suffix);
  }
  void Finish(int32_t errors) { Finish(errors, ErrorSuffix(errors)); }
  // A whole-ledger fault: its own log line and a "MISC" row.
  void LedgerFault(const std::string& logText, const std::string& message) {
    // Call this after Finish: it adds a log line of its own, which would otherwise come between
    // the step's opening text and its suffix. Record 0 and the blank number stand for a fault that
    // belongs to no single document.
    errors_ = true;
    log_.AddLine("<ERROR> " + logText);
    AddValidationError("MISC", 0, "", message);
  }

  void Clear();
  void Orphans();
  void Documents();
  void DebtorConsignments(bool sales);
  void CreditorConsignments(const std::string& kind);
  // The documents of one consignment table and their lines: the party (badParty when its code is
  // gone), the number (blankNumber when blank; not checked when blankNumber is ""), the date and
  // each line's stock code and quantity, then lineFault's own check of the line.
  void ConsignmentDocuments(const std::string& table, const std::string& label, const std::string& partyTable,
                            const std::string& badParty, const std::string& blankNumber,
                            const std::function<std::string(TTabraTable& line)>& lineFault);
  void TaxCodes();
  void GlTransactions();
  std::string GlHeaderMessage(TTabraTable& tran);
  std::string GlLineMessage(TTabraTable& tran, TTabraTable& line);
  void PartyLedger(bool debtors);
  void StockQuantities();
  void StockCodes();
  void OpeningStock();
  void OpeningStockMovements();
  void GlOpenings();
  void PartyOpenings(bool debtors);
  void GeneralLedger();

  TRunLog& log_;
  const TValidationSwitches& on_;
  bool errors_ = false;
};

bool TValidator::Run(bool afterRebuild) {
  log_.Status("Validating...");
  if (afterRebuild) log_.AddLine("");
  // Clearing must come before the other steps, because they add rows to valerror and rewrite
  // verdicts; done later it would wipe out findings of this same run.
  Clear();
  Orphans();
  Documents();
  // The consignment steps check the separate sale, return and receipt tables. Debtors' deliveries
  // in consign are covered by Documents instead.
  if (on_.Csn) {
    DebtorConsignments(true);
    DebtorConsignments(false);
  }
  if (on_.Csnc) {
    for (const char* kind : {"receipts", "sales", "returns"}) CreditorConsignments(kind);
  }
  if (on_.Gst) TaxCodes();
  if (on_.Gl) GlTransactions();
  if (on_.Dl) PartyLedger(true);
  if (on_.Cl) PartyLedger(false);
  StockQuantities();
  StockCodes();
  OpeningStock();
  OpeningStockMovements();
  GlOpenings();
  if (on_.Dl) PartyOpenings(true);
  if (on_.Cl) PartyOpenings(false);
  if (on_.Gl) GeneralLedger();
  // The screen's error list depends on the rows now in valerror, while the return value comes from
  // the counts the steps gave to Finish.
  auto rows = ScopeSelect("select count(*) as nCount from valerror");
  log_.ErrorListChanged(rows->FieldByName("nCount")->AsInteger() > 0);
  return errors_;
}

void TValidator::Clear() {
  log_.AddLine("Clearing validation messages...");
  log_.QueryProgress(true);
  auto q = NewQuery();
  // The callback forwards the percentage of the running statement to the log, between the two
  // QueryProgress calls that switch this display on and off.
  q->OnQueryProgress = [this](TDataSet&, int percent, bool&) { log_.StatementProgress(percent); };
  SetQuerySql(*q, ClearValidationSql(on_.Csn));
  // One transaction over every table it clears: one commit at the end instead of the commits a
  // statement of its own makes every few rows.
  std::vector<std::string> tables = VerdictTables(on_.Csn);
  tables.emplace_back("valerror");
  InCompanyTransaction(tables, [&] { q->ExecSQL(); });
  log_.QueryProgress(false);
  // Refreshed after the transaction has ended, so an open error list shows the emptied table and
  // not the previous run's rows.
  RefreshErrorTable();
  log_.FinishLine("");
}

// The documents that must belong to a batch of their module.
struct TOrphanKind {
  const char* Text;
  const char* Header;
  const char* Number;
  const char* Module;
  bool TValidationSwitches::*Switch;  // null: always
};
// Each row pairs a header table with the module its batch must have and the column that holds its
// number, which is tranno in some tables and invno in others. The header's table name also serves
// as the label of the valerror row.
constexpr TOrphanKind kOrphanKinds[] = {
    {"general ledger", "gltran", "tranno", "GT", nullptr},
    {"debtors' invoice", "sales", "invno", "DI", &TValidationSwitches::Dl},
    {"debtors' credit note", "arcn", "invno", "DC", &TValidationSwitches::Dl},
    {"debtors' debit note", "ardn", "invno", "DD", &TValidationSwitches::Dl},
    {"creditors' invoice", "apinv", "invno", "CI", &TValidationSwitches::Cl},
    {"creditors' credit note", "apcn", "invno", "CC", &TValidationSwitches::Cl},
    {"creditors' debit note", "apdn", "invno", "CD", &TValidationSwitches::Cl},
    {"debtors' consignment", "consign", "invno", "DN", &TValidationSwitches::Csn},
    {"stock adjustment", "stokadj", "tranno", "SA", &TValidationSwitches::Sl},
};

void TValidator::Orphans() {
  for (const TOrphanKind& k : kOrphanKinds) {
    // The null test has to come first, since applying a null member pointer to the switches is
    // undefined behaviour.
    if (k.Switch != nullptr && !(on_.*k.Switch)) continue;
    log_.AddLine(std::string("Checking for orphaned ") + k.Text + " transactions...");
    // The batch must exist and also belong to the document's module: a row of sales that points to
    // a batch of module DC is reported as an orphan although that batch is there.
    auto q = ScopeSelect(std::string("select record, ") + k.Number + " from " + k.Header +
                        " where not batchrecno in (select record from batch where module=:cModule)",
                    {{"cModule", Variant(std::string(k.Module))}});
    int32_t errors = 0;
    // No verdict is written on the documents themselves, so the transaction needs no table besides
    // valerror.
    TCompanyBatchedTransaction writes = WalkWrites({});
    for (; !q->Eof(); q->Next()) {
      writes.Run([&] {
        AddValidationError(k.Header, q->FieldByName("record")->AsInteger(), q->FieldByName(k.Number)->AsString(),
                           "Orphaned transaction found");
      });
      ++errors;
    }
    writes.Commit();
    Finish(errors);
  }
}

// Describes a kind of document for the Documents walk: its log text, its header, detail and party
// tables, the kind passed to the verifier and the side that decides which module switch applies.
struct TDocumentKind {
  const char* Text;
  const char* Header;
  const char* Lines;
  const char* Party;
  TDocKind Kind;
  bool DebtorSide;
};
// Party has to name a table that exists in each row, because Documents opens it before it verifies
// anything; the stock adjustment names apdata for this.
constexpr TDocumentKind kDocumentKinds[] = {
    {"debtors' invoice", "sales", "salesdet", "ardata", TDocKind::Invoice, true},
    {"debtors' credit note", "arcn", "arcn2", "ardata", TDocKind::ArCreditNote, true},
    {"debtors' debit note", "ardn", "ardn2", "ardata", TDocKind::ArDebitNote, true},
    {"debtors' consignment", "consign", "consign2", "ardata", TDocKind::Consignment, true},
    {"creditors' invoice", "apinv", "apinv2", "apdata", TDocKind::ApInvoice, false},
    {"creditors' credit note", "apcn", "apcn2", "apdata", TDocKind::ApCreditNote, false},
    {"creditors' debit note", "apdn", "apdn2", "apdata", TDocKind::ApDebitNote, false},
    {"stock adjustment", "stokadj", "stokadj2", "apdata", TDocKind::StockAdjust, false},
};

void TValidator::Documents() {
  for (const TDocumentKind& k : kDocumentKinds) {
    // Stock adjustments are checked whatever the switches say, and consignments need both the
    // debtors' and the consignment switch. The remaining kinds follow the switch of their side.
    const bool runs = k.Kind == TDocKind::StockAdjust ? true
                      : k.Kind == TDocKind::Consignment ? on_.Dl && on_.Csn
                      : k.DebtorSide                    ? on_.Dl
                                                        : on_.Cl;
    if (!runs) continue;
    log_.AddLine(std::string("Validating ") + k.Text + "s...");
    auto party = OpenTable(k.Party);
    auto header = OpenTable(k.Header);
    auto lines = OpenTable(k.Lines);
    int32_t errors = 0;
    TGaugeWalk gauge(log_, header->RecordCount());
    TCompanyBatchedTransaction writes = WalkWrites({k.Header, k.Lines});
    // One TVerifyRun serves all documents of a kind. It is declared after the batched transaction
    // because its Writes callback holds a reference to it, and locals are destroyed in reverse
    // order.
    TVerifyRun run;  // the lookups and statements of the kind's documents
    run.Writes = [&writes](const std::function<void()>& write) { writes.Run(write); };
    for (header->First(); !header->Eof(); header->Next()) {
      // A document without a batch record is passed over here; it still moves the gauge.
      if (Int(*header, "batchrecno") >= 1) {
        VerifyDocumentOnRebuild(*party, *header, *lines, errors, k.Text, k.Kind, k.DebtorSide, run);
      }
      // Called for each document, also one that wrote nothing, so that the time limit on an open
      // transaction is looked at between writes and not just when the next fault turns up.
      writes.Tick();
      gauge.Step();
    }
    writes.Commit();
    Finish(errors);
  }
}

void TValidator::DebtorConsignments(bool sales) {
  const std::string kind = sales ? "sales" : "returns";
  const std::string prefix = sales ? "csnsale" : "csnretn";
  log_.AddLine("Validating debtors' consignment " + kind + "...");
  // The detail table's name is the header's with "2" added, as in csnsale and csnsale2, so a
  // single prefix is enough for both.
  ConsignmentDocuments(prefix, sales ? "CSNS" : "CSNR", "ardata", "Debtor's code is not valid",
                       std::string("Consignment ") + (sales ? "sales" : "return") + " number is blank",
                       [](TTabraTable& line) -> std::string {
                         // The line must point to a delivery in consign that has a number. A
                         // deleted delivery and one with a blank number give the same message.
                         if (!HasText("select invno from consign where record=:n", Int(line, "csnrecno"))) {
                           return "Consignment number is not valid";
                         }
                         return {};
                       });
}

void TValidator::CreditorConsignments(const std::string& kind) {
  // Any kind other than receipts or returns is taken as sales, so the strings here must match
  // those in Run exactly.
  const bool receipts = kind == "receipts", returns = kind == "returns";
  const std::string table = receipts ? "csncrct" : returns ? "csncret" : "csncsal";
  log_.AddLine("Validating creditors' consignment " + kind + "...");
  // The consignment sales carry no number of their own to check.
  ConsignmentDocuments(table, receipts ? "CSNCRCT" : returns ? "CSNCR" : "CSNCS", "apdata",
                       "Creditor's code is not valid",
                       receipts || returns
                           ? std::string("Consignment ") + (receipts ? "receipt" : "return") + " number is blank"
                           : std::string(),
                       [receipts](TTabraTable& line) -> std::string {
                         if (receipts) {
                           // A receipt line may be used up completely but not beyond: with 10
                           // received, 8 sold and 3 returned the excess is 8 + 3 - 10 = 1 and the
                           // line fails, while 7 sold and 3 returned gives 0 and passes.
                           const Currency over =
                               Money(line, "qtysold") + Money(line, "qtyretn") - Money(line, "qty");
                           if (over > Currency{}) {
                             return "Quantity sold and returned is more than quantity consigned by " +
                                    FloatToStr(over.ToExtended(), DefaultFormatSettings());
                           }
                         } else if (!HasText("select tranno from csncrct where record=:n", Int(line, "csnrecno"))) {
                           return "Consignment number is not valid";
                         }
                         return {};
                       });
}

void TValidator::ConsignmentDocuments(const std::string& table, const std::string& label,
                                      const std::string& partyTable, const std::string& badParty,
                                      const std::string& blankNumber,
                                      const std::function<std::string(TTabraTable& line)>& lineFault) {
  auto header = OpenTable(table);
  // Opened on the salerecno index, which both the FindKey below and the grouping of a document's
  // lines rely on.
  auto lines = OpenTable(table + "2", "salerecno");
  int32_t errors = 0;
  TGaugeWalk gauge(log_, header->RecordCount());
  TCompanyBatchedTransaction writes = WalkWrites({table, table + "2"});
  // The gauge and the transaction's time check stand in the loop header so that the continue for
  // cancelled documents still reaches them.
  for (header->First(); !header->Eof(); header->Next(), gauge.Step(), writes.Tick()) {
    // A cancelled document is not checked. Any verdict it holds is emptied, and it gets no
    // valerror row.
    if (F(*header, "cancelled").AsBoolean()) {
      SetVerdict(*header, "", writes);
      continue;
    }
    const int32_t record = Int(*header, "record");
    const std::string number = Text(*header, "tranno");
    std::string message;
    // The header tests stop at the first fault, so a document with an unknown party and a blank
    // date reports the party alone, and its lines are not visited until the header is right.
    if (!HasText("select arpcode from " + partyTable + " where record=:n", Int(*header, "arprecno"))) {
      message = badParty;
    } else if (!blankNumber.empty() && number.empty()) {
      message = blankNumber;
    } else if (F(*header, "date").IsNull()) {
      message = "Date is blank";
    } else if (!lines->FindKey({Variant(record)})) {
      message = "No details found";
    } else {
      bool failed = false;
      // With the index in salerecno order a document's lines are adjacent, so the first line of
      // another document ends the loop.
      for (; !lines->Eof() && Int(*lines, "salerecno") == record; lines->Next()) {
        std::string lineMessage;
        if (!HasText("select code from stokdat where record=:n", Int(*lines, "stkrecno"))) {
          lineMessage = "Stock code in detail section is not valid";
        } else if (Money(*lines, "qty") <= Currency{}) {
          lineMessage = "Quantity in detail section is zero or negative";
        } else {
          lineMessage = lineFault(*lines);
        }
        // Written for sound lines too, with an empty text, so that an old verdict does not remain
        // on a line that now passes.
        SetVerdict(*lines, lineMessage, writes);
        // The loop goes on after a fault, so each bad line of the document gets its own verdict.
        failed = failed || !lineMessage.empty();
      }
      if (failed) message = "Errors found in body section";
    }
    SetVerdict(*header, message, writes);
    // Counts documents, not lines: three bad lines in one receipt give one error and one row in
    // valerror, with the details left on the lines.
    if (!message.empty()) {
      ++errors;
      writes.Run([&] { AddValidationError(label, record, number, message); });
    }
  }
  writes.Commit();
  Finish(errors);
}

// Works with set updates instead of a walk. The verdicts go on the tax code rows, while valerror
// gets at most one row for bad GL codes and one for bad rates, however many codes are affected.
void TValidator::TaxCodes() {
  log_.AddLine("Validating GST tax code table...");
  int32_t errors = Exec("update taxcode set valerror='Invalid GL code' where not glrecno in "
                          "(select record from glac) ");
  if (errors > 0) AddValidationError("MISC", 0, "", "Invalid GL code(s) found in GST code table");
  auto prefer = ScopeSelect("select gstrate, flatgstrate from prefer");
  // Codes already marked for their GL account are left out by the valerror test, so no code is
  // counted twice. A rate passes if it is 0, the general rate, or the flat rate on a code flagged
  // as flat: with rates 6 and 4 in prefer, a code at 4 without the flag fails.
  const int32_t badRates = Exec(
      "update taxcode set valerror='Rate is not valid' where valerror='' and not (rate=0 or "
      "(isflatrate and rate=:nFlat) or rate=:nRate)",
      {{"nFlat", Variant(MoneyOf(*prefer, "flatgstrate"))},
       {"nRate", Variant(MoneyOf(*prefer, "gstrate"))}});
  if (badRates > 0) AddValidationError("MISC", 0, "", "Invalid rate(s) found in GST code table");
  Finish(errors + badRates);
}

// Returns the first fault of the header, or an empty text if there is none. GlTransactions looks
// at the lines only in the second case.
std::string TValidator::GlHeaderMessage(TTabraTable& tran) {
  if (F(tran, "trandate").IsNull()) return "Date is blank";
  {
    auto batch = ScopeSelect("select startdate, enddate from batch where record=:n",
                        {{"n", Variant(Int(tran, "batchrecno"))}});
    // A missing batch is no fault here, since Orphans reports it. With a batch, the start and end
    // dates themselves are still allowed.
    if (!batch->Eof()) {
      const TDateTime d = F(tran, "trandate").AsDateTime();
      if (d < batch->FieldByName("startdate")->AsDateTime() ||
          d > batch->FieldByName("enddate")->AsDateTime()) {
        return "Date is not within the allowed batch dates";
      }
    }
  }
  const std::string tranno = Text(tran, "tranno");
  if (tranno.empty()) return "Transaction number is blank";
  auto count = ScopeSelect("select count(tranno) as nCount from gltran where tranno=:cTranno ",
                      {{"cTranno", Variant(F(tran, "tranno").AsString())}});
  // The count includes the transaction being checked, so 1 is the normal result and 2 means that
  // another one has the same number. Cancelled transactions are counted as well, as the query does
  // not exclude them.
  if (count->FieldByName("nCount")->AsInteger() >= 2) return "Duplicate transaction number found";
  if (Text(tran, "desc").empty()) return "Description is blank";
  if (Money(tran, "amt") < Currency{}) return "Amount is negative";
  return {};
}

// Returns the first fault of one line, or an empty text. The later tests build on the earlier
// ones: once both amounts are known to be non-negative and not both filled, the net amount below
// is simply the one that is filled.
std::string TValidator::GlLineMessage(TTabraTable& tran, TTabraTable& line) {
  const Currency debit = Money(line, "debit"), credit = Money(line, "credit");
  const int32_t gl = Int(line, "glrecno");
  if (gl < 1) return "GL code is not present";
  if (GetCodeOfRecord(gl, "glac").empty()) return "GL code is not valid";
  if (debit != Currency{} && credit != Currency{}) return "Both debit and credit fields contain amounts";
  if (debit < Currency{}) return "Debit field is negative";
  if (credit < Currency{}) return "Credit field is negative";
  // With GST off the tax columns are not looked at, so amounts left in them do not fail a line.
  if (on_.Gst) {
    const Currency taxdebit = Money(line, "taxdebit"), taxcredit = Money(line, "taxcredit");
    if (taxdebit != Currency{} && taxcredit != Currency{}) {
      return "Both tax debit and tax credit fields contain amounts";
    }
    if (taxdebit < Currency{}) return "Tax debit field is negative";
    if (taxcredit < Currency{}) return "Tax credit field is negative";
    const int32_t tax = Int(line, "taxrecno");
    if ((taxdebit > Currency{} || taxcredit > Currency{}) && tax < 1) {
      return "Tax code is blank while GST amount is not zero";
    }
    if (tax >= 1 && !HasText("select code from taxcode where record=:n", tax)) {
      return "Tax code is not valid";
    }
  }
  const int32_t asset = Int(line, "farecno");
  if (asset >= 1 && !HasText("select code from asset where record=:n", asset)) {
    return "Asset code is not valid";
  }
  const int32_t assetTran = Int(line, "fatrnrecno");
  if (assetTran >= 1 && !HasText("select code from atrntype where record=:n", assetTran)) {
    return "Asset transaction code is not valid";
  }
  const int32_t record = Int(tran, "record");
  // The sign is dropped because the asset ledger holds debit minus credit in a single column,
  // where a credit is negative. Tax is not part of this amount.
  const Currency net = Abs(Round2(debit - credit));
  if (asset >= 1) {
    // Finds the provision account by way of the asset's category. If the category is gone the
    // result is 0, which no line can match because glrecno is at least 1 here, so the asset ledger
    // test is then made.
    auto owner = ScopeSelect("select catrecno from asset where record=:n", {{"n", Variant(asset)}});
    auto category = ScopeSelect("select dprovrecno from assetcat where record=:n",
                           {{"n", Variant(owner->Eof() ? 0 : owner->Fields()[0]->AsInteger())}});
    const int32_t provision = category->Eof() ? 0 : category->Fields()[0]->AsInteger();
    // A line on the category's own provision account is exempt from the asset ledger comparison;
    // lines on other accounts that name an asset must have a matching row there.
    if (gl != provision) {
      auto ledger = ScopeSelect("select debit from aledger where trantype='GLTRAN' and tranrecno=:n ",
                           {{"n", Variant(record)}});
      if (ledger->Eof()) return "GL transaction is not in asset ledger";
      if (Abs(Round2(MoneyOf(*ledger, "debit"))) != net) {
        return "GL transaction amount is not the same as in asset ledger";
      }
    }
  }
  auto glac = ScopeSelect("select gltype from glac where record=:n", {{"n", Variant(gl)}});
  const std::string type = glac->Eof() ? std::string() : Trim(glac->FieldByName("gltype")->AsString());
  // Only lines on debtors' or creditors' control accounts are compared with their applications,
  // and a line without any amount has nothing to apply.
  if ((type == "DL" || type == "CL") && (debit > Currency{} || credit > Currency{})) {
    return GlLineApplicationsFault(record, Int(line, "record"), type, net, "GLTRAN", F(tran, "tranno").AsString());
  }
  return {};
}

void TValidator::GlTransactions() {
  log_.AddLine("Validating general ledger transactions...");
  auto tran = OpenTable("gltran");
  auto lines = OpenTable("gltran2", "gltranrecno");
  int32_t errors = 0;
  TGaugeWalk gauge(log_, tran->RecordCount());
  TCompanyBatchedTransaction writes = WalkWrites({"gltran", "gltran2"});
  for (tran->First(); !tran->Eof(); tran->Next(), gauge.Step(), writes.Tick()) {
    // The continue still runs the loop header's steps. Unlike the consignment walk, this one
    // leaves the verdict of a cancelled transaction untouched.
    if (F(*tran, "cancelled").AsBoolean()) continue;
    const int32_t record = Int(*tran, "record");
    std::string message = GlHeaderMessage(*tran);
    // The lookup is tried only for a sound header, and it leaves the detail table on the
    // transaction's first line for the loop below.
    if (message.empty() && !lines->FindKey({Variant(record)})) message = "No details found";
    if (message.empty()) {
      Currency debits, credits;
      bool lineFailed = false;
      for (; !lines->Eof() && Int(*lines, "gltranrecno") == record; lines->Next()) {
        const Currency debit = Money(*lines, "debit"), credit = Money(*lines, "credit");
        // The side normally follows from the amounts. A line with neither debit nor credit can
        // still carry tax, so there the isdebit flag decides. A debit of 100.00 with taxdebit 6.00
        // adds 106.00 to debits, the total the header's amt has to equal.
        const bool debitSide = debit > Currency{} ||
                               (debit == Currency{} && credit == Currency{} &&
                                F(*lines, "isdebit").AsBoolean());
        debits += debit + (debitSide ? Money(*lines, "taxdebit") : Currency{});
        credits += credit + (debitSide ? Currency{} : Money(*lines, "taxdebit"));
        const std::string lineMessage = GlLineMessage(*tran, *lines);
        SetVerdict(*lines, lineMessage, writes);
        if (!lineMessage.empty()) {
          // Bad lines and the header are counted separately: two bad lines make the transaction
          // add 3 to the step's count, but just one row to valerror.
          ++errors;
          lineFailed = true;
        }
      }
      // Totals are compared only when all lines passed. The header amount is tested before the
      // balance, so amt 100.00 with debits 100.00 and credits 90.00 is reported as debits and
      // credits not matching.
      if (lineFailed) {
        message = "Errors found in body section";
      } else if (Round2(Money(*tran, "amt")) != Round2(debits)) {
        message = "Header and detail amounts do not match";
      } else if (Round2(debits) != Round2(credits)) {
        message = "Debits and credits do not match";
      }
    }
    SetVerdict(*tran, message, writes);
    if (!message.empty()) {
      ++errors;
      writes.Run([&] { AddValidationError("GLTRAN", record, F(*tran, "tranno").AsString(), message); });
    }
  }
  writes.Commit();
  Finish(errors);
}

// The control account type, the letter and the ledger of a side.
struct TSide {
  const char* Ledger;
  const char* Letter;
  const char* Type;
  const char* Plural;
};
// Keeps the names that differ between the two sides in one place, so PartyLedger and PartyOpenings
// can run the same code for both.
TSide SideOf(bool debtors) {
  return debtors ? TSide{"arledger", "D", "DL", "debtors"} : TSide{"apledger", "C", "CL", "creditors"};
}

// Two log steps that compare totals over the whole ledger, not row by row: first the amounts
// against what is left open, then the same amounts against the control accounts in the general
// ledger.
void TValidator::PartyLedger(bool debtors) {
  const TSide s = SideOf(debtors);
  log_.AddLine(std::string("Validating ") + s.Plural + "' ledger...");
  auto sums = ScopeSelect(std::string("select sum(debit+discamt) as nDebit, sum(\"left\") as nLeft from ") +
                     s.Ledger + " ");
  // An empty ledger gives null sums, which become 0 on both sides and pass. If debit plus discamt
  // comes to 70.00 and left to 75.00, the reported difference is -5.00.
  const Currency debit = Round2(MoneyOf(*sums, "nDebit")), left = Round2(MoneyOf(*sums, "nLeft"));
  const bool leftWrong = Round2(debit - left) != Currency{};
  Finish(leftWrong ? 1 : 0);
  if (leftWrong) {
    const std::string message = std::string(s.Letter) + "Lgr: The DEBIT field is " +
                                AmountText(debit) + " while the LEFT field is " + AmountText(left) +
                                ". Difference is " + AmountText(debit - left) + ".";
    LedgerFault(message, message);
  }

  log_.AddLine(std::string("Validating ") + s.Plural + "' ledger against control...");
  // External rows, whose trantype starts with X, are left out because they have no counterpart in
  // the party ledger. The accounts are chosen by type, so several control accounts of one side are
  // added together.
  auto gl = ScopeSelect("select sum(debit) as nDebit, sum(credit) as nCredit from gledger where (not "
                   "trantype like 'X%') and glrecno in (select record from glac where "
                   "gltype=:cGltype) ",
                   {{"cGltype", Variant(std::string(s.Type))}});
  const Currency control = Round2(MoneyOf(*gl, "nDebit")) - Round2(MoneyOf(*gl, "nCredit"));
  const bool controlWrong = Round2(debit - control) != Currency{};
  Finish(controlWrong ? 1 : 0);
  if (controlWrong) {
    const std::string message = std::string(s.Letter) + "Lgr amount is " + AmountText(debit) +
                                " while the " + s.Letter + "Control amount is " +
                                AmountText(control) + ". Difference is " +
                                AmountText(debit - control);
    LedgerFault("The " + message + ".", message);
  }
}

void TValidator::StockQuantities() {
  log_.AddLine("Validating stock ledger quantities against summary...");
  // Only the items the stock postings move: stock items whose code has no "!" prefix.
  auto summary = ScopeSelect("select sum(qtyonhand) as nOnhand from stokdat where not nonstock and "
                        "left(code,1)<>'!' ");
  // Movements in count as plus and the others as minus, so 20 in and 15 out give 5. The total may
  // be negative when more went out than came in.
  auto moves = ScopeSelect("select sum(if(isin,qty,-qty)) as nQty from stokmove ");
  const Currency s = Round2(MoneyOf(*summary, "nOnhand")), m = Round2(MoneyOf(*moves, "nQty"));
  // Both figures are already rounded, so any remaining difference counts. The message gives it as
  // summary minus movements.
  const bool wrong = s - m != Currency{};
  Finish(wrong ? 1 : 0);
  if (wrong) {
    const std::string message = "The stock movement quantity is " + AmountText(m) +
                                " while the summary quantity is " + AmountText(s) +
                                ". Difference is " + AmountText(s - m);
    LedgerFault(message + ".", message);
  }
}

void TValidator::StockCodes() {
  log_.AddLine("Validating non-stock flag against \"!\" prefix for stock codes...");
  // The count and the selection below share this clause so that the reported number and the
  // selected rows agree. It covers both directions: a code with the prefix but without the flag,
  // and one with the flag but without the prefix.
  const std::string where =
      " from stokdat where (left(code,1)='!' and not nonstock) or (left(code,1)<>'!' and nonstock) ";
  auto count = ScopeSelect("select count(record) as nCount" + where);
  const int32_t n = count->FieldByName("nCount")->AsInteger();
  Finish(n);
  if (n < 1) return;
  const std::string scratch = "\"" + on_.ClearedRowsTable + "\"";
  Exec("select record into " + scratch + where + "; update stokdat set valerror='' where record "
         "in (select record from " + scratch + ") ");
  const std::string message = std::to_string(n) + " stock code" + (n == 1 ? "" : "s") +
                              " with \"!\" code prefix and non-stock flag mismatches";
  LedgerFault(message + ".", message);
}

void TValidator::OpeningStock() {
  log_.AddLine("Validating opening stock balances...");
  auto table = OpenTable("stokob");
  int32_t errors = 0;
  TGaugeWalk gauge(log_, table->RecordCount());
  TCompanyBatchedTransaction writes = WalkWrites({"stokob"});
  for (table->First(); !table->Eof(); table->Next(), gauge.Step(), writes.Tick()) {
    std::string message;
    if (!HasText("select code from stokdat where record=:n", Int(*table, "stkrecno"))) {
      message = "Stock code in opening balances is not valid";
    } else if (F(*table, "trandate").IsNull()) {
      message = "Date cannot be blank";
    }
    // Sound rows are passed over without a write, and the loop header still advances the gauge.
    if (message.empty()) continue;
    SetVerdict(*table, message, writes);
    // The row is filed under MISC with record 0, so its ref is what lets a user find the opening
    // line again.
    writes.Run([&] { AddValidationError("MISC", 0, F(*table, "ref").AsString(), message); });
    ++errors;
  }
  writes.Commit();
  Finish(errors, CountedErrorSuffix(errors));
}

// Compares the opening lines in stokob with the movements flagged ob, by number and by quantity.
// Both are needed: a missing line of quantity 0 changes only the count, and a wrong quantity
// changes only the sum.
void TValidator::OpeningStockMovements() {
  log_.AddLine("Validating opening stock balances in stock movement...");
  auto moved = ScopeSelect("select count(stkrecno) as nCount, sum(qty) as nQty from stokmove where ob ");
  auto listed = ScopeSelect("select count(stkrecno) as nCount, sum(qty) as nQty from stokob ");
  const int32_t c1 = moved->FieldByName("nCount")->AsInteger();
  const int32_t c2 = listed->FieldByName("nCount")->AsInteger();
  const Currency q1 = Round2(MoneyOf(*moved, "nQty")), q2 = Round2(MoneyOf(*listed, "nQty"));
  std::vector<std::string> messages;
  if (c1 != c2) {
    messages.push_back("There is a difference in the opening balance transaction count (" +
                       std::to_string(c1 - c2) + "). Stock movement is " + std::to_string(c1) +
                       " while table is " + std::to_string(c2) + ".");
  }
  if (q1 != q2) {
    messages.push_back("There is a difference in the opening balance quantity (" +
                       AmountText(q1 - q2) + "). Stock movement is " + AmountText(q1) +
                       " while table is " + AmountText(q2) + ".");
  }
  // Each difference counts as an error, so this step can report 2. The details follow as separate
  // log lines, which is why the step's own line is finished first.
  Finish(static_cast<int32_t>(messages.size()));
  for (const std::string& message : messages) LedgerFault(message, message);
}

void TValidator::GlOpenings() {
  log_.AddLine("Validating general ledger opening balances...");
  auto sums = ScopeSelect("select sum(debit) as nDebit, sum(credit) as nCredit from gledger where "
                     "trantype='GLOB' ");
  const Currency debit = Round2(MoneyOf(*sums, "nDebit")), credit = Round2(MoneyOf(*sums, "nCredit"));
  if (debit == credit) {
    Finish(0);
    return;
  }
  const std::string message =
      "GL debit and credit opening balances are different by " + AmountText(debit - credit);
  // The message goes into the suffix of the step's own line instead of a separate log line, so
  // LedgerFault is not used and Finish sets the run's flag.
  AddValidationError("MISC", 0, "", message);
  Finish(1, " (" + message + ")");
}

// Compares the party ledger's OB rows with the GLOB rows on that side's control accounts. An
// opening balance entered on one side alone shows up here.
void TValidator::PartyOpenings(bool debtors) {
  const TSide s = SideOf(debtors);
  log_.AddLine(std::string("Validating ") + (debtors ? "debtor" : "creditor") +
               " opening balances...");
  auto party = ScopeSelect(std::string("select sum(debit) as nDebit from ") + s.Ledger +
                      " where trantype='OB' ");
  auto gl = ScopeSelect("select sum(debit-credit) as nDebit from gledger where trantype='GLOB' and "
                   "glrecno in (select record from glac where gltype=:cGltype) ",
                   {{"cGltype", Variant(std::string(s.Type))}});
  const Currency x = Round2(MoneyOf(*party, "nDebit")), y = Round2(MoneyOf(*gl, "nDebit"));
  if (x == y) {
    Finish(0);
    return;
  }
  const std::string message = std::string(debtors ? "Debtors'" : "Creditors'") +
                              " control in GL and ledger opening balance is different by " +
                              AmountText(y - x);
  AddValidationError("MISC", 0, "", message);
  Finish(1, " (" + message + ")");
}

void TValidator::GeneralLedger() {
  log_.AddLine("Validating general ledger...");
  // No trantype is filtered out, so external rows count too, unlike in the control totals of
  // PartyLedger; they have to balance for this check to pass.
  auto sums = ScopeSelect("select sum(debit) as nDebit, sum(credit) as nCredit from gledger ");
  const Currency debit = Round2(MoneyOf(*sums, "nDebit")), credit = Round2(MoneyOf(*sums, "nCredit"));
  const bool wrong = debit != credit;
  Finish(wrong ? 1 : 0);
  if (wrong) {
    const std::string message = "The DEBIT field is " + AmountText(debit) +
                                " while the CREDIT field is " + AmountText(credit) +
                                ". Difference is " + AmountText(debit - credit) + ".";
    LedgerFault(message, message);
  }
}

}  // namespace

// Copies the settings as they are at the time of the call, so a later change does not affect a run
// already using the result. ClearedRowsTable supplies the scratch table name that StockCodes
// selects into.
TValidationSwitches TValidationSwitches::FromSettings() {
  TValidationSwitches on;
  on.Gl = GlModuleOn;
  on.Dl = DebtorsModuleOn;
  on.Cl = CreditorsModuleOn;
  on.Sl = StockModuleOn;
  on.Csn = DebtorConsignmentOn;
  on.Csnc = CreditorConsignmentOn;
  on.Gst = SettingsBlock[slot::GstOn].AsBoolean();
  on.ClearedRowsTable = SettingsBlock[slot::TempTable1].AsString();
  return on;
}

bool ValidateLedgers(TRunLog& log, const TValidationSwitches& on, bool afterRebuild) {
  // Held as a local so that the scope covers the whole run and ends when the function is left,
  // also by an exception. The validator is a temporary that lives just for this call, within the
  // lifetime of the log and switches it refers to.
  TCompanyWorkScope scope;
  return TValidator(log, on).Run(afterRebuild);
}

}  // namespace tb::maintenance
