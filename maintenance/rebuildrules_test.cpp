// The run's texts: its duration, its summary, the amounts of the ledger messages and the
// clearing statement.
#include "maintenance/rebuildrules.h"

#include <gtest/gtest.h>

namespace tb::maintenance {
namespace {

// Checks the run's texts and the clearing SQL by comparing plain strings, with no company or
// database. The duration and summary tests walk tables of cases and add the case's input to a
// failure message. The expected texts are exact down to their blanks, so a change of spacing in
// the rules fails here.
TEST(RebuildRules, DurationText) {
  struct TCase {
    int64_t Minutes;
    const char* Text;
  };
  // Only the first entry names TCase; the list's type is deduced from it. 60 and 120 pin the
  // trailing blank of whole hours, 61 and 125 the double blank before the minutes.
  for (const TCase& c : {TCase{0, "less than 1 minute"}, {1, "1 minute"}, {3, "3 minutes"},
                         {60, "1 hour "}, {61, "1 hour  1 minute"}, {120, "2 hours "},
                         {125, "2 hours  5 minutes"}}) {
    EXPECT_EQ(DurationText(c.Minutes), c.Text) << c.Minutes;
  }
}

TEST(RebuildRules, SummaryText) {
  struct TCase {
    bool Rebuilt, Errors;
    const char* Duration;
    std::string Text;
  };
  const std::string advice = std::string("\r\n") + SRebuildAdvised;
  // The last case expects no advice although there were errors, because a rebuild has already run.
  // Its "1 hour ." shows the duration's trailing blank kept before the full stop.
  for (const TCase& c :
       {TCase{false, false, "less than 1 minute",
              "Validation process completed without errors in less than 1 minute."},
        TCase{false, true, "less than 1 minute",
              "Validation process completed WITH errors in less than 1 minute." + advice},
        TCase{true, false, "3 minutes",
              "Rebuild and validation processes completed without errors in 3 minutes."},
        TCase{true, true, "1 hour ",
              "Rebuild and validation processes completed WITH errors in 1 hour ."}}) {
    EXPECT_EQ(SummaryText(c.Rebuilt, c.Errors, c.Duration), c.Text) << c.Rebuilt << c.Errors;
  }
}

TEST(RebuildRules, AmountsAndSuffixes) {
  EXPECT_EQ(AmountText(1000.0L), "1,000.00");
  EXPECT_EQ(AmountText(-20.0L), "-20.00");
  // Goes through the Currency overload. The raw value counts ten-thousandths, so 12345678900 is
  // 1,234,567.89.
  EXPECT_EQ(AmountText(Currency::FromRaw(12345678900)), "1,234,567.89");
  EXPECT_EQ(ErrorSuffix(0), "");
  EXPECT_EQ(ErrorSuffix(3), " (Errors encountered)");
  EXPECT_EQ(CountedErrorSuffix(0), "");
  EXPECT_EQ(CountedErrorSuffix(1), " (1 error encountered)");
  EXPECT_EQ(CountedErrorSuffix(2), " (2 errors encountered)");
}

TEST(RebuildRules, TheClearingStatementTouchesConsignmentsOnlyWhenTheirModuleIsOn) {
  const std::string off = ClearValidationSql(false), on = ClearValidationSql(true);
  EXPECT_TRUE(off.starts_with("delete from valerror; update apdn set valerror='' where valerror<>''; "));
  EXPECT_TRUE(off.ends_with("update taxcode set valerror='' where valerror<>''; "));
  EXPECT_EQ(off.find("consign"), std::string::npos);
  // Holds only while the consignment tables come after all the others in VerdictTables.
  EXPECT_TRUE(on.starts_with(off));
  EXPECT_TRUE(on.ends_with("update csnretn2 set valerror='' where valerror<>''; "));
  for (const std::string& table : VerdictTables(true)) {
    // The blank and "set" after the name keep "sales" from being found in the update of
    // "salesdet".
    EXPECT_NE(on.find("update " + table + " set valerror="), std::string::npos) << table;
  }
  // Compares the two lists with each other, so a table added to the common list needs no change
  // here, while a new consignment table does.
  EXPECT_EQ(VerdictTables(false).size() + 6, VerdictTables(true).size());
}

}  // namespace
}  // namespace tb::maintenance
