// The stock item form's rules as tables: each case names itself in the failure text.
#include "stock/stockdetrules.h"

#include <gtest/gtest.h>

namespace tb::stock {
namespace {

// The last three cases share one code and vary the records found: adding, any record clashes;
// changing item 7, record 7 passes and record 8 does not. The blank cases cover both modes, since
// blankness is judged before the records.
TEST(StockdetRules, TheCodeIsRequiredAndUniqueExceptForTheItemItself) {
  struct Case {
    const char* Code;
    bool Adding;
    std::vector<int32_t> Found;
    int32_t Edited;
    const char* Message;
  } cases[] = {
      {"", true, {}, 0, SStockCodeBlank},
      {"  ", false, {}, 7, SStockCodeBlank},
      {"A1", true, {}, 0, ""},
      {"A1", true, {7}, 0, SStockDuplicateCode},
      {"A1", false, {7}, 7, ""},
      {"A1", false, {8}, 7, SStockDuplicateCode},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StockCodeMessage(c.Code, c.Adding, c.Found, c.Edited), c.Message) << c.Code << " " << c.Adding;
}

// The lengths step across both limits, 11 to 14. The CODE39 case repeats the refused 11 digits to
// show that the rule depends on the barcode type.
TEST(StockdetRules, Ean13BarcodesHaveTwelveOrThirteenDigits) {
  struct Case {
    const char* Barcode;
    const char* Type;
    bool Right;
  } cases[] = {
      {"", "EAN13", true},
      {"12345678901", "EAN13", false},
      {"12345678901", "CODE39", true},
      {"123456789012", "EAN13", true},
      {"1234567890123", "EAN13", true},
      {"123456789012A", "EAN13", false},
      {"12345678901234", "EAN13", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BarcodeMessage(c.Barcode, c.Type).empty(), c.Right) << c.Barcode << " " << c.Type;
  // The table only tells right from wrong, so the wording is checked once here.
  EXPECT_EQ(BarcodeMessage("12345678901", "EAN13"), SBarcodeDigits);
}

// A price of -1 gets a different message for each kind of code: "A1" must be above 0, while "!A1"
// only must not be negative.
TEST(StockdetRules, ANonStockCodeMayHaveADefaultPriceOfZero) {
  struct Case {
    const char* Code;
    double Price;
    const char* Message;
  } cases[] = {
      {"A1", 1.0, ""}, {"A1", 0.0, SPriceAboveZero}, {"A1", -1.0, SPriceAboveZero},
      {"!A1", 0.0, ""}, {"!A1", -0.01, SValueNegative},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultPriceMessage(c.Code, c.Price), c.Message) << c.Code << " " << c.Price;
  EXPECT_TRUE(IsNonStockCode("!FREIGHT"));
  // A "!" anywhere but in front does not make an item non-stock.
  EXPECT_FALSE(IsNonStockCode("FREIGHT!"));
}

// A blank code passes even with found false, because no look-up is needed for it. The same type
// "S" is right on the sale side and refused on the purchase side.
TEST(StockdetRules, TaxCodesMustBeKnownAndOfTheirSide) {
  EXPECT_EQ(TaxCodeMessage("", false, "", true), "");
  EXPECT_EQ(TaxCodeMessage("XX", false, "", true), STaxCodeInvalid);
  EXPECT_EQ(TaxCodeMessage("SR", true, "S", true), "");
  EXPECT_EQ(TaxCodeMessage("TX", true, "P", true), "Tax code is not a supply type");
  EXPECT_EQ(TaxCodeMessage("SR", true, "S", false), "Tax code is not a purchase type");
  EXPECT_EQ(KnownCodeMessage("", false), "");
  EXPECT_EQ(KnownCodeMessage("C001", false), SCodeInvalid);
}

TEST(StockdetRules, ReadinessCaptionsAndTheAddFromCode) {
  EXPECT_EQ(ValstkeinvOf(3, 4), "Yes");
  // Either record number missing is enough for "Inc", so each is set to 0 in turn.
  EXPECT_EQ(ValstkeinvOf(0, 4), "Inc");
  EXPECT_EQ(ValstkeinvOf(3, 0), "Inc");
  EXPECT_EQ(AddFromCode("A1"), "A1-DUP");
  EXPECT_EQ(StockDataCaption("Adding", true, false, 2, ""), "Adding Stock Data (Count: 2)");
  // The count of 1 is passed but not shown: add-from takes precedence over the counter.
  EXPECT_EQ(StockDataCaption("Adding", true, true, 1, "A1"), "Adding Stock Data From Code A1");
  EXPECT_EQ(StockDataCaption("Changing", false, false, 1, ""), "Changing Stock Data");
  EXPECT_TRUE(DescriptionFollowsName("*New Name"));
  EXPECT_FALSE(DescriptionFollowsName("Red pen"));
}

}  // namespace
}  // namespace tb::stock
