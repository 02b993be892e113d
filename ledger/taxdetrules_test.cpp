// The tax-code form's checks in both modes, as tables of cases.
#include "ledger/taxdetrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

TEST(TaxDetRules, Gst03MapsAreNumbersFollowedByLetters) {
  // A lone letter is refused by the check on the first character, while "5a1" and "5 a" get past
  // it and fail inside the loop.
  const std::pair<const char*, bool> cases[] = {
      {"", true},    {"5", true},   {"5a", true},   {"12b", true}, {"5ab", true},
      {"a5", false}, {"5a1", false}, {"5 a", false}, {"5-", false}, {"a", false},
  };
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(Gst03MapMessage(text), valid ? "" : SGst03MapInvalid) << "'" << text << "'";
}

TEST(TaxDetRules, ARateBelowZeroIsRefused) {
  // Zero is listed because the comparison is strict: it must pass, while the negative raw amounts
  // must not.
  const std::pair<Currency, const char*> cases[] = {
      {Currency::FromRaw(-5000), SRateNegative}, {Currency(), ""}, {Currency::FromInt(6), ""},
      {Currency::FromRaw(-100), SRateNegative}};
  for (const auto& [rate, message] : cases) EXPECT_EQ(RateMessage(rate), message);
}

TEST(TaxDetRules, SupplyTypesAreNeverClaimable) {
  // Allowed and Saved are separate answers and can differ. PZ may be claimed but is saved
  // unclaimed because its box is off; O may not be claimed, yet its ticked box is kept, since only
  // tax-code types starting with S are forced to false.
  const struct {
    const char* Type;
    bool Analysis;
    bool Box;
    bool Allowed;
    bool Saved;
  } cases[] = {
      {"PS", false, true, true, true},   {"PZ", false, false, true, false}, {"PU", false, true, true, true},
      {"SS", false, true, false, false}, {"SZ", false, true, false, false}, {"SE", false, true, false, false},
      {"SU", false, true, false, false}, {"I", true, true, true, true},     {"O", true, true, false, true},
      {"A", true, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClaimableAllowed(c.Type, c.Analysis), c.Allowed) << c.Type;
    EXPECT_EQ(ClaimableSaved(c.Type, c.Analysis, c.Box), c.Saved) << c.Type;
  }
}

TEST(TaxDetRules, FieldsAreCheckedByTheirMessages) {
  EXPECT_EQ(TaxCodeMessage("", true, {}, 0), STaxCodeBlank);
  // Record 4 already holds the code, so adding it again is a duplicate; the next line edits record
  // 4 itself, and that match is accepted.
  EXPECT_EQ(TaxCodeMessage("SR", true, {4}, 0), SDuplicateCode);
  EXPECT_EQ(TaxCodeMessage("SR", false, {4}, 4), "");
  EXPECT_EQ(TaxDescMessage(" "), STaxDescBlank);
  EXPECT_EQ(TaxGlCodeMessage("", false), STaxCodeBlank);
  EXPECT_EQ(TaxGlCodeMessage("NOSUCH", false), STaxGlCodeInvalid);
  EXPECT_EQ(TaxGlCodeMessage("07000", true), "");
  EXPECT_EQ(AnalysisFieldMessage(""), SFieldBlank);
  EXPECT_EQ(AnalysisFieldMessage("16"), "");
  EXPECT_EQ(TaxTypeOrDefault("", false), "P");
  EXPECT_EQ(TaxTypeOrDefault("", true), "I");
  EXPECT_EQ(TaxTypeOrDefault("SS", false), "SS");
  EXPECT_EQ(GstTypes().size(), 8u);
  // The lists are read by position here, so reordering a table can break these lines.
  EXPECT_STREQ(GstTypes()[0].Code, "PU");
  EXPECT_STREQ(AnalysisTypes()[2].Text, "Add. Info.");
  EXPECT_STREQ(AnalysisReportTypes()[1].Text, "Cr./Dr. Note");
}

}  // namespace
}  // namespace tb::ledger
