/*
 * Removes the posted rows of the ledgers and posts them again from the stored transactions and
 * documents, inside one company transaction. RebuildLedgers sets the order: closing dates,
 * removal, batch repair, reposting, remaining amounts, stock and assets, and at the end the bank
 * marks and the closed profit and loss. The dates in TClosedPeriods tie removal and reposting
 * together, since what brought-forward rows carry must not be posted beside them. The cleared
 * marks travel in a list that the removal fills and that is used after the last posting.
 */
#include "maintenance/ledgerrebuild.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/posting/adjpost.h"
#include "app/posting/arappost.h"
#include "app/posting/assetpost.h"
#include "app/posting/consignpost.h"
#include "app/posting/costrefresh.h"
#include "app/posting/csninvpost.h"
#include "app/posting/expaypost.h"
#include "app/posting/docload.h"
#include "app/posting/document.h"
#include "app/posting/glpost.h"
#include "app/posting/glwrite.h"
#include "app/posting/preparedsql.h"
#include "app/posting/rctpost.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "maintenance/closeglrules.h"
#include "maintenance/rebuildrules.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

// The rows of these kinds stay through the removal of the ledgers' postings. A stock receipt's
// movements are posted again from the receipt; only those whose receipt is not stored (they
// arrived with imported data) stay as they are.
constexpr const char* kKeptKinds = "('STRCT')";

// Runs one statement on a query of its own, with the values bound as parameters. A failure is not
// caught here, so it passes through the caller and out of the run's transaction.
void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}
// Reads the first field of the first row as a number. No row and a null field both give 0, so a
// min() over an empty set can be tested like a count; RepairOrphans relies on this when a module
// has no batch.
int32_t CountOf(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = ScopeSelect(sql, args);
  return q->Eof() || q->Fields()[0]->IsNull() ? 0 : q->Fields()[0]->AsInteger();
}

// One logged step: its line, then "Done" (and the suffix) when fn returns.
void Step(TRunLog& log, const std::string& text, const std::function<void()>& fn,
          const std::string& suffix = {}) {
  log.AddLine(text);
  fn();
  // The suffix is a reference that is read only now, after fn has run, so fn can still set the
  // caller's string, as RepairOrphans does. When fn throws, the line is not finished.
  log.FinishLine(suffix);
}

// A walk over n rows with the gauge following it.
class TGaugeWalk {
 public:
  // The maximum is set before the first Next, which then moves the gauge by one row at a time.
  TGaugeWalk(TRunLog& log, int64_t rows) : log_(log) { log_.Gauge("max", rows); }
  void Next() { log_.Gauge("prg", ++done_); }
  // The destructor also runs when a posting throws, so the gauge is told of the end in either
  // case.
  ~TGaugeWalk() { log_.Gauge("done", 0); }

 private:
  TRunLog& log_;
  int64_t done_ = 0;
};

