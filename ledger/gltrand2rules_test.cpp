// The line dialog's rules as tables: the GST type rules 1 to 7, the tax-code check, the contra
// amounts of the entry methods.
#include "ledger/gltrand2rules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

using T = TGstLineType;

// Rows are chosen so that the wanted message can come from one rule alone, or so that two rules
// would apply and the earlier one must win.
TEST(Gltrand2RulesTest, TheGstTypeRulesGiveTheFirstBrokenRule) {
  const std::string r1 = "You can only select a transaction type of normal for non-adjustment tax codes";
  const std::string r2 = "You must select a transaction type other than \"Normal\" for adjustment tax codes";
  const std::string r3 = "The \"Bad Debt Recovered (Debtor)\", \"Outstanding Purchase Invoices More Than 6 Months\" "
                         "and \"Other Output Tax Adjustments\" selections are not applicable for the AJP tax code";
  const std::string r4 = "The \"Bad Debt Relief (Debtor)\", \"Repayment Of Outstanding Amount To Creditor\" and "
                         "\"Other Input Tax Adjustments\" selections are not applicable for the AJS tax code";
  const std::string r5 =
      "Only the \"Other Output Tax Adjustment\" type can be selected when debits are entered for AJS tax codes";
  const std::string r6 =
      "Only the \"Other Input Tax Adjustment\" type can be selected when credits are entered for AJP tax codes";
  const std::string r7 = "The tax amount cannot be more than the transaction amount";
  // Several rows work in pairs. AJS with Bdrcv is refused for a debit of 50 and accepted for a
  // credit of 50, which shows that rule 5 looks at the side and not at the type alone. AJP with
  // Otinadj and credit 2 passes all the type rules, so its GST of 3 can fail only on the amount.
  // "AJ" and "S" are parts of the adjustment codes and must still count as ordinary ones.
  const struct {
    const char* Code;
    T Type;
    double Debit, Credit, Gst;
    std::string Want;
  } cases[] = {
      {"", T::Bdrlf, 10, 0, 0, ""},
      {"SR", T::Normal, 100, 0, 6, ""},
      {"SR", T::Otinadj, 100, 0, 6, r1},
      {"AJ", T::Otinadj, 100, 0, 6, r1},  // not an adjustment code
      {"S", T::Otoutadj, 100, 0, 6, r1},
      {"AJS", T::Normal, 50, 0, 3, r2},
      {"AJP", T::Bdrcv, 0, 50, 3, r3},
      {"AJP", T::Oscrinvmt6, 50, 0, 3, r3},
      {"AJP", T::Otoutadj, 50, 0, 3, r3},
      {"AJS", T::Bdrlf, 50, 0, 3, r4},
      {"AJS", T::Payos2cr, 0, 50, 3, r4},
      {"AJS", T::Otinadj, 0, 50, 3, r4},
      {"AJS", T::Otoutadj, 50, 0, 3, ""},
      {"AJS", T::Bdrcv, 50, 0, 3, r5},
      {"AJS", T::Bdrcv, 0, 50, 3, ""},
      {"AJP", T::Bdrlf, 0, 50, 3, r6},
      {"AJP", T::Otinadj, 0, 50, 3, ""},
      {"AJP", T::Bdrlf, 50, 0, 3, ""},
      {"AJP", T::Otinadj, 0, 2, 3, r7},
      {"AJS", T::Otoutadj, 2, 0, 3, r7},
      {"SR", T::Normal, 5, 0, 6, r7},
  };
  // The caption printed on failure comes from GstTypeRow, so a type without a row would throw
  // here.
  for (const auto& c : cases) {
    EXPECT_EQ(GstTypeRuleMessage(c.Code, c.Type, c.Debit, c.Credit, c.Gst), c.Want)
        << c.Code << " " << GstTypeRow(c.Type).Caption << " " << c.Debit << "/" << c.Credit << "/" << c.Gst;
  }
}

// The facts are listed as code, found, account found and rate. A row sets a later fact wrong only
// after the earlier ones are right, which ties its message to a single test. AJP at rate 0 with
// GST 3 is accepted because adjustment codes skip the rate rules.
TEST(Gltrand2RulesTest, TheTaxCodeCheckFollowsTheRateAndTheAdjustmentCodes) {
  const struct {
    double Gst;
    TTaxCodeFacts Tax;
    const char* Want;
  } cases[] = {
      {0, {"", false, false, 0}, ""},
      {3, {"", false, false, 0}, "Code cannot be blank"},
      {3, {"XX", false, false, 0}, "Code is not valid"},
      {3, {"SR", true, false, 6}, "GL code associated with tax code is not valid"},
      {0, {"AJS", true, true, 6}, "GST amount must be greater than 0.00 for an adjustment tax code"},
      {3, {"AJP", true, true, 0}, ""},
      {0, {"SR", true, true, 6}, "GST amount must be greater than 0.00 when tax rate is more than 0.00"},
      {6, {"SR", true, true, 6}, ""},
      {1, {"ZR", true, true, 0}, "GST amount must be 0.00 when tax rate is 0.00"},
      {0, {"ZR", true, true, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TaxCodeMessage(c.Gst, c.Tax), c.Want) << c.Tax.Code << " " << c.Gst;
  EXPECT_EQ(AmountMessage(-0.01), SValueNegative);
  EXPECT_EQ(AmountMessage(0), "");
  for (const char* code : {"AJP", "AJS"}) EXPECT_TRUE(IsAdjustmentTaxCode(code)) << code;
  // Parts of the codes, a joined pair and lower case are refused, so a substring or case-blind
  // comparison would fail here.
  for (const char* code : {"AJ", "P", "S", "_", "AJP_AJS", "ajs", ""}) EXPECT_FALSE(IsAdjustmentTaxCode(code)) << code;
}

// Signs are checked in both directions: a net of 106 needs a credit of 106, and a net of -60 needs
// a debit of 60, never a negative amount.
TEST(Gltrand2RulesTest, TheRunningNetGivesTheContraOnTheOtherSide) {
  EXPECT_DOUBLE_EQ(LineNet(100, 0, 6), 106);
  EXPECT_DOUBLE_EQ(LineNet(0, 250, 0), -250);
  EXPECT_DOUBLE_EQ(LineNet(0, 0, 3), 0) << "GST without an amount counts on neither side";
  EXPECT_EQ(ContraOf(106), (TContra{0, 106}));
  EXPECT_EQ(ContraOf(-60), (TContra{60, 0}));
  EXPECT_EQ(ContraOf(0), (TContra{}));
  EXPECT_EQ(LineCaption("Adding", false, false, true, 3), "Adding GL Transaction Details (Count: 3)");
  EXPECT_EQ(LineCaption("Changing", false, true, false, 1), "Changing Asset Transaction Details");
  EXPECT_EQ(GstTypeRows().size(), 12u);
  // Counts the types a user can pick: twelve rows less the five that are kept but not offered.
  int offered = 0;
  for (const TGstTypeRow& r : GstTypeRows()) offered += r.Offered ? 1 : 0;
  EXPECT_EQ(offered, 7);
}

}  // namespace
}  // namespace tb::ledger
