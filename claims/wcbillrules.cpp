/*
 * Runs the billing commands for two families of tables with one set of functions, where the mode
 * picks the table, the columns and the wording. ReadBillState and ReadBillRules turn stored rows
 * into plain values, and the refusal and question functions work on those values alone, without
 * touching the database. The commands that write do not consult the refusals, so a caller has to
 * ask first and act only on an empty text. Assign, Delete and a first Cancel change the document,
 * its postings and its claims inside InCompanyTransaction, which is given the list of tables.
 */
#include "claims/wcbillrules.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/checks/glvalidate.h"
#include "app/helpers/datehelp.h"
#include "app/posting/arappost.h"
#include "app/posting/docload.h"
#include "app/posting/document.h"
#include "app/posting/expaypost.h"
#include "app/posting/glpost.h"
#include "app/posting/glwrite.h"
#include "app/posting/stockpost.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

bool Warranty(TBillMode m) { return m == TBillMode::Warranty; }
const char* Header(TBillMode m) { return Warranty(m) ? "wcbill" : "expay"; }
const char* NumberColumn(TBillMode m) { return Warranty(m) ? "invno" : "tranno"; }
const char* AssignedColumn(TBillMode m) { return Warranty(m) ? "invnoassigned" : "trannoassigned"; }
// The query comes back open and owned by the caller. Eof straight after this call therefore means
// that no row matched.
std::unique_ptr<TTabraQuery> Open(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

bool Exists(const std::string& sql, const TSqlArgs& args) { return !Open(sql, args)->Eof(); }

// Both ends of the range are allowed: with 01/01/2026 to 31/12/2026, 31/12/2026 passes and
// 02/01/2027 does not. Unset rules are zero at both ends, which puts any later date outside.
bool OutsideRange(TDateTime d, const TBillRules& r) { return d < r.EntryFrom || d > r.EntryTo; }

// The tables a warranty invoice's numbering and posting write.
std::vector<std::string> WarrantyTables() {
  std::vector<std::string> t = DocumentPostingTables();
  for (const char* name : {"wcbill", "wclaims"}) t.emplace_back(name);
  return t;
}
std::vector<std::string> ExpenseTables() {
  // The claim lines join the posting tables because ReleaseClaims updates them in the same
  // transaction as the reversal.
  std::vector<std::string> t = ExpensePaymentPostingTables();
  t.emplace_back("exclaim2");
  return t;
}

// The next debtors' invoice number that neither a claim invoice nor a debtors' invoice holds.
std::string DrawWarrantyInvoiceNumber() {
  // The loop ends only because the series moves on with each draw. If a sale already holds
  // INV0001, that number is passed over and INV0002 is tried next.
  for (;;) {
    const std::string number = NextDocumentNumber("INV");
    const TSqlArgs args{{"cInvno", Variant(number)}};
    if (!Exists("select record from wcbill where invno=:cInvno and record>0 ", args) &&
        !Exists("select record from sales where invno=:cInvno and record>0 ", args)) {
      return number;
    }
  }
}

// Line tables name their parent differently: salerecno points to wcbill, gltranrecno to expay.
bool HasLines(TBillMode mode, int32_t record) {
  return Exists(Warranty(mode) ? "select record from wcbill2 where salerecno=:nRecord"
                               : "select record from expay2 where gltranrecno=:nRecord",
                {{"nRecord", Variant(record)}});
}

// Matching on the document's own record leaves claims billed by another document alone. The value
// -1 frees a claim for the next generation, just as an unbilled one is free.
void ReleaseClaims(TBillMode mode, int32_t record) {
  RunSql(Warranty(mode) ? "update wclaims set invrecno=-1 where invrecno=:nRecord "
                        : "update exclaim2 set epvrecno=-1 where epvrecno=:nRecord ",
         {{"nRecord", Variant(record)}});
}

}  // namespace

std::string BillWord(TBillMode mode, bool plural) {
  return std::string(Warranty(mode) ? "invoice" : "payment") + (plural ? "s" : "");
}

