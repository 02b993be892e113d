/*
 * Decides what the GL manager may do with a batch and with one transaction, from plain facts and
 * without touching data or windows. Each refusal function runs down its checks and returns the
 * text of the first that holds, so the order of the checks decides which message the user reads;
 * an empty text lets the command go on. The date checks are shared by the commands and compare
 * whole days, so a time of day in the settings cannot move a limit.
 */
#include "ledger/gltranbrules.h"

namespace tb::ledger {

namespace {

// Whole days: list rows hold dates, the settings may hold date-times.
int64_t Day(TDateTime d) { return static_cast<int64_t>(static_cast<double>(d)); }

// The lock date itself is locked: with 28 February set, 28 February is refused and 1 March passes.
// With the lock off the date is not looked at.
bool GstLocked(const TGlFacts& t, const TChangeContext& ctx) {
  return ctx.GstLockOn && Day(t.Date) <= Day(ctx.GstLockDate);
}
// The first day of the fiscal year still passes, as only earlier days count.
bool BeforeFiscalYear(const TGlFacts& t, const TChangeContext& ctx) {
  return !ctx.AllowPrevYearUpdates && Day(t.Date) < Day(ctx.FiscalYearStart);
}
// Both ends belong to the allowed range.
bool OutsideEntryRange(const TGlFacts& t, const TChangeContext& ctx) {
  return Day(t.Date) < Day(ctx.EntryFrom) || Day(t.Date) > Day(ctx.EntryTo);
}

}  // namespace

// The record number matters only with batches in use: record -999 then turns everything off, while
// without batches the same number leaves every command on.
TGlManagerCommands GlCommandsForBatch(bool batchesOn, int32_t batchRecord, bool batchLocked) {
  TGlManagerCommands c;
  const bool open = !batchLocked;
  const bool batch = !batchesOn || batchRecord > 0;
  c.Add = c.Change = c.Cancel = c.Delete = c.Lock = c.Transfer = open && batch;
  c.Display = c.Validate = c.List = c.Print = batch;
  return c;
}

// A transaction of 1 December 2025, with entry allowed from 1 January 2026, gets the range message
// even if it is also before the fiscal year and GST locked.
std::string GlChangeRefusal(const TGlFacts& t, const TChangeContext& ctx) {
  if (t.Locked) return "Changes not allowed for LOCKED transactions";
  if (t.Cancelled) return "Changes not allowed for CANCELLED transactions";
  if (OutsideEntryRange(t, ctx)) {
    return "Changes not allowed for transactions outside the allowed date range of " + DmyText(ctx.EntryFrom) +
           " to " + DmyText(ctx.EntryTo);
  }
  if (BeforeFiscalYear(t, ctx)) {
    return "Changes not allowed for transactions with dates earlier than " + DmyText(ctx.FiscalYearStart);
  }
  if (t.Printed && !ctx.ChangeAfterPrint) return "Changes not allowed for transactions after they have been printed";
  if (GstLocked(t, ctx)) return "Changes not allowed for GST locked transactions";
  return {};
}

// A locked transaction is refused only while it is not cancelled, because cancelling also locks it
// and the status could otherwise not be removed.
std::string GlCancelRefusal(const TGlFacts& t, const TChangeContext& ctx) {
  if (t.Locked && !t.Cancelled) return "Cancellation status changes not allowed for locked transactions";
  if (GstLocked(t, ctx)) return "Cancellation status changes not allowed for GST locked transactions";
  if (BeforeFiscalYear(t, ctx)) {
    return "Cancellation status changes not allowed for transactions with dates earlier than " +
           DmyText(ctx.FiscalYearStart);
  }
  return {};
}

// Has no check for Cancelled, unlike Change: a cancelled transaction can be deleted once it is
// unlocked.
std::string GlDeleteRefusal(const TGlFacts& t, const TChangeContext& ctx) {
  if (t.Locked) return "Deletions not allowed for locked transactions";
  if (OutsideEntryRange(t, ctx)) return "Deletions not allowed for transactions outside the allowed date range";
  if (BeforeFiscalYear(t, ctx)) {
    return "Deletions not allowed for transactions with dates earlier than " + DmyText(ctx.FiscalYearStart);
  }
  if (t.Printed && !ctx.ChangeAfterPrint) return "Deletions not allowed for transactions after they have been printed";
  if (GstLocked(t, ctx)) return "Deletions not allowed for GST locked transactions";
  return {};
}

// Does not look at Locked, since the same command also unlocks.
std::string GlLockRefusal(const TGlFacts& t, const TChangeContext& ctx) {
  if (GstLocked(t, ctx)) return "Lock status changes not allowed for GST locked transactions";
  if (BeforeFiscalYear(t, ctx)) {
    return "Lock status changes not allowed for transactions with dates earlier than " + DmyText(ctx.FiscalYearStart);
  }
  return {};
}

std::string GlTransferRefusal(const TGlFacts& t, const TChangeContext& ctx) {
  if (GstLocked(t, ctx)) return "Transfers not allowed for GST locked transactions";
  return {};
}

// Takes the present status and offers the opposite one, so callers pass the flag as it was before
// the change.
std::string GlLockQuestion(bool locked) {
  return std::string("This transaction is currently ") + (locked ? "LOCKED" : "UNLOCKED") +
         ". Are you sure you want to change the status to " + (locked ? "UNLOCKED" : "LOCKED") + "?";
}

std::string GlLockFailure(bool locked) {
  return std::string("This transaction cannot be ") + (locked ? "unlocked" : "locked") +
         " at this time. Please try again later.";
}

}  // namespace tb::ledger
