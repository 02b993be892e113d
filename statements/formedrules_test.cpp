// The format language and the format check: lines and their messages as tables, the stored
// text under ".M", the listings of foreign and missing accounts and the closing message.
#include "statements/formedrules.h"

#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"

namespace tb::statements {
namespace {

// Glcodes holds the codes a line may name, Expected the accounts the format has to cover. INPTAX
// is in the first and not the second, so a line may use it and it still turns up in the listing of
// foreign accounts.
TCheckChart Chart() {
  TCheckChart chart;
  chart.Expected = {"01050", "01100", "01150", "01250", "05000", "11900"};
  chart.Glcodes = {"01050", "01100", "01150", "01250", "05000", "11900", "INPTAX"};
  return chart;
}

// An empty message means the line is accepted. The refusals start with a space because the check
// appends them to the faulty line. The width limits are inclusive: 9 and 15 pass, 8 and 16 fail.
// The letter after the dot is case-sensitive here, so .z is refused. The flag d stands for a .D in
// the format: the same LYM column passes without it and fails with it.
TEST(FormatCheck, DefinitionLinesAndTheirMessages) {
  struct Case {
    const char* line;
    bool d;
    std::string message;
  } cases[] = {
      {".Z", false, ""},
      {".B", false, ""},
      {".#", false, ""},
      {".Q", false, " !(Not .Z, .B, .M, .D, .G or .#)"},
      {".z", false, " !(Not .Z, .B, .M, .D, .G or .#)"},
      {".DW9", false, ""},
      {".DW15", false, ""},
      {".DW8", false, " !(Digits not within 9 and 15)"},
      {".DW16", false, " !(Digits not within 9 and 15)"},
      {".DWx", false, " !(Digits not within 9 and 15)"},
      {".RHAs At \\DAY \\MONTHWC \\YEAR", false, ""},
      {".RHAs At \\WEEK", false, " !(Month/year codes not valid)"},
      {".1Year", false, ""},
      {".7Year", false, " !(Columns not within 1 and 6)"},
      {"@REF05000", false, ""},
      {"@REF09999", false, " !(Reference code is not valid)"},
      {"COLUMNS", false, " !(Report definition control not valid)"},
      {"1:CYM 2:LYM 3:CPR", false, ""},
      {"1:CYM 1:LYM", false, " !(Column codes not valid)"},
      {"1:CYM 2:XYZ", false, " !(Column codes not valid)"},
      {"1:CYM 2:CCM", true, ""},
      {"1:CYM 2:LYM", true, " !(Column code LYM cannot be used with .D)"},
      {"1:CYM // two columns later", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DefinitionLineMessage(c.line, c.d, Chart()), c.message) << c.line;
}

// INPTAX is accepted as a later term of a line but refused as the first term before an operator.
// Unlike the definition lines, .t passes in lower case. The stock term +OS depends on the .D flag.
// The third argument is true for each row, so the table covers just that setting.
TEST(FormatCheck, ContentLinesAndTheirMessages) {
  struct Case {
    const char* line;
    bool d;
    std::string message;
  } cases[] = {
      {"01050 @desc >*T1", false, ""},
      {"01000 @desc >*T1", false, " !(Glcode 01000 is not valid"},
      {"*T2 >*T1", false, ""},
      {"*TX >*T1", false, " !(Digit after *T is not valid)"},
      {"*T2 >*TX", false, " !(Digit after *T is not valid)"},
      {"01250 ^~ 11900 ^+ INPTAX \"Profit/(Loss) For The Period\" >*T3 @-", false, ""},
      {"01050 ^* 01100", false, " !(Scope values are not +, - or ~)"},
      {"INPTAX ^~ 11900", false, " !(GL code INPTAX is not valid)"},
      {"+OS ^+ 01050", false, ""},
      {"+OS ^+ 01050", true, " !(+OS, -OS, -CS or +CS cannot be used with .D)"},
      {".P", false, ""},
      {".t", false, ""},
      {".X", false, " !(Not .P or .T)"},
      {"v2", false, ""},
      {"  // an indented comment", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentLineMessage(c.line, c.d, true, Chart()), c.message) << c.line;
  }
}

// Ends each line, the last one included, with CR LF. Expected texts are built the same way, so
// comparing them also checks the line ends.
std::string Crlf(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

TEST(FormatCheck, AValidFormatWithoutMarksKeepsItsTextButTheListings) {
  const std::string text = Crlf({"//* old listing", "1:CYM", "@contents", "01050 ^~ 11900", "01250 @desc"});
  const auto r = CheckFormatText(text, Chart());
  EXPECT_EQ(r.Errors, 0);
  EXPECT_EQ(r.Text, Crlf({"1:CYM", "@contents", "01050 ^~ 11900", "01250 @desc"}));
  EXPECT_EQ(CheckCompletedMessage(r.Errors, r.MarkMode), "Check completed. 0 errors encountered.");
}

TEST(FormatCheck, UnderMTheFaultyLineIsMarkedAndTheNextCheckRemovesTheMark) {
  TCheckChart chart = Chart();
  const std::string text = Crlf({".M", "1:CYM", "@contents", "01050 ^~ 11900", "01000 @desc >*T1"});
  const auto r = CheckFormatText(text, chart);
  EXPECT_EQ(r.Errors, 1);
  ASSERT_TRUE(r.Store);
  // The mark has two parts, the @error> prefix and the message at the end of the line. The other
  // lines must come back unchanged.
  EXPECT_EQ(r.Text, Crlf({".M", "1:CYM", "@contents", "01050 ^~ 11900",
                          "@error>01000 @desc >*T1 !(Glcode 01000 is not valid"}));
  EXPECT_EQ(CheckCompletedMessage(r.Errors, r.MarkMode), "Check completed. 1 error encountered.");
  // With the account added, the next check finds the line right and drops the mark.
  chart.Glcodes.insert("01000");
  // Both lists need the new account: Glcodes makes the line valid, Expected keeps the code from
  // being foreign to the chart. Inserting at the front keeps Expected in ascending order.
  chart.Expected.insert(chart.Expected.begin(), "01000");
  // The input is the marked text of the first check, not the original, so prefix and message both
  // have to be stripped before the line is judged.
  const auto again = CheckFormatText(r.Text, chart);
  EXPECT_EQ(again.Errors, 0);
  EXPECT_EQ(again.Text, Crlf({".M", "1:CYM", "@contents", "01050 ^~ 11900", "01000 @desc >*T1"}));
}

TEST(FormatCheck, ForeignAndMissingAccountsAreListedFirst) {
  const std::string text = Crlf({".M", "1:CYM", "@contents", "01050 @desc", "INPTAX"});
  const auto r = CheckFormatText(text, Chart());
  // Five accounts are missing and one is foreign, yet the count is 2: the missing accounts
  // together add one error, not five.
  EXPECT_EQ(r.Errors, 2);
  EXPECT_EQ(r.Text, Crlf({SMissingCodesHeader, "//* 01100", "//* 01150", "//* 01250", "//* 05000", "//* 11900",
                          SExtraCodesHeader, "//* INPTAX", ".M", "1:CYM", "@contents", "01050 @desc", "INPTAX"}));
  // Without .M only the foreign account counts, the text keeps no listing and the advice follows.
  const auto plain = CheckFormatText(Crlf({"1:CYM", "@contents", "01050 @desc", "INPTAX"}), Chart());
  EXPECT_EQ(plain.Errors, 1);
  EXPECT_EQ(plain.Text, Crlf({"1:CYM", "@contents", "01050 @desc", "INPTAX"}));
  EXPECT_EQ(CheckCompletedMessage(plain.Errors, plain.MarkMode),
            "Check completed. 1 error encountered. Insert/Enable .M to show errors within the format file");
  // .G skips the comparison with the chart.
  EXPECT_EQ(CheckFormatText(Crlf({".G", "1:CYM", "@contents", "INPTAX"}), Chart()).Errors, 0);
}

TEST(FormatCheck, DRulesComeFromAPrescanOfTheWholeText) {
  // .D and .G given after the line they rule; .G spares the missing accounts and keeps the text unmarked.
  const std::string text = Crlf({".M", "1:CYM 2:LYM", ".D", ".G", "@contents", "01050"});
  const auto r = CheckFormatText(text, Chart());
  // The one error is the LYM column, refused because of the .D on the line below it. Without .G
  // the five uncovered accounts would add to the count.
  EXPECT_EQ(r.Errors, 1);
  EXPECT_EQ(r.Text, text);
}

TEST(FormatLanguage, ContentLinesSplitIntoTermsOperatorsTargetAndQuote) {
  const auto c =
      SplitContentLine("01250 ^~ 11900 ^+ INPTAX ^+ DL ^+ CL ^+ OUTTAX \"Profit/(Loss) For The Period\" >*T3 @-");
  EXPECT_TRUE(c.Negate);
  EXPECT_FALSE(c.Desc);
  // Operators[i] joins Terms[i] and Terms[i + 1], so six terms go with five operators. The caret,
  // the > before the target and the quotation marks are stripped, and @- ends up in Negate rather
  // than among the terms.
  EXPECT_EQ(c.Terms, (std::vector<std::string>{"01250", "11900", "INPTAX", "DL", "CL", "OUTTAX"}));
  EXPECT_EQ(c.Operators, (std::vector<std::string>{"~", "+", "+", "+", "+"}));
  EXPECT_EQ(c.Target, "*T3");
  EXPECT_EQ(c.Quoted, "Profit/(Loss) For The Period");
  const auto d = SplitContentLine("01000 @DESC >*T1");
  EXPECT_TRUE(d.Desc);
  EXPECT_EQ(d.Terms, (std::vector<std::string>{"01000"}));
}

TEST(FormatLanguage, ColumnCodesStockTermsAndDateTokens) {
  // Column n is stored at index n - 1, and a column the line does not mention stays empty: 3:CPR
  // fills index 2 and leaves index 1 blank.
  EXPECT_EQ(ColumnCodesOf("1:CYM 3:CPR"), (std::array<std::string, 6>{"CYM", "", "CPR", "", "", ""}));
  for (const char* t : {"+OS", "-OS", "+CS", "-cs"}) EXPECT_TRUE(IsStockTerm(t)) << t;
  EXPECT_FALSE(IsStockTerm("01000"));
  const TDateTime date = EncodeDate(2024, 3, 5), second = EncodeDate(2023, 12, 31);
  // Longer tokens must win over their prefixes: reading \YEAR2 as \YEAR plus a 2 would give 20242
  // instead of 2023. Tokens ending in 2 take the second date, and \MONTHWC differs from \MONTHW2
  // in giving capitals. With 1 as the fourth argument, March yields 3 for \FSCM.
  EXPECT_EQ(ReplaceDateTokens("As At \\DAY \\MONTHWC \\YEAR (\\FSCM) from \\MONTHW2 \\YEAR2", date, second, 1, 2024),
            "As At 5 MARCH 2024 (3) from December 2023");
}

}  // namespace
}  // namespace tb::statements
