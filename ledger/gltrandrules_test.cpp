// The GL transaction form's rules as tables: the sides and totals of lines, the difference text,
// the tax-code clash, the date and reference checks, and the identifiers of new lines.
#include "ledger/gltrandrules.h"

#include <gtest/gtest.h>

#include <set>

#include "app/data/settings.h"

namespace tb::ledger {
namespace {

// Each row gives its lines as account, tax code, debit, credit, GST and isdebit, a flag left out
// being false. The expected sums include GST, so the first row's 106 is its debit of 100 plus 6.
TEST(GltrandRulesTest, TotalsCountGstOnTheLinesSide) {
  const struct {
    const char* Name;
    std::vector<TGlLineAmounts> Lines;
    double Debit, Credit, Difference;
    bool Duplicate;
  } cases[] = {
      {"debit 100 + GST 6 against credit 106", {{1, 5, 100, 0, 6}, {2, 0, 0, 106, 0}}, 106, 106, 0, false},
      {"GST only, isdebit", {{1, 5, 0, 0, 3, true}, {2, 0, 0, 3, 0}}, 3, 3, 0, false},
      {"GST only, credit side", {{1, 5, 0, 0, 3, false}, {2, 0, 3, 0, 0}}, 3, 3, 0, false},
      {"negative debit is the credit side", {{1, 5, -10, 0, 1}, {2, 0, 0, 0, 0}}, -10, 1, -11, false},
      {"short by 80.50", {{1, 0, 100, 0, 0}, {2, 0, 0, 180.5, 0}}, 100, 180.5, -80.5, false},
      {"one account, two tax codes", {{1, 5, 100, 0, 6}, {1, 6, 0, 106, 0}, {1, 0, 0, 0, 0}}, 106, 106, 0, true},
      {"one account, one tax code twice", {{1, 5, 100, 0, 6}, {1, 5, 0, 100, 6}}, 106, 106, 0, false},
  };
  for (const auto& c : cases) {
    const TGlTotals t = GlTotals(c.Lines);
    EXPECT_DOUBLE_EQ(t.Debit, c.Debit) << c.Name;
    EXPECT_DOUBLE_EQ(t.Credit, c.Credit) << c.Name;
    EXPECT_DOUBLE_EQ(t.Difference, c.Difference) << c.Name;
    EXPECT_EQ(t.DuplicateTax, c.Duplicate) << c.Name;
    // Derived from the other two columns: the row with two tax codes has a difference of 0 and
    // must still count as unbalanced.
    EXPECT_EQ(t.Balanced(), c.Difference == 0 && !c.Duplicate) << c.Name;
  }
}

TEST(GltrandRulesTest, TheDifferenceShowsWithSeparatorsAndHidesAtZero) {
  // The sign comes after the label, and the second decimal is filled up with a zero.
  EXPECT_EQ(DifferenceText(-80.5), "Difference: -80.50");
  EXPECT_EQ(DifferenceText(1250), "Difference: 1,250.00");
  EXPECT_EQ(DifferenceText(0), "");
}

// The limits are staggered so that the order of the rules shows. 1 January 2027 breaks the batch
// range as well, and 5 March the fiscal start as well, yet each must report the earlier rule.
TEST(GltrandRulesTest, TheDateGivesTheFirstFailingRule) {
  TEntryDateFacts r;
  r.EntryFrom = EncodeDate(2026, 1, 1);
  r.EntryTo = EncodeDate(2026, 12, 31);
  r.BatchesOn = true;
  r.BatchStart = EncodeDate(2026, 3, 1);
  r.BatchEnd = EncodeDate(2026, 3, 31);
  r.GstLockOn = true;
  r.GstLockDate = EncodeDate(2026, 3, 5);
  // Lies after the lock date, so 9 March is past the lock and fails on this rule alone.
  r.FiscalYearStart = EncodeDate(2026, 3, 10);
  const struct {
    TDateTime Date;
    const char* Want;
  } cases[] = {
      {EncodeDate(2027, 1, 1), "Date is not within the preference's allowed date range of 01/01/2026 to 31/12/2026"},
      {EncodeDate(2026, 4, 1), "Date is not within the batch's date range of 01/03/2026 to 31/03/2026"},
      {EncodeDate(2026, 3, 5), "Date must be after the last GST ending tax period of 05/03/2026"},
      {EncodeDate(2026, 3, 9), "Date cannot be earlier than 10/03/2026"},
      {EncodeDate(2026, 3, 10), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GlDateMessage(c.Date, r), c.Want) << c.Want;
  // With these two rules off, 1 April and 9 March pass although the GST lock is still on: both
  // dates lie after it.
  r.BatchesOn = false;
  r.AllowPrevYearUpdates = true;
  EXPECT_EQ(GlDateMessage(EncodeDate(2026, 4, 1), r), "");
  EXPECT_EQ(GlDateMessage(EncodeDate(2026, 3, 9), r), "");
}

// The last row finds the reference in both tables and expects the GL message, which fixes the
// order. The two blank rows differ only in the mode: a change is refused, an addition is not.
TEST(GltrandRulesTest, TheReferenceCheckLooksAtBothTables) {
  const struct {
    bool Changing;
    const char* Ref;
    int Gl, Expay;
    const char* Want;
  } cases[] = {
      {true, "", 0, 0, SRefBlank},        {false, "", 0, 0, ""},
      {true, "JV1", 1, 0, SRefDuplicateGl}, {true, "JV1", 0, 1, SRefDuplicateExpay},
      {true, "JV1", 0, 0, ""},            {false, "JV1", 1, 1, SRefDuplicateGl},
  };
  for (const auto& c : cases) EXPECT_EQ(GlReferenceMessage(c.Changing, c.Ref, c.Gl, c.Expay), c.Want) << c.Ref;
}

TEST(GltrandRulesTest, CaptionsAndQuestions) {
  EXPECT_EQ(GltrandCaption("Adding", false, "GT", "JAN", true, 2), "Adding GL Transactions (Count: 2)");
  EXPECT_EQ(GltrandCaption("Displaying", false, "ASSTRAN", "JAN", false, 1), "Displaying Asset Transactions");
  EXPECT_EQ(GltrandCaption("Changing", false, "DRILLDOWN", "JAN", false, 1), "Changing GL Transactions (Batch ID: JAN)");
  EXPECT_EQ(GltrandCaption("Changing", true, "GT", "", false, 1), "Changing Expense Claim Payments");
  EXPECT_TRUE(PvcColumnShown("PC"));
  EXPECT_TRUE(PvcColumnShown("PV"));
  // The single "C" makes sure that whole codes are compared, not parts of "PC".
  for (const char* doc : {"JV", "RT", "", "_", "C"}) EXPECT_FALSE(PvcColumnShown(doc)) << doc;
  EXPECT_EQ(LineDeleteQuestion(false), "Are you sure you want to delete this transaction detail?");
  EXPECT_EQ(TransactionDiscardQuestion(false),
            "Transaction appears to have been changed. Do you wish to discard changes?");
}

TEST(GltrandRulesTest, NewLineIdentifiersAreNegativeAndNeverRepeat) {
  // Whatever the counter held (a stale positive or zero value included), identifiers go down.
  for (int32_t start : {0, 5, -1, -19}) {
    // Set afresh for each start, so nothing left by an earlier round or test counts.
    SettingsBlock[slot::NewGlLineCounter] = Variant(start);
    // New for each start as well, because the ranges overlap: starts 0, 5 and -1 all hand out -1
    // first, while -19 begins at -19.
    std::set<int32_t> seen;
    int32_t last = 0;
    // More calls than the 200 lines one transaction may hold.
    for (int i = 0; i < 500; ++i) {
      const int32_t id = TakeNewGlLineId();
      EXPECT_LT(id, 0) << start;
      // The first identifier has no predecessor; last is only a placeholder then.
      if (i > 0) EXPECT_LT(id, last) << start;
      EXPECT_TRUE(seen.insert(id).second) << start;
      last = id;
    }
  }
}

}  // namespace
}  // namespace tb::ledger
