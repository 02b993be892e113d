// The party opening-balance rules as tables.
#include "documents/arpobrules.h"

#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"

namespace tb::documents {
namespace {

TEST(ArpobRules, TheControlCheckShowsTheDifferenceOrEquality) {
  struct Case {
    const char* Control;
    const char* Items;
    TArpobStatus Status;
  } cases[] = {{"10000.00", "9999.99", {"0.01", false}},
               {"10000.00", "10000.00", {SArpobControlEqual, true}},
               {"0", "1234.5", {"-1,234.50", false}},
               {"-3000", "-3000.004", {SArpobControlEqual, true}}};
  // Both texts pass through ItemAmountOf, so "-3000.004" is already -3000.00 when the check sees
  // it; the case covers rounding on entry, not inside the check.
  for (const Case& c : cases)
    EXPECT_EQ(ArpobControlStatus(ItemAmountOf(c.Control), ItemAmountOf(c.Items)), c.Status) << c.Control << " " << c.Items;
}

TEST(ArpobRules, EachSideHasItsCodesTextsAndSign) {
  // Addresses are compared, which holds because each side is one static row handed out by
  // reference.
  EXPECT_EQ(&ArpobSideOf(code::CreditorsOpeningBalancesChange), &CreditorsSide());
  EXPECT_EQ(&ArpobSideOf(code::DebtorsOpeningBalancesManage), &DebtorsSide());
  EXPECT_EQ(ArpobCaption(DebtorsSide(), ItemAmountOf("10000")), "Manage Debtors' Opening Balances (10,000.00)");
  // A negative control amount keeps its sign inside the brackets.
  EXPECT_EQ(ArpobCaption(CreditorsSide(), ItemAmountOf("-5")), "Manage Creditors' Opening Balances (-5.00)");
  EXPECT_EQ(ArpobdetTitle(CreditorsSide()), "Creditor's Opening Balances");
  EXPECT_EQ(NewItemAmount(DebtorsSide()), ItemAmountOf("1"));
  EXPECT_EQ(NewItemAmount(CreditorsSide()), ItemAmountOf("-1"));
}

TEST(ArpobRules, EntryChecks) {
  // "0.004" is refused since it rounds to 0.00, "-1" passes because a negative item is allowed,
  // and "1,500.00" shows that a thousands separator does not turn the amount into 0.
  struct Case {
    const char* Text;
    const char* Message;
  } amounts[] = {{"", SArpobValueZero}, {"0", SArpobValueZero}, {"0.004", SArpobValueZero},
                 {"-1", ""},          {"1,500.00", ""}};
  for (const Case& c : amounts) EXPECT_EQ(ItemAmountMessage(c.Text), c.Message) << "'" << c.Text << "'";
  EXPECT_EQ(ItemInvoiceMessage(" "), SArpobInvoiceBlank);
  EXPECT_EQ(ItemInvoiceMessage("INV-1"), "");
  // Blank and unknown are both given as not found, so these two lines fix which message wins.
  EXPECT_EQ(ItemPartyMessage("", false), SArpobCodeBlank);
  EXPECT_EQ(ItemPartyMessage("ZZ", false), SArpobCodeInvalid);
  EXPECT_EQ(ItemPartyMessage("D001", true), "");
}

}  // namespace
}  // namespace tb::documents
