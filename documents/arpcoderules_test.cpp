// The party form's checks and the code tables' rules, one table of cases per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/arpcoderules.h"
#include "documents/spbrowrules.h"

namespace tb::documents {
namespace {

// One typed text and the message expected for it; an empty Message means the text is accepted.
struct TTextCase {
  std::string Text;
  std::string Message;
};

// "12a45" has the right length, so only the digit check can refuse it; "1234" and "123456" are all
// digits and fail on length alone, one on each side of five.
TEST(ArpcodeRules, PostcodeMustBeFiveDigits) {
  const std::vector<TTextCase> cases = {{"", "Field cannot be blank"},
                                        {"1234", "Field must have 5 digits"},
                                        {"12a45", "Only digits are allowed"},
                                        {"123456", "Field must have 5 digits"},
                                        {"50450", ""}};
  for (const auto& c : cases) EXPECT_EQ(PostcodeMessage(c.Text), c.Message) << "postcode '" << c.Text << "'";
}

TEST(ArpcodeRules, TelephoneIsALandlineOrElseAMobileNumber) {
  // A number that fails both checks is expected to carry the mobile check's message, even
  // "x03-5511 2233", which is an accepted landline with a letter in front. PhoneMessage drops what
  // the landline check said.
  const std::vector<TTextCase> cases = {
      {"+60 12-345 6789", ""},
      {"+603-2345 6789", ""},
      {"+0312345678", "The number after the + sign cannot be 0"},
      {"012-3456789", ""},
      {"03-5511 2233", ""},
      {"x03-5511 2233", "The first digit must be a non-zero"},
      {"6015 1234567", "Number does not have a valid mobile phone prefix"}};
  for (const auto& c : cases) {
    // Both values of the required flag must give the same answer, because the flag matters only
    // for blank text.
    EXPECT_EQ(PhoneMessage(c.Text, true), c.Message) << "telephone '" << c.Text << "'";
    EXPECT_EQ(PhoneMessage(c.Text, false), c.Message) << "telephone '" << c.Text << "'";
  }
  // Spaces alone are blank too, so a required telephone is refused before either number check sees
  // it.
  EXPECT_EQ(PhoneMessage("  ", true), "Field cannot be blank");
  EXPECT_EQ(PhoneMessage("", false), "");
}

// Each list holds a blank, a foreign code and the allowed one, which covers the three ways out of
// each function.
TEST(ArpcodeRules, CountryAndCurrencyAreMalaysian) {
  const std::vector<TTextCase> countries = {{"", "Field cannot be blank"}, {"SGP", "Country can only be MYS"}, {"MYS", ""}};
  for (const auto& c : countries) EXPECT_EQ(CountryMessage(c.Text), c.Message) << "country '" << c.Text << "'";
  const std::vector<TTextCase> currencies = {{"", "Field cannot be blank"}, {"USD", "Currency can only be MYR"}, {"MYR", ""}};
  for (const auto& c : currencies) EXPECT_EQ(CurrencyMessage(c.Text), c.Message) << "currency '" << c.Text << "'";
}

TEST(ArpcodeRules, AnEnabledPartyNeedsOneOfTinIcOrPassport) {
  struct TCase {
    bool Enable;
    std::string Tin, Ic, Passport, Message;
  };
  const std::string missing = "Either the TIN, I/C number or passport number must be entered";
  // The row with " ", "" and " " joins to two spaces, which trim to nothing, so the identity is
  // still missing. The last row has nothing filled in either, but passes because the flag is off.
  const std::vector<TCase> cases = {{true, "", "", "", missing},       {true, " ", "", " ", missing},
                                    {true, "C123", "", "", ""},        {true, "", "800101", "", ""},
                                    {true, "", "", "A123", ""},        {false, "", "", "", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(PartyIdentityMessage(c.Enable, c.Tin, c.Ic, c.Passport), c.Message)
        << c.Enable << " '" << c.Tin << "' '" << c.Ic << "' '" << c.Passport << "'";
  // The shipping wording has no "the" before TIN, so the two messages are separate constants and
  // cannot be swapped. There is no flag here, so an empty identity is refused outright.
  EXPECT_EQ(ShipIdentityMessage("", "", ""), "Either TIN, I/C number or passport number must be entered");
  EXPECT_EQ(ShipIdentityMessage("", "", "P1"), "");
}

TEST(ArpcodeRules, TermsAndCreditCannotBeNegative) {
  // "" and "abc" pass because unreadable text is read as 0, which is not below 0. The rule refuses
  // negative numbers, not bad spelling.
  const std::vector<TTextCase> cases = {{"-1", "Value cannot be less than 0"}, {"0", ""}, {"", ""}, {"30", ""}, {"abc", ""}};
  for (const auto& c : cases) EXPECT_EQ(NotNegativeMessage(c.Text), c.Message) << "terms '" << c.Text << "'";
}

TEST(ArpcodeRules, CodeEmailWebsiteAndBlankFields) {
  EXPECT_EQ(PartyCodeMessage(" ", false), "Code cannot be blank");
  EXPECT_EQ(PartyCodeMessage("A1", true), "Duplicate code found");
  EXPECT_EQ(PartyCodeMessage("A1", false), "");
  EXPECT_EQ(EmailMessage(""), "Field cannot be blank");
  EXPECT_EQ(EmailMessage("abc"), "Field does not contain a valid email address");
  EXPECT_EQ(EmailMessage("a@b.co"), "");
  // What the e-mailing would pass over is refused as it is typed.
  for (const char* unsendable : {"x <y@z.my> junk", "ali@kedai.my, bos@kedai.my", "Ali <ali@kedai"})
    EXPECT_EQ(EmailMessage(unsendable), "Field does not contain a valid email address") << unsendable;
  // The same name-and-brackets form as one of the refused texts, but complete, which shows that a
  // display name by itself is no ground for refusal.
  EXPECT_EQ(EmailMessage("Ali <ali@kedai.my>"), "");
  // Unlike the e-mail, the web site is optional, so blank gives no message.
  EXPECT_EQ(WebsiteMessage(""), "");
  EXPECT_EQ(WebsiteMessage("bad site"), "Field does not contain a valid web site URL");
  EXPECT_EQ(WebsiteMessage("www.tallo.com.my"), "");
  EXPECT_EQ(BlankMessage("  "), "Field cannot be blank");
}

TEST(ArpcodeRules, ADuplicateIsAnyRowWhenAddingAndAnotherRowWhenChanging) {
  struct TCase {
    bool Adding;
    int Found, First, Own;
    bool Duplicate;
  };
  // With no rows found the answer is false in either mode. When adding, First and Own are not
  // looked at. In the last row the first match is the row's own record, yet the second match can
  // only be another row, so it is a duplicate.
  const std::vector<TCase> cases = {{true, 0, 0, 0, false}, {true, 1, 5, 0, true}, {false, 0, 0, 5, false},
                                    {false, 1, 5, 5, false}, {false, 1, 6, 5, true}, {false, 2, 5, 5, true}};
  for (const auto& c : cases)
    EXPECT_EQ(DuplicateCodeFound(c.Adding, c.Found, c.First, c.Own), c.Duplicate)
        << c.Adding << " found " << c.Found << " first " << c.First << " own " << c.Own;
}

// Only the first character decides: the same mark at the end of "CASH!" changes nothing.
TEST(ArpcodeRules, ACodeStartingWithBangHasNoExtraData) {
  EXPECT_FALSE(CodeHasExtraData("!CASH"));
  EXPECT_TRUE(CodeHasExtraData("CASH!"));
  EXPECT_EQ(EinvoiceStatusOnSave(true), "Yes");
  EXPECT_EQ(EinvoiceStatusOnSave(false), "No");
}

// A party that passes with the e-invoice flag off. Tel2, Fax, HandPhone and the three identity
// values stay empty because they may be blank then. A field newly required by
// PartyEinvoiceComplete must be filled in here too, or the cases expecting false would pass for
// the wrong reason.
TPartyEinvoiceData CompleteParty() {
  TPartyEinvoiceData p;
  p.Name = "Name", p.Add1 = "1", p.Add2 = "2", p.Add3 = "3", p.Contact = "Ali";
  p.Tel1 = "+603-2345 6789", p.Postcode = "50450", p.Email = "a@b.co";
  p.StateCode = "14", p.CountryCode = "MYS", p.CurrencyCode = "MYR", p.MsicCode = "01111";
  return p;
}

TEST(ArpcodeRules, ReadinessNeedsEveryEinvoiceField) {
  struct TCase {
    std::string What;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*Change)(TPartyEinvoiceData&);
    bool Complete;
  };
  // Each row changes the complete party just enough to reach one rule. With the flag on, neither a
  // TIN nor a passport is enough alone; the TIN needs an I/C number or passport beside it. The
  // landline refused as a hand phone is the very number accepted as Tel1.
  const std::vector<TCase> cases = {
      {"complete, flag off", [](TPartyEinvoiceData&) {}, true},
      {"flag on, TIN only", [](TPartyEinvoiceData& p) { p.Einvoice = true, p.Tin = "C1"; }, false},
      {"flag on, TIN and I/C", [](TPartyEinvoiceData& p) { p.Einvoice = true, p.Tin = "C1", p.IcNo = "8"; }, true},
      {"flag on, passport only", [](TPartyEinvoiceData& p) { p.Einvoice = true, p.Passport = "A"; }, false},
      {"no contact", [](TPartyEinvoiceData& p) { p.Contact = ""; }, false},
      {"bad telephone 2", [](TPartyEinvoiceData& p) { p.Tel2 = "0123"; }, false},
      {"landline hand phone", [](TPartyEinvoiceData& p) { p.HandPhone = "+603-2345 6789"; }, false},
      {"mobile hand phone", [](TPartyEinvoiceData& p) { p.HandPhone = "+60 12-345 6789"; }, true},
      {"four-digit postcode", [](TPartyEinvoiceData& p) { p.Postcode = "5045"; }, false},
      {"bad e-mail", [](TPartyEinvoiceData& p) { p.Email = "x"; }, false},
      {"no MSIC", [](TPartyEinvoiceData& p) { p.MsicCode = ""; }, false},
  };
  for (const auto& c : cases) {
    // A fresh party each round keeps one case's change from leaking into the next.
    TPartyEinvoiceData p = CompleteParty();
    c.Change(p);
    EXPECT_EQ(PartyEinvoiceComplete(p), c.Complete) << c.What;
  }
  // Both record numbers must be above zero, so 0 and -1 alike count as nothing chosen.
  EXPECT_TRUE(StockEinvoiceComplete(1, 2));
  EXPECT_FALSE(StockEinvoiceComplete(0, 2));
  EXPECT_FALSE(StockEinvoiceComplete(1, -1));
}

// The total has no say in the plural: 1 and 0 out of 3 is singular, while 0 and 0 out of 4 is
// plural because the counts add up to 0, not 1.
TEST(SpbrowRules, ReadinessMessageIsSingularOnlyForOneRecord) {
  EXPECT_EQ(ReadinessMessage(1, 0, 3), "1 complete and 0 incomplete e-invoice record out of 3 validated");
  EXPECT_EQ(ReadinessMessage(0, 1, 1), "0 complete and 1 incomplete e-invoice record out of 1 validated");
  EXPECT_EQ(ReadinessMessage(1, 1, 2), "1 complete and 1 incomplete e-invoice records out of 2 validated");
  EXPECT_EQ(ReadinessMessage(0, 0, 4), "0 complete and 0 incomplete e-invoice records out of 4 validated");
}

TEST(SpbrowRules, CommissionRateLiesFrom0To100) {
  // The limits themselves are allowed at the top: 100 passes and 100.01 does not. A blank rate is
  // accepted, and each side of the range has its own message.
  const std::vector<TTextCase> cases = {{"100", ""},
                                        {"100.01", "Commission rate cannot be more than 100.00%"},
                                        {"-0.01", "Commission rate cannot be negative"},
                                        {"", ""},
                                        {"12.5", ""}};
  for (const auto& c : cases) EXPECT_EQ(CommissionRateMessage(c.Text), c.Message) << "rate '" << c.Text << "'";
}

TEST(SpbrowRules, EveryListOfTheBrowseIsFoundByItsCode) {
  struct TCase {
    int32_t Code;
    std::string Caption, Table;
  };
  // 5001015 and 5001000 lead to the same caption and table, so a list may answer to more than one
  // code.
  const std::vector<TCase> cases = {{1000100, "Manage Salesmen", "sp"},
                                    {1000600, "Manage Debtors", "ardata"},
                                    {2000005, "Manage Creditors", "apdata"},
                                    {1000700, "Manage Stock Data", "stokdat"},
                                    {4000500, "Manage Tax Codes", "taxcode"},
                                    {2007300, "Manage GL Transaction Types", "gltype"},
                                    {5001015, "Display Classification Codes", "classify"},
                                    {5001000, "Display Classification Codes", "classify"},
                                    {5001600, "Display State Codes", "area"},
                                    {5001815, "Display UMS Types", "umstype"}};
  for (const auto& c : cases) {
    const TCodeList* list = CodeListFor(c.Code);
    // An ASSERT, not an EXPECT, because the lines below dereference the pointer and a code with no
    // list gives null.
    ASSERT_NE(list, nullptr) << c.Code;
    EXPECT_EQ(list->Caption, c.Caption) << c.Code;
    EXPECT_EQ(list->Table, c.Table) << c.Code;
  }
  EXPECT_EQ(CodeListFor(2004005), nullptr);
  // The words are capitalised for the log, while "GL" keeps both its capitals.
  EXPECT_EQ(DeleteLogModule("GL transaction type"), "Delete GL Transaction Type");
  EXPECT_EQ(DeleteLogModule("stock category"), "Delete Stock Category");
  EXPECT_EQ(InUseMessage("debtor"), "This debtor code cannot be deleted currently because it is being used");
  EXPECT_EQ(DeleteQuestion("salesman"), "Are you sure you want to delete this salesman's data?");
}

TEST(SpbrowRules, IncompleteOrInvalidRowsAreYellowOnBlack) {
  // Either argument is enough for the highlight: "Inc" with no message, or a message on a row
  // marked "Yes". A message of one space counts as none, and "No" is not highlighted.
  EXPECT_EQ(CodeListRowStyle("Inc", ""), "YellowOnBlack");
  EXPECT_EQ(CodeListRowStyle("Yes", "Missing UMS type"), "YellowOnBlack");
  EXPECT_EQ(CodeListRowStyle("Yes", " "), "");
  EXPECT_EQ(CodeListRowStyle("No", ""), "");
}

TEST(SpbrowRules, TheStateFormWritesTheTableItsOpenerMeans) {
  EXPECT_EQ(CodeTableFor(5001505).Table, "paytype");
  EXPECT_EQ(CodeTableFor(5001605).Table, "area");
  EXPECT_EQ(CodeTableFor(1000405).Table, "area");
  EXPECT_EQ(CodeTableFor(5001505).Title, "Payment Mode");
  // 5001605 and 1000405 both write the table "area", yet only the first adds, so the table name
  // alone does not tell whether a row is to be added.
  EXPECT_TRUE(CodeTableAdds(5001505));
  EXPECT_TRUE(CodeTableAdds(5001605));
  EXPECT_FALSE(CodeTableAdds(1000405));
}

TEST(SpbrowRules, StockSearchBindsItsText) {
  // The search text is bound as :cSearch and never becomes part of the statement, so the quote in
  // "o'neil" below needs no doubling.
  EXPECT_EQ(StockSearchSql(TStockSearchKind::StockCode),
            "select record, barcode, code, name, ums from stokdat where upper(code) like :cSearch order by code ");
  EXPECT_EQ(StockSearchKindOf(3), TStockSearchKind::Name);
  EXPECT_EQ(StockSearchKindOf(0), TStockSearchKind::Barcode);
  // Upper-cased to match upper(code) in the statement, with % at both ends so the text is found
  // anywhere in the value.
  EXPECT_EQ(StockSearchPattern("o'neil"), "%O'NEIL%");
  EXPECT_EQ(RecordsFoundText(1), "1 record found");
  // Zero takes the plural; only exactly 1 is singular.
  EXPECT_EQ(RecordsFoundText(0), "0 records found");
  EXPECT_EQ(RecordsFoundText(2), "2 records found");
}

}  // namespace
}  // namespace tb::documents