// Reads all the record numbers into memory before the caller starts to post. The walks then do not
// hang on an open query over tables that the postings may be changing.
std::vector<int32_t> Records(const std::string& sql, const TSqlArgs& args) {
  std::vector<int32_t> records;
  for (auto q = ScopeSelect(sql, args); !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
  return records;
}

// --- Removal ---------------------------------------------------------------------------------

// The net per account of the opening rows that nothing re-creates, for the log.
void LogPartyOpeningRows(TRunLog& log) {
  auto q = ScopeSelect(
      "select glrecno, count(*) as n, sum(debit) as dr, sum(credit) as cr from gledger where "
      "trantype='AROB' or trantype='APOB' group by glrecno order by glrecno");
  for (; !q->Eof(); q->Next()) {
    // Debits less credits: 500.00 of debits and 120.00 of credits give a net of 380.00, and an
    // account with more credits than debits gives a negative one.
    const Currency net = q->FieldByName("dr")->AsCurrency() - q->FieldByName("cr")->AsCurrency();
    log.AddLine("AROB/APOB rows removed from account record " + q->FieldByName("glrecno")->AsString() +
                ": " + q->FieldByName("n")->AsString() + ", net " + AmountText(net));
  }
}

// Collects the cleared rows with what RestoreClearedMarks needs to find their successors: type,
// source, account and amounts. The record number is not saved, because a re-posted row gets a new
// one. Opening rows other than AROB and APOB are left out, as the deletion by type passes them
// over and their mark stays on them.
std::vector<TSavedClearedRow> SaveClearedRows() {
  std::vector<TSavedClearedRow> rows;
  auto q = ScopeSelect(
      "select record, trantype, tranrecno, glrecno, debit, credit, cleardate from gledger where cleared and "
      "(not ob or trantype='AROB' or trantype='APOB') order by record");
  for (; !q->Eof(); q->Next()) {
    TSavedClearedRow r;
    r.Trantype = Trim(q->FieldByName("trantype")->AsString());
    r.Tranrecno = q->FieldByName("tranrecno")->AsInteger();
    r.Account = q->FieldByName("glrecno")->AsInteger();
    r.Debit = q->FieldByName("debit")->AsCurrency();
    r.Credit = q->FieldByName("credit")->AsCurrency();
    TField* date = q->FieldByName("cleardate");
    // 0 stands for a mark without a date.
    r.ClearDate = date->IsNull() ? TDateTime{0} : date->AsDateTime();
    rows.push_back(std::move(r));
  }
  return rows;
}

// glBroughtForward: the date up to which a closing replaced the general ledger by brought-forward
// rows (0 when none did); the asset rows of the transactions it removed stay.
void RemovePostedData(TRunLog& log, const TValidationSwitches& on,
                      std::vector<TSavedClearedRow>& cleared, TDateTime glBroughtForward) {
  log.Status("Removing Posted Data...");
  // Starts with "and" because it is appended to where clauses that already hold a condition.
  const std::string kept = std::string(" and not trantype in ") + kKeptKinds;
  if (on.Dl) {
    Step(log, "Removing transaction data from debtors' ledger...",
         [&] { Exec("delete from arledger where trantype<>'OB'" + kept); });
    // This second pass has no condition on the type, so it also takes opening rows whose party is
    // no longer in ardata.
    Step(log, "Removing transaction data with invalid debtor codes from debtors' ledger...",
         [&] { Exec("delete from arledger where not arprecno in (select record from ardata)"); });
  }
  if (on.Cl) {
    Step(log, "Removing transaction data from creditors' ledger...",
         [&] { Exec("delete from apledger where trantype<>'OB'" + kept); });
    // apledger names its party column arprecno as well; here it points into apdata.
    Step(log, "Removing transaction data with invalid debtor codes from creditors' ledger...",
         [&] { Exec("delete from apledger where not arprecno in (select record from apdata)"); });
  }
  Step(log, "Removing transaction data from stock ledger...",
       [&] {
         // Opening movements go too, and RepostStock posts them again from stokob. Of the kept
         // kind, only the rows whose receipt is in stokrct are deleted; RepostDocuments is where
         // those receipts are posted again.
         Exec("delete from stokmove where not trantype in " + std::string(kKeptKinds) +
              " or tranrecno in (select record from stokrct)");
       });
  Step(log, "Removing transaction data from asset ledger...",
       [&] {
         // The date is inclusive, and RepostAssets skips exactly the same dates, so a kept row is
         // not posted a second time. With a date of 30 June, a GLTRAN row of 30 June stays and one
         // of 1 July is removed. Changing the comparison here means changing it there.
         if (glBroughtForward > 0) {
           Exec("delete from aledger where not ob and not (trantype='GLTRAN' and trandate<=:dClosed)",
                {{"dClosed", Variant::FromDate(glBroughtForward)}});
         } else {
           Exec("delete from aledger where not ob");
         }
       });
  Step(log, "Resetting quantities in stock data...",
       [&] { Exec("update stokdat set qtyonhand=0.00"); });
  if (on.Gl) {
    Step(log, "Removing transaction data from general ledger...", [&] {
      // The marks must be read and the opening rows logged before the delete, because both read
      // rows that it removes.
      cleared = SaveClearedRows();
      LogPartyOpeningRows(log);
      // The outer parentheses hold the "or" terms together: without them the appended "and" would
      // bind to the APOB term alone. Of the opening rows only AROB and APOB go, and types starting
      // with X stay unless they are one of those.
      Exec("delete from gledger where (((not ob) and (not trantype like 'X%')) or trantype='AROB' "
           "or trantype='APOB')" + kept);
    });
    // Takes what the deletion above left, opening rows and X types included, when the account is
    // no longer in glac.
    Step(log, "Removing transaction data with invalid GL codes from general ledger...",
         [&] { Exec("delete from gledger where not glrecno in (select record from glac)"); });
  }
}

// --- Orphans ---------------------------------------------------------------------------------

struct TOrphanKind {
  // Text goes into the log line, Header is the table whose batchrecno is repaired, and Module is
  // the value looked up in batch.module.
  const char* Text;
  const char* Header;
  const char* Module;
  bool TValidationSwitches::*Switch;  // null: always
};

// The general ledger entry has no switch, so its orphans are looked for in every run; the others
// follow the switch of their ledger.
const std::vector<TOrphanKind>& OrphanKinds() {
  static const std::vector<TOrphanKind> kinds = {
      {"general ledger", "gltran", "GT", nullptr},
      {"debtors' invoice", "sales", "DI", &TValidationSwitches::Dl},
      {"debtors' credit note", "arcn", "DC", &TValidationSwitches::Dl},
      {"debtors' debit note", "ardn", "DD", &TValidationSwitches::Dl},
      {"creditors' invoice", "apinv", "CI", &TValidationSwitches::Cl},
      {"creditors' credit note", "apcn", "CC", &TValidationSwitches::Cl},
      {"creditors' debit note", "apdn", "CD", &TValidationSwitches::Cl},
      {"debtors' consignment", "consign", "DN", &TValidationSwitches::Csn},
      {"stock adjustment", "stokadj", "SA", &TValidationSwitches::Sl},
  };
  return kinds;
}

// Runs before the reposting, so that what is read there already carries the new batch: the stock
// adjustments, for instance, hand their batchrecno on to each movement.
void RepairOrphans(TRunLog& log, const TValidationSwitches& on) {
  for (const TOrphanKind& kind : OrphanKinds()) {
    if (kind.Switch != nullptr && !(on.*kind.Switch)) continue;
    std::string suffix;
    Step(log, std::string("Checking for and fixing orphaned ") + kind.Text + " transactions...", [&] {
      // One condition text serves both the count and the update, so the rows changed are the rows
      // counted.
      const std::string orphan = OrphanCondition(kind.Module);
      const TSqlArgs args = {{"cModule", Variant(std::string(kind.Module))}};
      if (CountOf(std::string("select count(record) from ") + kind.Header + " where " + orphan, args) < 1)
        return;
      // min(record) is null when the module has no batch, and CountOf turns that into 0, so
      // testing for at least 1 separates the two cases. With batches 7 and 12 the orphans go to 7.
      const int32_t batch =
          CountOf("select min(record) from batch where module=:cModule", args);
      if (batch >= 1) {
        TSqlArgs update = args;
        update.push_back({"nBatchrecno", Variant(batch)});
        Exec(std::string("update ") + kind.Header + " set batchrecno=:nBatchrecno where " + orphan, update);
      } else {
        // Nothing is deleted: the documents stay, are posted, and the validation lists them.
        suffix = " (no batch of the module: orphans kept)";
      }
    }, suffix);
  }
}

// --- Year-end closings ----------------------------------------------------------------------

// What the year-end closings left: what a brought-forward row carries is not posted again beside it.
struct TClosedPeriods {
  TDateTime Gl = 0;     // documents and GL transactions up to it are in the "*BFOB*" rows
  TDateTime Stock = 0;  // stock movements up to it are in the "*B/F*" opening rows
  TDateTime Closed = 0; // profit and loss up to it belongs to the retained earnings
  // Belongs with GlCondition: callers pass these arguments when Gl is above 0 and an empty list
  // otherwise, so that :dClosed has a value exactly when it stands in the statement.
  TSqlArgs GlArgs() const { return {{"dClosed", Variant::FromDate(Gl)}}; }
  // The condition on a date column that leaves out what the general ledger's brought-forward
  // rows carry (binds :dClosed); none when nothing was brought forward.
  std::string GlCondition(const std::string& column) const {
    // A document dated on Gl itself is left out and one of the next day is posted. For the column
    // "date" the text is " and date>:dClosed", ready to follow an existing condition.
    return Gl > 0 ? " and " + column + ">:dClosed" : std::string();
  }
};

// The values follow the order of the fields: Gl, Stock, Closed. All three are of one type, so
// swapping two of them would still compile.
TClosedPeriods ClosedPeriods() { return {GlBroughtForwardDate(), StockBroughtForwardDate(), LastCloseDate()}; }

// A closing that kept its data moved the profit and loss rows up to its date to the retained
// earnings; the re-posted documents put them back on their own accounts, so they move again.
void MoveClosedProfitAndLoss(TRunLog& log, const TClosedPeriods& closed) {
  if (closed.Closed <= 0) return;
  auto q = ScopeSelect("select record from glac where gltype='RE'");
  if (q->Eof()) return;  // the validation reports the missing account
  const int32_t re = q->Fields()[0]->AsInteger();
  q->Next();
  // A second RE account leaves the target undecided, so nothing is moved.
  if (!q->Eof()) return;
  Step(log, "Moving closed profit and loss amounts to the retained earnings account...", [&] {
    // The closing date itself is included. Only the account changes; the rows keep their dates and
    // amounts.
    Exec("update gledger set glrecno=:nRe where trandate<=:dClosed and glrecno in (select record from glac where "
         "gltype='PL')",
         {{"nRe", Variant(re)}, {"dClosed", Variant::FromDate(closed.Closed)}});
  });
}

// --- GL transactions and documents ---------------------------------------------------------

void RepostGlTransactions(TRunLog& log, const TClosedPeriods& closed) {
  // Covers the general ledger's own sources in three passes: GL transactions, expense claim
  // payments, and the follow-up for the opening rows that stayed. The first two post from stored
  // records; the third starts from rows already in gledger.
  const std::vector<int32_t> records =
      Records("select record from gltran where not cancelled" + closed.GlCondition("trandate") + " order by record",
              closed.Gl > 0 ? closed.GlArgs() : TSqlArgs{});
  Step(log, "Rebuilding GL transactions...", [&] {
    TGaugeWalk walk(log, static_cast<int64_t>(records.size()));
    for (int32_t record : records) {
      RepostGlTransaction(record);
      walk.Next();
    }
  });
  // Expense-claim payments post once their number is assigned, as cancelled GL transactions
  // (whose rows a cancel zeroes) are left out.
  const std::vector<int32_t> payments =
      Records("select record from expay where trannoassigned and not cancelled" + closed.GlCondition("trandate") +
                  " order by record",
              closed.Gl > 0 ? closed.GlArgs() : TSqlArgs{});
  // Without payments the step is left out of the log.
  if (!payments.empty()) {
    Step(log, "Rebuilding expense claim payments...", [&] {
      TGaugeWalk walk(log, static_cast<int64_t>(payments.size()));
      for (int32_t record : payments) {
        PostExpensePayment(record);
        walk.Next();
      }
    });
  }
  // The removal left these opening rows in place, so they are not inserted again but only go
  // through AfterLedgerPosting, with debit less credit as one signed amount. A credit opening of
  // 800.00 is passed as -800.00.
  Step(log, "Rebuilding GL opening balances...", [&] {
    auto q = ScopeSelect(
        "select record, glrecno, ob, trandate, debit, credit from gledger where ob and not trantype like "
        "'X%' order by record");
    for (; !q->Eof(); q->Next()) {
      AfterLedgerPosting(q->FieldByName("glrecno")->AsInteger(), true,
                         q->FieldByName("trandate")->AsDateTime(),
                         q->FieldByName("debit")->AsCurrency() - q->FieldByName("credit")->AsCurrency());
    }
  });
}

struct TRepostKind {
  // Kind selects the tables and the posting, Text completes the log line, and Switch names the
  // ledger that must be selected for the kind to be posted.
  TDocumentKind Kind;
  const char* Text;  // after "Rebuilding "
  // Unlike the switch in TOrphanKind this must not be null, because RepostDocuments reads it
  // without a test.
  bool TValidationSwitches::*Switch;
  // A line whose second description is empty takes its first one (the validation requires both).
  bool FillsSecondDescription;
};

// The lines of the document with an empty second description take their first description.
void FillSecondDescriptions(const char* lines, int32_t document) {
  // Null and '' both count as empty, and a line that has a second description is not touched. The
  // table passed must name its document in salerecno, whatever the kind.
  Exec(std::string("update ") + lines + " set adddesc=maindesc where salerecno=:nSalerecno and "
                                        "(adddesc is null or adddesc='')",
       {{"nSalerecno", Variant(document)}});
}

// Posts kind by kind in the order of the table, each kind in record order, and the stock receipts
// last. Cancelled documents and those whose number is empty or '!?' are left out, as are those the
// brought-forward rows already carry. Each document is loaded afresh from its stored rows and
// handed to PostDocument.
void RepostDocuments(TRunLog& log, const TValidationSwitches& on, const TClosedPeriods& closed) {
  static const std::vector<TRepostKind> kinds = {
      {TDocumentKind::DebtorInvoice, "debtors' invoice data", &TValidationSwitches::Dl, true},
      {TDocumentKind::DebtorCreditNote, "debtors' credit note data", &TValidationSwitches::Dl, true},
      {TDocumentKind::DebtorDebitNote, "debtors' debit note data", &TValidationSwitches::Dl, true},
      {TDocumentKind::CreditorInvoice, "creditors' invoice data", &TValidationSwitches::Cl, true},
      {TDocumentKind::CreditorCreditNote, "creditors' credit note data", &TValidationSwitches::Cl, true},
      {TDocumentKind::CreditorDebitNote, "creditors' debit note data", &TValidationSwitches::Cl, true},
      {TDocumentKind::ConsignmentDelivery, "debtors' consignment data", &TValidationSwitches::Csn, false},
      {TDocumentKind::WarrantyBill, "warranty claim invoice data", &TValidationSwitches::Dl, false},
  };
  for (const TRepostKind& kind : kinds) {
    if (!(on.*kind.Switch)) continue;
    const TDocumentTables tables = DocumentTablesOf(kind.Kind);
    std::string where = " where not cancelled and invno<>'' and invno<>'!?'" + closed.GlCondition("date");
    // A warranty-claim bill posts once its invoice number is assigned.
    if (kind.Kind == TDocumentKind::WarrantyBill) where += " and invnoassigned";
    const std::vector<int32_t> records = Records(std::string("select record from ") + tables.Header + where +
                                                     " order by record",
                                                 closed.Gl > 0 ? closed.GlArgs() : TSqlArgs{});
    // The invoices generated from consignment sales.
    std::set<int32_t> fromSales;
    // Looked up once for the whole kind instead of once for each invoice. For the other kinds the
    // set stays empty, so the test in the loop is false for them.
    if (kind.Kind == TDocumentKind::DebtorInvoice) {
      for (const int32_t r : Records("select distinct salerecno from salesdet where csnsalerecno>0", {})) {
        fromSales.insert(r);
      }
    }
    Step(log, std::string("Rebuilding ") + kind.Text + "...", [&] {
      TGaugeWalk walk(log, static_cast<int64_t>(records.size()));
      for (int32_t record : records) {
        // A record for which LoadDocument gives nothing is passed over, yet the gauge still counts
        // it, since its maximum is the number of records.
        if (std::optional<TDocument> doc = LoadDocument(kind.Kind, record)) {
          // An invoice from consignment sales first takes its goods back from consignment stock.
          if (fromSales.count(record) > 0) PostConsignmentSaleReturns(record);
          PostDocument(*doc);
          // The document was loaded before this update, so it has been posted with its
          // descriptions as they were stored; the fill changes the line table only.
          if (kind.FillsSecondDescription) FillSecondDescriptions(tables.Lines, record);
        }
        walk.Next();
      }
    });
  }
  // The stock receipts post again through their save's posting (rctpost.h).
  if (CountOf("select count(*) from stokrct") > 0) {
    const std::vector<int32_t> receipts = Records("select record from stokrct order by record", {});
    Step(log, "Rebuilding stock receipts...", [&] {
      TGaugeWalk walk(log, static_cast<int64_t>(receipts.size()));
      for (int32_t record : receipts) {
        PostStockReceipt(record);
        walk.Next();
      }
    });
  }
}

void RecomputeOutstanding(TRunLog& log, const TValidationSwitches& on) {
  // One pass for debtors and one for creditors, each under its own switch. The two ledgers share
  // the column names used here, so side alone forms the table name and tells RecalcInvoiceLeft
  // which one to work on.
  for (const bool debtors : {true, false}) {
    if (debtors ? !on.Dl : !on.Cl) continue;
    const std::string side = debtors ? "ar" : "ap";
    Step(log, std::string("Performing balance updates for ") + (debtors ? "debtor" : "creditor") + "s'...",
         [&] {
           struct TGroup {
             int32_t Party;
             std::string Invref;
           };
           // The groups are gathered first and worked on afterwards, so that the query is read to
           // its end before any remaining amount is recalculated.
           std::vector<TGroup> groups;
           // left is quoted because it is a reserved word in SQL.
           auto q = ScopeSelect("select arprecno, invref, sum(debit) as nDebit, sum(\"left\") as nLeft from " +
                           side + "ledger group by arprecno, invref order by arprecno, invref");
           for (; !q->Eof(); q->Next()) {
             // Only groups whose two rounded sums differ are recalculated. A group with debits of
             // 100.00 and 100.00 left is passed over; with 60.00 left it is taken.
             if (RoundMoney(q->FieldByName("nDebit")->AsCurrency()) !=
                 RoundMoney(q->FieldByName("nLeft")->AsCurrency())) {
               groups.push_back({q->FieldByName("arprecno")->AsInteger(), q->FieldByName("invref")->AsString()});
             }
           }
           TGaugeWalk walk(log, static_cast<int64_t>(groups.size()));
           for (const TGroup& g : groups) {
             RecalcInvoiceLeft(g.Party, g.Invref, side);
             walk.Next();
           }
         });
  }
}

// --- Stock, costs, assets, bank marks --------------------------------------------------------

// The consignment returns and creditors' receipts move stock as they are saved; every one not
// cancelled moves it again, and the balances of the consignment lines follow their definition.
void RepostConsignments(TRunLog& log) {
  struct TKind {
    TConsignKind Kind;
    const char* Text;  // after "Rebuilding "
  };
  // The consignment deliveries are not in this list, because RepostDocuments posts them as
  // documents.
  for (const TKind& kind : {TKind{TConsignKind::DebtorReturn, "debtors' consignment return data"},
                            TKind{TConsignKind::CreditorReceipt, "creditors' consignment receipt data"},
                            TKind{TConsignKind::CreditorReturn, "creditors' consignment return data"}}) {
    const std::vector<int32_t> records = Records(
        std::string("select record from ") + ConsignKindInfo(kind.Kind).Header + " where not cancelled order by record",
        {});
    if (records.empty()) continue;
    Step(log, std::string("Rebuilding ") + kind.Text + "...", [&] {
      TGaugeWalk walk(log, static_cast<int64_t>(records.size()));
      for (int32_t record : records) {
        PostConsignmentMovements(kind.Kind, record);
        walk.Next();
      }
    });
  }
  // Follows the movements of all three kinds, and runs even when none of them had a record.
  Step(log, "Updating consignment balances...", [] { RecomputeAllConsignmentBalances(); });
}

void RepostStock(TRunLog& log, const TClosedPeriods& closed) {
  if (closed.Stock > 0) {
    // The documents up to the stock bring-forward posted their movements again: the opening rows
    // already carry them.
    Step(log, "Removing stock movements brought forward...", [&] {
      // Must come after RepostDocuments and RepostConsignments, which post without regard to the
      // Stock date. The adjustments below leave those dates out by their own condition, and "not
      // ob" spares the opening rows.
      Exec("delete from stokmove where trandate<=:dStock and not ob", {{"dStock", Variant::FromDate(closed.Stock)}});
    });
  }
  Step(log, "Rebuilding stock adjustment data...", [&] {
    // cut decides both the condition and its argument, so :dStock is bound only when it is in the
    // statement. An adjustment dated on Stock itself is left out, matching the "<=" of the
    // deletion above.
    const bool cut = closed.Stock > 0;
    auto h = ScopeSelect(std::string("select record, date, tranno, \"desc\", batchrecno from stokadj where not cancelled") +
                        (cut ? " and date>:dStock" : "") + " order by record",
                    cut ? TSqlArgs{{"dStock", Variant::FromDate(closed.Stock)}} : TSqlArgs{});
    for (; !h->Eof(); h->Next()) {
      const int32_t record = h->FieldByName("record")->AsInteger();
      // The lines are read for each header, so an adjustment without lines posts nothing. Date,
      // reference, description and batch come from the header, quantities and amounts from the
      // line.
      auto l = ScopeSelect("select * from stokadj2 where tranrecno=:n order by record", {{"n", Variant(record)}});
      for (; !l->Eof(); l->Next()) {
        TField* expiry = l->FieldByName("expdate");
        // Tranrecno is the adjustment and Tranrecno2 its line, so a movement can be traced back to
        // both. A line without an expiry date passes 0.
        PostAdjustmentMovement({.Item = l->FieldByName("stkrecno")->AsInteger(),
                                .Date = h->FieldByName("date")->AsDateTime(),
                                .Expiry = expiry->IsNull() ? TDateTime{0} : expiry->AsDateTime(),
                                .Ref = h->FieldByName("tranno")->AsString(),
                                .Desc = h->FieldByName("desc")->AsString(),
                                .Qty = l->FieldByName("qty")->AsFloat(),
                                .UnitAmt = l->FieldByName("unitamt")->AsFloat(),
                                .NetAmt = l->FieldByName("netamt")->AsFloat(),
                                .IsIncQty = l->FieldByName("isincqty")->AsBoolean(),
                                .IsDecQty = l->FieldByName("isdecqty")->AsBoolean(),
                                .IsWriteOff = l->FieldByName("iswriteoff")->AsBoolean(),
                                .Tranrecno = record,
                                .Tranrecno2 = l->FieldByName("record")->AsInteger(),
                                .Batch = h->FieldByName("batchrecno")->AsInteger()});
      }
    }
  });
  Step(log, "Rebuilding opening stock balances...", [&] {
    // The removal took the opening movements as well, so they are posted again from stokob. Each
    // row stands on its own, with no header and no cancelled state to check, and no date limit
    // applies.
    auto q = ScopeSelect("select * from stokob order by record");
    for (; !q->Eof(); q->Next()) {
      TField* expiry = q->FieldByName("expdate");
      PostOpeningStockLine({.Item = q->FieldByName("stkrecno")->AsInteger(),
                            .Date = q->FieldByName("trandate")->AsDateTime(),
                            .Expiry = expiry->IsNull() ? TDateTime{0} : expiry->AsDateTime(),
                            .Ref = q->FieldByName("ref")->AsString(),
                            .Desc = q->FieldByName("desc")->AsString(),
                            .Qty = q->FieldByName("qty")->AsCurrency(),
                            .UnitAmt = q->FieldByName("unitamt")->AsCurrency(),
                            .NetAmt = q->FieldByName("netamt")->AsCurrency()});
    }
  });
  // Costs come last, once the documents, consignments, adjustments and opening lines have put
  // their movements back.
  Step(log, "Refreshing stock costs...", [&] {
    TCostProgress progress;
    progress.Status = [&](const std::string& text) { log.Status(text); };
    progress.Gauge = [&](int percent) { log.Gauge("prg", percent); };
    // The gauge follows percentages here instead of rows, hence the fixed maximum of 100.
    log.Gauge("max", 100);
    RecomputeStockCosts(true, &progress);
  });
}

void RepostAssets(TRunLog& log, const TClosedPeriods& closed) {
  log.Status("Rebuilding...");
  // Counts the lines posted in the first step. The step's lambda changes it by reference, and the
  // second step runs only when it is above 0.
  int posted = 0;
  Step(log, "Rebuilding asset transactions...", [&] {
    // Only lines that name an asset (farecno above 0) are read. Whether their transaction still
    // stands is checked for each line against gltran.
    auto q = ScopeSelect(
        "select record, gltranrecno, farecno, fatrnrecno, glrecno, \"desc\", debit, credit from gltran2 "
        "where farecno>0 order by gltranrecno, record");
    for (; !q->Eof(); q->Next()) {
      const int32_t tran = q->FieldByName("gltranrecno")->AsInteger();
      auto h = ScopeSelect("select trandate, tranno, addref, \"desc\" from gltran where record=:n and not cancelled",
                      {{"n", Variant(tran)}});
      if (h->Eof()) continue;  // gone or cancelled
      // The asset rows up to a closing's brought-forward date were kept through the removal.
      if (closed.Gl > 0 && h->FieldByName("trandate")->AsDateTime() <= closed.Gl) continue;
      if (!PostGlAssetLine(GlAssetLineOf(tran, *h, *q))) continue;  // the depreciation account's line
      ++posted;
    }
  });
  if (posted == 0 || dtaMod == nullptr) return;
  Step(log, "Updating asset costs, depreciation/amortisation and disposals...", [&] {
    TtblAsset& table = dtaMod->tblAsset;
    // The table belongs to the data module and others may be using it, so it is left open or
    // closed as it was found. The guard sees to that also when a recalculation throws.
    const bool wasOpen = table.Active();
    if (!wasOpen) table.Open();
    auto close = ScopeExit([&] {
      if (!wasOpen) table.Close();
    });
    auto rows = NewQuery();
    // One query object serves the whole walk: its text is set once, without a value for :nFarecno,
    // and it is handed to RecalcAssetBalances for each asset. The left join keeps ledger rows
    // whose type is not in atrntype; their code is then null.
    SetQuerySql(*rows,
                "select b.code, a.trandate, a.debit from aledger a left join atrntype b on "
                "(a.fatrnrecno=b.record) where a.farecno=:nFarecno and a.trantype='GLTRAN' ");
    for (table.First(); !table.Eof(); table.Next()) RecalcAssetBalances(*rows);
  });
}

// Goes through the saved rows in their old record order and offers MatchClearedRow the ledger rows
// of the same type, source and account to choose from. A saved row that finds no counterpart is
// passed over.
void RestoreClearedMarks(TRunLog& log, const std::vector<TSavedClearedRow>& saved) {
  Step(log, "Setting cleared status for bank transactions...", [&] {
    TGaugeWalk walk(log, static_cast<int64_t>(saved.size()));
    std::vector<int32_t> taken;
    for (const TSavedClearedRow& row : saved) {
      std::vector<TClearCandidate> candidates;
      auto q = ScopeSelect(
          "select record, debit, credit, cleared from gledger where trantype=:t and tranrecno=:r and "
          "glrecno=:g order by record",
          {{"t", Variant(row.Trantype)}, {"r", Variant(row.Tranrecno)}, {"g", Variant(row.Account)}});
      for (; !q->Eof(); q->Next()) {
        const int32_t record = q->FieldByName("record")->AsInteger();
        // A row counts as used when it is cleared in the table or was taken earlier in this walk.
        // Two saved marks of 50.00 from one source and account thus go to two rows: the first
        // takes record 901, the second finds 901 used and gets 902.
        candidates.push_back({record, q->FieldByName("debit")->AsCurrency(), q->FieldByName("credit")->AsCurrency(),
                              q->FieldByName("cleared")->AsBoolean() ||
                                  std::find(taken.begin(), taken.end(), record) != taken.end()});
      }
      if (std::optional<int32_t> record = MatchClearedRow(row, candidates)) {
        taken.push_back(*record);
        TSqlArgs args = {{"n", Variant(*record)}};
        // Only a date after kEarliestClearDate is written. Otherwise the mark is set alone and
        // cleardate stays as it is in the re-posted row.
        if (row.ClearDate > kEarliestClearDate) {
          args.emplace_back("d", Variant::FromDate(row.ClearDate));
          Exec("update gledger set cleared=True, cleardate=:d where record=:n", args);
        } else {
          Exec("update gledger set cleared=True where record=:n", args);
        }
      }
      walk.Next();
    }
  });
}

}  // namespace

