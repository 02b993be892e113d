/*
 * Copies the transactions of a recurring batch into another batch as new general ledger
 * transactions under one date. The message functions each test one choice and return an empty text
 * when it is acceptable. MergeRecurringBatch does not call them, so its caller has to ask them
 * first. It reads the whole source into memory through LinesOf and ApplicationsOf, then writes
 * everything in one company transaction.
 */
#include "documents/batchmerge.h"

#include <stdexcept>

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/posting/glwrite.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// Drops the time of day so that dates compare as whole days: 45000.75 becomes 45000.
int64_t Day(TDateTime d) { return static_cast<int64_t>(d); }

bool Flag(TTabraQuery& q, const char* column) { return q.FieldByName(column)->AsBoolean(); }
Currency Money(TTabraQuery& q, const char* column) { return q.FieldByName(column)->AsCurrency(); }
std::string Text(TTabraQuery& q, const char* column) { return q.FieldByName(column)->AsString(); }
int32_t Int(TTabraQuery& q, const char* column) { return q.FieldByName(column)->AsInteger(); }

// An application belongs to a line through two keys, the header's record and the line's own
// record. A null invoice date becomes 0.
std::vector<TGlApplication> ApplicationsOf(int32_t header, int32_t line) {
  std::vector<TGlApplication> apps;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from arpgl where gltranrecno=:nHeader and gltranrecno2=:nLine order by record",
              {{"nHeader", Variant(header)}, {"nLine", Variant(line)}});
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TGlApplication a;
    a.Side = Flag(*q, "debtor") ? TPartySide::Debtors : TPartySide::Creditors;
    a.Party = Int(*q, "arprecno");
    a.InvoiceRef = Text(*q, "invref");
    a.InvoiceDate = q->FieldByName("invdate")->IsNull() ? 0 : q->FieldByName("invdate")->AsDateTime();
    a.InvoiceAmount = Money(*q, "invamt");
    a.Amount = Money(*q, "amt");
    apps.push_back(std::move(a));
  }
  return apps;
}

// Reads the lines in record order, which the copies keep. The line's record is used only to find
// its applications and is not carried into the result.
std::vector<TGlLine> LinesOf(int32_t header) {
  std::vector<TGlLine> lines;
  auto q = NewQuery();
  SetQuerySql(*q, "select * from gltran2 where gltranrecno=:nHeader order by record", {{"nHeader", Variant(header)}});
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TGlLine l;
    l.Account = Int(*q, "glrecno");
    l.Desc = Text(*q, "desc");
    l.Debit = Money(*q, "debit");
    l.Credit = Money(*q, "credit");
    l.TaxCode = Int(*q, "taxrecno");
    l.TaxDebit = Money(*q, "taxdebit");
    l.TaxCredit = Money(*q, "taxcredit");
    l.AssetRecord = Int(*q, "farecno");
    l.AssetTranRecord = Int(*q, "fatrnrecno");
    TGstTypeFlags& g = l.Gst;
    g.Dep4supply = Flag(*q, "dep4supply");
    g.Bdrlf = Flag(*q, "bdrlf");
    g.Impgoods = Flag(*q, "impgoods");
    g.Bdrcv = Flag(*q, "bdrcv");
    g.Cga = Flag(*q, "cga");
    g.Ntadj = Flag(*q, "ntadj");
    g.Mt6 = Flag(*q, "mt6");
    g.Payos2cr = Flag(*q, "payos2cr");
    g.Otinadj = Flag(*q, "otinadj");
    g.Oscrinvmt6 = Flag(*q, "oscrinvmt6");
    g.Otoutadj = Flag(*q, "otoutadj");
    l.IsDebit = Flag(*q, "isdebit");
    l.PvcPrint = Flag(*q, "pvcprint");
    l.Applications = ApplicationsOf(header, Int(*q, "record"));
    lines.push_back(std::move(l));
  }
  return lines;
}

}  // namespace

// Only a recurring, unlocked batch passes. Locked is named first, so a batch that is both locked
// and recurring is refused as "locked"; "normal" means unlocked and not recurring.
std::string MergeSourceMessage(bool recurring, bool locked) {
  if (recurring && !locked) return {};
  return std::string("A ") + (locked ? "locked" : "normal") +
         " batch cannot be used for merging recurring into other transactions";
}

std::string MergeTargetMessage(const std::string& target, const std::string& source,
                               const std::optional<TBatchRow>& gtTarget) {
  return TransferTargetMessage(target, source, gtTarget);
}