std::string CancelRefusal(TBillMode mode, const TBillState& s) {
  // The lock is tested first. A cancelled invoice is also locked, so it gets this text until
  // someone unlocks it.
  if (s.Locked) return "Cancellations not allowed for locked " + BillWord(mode) + " data";
  if (!s.Numbered) return "Cancellations not allowed for unassigned " + BillWord(mode) + " data";
  return "";
}

std::string LockRefusal(TBillMode mode, const TBillState& s) {
  // The current lock does not matter here, because the same command both locks and unlocks.
  return s.Numbered ? "" : "Unassigned " + BillWord(mode) + " data cannot be locked";
}

// The first rule that fails gives the text. Neither a missing number nor the cancelled flag
// prevents deletion.
std::string DeleteRefusal(TBillMode mode, const TBillState& s, const TBillRules& r) {
  const std::string k = BillWord(mode);
  if (s.Locked) return "Deletions not allowed for locked " + k + " data";
  if (OutsideRange(s.Date, r)) return "Deletions not allowed for " + k + " data outside the allowed date range";
  if (s.Printed && !r.ChangeAfterPrint) return "Deletions not allowed for " + k + " data after it has been printed";
  return "";
}

// Unlike deletion, a change is also refused for a cancelled document. The plural word is used
// throughout.
std::string ChangeRefusal(TBillMode mode, const TBillState& s, const TBillRules& r) {
  const std::string k = BillWord(mode, true);
  if (s.Locked) return "Changes not allowed for LOCKED " + k;
  if (s.Cancelled) return "Changes not allowed for CANCELLED " + k;
  if (OutsideRange(s.Date, r)) {
    return "Changes not allowed for " + k + " outside the allowed date range of " + DmyText(r.EntryFrom) + " to " +
           DmyText(r.EntryTo);
  }
  if (s.Printed && !r.ChangeAfterPrint) return "Changes not allowed for " + k + " after it has been printed";
  return "";
}

std::string CancelQuestion(TBillMode mode, const TBillState& s) {
  if (s.Cancelled) {
    return "This " + BillWord(mode) + " data is currently CANCELLED. Are you sure you want to REMOVE the cancelled status?";
  }
  return "Are you sure you want to CANCEL this " + BillWord(mode) + "?";
}

std::string LockQuestion(TBillMode mode, const TBillState& s) {
  return "This " + BillWord(mode) + " data is currently " + (s.Locked ? "LOCKED" : "UNLOCKED") +
         ". Are you sure you want to change the status to " + (s.Locked ? "UNLOCKED" : "LOCKED") + "?";
}

std::string DeleteQuestion(TBillMode mode) { return "Are you sure you want to DELETE this " + BillWord(mode) + "?"; }

std::string AssignQuestion(TBillMode mode) {
  return std::string("Are you sure you want to assign ") + (Warranty(mode) ? "invoice" : "transaction") + " numbers?";
}

TBillState ReadBillState(TBillMode mode, int32_t record) {
  TBillState s;
  auto q = Open(std::string("select * from ") + Header(mode) + " where record=:nRecord", {{"nRecord", Variant(record)}});
  // A record that is not found gives the default state: unnumbered, unlocked and dated zero.
  // CancelRefusal and LockRefusal then refuse it as unassigned.
  if (q->Eof()) return s;
  auto flag = [&](const char* name) {
    TField* f = q->FieldByName(name);
    // A null flag counts as false.
    return !f->IsNull() && f->AsBoolean();
  };
  s.Numbered = flag(AssignedColumn(mode));
  s.Locked = flag("locked");
  s.Cancelled = flag("cancelled");
  s.Printed = flag("printed");
  TField* date = q->FieldByName(Warranty(mode) ? "date" : "trandate");
  s.Date = date->IsNull() ? TDateTime{0} : date->AsDateTime();
  return s;
}

