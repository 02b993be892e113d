// The stock adjustment's rules as tables of cases.
#include "documents/rctdetrules.h"

#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

// The flags are read as increase, then decrease, then write-off, so the row with all three set
// still counts as an increase. A line with no flag has kind None and maps to "STADJ". The amounts
// are 0 for everything but an increase.
TEST(RctdetRules, TheFirstFlagSetDecidesTheKindAndWhatItPosts) {
  const struct {
    bool Inc, Dec, Woff;
    TAdjKind Kind;
    const char* Movement;
    TMoveAmounts Amounts;  // of unit price 1.3333 and total 4.00
  } cases[] = {
      {true, false, false, TAdjKind::Increase, "STADJINCQTY", {1.3333, 4.00}},
      {true, true, true, TAdjKind::Increase, "STADJINCQTY", {1.3333, 4.00}},
      {false, true, false, TAdjKind::Decrease, "STADJDECQTY", {0, 0}},
      {false, true, true, TAdjKind::Decrease, "STADJDECQTY", {0, 0}},
      {false, false, true, TAdjKind::WriteOff, "STADJWOFF", {0, 0}},
      {false, false, false, TAdjKind::None, "STADJ", {0, 0}},
  };
  for (const auto& c : cases) {
    const TAdjKind kind = AdjKindOf(c.Inc, c.Dec, c.Woff);
    EXPECT_EQ(kind, c.Kind) << c.Movement;
    EXPECT_EQ(MovementKindOf(kind), c.Movement);
    // Each case passes the same price 1.3333 and total 4.00, so a zero in the result can come only
    // from the kind.
    EXPECT_EQ(MovementAmountsOf(kind, 1.3333, 4.00), c.Amounts) << c.Movement;
  }
  // Stored in the movement's ten characters.
  for (const std::string& stored : StoredMovementKinds()) EXPECT_LE(stored.size(), 10u) << stored;
}