// The tests run in order and the first that fails gives the message. Without a target batch the
// range test at the end is skipped.
std::string MergeDateMessage(TDateTime date, const std::optional<TBatchRow>& gtTarget) {
  if (Day(date) <= 0) return "Date is not valid";
  {
    // The batch the merge writes into is the target, not the one a manager last chose.
    TValueRestore preferencesOnly(BatchFormOpen, true);
    const TDateCheck entry = ValidateEntryDate(date);
    if (!entry.Ok) return entry.Message;
  }
  if (SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    // The lock day itself is closed: with a lock on day 45000, 45000 is refused and 45001 passes.
    if (Day(date) <= Day(lock)) return GstLockedDateMessage(lock);
  }
  if (!SettingsBlock[slot::AllowPrevYearUpdates].AsBoolean()) {
    const TDateTime start = SettingsBlock[slot::FiscalYearStart].AsDateTime();
    // Here the limit is open: the first day of the fiscal year is accepted.
    if (Day(date) < Day(start)) return "Date cannot be earlier than " + DmyText(start);
  }
  // Both ends belong to the range, so a batch from 45000 to 45030 accepts either day.
  if (gtTarget && (Day(date) < Day(gtTarget->Start) || Day(date) > Day(gtTarget->End))) {
    return "Date is not within the batch's date range of " + DmyText(gtTarget->Start) + " to " + DmyText(gtTarget->End);
  }
  return {};
}

// A count of 1 gives "1 transaction merged", while 0 and 2 take the plural. The caution follows on
// a line of its own.
std::string MergeDoneText(int merged, bool applications) {
  std::string text = std::to_string(merged) + " transaction" + (merged == 1 ? "" : "s") + " merged successfully";
  if (applications) text += std::string("\r\n") + SMergeCaution;
  return text;
}

std::optional<TBatchRow> FindGtBatch(const std::string& batchId) { return FindBatch("GT", Trim(batchId)); }

// The count is returned under the alias record, which is why that field is read.
int32_t TransactionsInBatch(int32_t batchRecord) {
  auto q = NewQuery();
  SetQuerySql(*q, "select count(record) as record from gltran where batchrecno=:nBatchrecno",
              {{"nBatchrecno", Variant(batchRecord)}});
  q->Open();
  return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
}

// Throws ERefusal when the source has no transactions, before the company transaction starts, so
// no log row is written either. The source rows are only read and stay as they are.
TMergeResult MergeRecurringBatch(const TBatchRow& source, const TBatchRow& target, TDateTime date) {
  // The recurring batch's transactions, read before anything is written.
  std::vector<TGlTransaction> merged;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select * from gltran where batchrecno=:nBatchrecno order by record",
                {{"nBatchrecno", Variant(source.Record)}});
    q->Open();
    if (q->Eof()) throw ERefusal(SMergeNothingFound);
    for (; !q->Eof(); q->Next()) {
      TGlTransaction tx;
      tx.Lines = LinesOf(Int(*q, "record"));
      // A header without lines is left out and not counted: five headers, one of them empty, give
      // Merged 4.
      if (tx.Lines.empty()) continue;
      tx.Trantype = Text(*q, "trantype");
      tx.Date = date;
      tx.AddRef = Text(*q, "addref");
      tx.Payee = Text(*q, "payee");
      tx.Desc = Text(*q, "desc");
      tx.EntryType = Text(*q, "entrytype");
      // The copies carry the source batch's owner as their user, and the target as their batch.
      tx.User = source.Owner;
      tx.Batch = target.Record;
      merged.push_back(std::move(tx));
    }
  }
  TMergeResult result;
  InCompanyTransaction(GlWriteTables(), [&] {
    WriteUserLog("Merge Batch", "MERGE", source.BatchId + ", " + source.Description);
    for (TGlTransaction& tx : merged) {
      // The stored number is not copied. Each copy draws its own by transaction type, inside the
      // transaction and just before it is written.
      tx.Number = DrawGlTransactionNumber(tx.Trantype);
      result.NewRecords.push_back(WriteGlTransaction(tx).Record);
      // Once one line with applications is met, the flag stays true for the whole merge.
      for (const TGlLine& line : tx.Lines) result.Applications = result.Applications || !line.Applications.empty();
    }
  });
  result.Merged = static_cast<int>(merged.size());
  return result;
}

}  // namespace tb::documents