TBillRules ReadBillRules() {
  TBillRules r;
  auto q = Open("select entrydate1, entrydate2, chgafterprint from prefer");
  // Without a preferences row the range stays zero to zero and printed documents stay closed to
  // change.
  if (q->Eof()) return r;
  auto date = [&](const char* name) {
    TField* f = q->FieldByName(name);
    return f->IsNull() ? TDateTime{0} : f->AsDateTime();
  };
  r.EntryFrom = date("entrydate1");
  r.EntryTo = date("entrydate2");
  r.ChangeAfterPrint = !q->FieldByName("chgafterprint")->IsNull() && q->FieldByName("chgafterprint")->AsBoolean();
  return r;
}

int UnassignedCount(TBillMode mode) {
  // AssignBills selects with the same condition, so this is the number of documents it would take
  // up if called now.
  auto q = Open(std::string("select count(*) from ") + Header(mode) + " where not " + AssignedColumn(mode));
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

std::string NoneToAssignText(TBillMode mode) {
  return std::string("No unassigned ") + (Warranty(mode) ? "warranty claim invoices" : "expense claim payments") +
         " available";
}

// The whole payment table is validated, not just the unnumbered rows. AssignBills neither calls
// this nor looks at its result, so a caller that wants errors to stop the numbering must test the
// count first.
int ValidateExpensePayments() {
  auto browse = Open("select * from expay");
  return ValidateGlTransaction(*browse, nullptr, nullptr, false, "expay");
}

std::string ValidationErrorsText(int errors) {
  return "Validation completed WITH " + std::to_string(errors) + " error" + (errors == 1 ? "" : "s");
}

std::string AssignedText(TBillMode mode, int count) {
  return std::to_string(count) + (Warranty(mode) ? " warranty claim invoice" : " expense claim payment") + " number" +
         (count == 1 ? "" : "s") + " assigned successfully";
}

int AssignBills(TBillMode mode, const std::function<void(int64_t, int64_t)>& progress) {
  struct TPending {
    int32_t Record;
    std::string Trantype;
  };
  std::vector<TPending> pending;
  // The records are collected before anything is written, because numbering a document changes the
  // very column this query filters on. Record order also decides who gets the lower number.
  for (auto q = Open(std::string("select record") + (Warranty(mode) ? "" : ", trantype") + " from " + Header(mode) +
                     " where not " + AssignedColumn(mode) + " order by record");
       !q->Eof(); q->Next()) {
    pending.push_back({q->FieldByName("record")->AsInteger(),
                       Warranty(mode) ? std::string() : Trim(q->FieldByName("trantype")->AsString())});
  }
  int count = 0;
  int64_t done = 0;
  for (const TPending& p : pending) {
    // Each document has its own transaction, so those already numbered stay so if a later one
    // fails.
    InCompanyTransaction(Warranty(mode) ? WarrantyTables() : ExpenseTables(), [&] {
      const TSqlArgs record{{"nRecord", Variant(p.Record)}};
      // Taken by another workstation meanwhile: nothing to do.
      if (!Exists(std::string("select record from ") + Header(mode) + " where record=:nRecord and not " +
                      AssignedColumn(mode),
                  record)) {
        // This leaves only the lambda. The document is not counted, but the progress call below
        // still reports it as done.
        return;
      }
      const std::string number = Warranty(mode) ? DrawWarrantyInvoiceNumber() : DrawGlTransactionNumber(p.Trantype);
      // The number is stored before posting, since the posting calls below receive only the record
      // and have to find the number in the table.
      RunSql(std::string("update ") + Header(mode) + " set " + NumberColumn(mode) + "=:cNumber, " +
                 AssignedColumn(mode) + "=True where record=:nRecord",
             {{"cNumber", Variant(number)}, {"nRecord", Variant(p.Record)}});
      if (Warranty(mode)) {
        // An invoice without lines is numbered and counted but has nothing to post.
        if (HasLines(mode, p.Record)) {
          if (std::optional<TDocument> doc = LoadDocument(TDocumentKind::WarrantyBill, p.Record)) PostDocument(*doc);
        }
      } else {
        PostExpensePayment(p.Record);
      }
      ++count;
    });
    // With three pending documents the callback gets (1, 3), (2, 3) and (3, 3), each after its
    // transaction has ended.
    if (progress) progress(++done, static_cast<int64_t>(pending.size()));
  }
  return count;
}

void CancelBill(TBillMode mode, int32_t record) {
  const TBillState s = ReadBillState(mode, record);
  const TSqlArgs args{{"nRecord", Variant(record)}};
  // Taking back a cancellation clears the flag and nothing else: amounts stay zero, nothing is
  // posted again and the claims stay released.
  if (s.Cancelled) {
    RunSql(std::string("update ") + Header(mode) + " set cancelled=False where record=:nRecord", args);
    return;
  }
  if (Warranty(mode)) {
    InCompanyTransaction(WarrantyTables(), [&] {
      // The same test decides in AssignBills whether an invoice is posted, so an invoice that was
      // never posted is not reversed.
      if (HasLines(mode, record)) {
        UnpostStockMovements("WCINV", record, false);
        UnpostGeneralLedger("WCINV", record, false);
        UnpostArApLedger({Variant("WCINV"), Variant(record), Variant(int32_t{0}), Variant(true)});
      }
      // The lines are kept with zero amounts. A released claim can be billed again without its old
      // line adding to the total billed for it.
      RunSql("update wcbill2 set qty=0.00, grossamt=0.00, discamt=0.00, discprct=0.00, cdiscamt=0.00, total=0.00 "
             "where salerecno=:nRecord ",
             args);
      // The row keeps its number and is locked as well as cancelled, so the lock has to be lifted
      // before the cancellation can be taken back.
      RunSql("update wcbill set grossamt=0.00, discamt=0.00, discprct=0.00, cdiscamt=0.00, netamt=0.00, "
             "invprinted=False, doprinted=False, printed=False, cancelled=True, locked=True where record=:nRecord ",
             args);
      ReleaseClaims(mode, record);
    });
  } else {
    InCompanyTransaction(ExpenseTables(), [&] {
      // CancelGlTransaction works from the open header row, so the full row is read inside the
      // transaction.
      auto header = Open("select * from expay where record=:nRecord", args);
      CancelGlTransaction(*header, false);
      ReleaseClaims(mode, record);
    });
  }
}

void ToggleBillLock(TBillMode mode, int32_t record) {
  // The stored flag is read and inverted, so the result follows the table and not what a caller
  // last saw.
  const bool locked = ReadBillState(mode, record).Locked;
  RunSql(std::string("update ") + Header(mode) + " set locked=:lLocked where record=:nRecord",
         {{"lLocked", Variant(!locked)}, {"nRecord", Variant(record)}});
}

void DeleteBill(TBillMode mode, int32_t record) {
  const TBillState s = ReadBillState(mode, record);
  const TSqlArgs args{{"nRecord", Variant(record)}};
  if (Warranty(mode)) {
    InCompanyTransaction(WarrantyTables(), [&] {
      // Unposting must come before the deletes, because HasLines looks in wcbill2. An unnumbered
      // invoice has no postings to remove, while a cancelled one is still numbered and passes
      // through here again.
      if (s.Numbered && HasLines(mode, record)) {
        UnpostStockMovements("WCINV", record, true);
        UnpostGeneralLedger("WCINV", record, true);
        UnpostArApLedger({Variant("WCINV"), Variant(record), Variant(int32_t{0}), Variant(true)});
      }
      RunSql("delete from wcbill2 where salerecno=:nRecord", args);
      RunSql("delete from wcbill where record=:nRecord", args);
      // Only claims still pointing at this record are freed. If the invoice was cancelled and its
      // claims billed anew, the newer invoice keeps them.
      ReleaseClaims(mode, record);
    });
  } else {
    InCompanyTransaction(ExpenseTables(), [&] {
      // For payments the reversal runs whether or not the payment was numbered.
      UnpostGeneralLedger("EXPAY", record, true);
      RunSql("delete from expay2 where gltranrecno=:nRecord", args);
      RunSql("delete from expay where record=:nRecord", args);
      ReleaseClaims(mode, record);
    });
  }
}

}  // namespace tb::claims