// The product is rounded, not the price: 1.3333 x 3 = 3.9999 gives 4.00, while 10.1234 x 2 =
// 20.2468 gives 20.25. A half cent goes up, so 0.005 x 1 gives 0.01.
TEST(RctdetRules, ALineTotalIsThePriceTimesTheQuantityRoundedAsMoney) {
  const struct {
    double Unit, Qty, Total;
  } cases[] = {{1.3333, 3, 4.00}, {0, 5, 0}, {2.5, 0.5, 1.25}, {0.005, 1, 0.01}, {10.1234, 2, 20.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LineTotal(c.Unit, c.Qty), c.Total) << c.Unit << " x " << c.Qty;
}

// Rounding each quantity comes before the sum: 0.001 becomes 0.00 and counts as nothing, while
// 0.01 is the smallest positive quantity that gives the lines an amount.
TEST(RctdetRules, LinesWithoutQuantitiesHaveNoAmounts) {
  const struct {
    std::vector<double> Quantities;
    const char* Message;
  } cases[] = {
      {{}, SAdjustmentNoAmounts},
      {{0, 0}, SAdjustmentNoAmounts},
      {{0.001}, SAdjustmentNoAmounts},  // each rounded to 2 decimals first
      {{0, 1}, ""},
      {{0.01}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LinesMessage(c.Quantities), c.Message) << c.Quantities.size();
  EXPECT_EQ(LineCountText(1), "1 item");
  EXPECT_EQ(LineCountText(0), "0 items");
  EXPECT_EQ(LineCountText(200), "200 items");
  EXPECT_EQ(AddLineRefusal(199), "");
  // The argument is the number of lines already held: with 199 one more still fits, with 200 the
  // next would pass the limit.
  EXPECT_EQ(AddLineRefusal(200), SAdjustmentMaxLines);
}

// Found holds the records that carry the number and Own the adjustment's own record, 0 while
// adding. Holding the number oneself is no excuse when another record holds it too: {5, 7} with
// Own 5 is a duplicate. With AutoOnly set the found records are ignored, so {7} passes.
TEST(RctdetRules, ANumberIsBlankOnlyWhenItWillBeDrawnAndNeverAnothersNumber) {
  const struct {
    const char* Number;
    bool Adding, AutoOnly;
    std::vector<int32_t> Found;
    int32_t Own;
    const char* Message;
  } cases[] = {
      {"", true, false, {}, 0, ""},            // drawn at save
      {"  ", false, false, {}, 5, SFieldBlank},
      {"", false, true, {}, 5, ""},            // assigned only
      {"SA0001", true, false, {}, 0, ""},
      {"SA0001", true, false, {7}, 0, SAdjustmentDuplicateNumber},
      {"SA0001", false, false, {5}, 5, ""},    // its own number
      {"SA0001", false, false, {7}, 5, SAdjustmentDuplicateNumber},
      {"SA0001", false, false, {5, 7}, 5, SAdjustmentDuplicateNumber},
      {"SA0001", true, true, {7}, 0, ""},      // not typed: not tested
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdjustmentNumberMessage(c.Number, c.Adding, c.AutoOnly, c.Found, c.Own), c.Message)
        << "'" << c.Number << "' adding " << c.Adding << " auto " << c.AutoOnly;
  }
  EXPECT_EQ(AdjustmentDescMessage("", true), "");
  // A single space counts as blank, and blank is refused here because the adjustment is being
  // changed; the same rule lets it through while adding.
  EXPECT_EQ(AdjustmentDescMessage(" ", false), SFieldBlank);
  EXPECT_EQ(AdjustmentDescMessage("Count", false), "");
}

// The four limits are nested so that each date passes the earlier rules and breaks the next one:
// 31 March lies in the entry range but before the fiscal year, 30 April in the fiscal year but
// before the batch. The GST lock date itself is still refused, so 11 May is the first date
// accepted.
TEST(RctdetRules, TheDateStopsAtTheFirstRuleItBreaks) {
  TEntryDateFacts f;
  f.EntryFrom = EncodeDate(2026, 1, 1);
  f.EntryTo = EncodeDate(2026, 12, 31);
  f.FiscalYearStart = EncodeDate(2026, 4, 1);
  f.BatchesOn = true;
  f.BatchStart = EncodeDate(2026, 5, 1);
  f.BatchEnd = EncodeDate(2026, 5, 31);
  f.GstLockOn = true;
  f.GstLockDate = EncodeDate(2026, 5, 10);
  const struct {
    TDateTime Date;
    std::string Message;
  } cases[] = {
      {EncodeDate(2025, 12, 31), "Date is not within the preference's allowed date range of 01/01/2026 to 31/12/2026"},
      {EncodeDate(2026, 3, 31), "Date cannot be earlier than 01/04/2026"},
      {EncodeDate(2026, 4, 30), "Date is not within the batch's date range of 01/05/2026 to 31/05/2026"},
      {EncodeDate(2026, 5, 10), "Date must be after the last GST ending tax period of 10/05/2026"},
      {EncodeDate(2026, 5, 11), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AdjustmentDateMessage(c.Date, f), c.Message) << c.Date;
  // With updates to the previous year allowed and the batch and GST rules off, 31 March has only
  // the entry range left to meet, and it lies inside it.
  f.AllowPrevYearUpdates = true;
  f.BatchesOn = false;
  f.GstLockOn = false;
  EXPECT_EQ(AdjustmentDateMessage(EncodeDate(2026, 3, 31), f), "");
}

// Both checks compare the raw value with 0 and round nothing, so 0.0001 passes each of them. That
// differs from LinesMessage, which rounds to 2 decimals first.
TEST(RctdetRules, AnIncreaseNeedsAPriceAndEveryLineAQuantity) {
  EXPECT_EQ(UnitPriceMessage(TAdjKind::Increase, 0), SUnitPriceZero);
  EXPECT_EQ(UnitPriceMessage(TAdjKind::Increase, -1), SUnitPriceZero);
  EXPECT_EQ(UnitPriceMessage(TAdjKind::Increase, 0.0001), "");
  EXPECT_EQ(UnitPriceMessage(TAdjKind::Decrease, 0), "");
  EXPECT_EQ(UnitPriceMessage(TAdjKind::WriteOff, 0), "");
  EXPECT_EQ(QuantityMessage(0), SQuantityNotPositive);
  EXPECT_EQ(QuantityMessage(-2), SQuantityNotPositive);
  EXPECT_EQ(QuantityMessage(0.0001), "");
}

// The count shows in add mode alone. The batch shows only on the header caption, and only when the
// form was opened from the audit outside add mode, so the second case has Drilldown set and still
// no batch.
TEST(RctdetRules, CaptionsNameTheModeAndTheCount) {
  const struct {
    TEntryMode Mode;
    int Count;
    bool Drilldown;
    const char* Header;
    const char* Line;
  } cases[] = {
      {TEntryMode::Add, 1, false, "Adding Stock Adjustment Data (Count: 1)", "Adding Stock Adjustment Details (Count: 1)"},
      {TEntryMode::Add, 2, true, "Adding Stock Adjustment Data (Count: 2)", "Adding Stock Adjustment Details (Count: 2)"},
      {TEntryMode::Change, 1, false, "Changing Stock Adjustment Data", "Changing Stock Adjustment Details"},
      {TEntryMode::Change, 1, true, "Changing Stock Adjustment Data (Batch ID: MAY)", "Changing Stock Adjustment Details"},
      {TEntryMode::Display, 1, true, "Displaying Stock Adjustment Data (Batch ID: MAY)",
       "Displaying Stock Adjustment Details"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdjustmentCaption(c.Mode, c.Count, c.Drilldown, "MAY"), c.Header);
    EXPECT_EQ(AdjustmentLineCaption(c.Mode, c.Count), c.Line);
  }
}

}  // namespace
}  // namespace tb::documents
