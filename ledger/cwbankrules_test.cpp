// The cheque-writing bank form's checks and its number list, as tables of cases.
#include "ledger/cwbankrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

// TChequeNo defines no comparison, so lists are compared by their numbers alone; a test that cares
// about Used or the link must check those fields itself.
std::vector<std::string> Numbers(const TChequeList& list) {
  std::vector<std::string> out;
  for (const TChequeNo& c : list) out.push_back(c.ChequeNo);
  return out;
}

// Covers both sides of each limit: five and seven digits around the required six, and 000000 just
// below the lowest number allowed.
TEST(CwbankRules, RangeFieldsAreSixDigitsAboveZero) {
  const std::pair<const char*, const char*> cases[] = {
      {"", SFieldBlank},        {"000000", SChequeNoZero}, {"12345", SChequeNoDigits}, {"1234567", SChequeNoDigits},
      {"12a456", SChequeNoDigits}, {"000001", ""},          {"999999", ""},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(ChequeNoMessage(text), message) << "'" << text << "'";
  // The same reversed pair gives a different message depending on which field is being checked;
  // equal ends form a valid range of one number.
  EXPECT_EQ(RangeOrderMessage("000010", "000001", true), SEndingBeforeStarting);
  EXPECT_EQ(RangeOrderMessage("000010", "000001", false), SStartingAfterEnding);
  EXPECT_EQ(RangeOrderMessage("000010", "000010", true), "");
}

// Starts with one used, linked number inside the range, so that skipping it and keeping its state
// are both tested: ten numbers in the range, less the one listed, makes nine added.
TEST(CwbankRules, AllocationNeverListsANumberTwice) {
  TChequeList list = {{.ChequeNo = "000005", .Used = true, .CwlogRecno = 7, .Stored = true}};
  const int32_t added = AllocateChequeNumbers(list, "000001", "000010");
  EXPECT_EQ(added, 9);
  EXPECT_EQ(AllocatedMessage(added), "9 cheque numbers added");
  EXPECT_EQ(AllocatedRemarks("000001", "000010", added), "000001 To 000010, 9 Added");
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().ChequeNo, "000001");
  // Index 4 is the fifth number, which shows that the new numbers were sorted around the old one
  // and not left behind it.
  EXPECT_EQ(list[4].ChequeNo, "000005");
  EXPECT_TRUE(list[4].Used);  // the listed number keeps its state
  EXPECT_EQ(list[4].CwlogRecno, 7);
  EXPECT_EQ(UnusedCount(list), 9);

  EXPECT_EQ(AllocateChequeNumbers(list, "000001", "000010"), 0);  // all there already
  // Overlaps the list by one number: 000010 is already there, so only 000011 is added and the list
  // grows from ten to eleven.
  const int32_t one = AllocateChequeNumbers(list, "000010", "000011");
  EXPECT_EQ(one, 1);
  EXPECT_EQ(AllocatedMessage(one), "1 cheque number added");
  EXPECT_EQ(AllocateChequeNumbers(list, "000020", "000015"), 0);  // reversed: nothing
  EXPECT_EQ(AllocateChequeNumbers(list, "000000", "000002"), 0);  // refused start: nothing
  // Still eleven, so the two refused ranges above added nothing at all, not even the valid 000001
  // and 000002.
  EXPECT_EQ(list.size(), 11u);
}

// Six numbers are listed and 000003 is marked used; deleting 000002 to 000004 must take three, the
// used one among them.
TEST(CwbankRules, ARangeDeleteIncludesBothEndsAndUsedNumbers) {
  TChequeList list;
  AllocateChequeNumbers(list, "000001", "000006");
  list[2].Used = true;  // 000003
  EXPECT_EQ(DeleteRangeMessage("000000", "000004"), SRangeZero);
  EXPECT_EQ(DeleteRangeMessage("000002", "000000"), SRangeZero);
  EXPECT_EQ(DeleteRangeMessage("000004", "000002"), SRangeReversed);
  // The delete checks the range itself, so a caller that skipped DeleteRangeMessage still loses no
  // numbers.
  EXPECT_EQ(DeleteChequeRange(list, "000004", "000002"), 0);
  EXPECT_EQ(DeleteChequeRange(list, "000002", "000004"), 3);
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"000001", "000005", "000006"}));
  EXPECT_TRUE(DeleteChequeNo(list, "000005"));
  // The second delete of the same number finds nothing and reports false.
  EXPECT_FALSE(DeleteChequeNo(list, "000005"));
  EXPECT_EQ(RangeFieldValue("12"), "000000");
  EXPECT_EQ(RangeFieldValue("000123"), "000123");
}

TEST(CwbankRules, BankFieldsAreChecked) {
  // Blanks and dashes are accepted anywhere, also at the ends; a letter or a dot is refused.
  const std::pair<const char*, const char*> acnos[] = {
      {"1-2345678-90", ""}, {" 12 345 ", ""}, {"12-34A", SBankAcnoInvalid}, {"", SFieldBlank}, {"12.3", SBankAcnoInvalid}};
  for (const auto& [text, message] : acnos) EXPECT_EQ(BankAcnoMessage(text), message) << text;
  EXPECT_EQ(ChequeFormatMessage("bank"), SBankFormatReserved);
  EXPECT_EQ(ChequeFormatMessage("BANK"), SBankFormatReserved);
  EXPECT_EQ(ChequeFormatMessage("BANK2"), "");
  EXPECT_EQ(ChequeFormatMessage(" "), SFieldBlank);
  EXPECT_EQ(BankFieldMessage(""), SFieldBlank);
  EXPECT_EQ(WidthOfText(""), 50);
  EXPECT_EQ(WidthOfText("66"), 66);

  // The cases follow the order of the checks. An unknown account is passed with an empty type, as
  // there is no account to take one from.
  EXPECT_EQ(BankGlCodeMessage("", false, "", true, {}, 0), SBlankGlCode);
  EXPECT_EQ(BankGlCodeMessage("999", false, "", true, {}, 0), SGlCodeNotValid);
  EXPECT_EQ(BankGlCodeMessage("300", true, "DL", true, {}, 0), SDebtorsControlRefused);
  EXPECT_EQ(BankGlCodeMessage("400", true, "CL", true, {}, 0), SCreditorsControlRefused);
  EXPECT_EQ(BankGlCodeMessage("310", true, "BS", true, {3}, 0), SDuplicateCode);
  // The last two cases differ only in the edited record: bank 3 may keep its own account, but bank
  // 4 may not take it.
  EXPECT_EQ(BankGlCodeMessage("310", true, "BS", false, {3}, 3), "");
  EXPECT_EQ(BankGlCodeMessage("310", true, "BS", false, {3}, 4), SDuplicateCode);
  EXPECT_EQ(BankGlChoiceMessage("AL"), SBankGlChoiceRefused);
  EXPECT_EQ(BankGlChoiceMessage("BS"), "");
}

}  // namespace
}  // namespace tb::ledger
