// The GL transaction manager's rules as tables: the commands of a batch and the first refusal of
// each status command in its order.
#include "ledger/gltranbrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

// A calendar year with GST locked through February. ChangeAfterPrint and AllowPrevYearUpdates keep
// their defaults, and the printed and fiscal-year cases rely on both being false.
TChangeContext Context() {
  TChangeContext c;
  c.EntryFrom = EncodeDate(2026, 1, 1);
  c.EntryTo = EncodeDate(2026, 12, 31);
  c.FiscalYearStart = EncodeDate(2026, 1, 1);
  c.GstLockOn = true;
  c.GstLockDate = EncodeDate(2026, 2, 28);
  return c;
}

// The ten flags are listed in the order of the struct: six that change something, then four that
// only read. The two rows with record -999 differ only in BatchesOn, which turns the result from
// nothing to everything.
TEST(GltranbRulesTest, ALockedBatchLeavesOnlyTheReadingCommands) {
  const struct {
    bool BatchesOn;
    int32_t Record;
    bool Locked;
    TGlManagerCommands Want;
  } cases[] = {
      {true, 5, false, {true, true, true, true, true, true, true, true, true, true}},
      {true, 5, true, {false, false, false, false, false, false, true, true, true, true}},
      {true, -999, false, {}},
      {false, -999, false, {true, true, true, true, true, true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlCommandsForBatch(c.BatchesOn, c.Record, c.Locked), c.Want) << c.BatchesOn << c.Record << c.Locked;
  }
}

// Each transaction is put to all five commands, so a row also shows where their rules part: the
// locked and cancelled one is refused by Change and Delete but passes Cancel, Lock and Transfer.
TEST(GltranbRulesTest, EachCommandGivesItsFirstRefusalInOrder) {
  // Each date is chosen for the check it meets: ok passes all, gst lies in the entry range but
  // before the lock date, and late is only past the range. The date old fails range, fiscal year
  // and GST together, so its row shows which check comes first in each command.
  const TDateTime ok = EncodeDate(2026, 3, 15), gst = EncodeDate(2026, 2, 10), old = EncodeDate(2025, 12, 1),
                  late = EncodeDate(2027, 1, 5);
  // The braces fill TGlFacts in its order of date, locked, cancelled, printed; flags left out are
  // false.
  const struct {
    TGlFacts Tran;
    const char* Change;
    const char* Cancel;
    const char* Delete;
    const char* Lock;
    const char* Transfer;
  } cases[] = {
      {{ok}, "", "", "", "", ""},
      {{ok, true}, "Changes not allowed for LOCKED transactions",
       "Cancellation status changes not allowed for locked transactions", "Deletions not allowed for locked transactions",
       "", ""},
      {{ok, true, true}, "Changes not allowed for LOCKED transactions", "",
       "Deletions not allowed for locked transactions", "", ""},
      {{ok, false, true}, "Changes not allowed for CANCELLED transactions", "", "", "", ""},
      {{late}, "Changes not allowed for transactions outside the allowed date range of 01/01/2026 to 31/12/2026", "",
       "Deletions not allowed for transactions outside the allowed date range", "", ""},
      {{old}, "Changes not allowed for transactions outside the allowed date range of 01/01/2026 to 31/12/2026",
       "Cancellation status changes not allowed for GST locked transactions",
       "Deletions not allowed for transactions outside the allowed date range",
       "Lock status changes not allowed for GST locked transactions",
       "Transfers not allowed for GST locked transactions"},
      {{ok, false, false, true}, "Changes not allowed for transactions after they have been printed", "",
       "Deletions not allowed for transactions after they have been printed", "", ""},
      {{gst}, "Changes not allowed for GST locked transactions",
       "Cancellation status changes not allowed for GST locked transactions",
       "Deletions not allowed for GST locked transactions", "Lock status changes not allowed for GST locked transactions",
       "Transfers not allowed for GST locked transactions"},
  };
  const TChangeContext ctx = Context();
  for (const auto& c : cases) {
    // Names the failing row by its date and flags, since the expected texts alone would not tell
    // which transaction was meant.
    SCOPED_TRACE(DmyText(c.Tran.Date) + (c.Tran.Locked ? " locked" : "") + (c.Tran.Cancelled ? " cancelled" : "") +
                 (c.Tran.Printed ? " printed" : ""));
    EXPECT_EQ(GlChangeRefusal(c.Tran, ctx), c.Change);
    EXPECT_EQ(GlCancelRefusal(c.Tran, ctx), c.Cancel);
    EXPECT_EQ(GlDeleteRefusal(c.Tran, ctx), c.Delete);
    EXPECT_EQ(GlLockRefusal(c.Tran, ctx), c.Lock);
    EXPECT_EQ(GlTransferRefusal(c.Tran, ctx), c.Transfer);
  }
}

TEST(GltranbRulesTest, BeforeTheFiscalYearIsRefusedUnlessPreviousYearsMayBeUpdated) {
  TChangeContext ctx = Context();
  // With the lock on, 1 December 2025 would fall before 28 February 2026, and Cancel and Lock
  // would answer with the GST text before reaching the fiscal year.
  ctx.GstLockOn = false;
  // Widened to take in the old date, or Change and Delete would stop at the range check.
  ctx.EntryFrom = EncodeDate(2025, 1, 1);
  const TGlFacts old{EncodeDate(2025, 12, 1)};
  EXPECT_EQ(GlChangeRefusal(old, ctx), "Changes not allowed for transactions with dates earlier than 01/01/2026");
  EXPECT_EQ(GlCancelRefusal(old, ctx),
            "Cancellation status changes not allowed for transactions with dates earlier than 01/01/2026");
  EXPECT_EQ(GlDeleteRefusal(old, ctx), "Deletions not allowed for transactions with dates earlier than 01/01/2026");
  EXPECT_EQ(GlLockRefusal(old, ctx), "Lock status changes not allowed for transactions with dates earlier than 01/01/2026");
  // With range and GST out of the way this switch is the last obstacle, so the same transaction
  // now gets an empty text.
  ctx.AllowPrevYearUpdates = true;
  EXPECT_EQ(GlChangeRefusal(old, ctx), "");
  EXPECT_EQ(GlDeleteRefusal(old, ctx), "");
}

// The argument is the status before the change in both functions, so true gives a question that
// offers UNLOCKED and a failure that says "unlocked".
TEST(GltranbRulesTest, QuestionsAndMessagesReadAsTheUserSeesThem) {
  EXPECT_EQ(GlLockQuestion(true),
            "This transaction is currently LOCKED. Are you sure you want to change the status to UNLOCKED?");
  EXPECT_EQ(GlLockQuestion(false),
            "This transaction is currently UNLOCKED. Are you sure you want to change the status to LOCKED?");
  EXPECT_EQ(GlLockFailure(false), "This transaction cannot be locked at this time. Please try again later.");
  EXPECT_EQ(GlLockFailure(true), "This transaction cannot be unlocked at this time. Please try again later.");
}

}  // namespace
}  // namespace tb::ledger
