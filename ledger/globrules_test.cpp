// The opening-balance rules as tables: the three panels, when Save may run, the new line's
// amount, the opening date, the line's code check and the caption.
#include "ledger/globrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

// Builds money from text through the rule under test, so values arrive already rounded: "0.004"
// reaches GlImbalance as 0.00.
Currency M(const char* text) { return ObAmountOfText(text); }

// The amount keeps its sign when credits lead: 900.00 less 1000.00 shows as "GL CR>: -100.00", not
// as a bare 100.00.
TEST(GlobRules, TheGlPanelTellsWhichSideLeads) {
  struct Case {
    const char* Debits;
    const char* Credits;
    TObPanel Panel;
  } cases[] = {
      {"1000.00", "900.00", {"GL DR>: 100.00", TPanelShade::Yellow}},
      {"900.00", "1000.00", {"GL CR>: -100.00", TPanelShade::Yellow}},
      {"1234567.89", "1234567.89", {"GL DR=GL CR", TPanelShade::Green}},
      {"1000000.00", "0.00", {"GL DR>: 1,000,000.00", TPanelShade::Yellow}},
      {"0.004", "0.00", {"GL DR=GL CR", TPanelShade::Green}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlBalancePanel(GlImbalance(M(c.Debits), M(c.Credits))), c.Panel) << c.Debits << " / " << c.Credits;
}

// The difference is control less items, so 0.00 against -10.00 shows 10.00. The two rows with zero
// on both sides differ only in HasItems, which alone decides between grey and green. A control
// amount of -3,000.00 without items is yellow, because grey also needs a zero control amount.
TEST(GlobRules, AControlPanelComparesTheControlAccountWithItsItems) {
  struct Case {
    const char* Side;
    const char* Control;
    const char* Items;
    bool HasItems;
    TObPanel Panel;
  } cases[] = {
      {"DL", "5000.00", "4800.00", true, {"DL Diff: 200.00", TPanelShade::Yellow}},
      {"DL", "5000.00", "5000.00", true, {"DL OB=GL Ctrl", TPanelShade::Green}},
      {"DL", "0.00", "0.00", false, {"No DL OB", TPanelShade::Grey}},
      {"CL", "-3000.00", "0.00", false, {"CL Diff: -3,000.00", TPanelShade::Yellow}},
      {"CL", "0.00", "0.00", true, {"CL OB=GL Ctrl", TPanelShade::Green}},
      {"CL", "0.00", "-10.00", true, {"CL Diff: 10.00", TPanelShade::Yellow}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ControlPanel(c.Side, M(c.Control), M(c.Items), c.HasItems), c.Panel)
        << c.Side << " " << c.Control << " against " << c.Items;
}

// Starts from allowed combinations and then spoils one condition at a time: the GL panel, the
// debtors' panel, the creditors' panel and the date.
TEST(GlobRules, SaveRunsOnlyWhenTheGlBalancesAndNoControlDiffers) {
  // The texts are left empty because ObSaveAllowed reads only the shades.
  const TObPanel green{"", TPanelShade::Green}, yellow{"", TPanelShade::Yellow}, grey{"", TPanelShade::Grey};
  struct Case {
    TObPanel Gl, Dl, Cl;
    bool DateRight, Allowed;
  } cases[] = {
      {green, green, green, true, true},   {green, grey, grey, true, true},    {yellow, grey, grey, true, false},
      {green, yellow, grey, true, false},  {green, grey, yellow, true, false}, {green, grey, grey, false, false},
  };
  int i = 0;
  for (const Case& c : cases) EXPECT_EQ(ObSaveAllowed(c.Gl, c.Dl, c.Cl, c.DateRight), c.Allowed) << "case " << i++;
}

// The amount is the imbalance negated: 250.00 too much on the debit side asks for a credit of
// 250.00, entered as -250.00.
TEST(GlobRules, ANewLineBalancesTheSetOrStartsAtOne) {
  EXPECT_EQ(NewObLineAmount(Currency()), M("1.00"));
  EXPECT_EQ(NewObLineAmount(M("250.00")), M("-250.00"));
  EXPECT_EQ(NewObLineAmount(M("-75.50")), M("75.50"));
}

// The first fiscal day itself is accepted and one day later is refused. There is no lower limit,
// so 200 days earlier passes too.
TEST(GlobRules, TheOpeningDateMayNotLieAfterTheFirstFiscalDay) {
  const TDateTime start = ObDefaultDate(4, 2026);
  EXPECT_EQ(start, EncodeDate(2026, 4, 1));
  // Blank is tested first, so the date value passed along with it does not matter.
  EXPECT_EQ(ObDateMessage(true, 0, start), SObDateBlank);
  EXPECT_EQ(ObDateMessage(false, start + 1, start), SObDateLate);
  EXPECT_EQ(ObDateMessage(false, start, start), "");
  EXPECT_EQ(ObDateMessage(false, start - 200, start), "");
}

// Fields not named in a row keep their defaults: both ledgers on, nothing listed, not changing.
// The DL row with only the creditors' ledger off passes, since each control type looks at its own
// ledger. The last two rows differ only in OwnCode: the line that already had 07000 may keep it,
// but the line that had 01100 may not take it.
TEST(GlobRules, TheLineCodeCheck) {
  struct Case {
    TObCodeCase In;
    const char* Message;
  } cases[] = {
      {{.Code = "  "}, SObCodeBlank},
      {{.Code = "ZZZ", .Found = false}, SObCodeInvalid},
      {{.Code = "DL", .Found = true, .Gltype = "DL", .DebtorsOn = false}, SObDebtorsOff},
      {{.Code = "CL", .Found = true, .Gltype = "CL", .CreditorsOn = false}, SObCreditorsOff},
      {{.Code = "DL", .Found = true, .Gltype = "DL", .CreditorsOn = false}, ""},
      {{.Code = "07000", .Found = true, .Gltype = "PL", .Listed = {"01100", "07000"}}, SObCodeTwice},
      {{.Code = "07000", .Found = true, .Gltype = "PL", .Listed = {"07000"}, .Changing = true, .OwnCode = "07000"}, ""},
      {{.Code = "07000", .Found = true, .Gltype = "PL", .Listed = {"07000"}, .Changing = true, .OwnCode = "01100"},
       SObCodeTwice},
  };
  for (const Case& c : cases) EXPECT_EQ(ObCodeMessage(c.In), c.Message) << "'" << c.In.Code << "'";
}

TEST(GlobRules, TextsAmountsAndTheFullDescription) {
  EXPECT_EQ(ObTextMessage(" "), SObFieldBlank);
  EXPECT_EQ(ObTextMessage("*B/F*"), "");
  // Text that is no number reads as 0, and "0.001" is refused too because the test for zero comes
  // after rounding.
  for (const char* zero : {"", "-", "0", "0.00", "0.001"}) EXPECT_EQ(ObAmountMessage(zero), SObAmountZero) << zero;
  for (const char* amount : {"1", "-250.00", "1,000.00"}) EXPECT_EQ(ObAmountMessage(amount), "") << amount;
  // The comma is skipped in reading, and the half cent rounds up to 1234.57.
  EXPECT_EQ(ObAmountOfText("1,234.565"), M("1234.57"));
  EXPECT_EQ(ObFullDescription("", "Stock b/f"), "Stock b/f");
  EXPECT_EQ(ObFullDescription("", ""), SObDefaultText);
  // A full description that is filled in wins over the short one.
  EXPECT_EQ(ObFullDescription("Kept", "Other"), "Kept");
}

TEST(GlobRules, TheCaptionNamesTheLedgersThatAreOn) {
  EXPECT_EQ(GlobCaption(true, true), "Manage General Ledger, Debtors' and Creditors' Opening Balances");
  EXPECT_EQ(GlobCaption(true, false), "Manage General Ledger And Debtors' Opening Balances");
  EXPECT_EQ(GlobCaption(false, true), "Manage General Ledger And Creditors' Opening Balances");
  EXPECT_EQ(GlobCaption(false, false), "Manage General Ledger Opening Balances");
  EXPECT_EQ(ObDeleteQuestion("DL"),
            "WARNING! Opening balances for debtors will also be deleted.\nAre you sure you want to delete this "
            "opening balance?");
  // A type other than DL or CL gets the plain question, without the warning about party items.
  EXPECT_EQ(ObDeleteQuestion("BS"), SObDeleteQuestion);
}

}  // namespace
}  // namespace tb::ledger
