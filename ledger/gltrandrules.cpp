/*
 * Decides what the GL transaction form accepts and shows, working from plain values its callers
 * hand in. GlTotals asks OnDebitSide where the GST of a line belongs, and its rounded difference
 * is what DifferenceText prints and Balanced tests. The date and reference checks return the first
 * failing message, or an empty string when nothing fails. Shared state is touched by
 * TakeNewGlLineId alone, which reads and rewrites a settings slot on each call.
 */
#include "ledger/gltrandrules.h"

#include <map>

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb::ledger {

namespace {

// Drops the time of day, so a limit date counts in full: 5 March at 18:00 compares equal to 5
// March at 00:00.
int64_t Day(TDateTime d) { return static_cast<int64_t>(static_cast<double>(d)); }

}  // namespace

bool OnDebitSide(const TGlLineAmounts& line) {
  if (line.Debit > 0) return true;
  if (line.Debit != 0 || line.Credit != 0) return false;
  return line.IsDebit;
}

TGlTotals GlTotals(const std::vector<TGlLineAmounts>& lines) {
  TGlTotals t;
  std::map<int32_t, int32_t> taxOfAccount;
  for (const TGlLineAmounts& l : lines) {
    const bool debitSide = OnDebitSide(l);
    t.Debit += l.Debit + (debitSide ? l.Gst : 0);
    t.Credit += l.Credit + (debitSide ? 0 : l.Gst);
    // Lines without an account or a tax code cannot clash. The first code met for an account stays
    // in the map, and later ones are compared with it.
    if (l.Glrecno > 0 && l.Taxrecno > 0) {
      auto [it, fresh] = taxOfAccount.emplace(l.Glrecno, l.Taxrecno);
      if (!fresh && it->second != l.Taxrecno) t.DuplicateTax = true;
    }
  }
  // Both sums are rounded before the subtraction, and the result again, because Balanced compares
  // with exactly 0 and a residue of binary fractions would keep Save disabled.
  t.Difference = RoundAmount(2, false, RoundAmount(2, false, t.Debit) - RoundAmount(2, false, t.Credit));
  return t;
}

std::string DifferenceText(double difference) {
  if (difference == 0) return {};
  return "Difference: " + FormatFloat("#,0.00;-#,0.00", difference, DefaultFormatSettings());
}

std::string GlDateMessage(TDateTime date, const TEntryDateFacts& r) {
  const int64_t d = Day(date);
  if (d < Day(r.EntryFrom) || d > Day(r.EntryTo)) {
    return "Date is not within the preference's allowed date range of " + DmyText(r.EntryFrom) + " to " +
           DmyText(r.EntryTo);
  }
  if (r.BatchesOn && (d < Day(r.BatchStart) || d > Day(r.BatchEnd))) {
    return "Date is not within the batch's date range of " + DmyText(r.BatchStart) + " to " + DmyText(r.BatchEnd);
  }
  // The lock date itself is still locked: with a lock on 5 March, 6 March is the first day to
  // pass.
  if (r.GstLockOn && d <= Day(r.GstLockDate)) {
    return GstLockedDateMessage(r.GstLockDate);
  }
  if (!r.AllowPrevYearUpdates && d < Day(r.FiscalYearStart)) {
    return "Date cannot be earlier than " + DmyText(r.FiscalYearStart);
  }
  return {};
}

std::string GlReferenceMessage(bool changing, const std::string& reference, int gltranOthers, int expayRows) {
  // An addition may stay blank, since SaveGlTransaction then draws the number.
  if (changing && reference.empty()) return SRefBlank;
  if (gltranOthers > 0) return SRefDuplicateGl;
  // Unnumbered payments share the blank reference, so a blank one is no duplicate of theirs.
  if (!reference.empty() && expayRows > 0) return SRefDuplicateExpay;
  return {};
}

bool PvcColumnShown(std::string_view sourceDocument) {
  return sourceDocument == "PC" || sourceDocument == "PV";
}

std::string GltrandCaption(std::string_view modeWord, bool expensePayment, const std::string& currentTranType,
                           const std::string& batchId, bool adding, int count) {
  std::string caption(modeWord);
  caption += expensePayment                 ? " Expense Claim Payments"
             : currentTranType == "ASSTRAN" ? " Asset Transactions"
                                            : " GL Transactions";
  if (currentTranType == "DRILLDOWN") caption += " (Batch ID: " + batchId + ")";
  if (adding) caption += " (Count: " + std::to_string(count) + ")";
  return caption;
}

std::string LineDeleteQuestion(bool expensePayment) {
  return std::string("Are you sure you want to delete this ") + (expensePayment ? "payment" : "transaction") +
         " detail?";
}

std::string TransactionDiscardQuestion(bool expensePayment) {
  return std::string(expensePayment ? "Payment" : "Transaction") +
         " appears to have been changed. Do you wish to discard changes?";
}

int32_t TakeNewGlLineId() {
  Variant& counter = SettingsBlock[slot::NewGlLineCounter];
  int32_t next = counter.IsNull() || counter.IsEmpty() ? 0 : counter.AsInteger();
  // A counter of 5 restarts here: this call returns -1 and stores -2, which the next call returns.
  if (next >= 0) next = -1;
  counter = Variant(next - 1);
  return next;
}

}  // namespace tb::ledger