// RebuildLedgers hands this list to InCompanyTransaction, so a step that comes to write another
// table needs its name here. The documents' line tables are listed because FillSecondDescriptions
// updates them.
const std::vector<std::string>& RebuildTables() {
  static const std::vector<std::string> tables = {
      "gledger", "arledger", "apledger", "stokmove", "aledger", "stokdat", "asset", "prefer",
      "gltran",  "sales",    "arcn",     "ardn",     "apinv",   "apcn",    "apdn",  "consign",
      "stokadj", "stokadj2", "wcbill",   "userlog",  "consign2", "csncrct2", "expay", "expay2",
      "salesdet", "arcn2",  "ardn2",    "apinv2",   "apcn2",    "apdn2"};
  return tables;
}

void RebuildLedgers(TRunLog& log, const TValidationSwitches& on) {
  // Declared first and so destroyed last: the settings are put back and the prepared statements
  // released while this scope still holds.
  TCompanyWorkScope scope;
  // While it runs, the postings leave the invoices' remaining amounts to the rebuild's own pass and
  // append GL rows through the data module's table.
  const Variant wasRunning = SettingsBlock[slot::RebuildRunning];
  SettingsBlock[slot::RebuildRunning] = Variant(true);
  // The guard stands outside the transaction, so it runs after the transaction has ended, on
  // success and on failure alike. The running flag gets its earlier value back, while the posting
  // batch is simply set to 0.
  auto restore = ScopeExit([&] {
    SettingsBlock[slot::RebuildRunning] = wasRunning;
    SettingsBlock[slot::PostingBatchRecord] = Variant(0);
    ReleasePreparedSql();  // the run may be a worker's: its statements go with it
  });
  // Removal and re-posting are one transaction: a failure or a killed process leaves the ledgers
  // as they were before the run.
  InCompanyTransaction(RebuildTables(), [&] {
    // Read once, before anything is removed, so that the removal and the later steps work with the
    // same dates.
    const TClosedPeriods closed = ClosedPeriods();
    std::vector<TSavedClearedRow> cleared;
    RemovePostedData(log, on, cleared, closed.Gl);
    log.Status("Rebuilding...");
    RepairOrphans(log, on);
    // The removal has already run at this point; throwing inside the transaction undoes it.
    if (!OpenTables("gledger", true, false)) throw std::runtime_error("The general ledger cannot be opened");
    {
      // The inner block closes the table before the marks and the profit and loss move are written
      // by direct statements. The guard closes it on an exception too.
      auto close = ScopeExit([] { OpenTables("gledger", false, false); });
      if (on.Gl) RepostGlTransactions(log, closed);
      if (on.Dl || on.Cl || on.Csn) RepostDocuments(log, on, closed);
      // Follows the documents, because it compares sums over the party ledgers that they fill.
      RecomputeOutstanding(log, on);
      RepostConsignments(log);
      RepostStock(log, closed);
      RepostAssets(log, closed);
    }
    // The list was filled in RemovePostedData under this same switch. The marks can go back only
    // now, when the re-posted rows exist.
    if (on.Gl) RestoreClearedMarks(log, cleared);
    if (on.Gl) MoveClosedProfitAndLoss(log, closed);
  });
}

}  // namespace tb::maintenance
