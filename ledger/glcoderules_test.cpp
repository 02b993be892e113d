// The account form's checks, its lists and the sample chart's data, as tables of cases.
#include "ledger/glcoderules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tb::ledger {
namespace {

// Found holds the accounts already carrying the code, Own the one being changed. Spaces alone
// count as blank. On a change Own is discounted: with Own 5, {5} passes, while {5, 6} still leaves
// 6 and is a duplicate.
TEST(GlCodeRules, ACodeIsUniqueExceptForTheAccountBeingChanged) {
  const struct {
    const char* Code;
    bool Adding;
    std::vector<int32_t> Found;
    int32_t Own;
    const char* Message;
  } cases[] = {
      {"", true, {}, 0, SGlCodeBlank},
      {"   ", false, {}, 5, SGlCodeBlank},
      {"07000", true, {}, 0, ""},
      {"07000", true, {5}, 0, SDuplicateCode},
      {"07000", false, {5}, 5, ""},  // its own code
      {"07000", false, {}, 5, ""},
      {"07000", false, {6}, 5, SDuplicateCode},
      {"07000", false, {5, 6}, 5, SDuplicateCode},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GlCodeMessage(c.Code, c.Adding, c.Found, c.Own), c.Message) << "'" << c.Code << "' " << c.Adding;
}

// RE, DL and CL are limited to one account, while BS passes with two already found. CL on account
// 3 is refused when 4 is being changed; RE on account 3 is accepted when 3 itself is.
TEST(GlCodeRules, RetainedEarningsAndControlTypesAreHeldOnce) {
  const struct {
    const char* Type;
    bool Adding;
    std::vector<int32_t> Found;
    int32_t Own;
    const char* Message;
  } cases[] = {
      {"RE", true, {3}, 0, "Duplicate RE type found"},
      {"DL", true, {3}, 0, "Duplicate DL type found"},
      {"CL", false, {3}, 4, "Duplicate CL type found"},
      {"RE", false, {3}, 3, ""},  // the one RE account keeps its type
      {"RE", true, {}, 0, ""},
      {"BS", true, {3, 4}, 0, ""},
      {"PL", true, {3}, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GlTypeMessage(c.Type, c.Adding, c.Found, c.Own), c.Message) << c.Type << " " << c.Adding;
}

TEST(GlCodeRules, ListEntriesGiveTheirCodes) {
  const struct {
    const char* Entry;
    std::string Type;
    std::string Category;
  } cases[] = {
      {"", "BS", "IN"},
      {"RE - Retained Earnings", "RE", "IN"},
      {"FA  - Fixed assets", "FA", "FA"},
      {"AD  - Accumulated depreciation", "AD", "AD"},
      {"ZZ - Unknown", "ZZ", "IN"},
      {"SF - Shareholders' funds", "SF", "SF"},
  };
  // Each entry goes through both parsers. An unlisted ZZ comes back unchanged as a type but
  // becomes IN as a category; an empty entry gives BS and IN.
  for (const auto& c : cases) {
    EXPECT_EQ(GlTypeOfEntry(c.Entry), c.Type) << c.Entry;
    EXPECT_EQ(FinCategoryOfEntry(c.Entry), c.Category) << c.Entry;
  }
  // The reverse direction, from code to entry. The category entry has two spaces before the dash;
  // the parsers above accept one or two.
  EXPECT_EQ(GlTypeEntry("DL"), "DL - Debtors' Control");
  EXPECT_EQ(FinCategoryEntry("OI"), "OI  - Other income/expenses");
  EXPECT_EQ(GlTypes().size(), 5u);
  EXPECT_EQ(FinCategories().size(), 11u);
}

TEST(GlCodeRules, OnlyFixedAssetsCarryADepreciationLink) {
  for (const TCodeText& c : FinCategories())
    EXPECT_EQ(CarriesDepreciationLink(c.Code), std::string(c.Code) == "FA") << c.Code;
}

// Text that is no number counts as 1 and numbers are held within 1 to 999: 1000 gives 999 and -3
// gives 1.
TEST(GlCodeRules, TheStatementOrderIsOneToNineHundredNinetyNine) {
  const std::pair<const char*, int32_t> cases[] = {{"", 1}, {"x", 1}, {"0", 1}, {"5", 5}, {" 12 ", 12},
                                                   {"999", 999}, {"1000", 999}, {"-3", 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(FinOrderOfText(text), value) << "'" << text << "'";
}

TEST(GlSampleData, TheSampleAccountsAreSpeltRight) {
  const std::map<std::string, std::string> names = {{"01200", "Furniture and Fittings"}};
  for (const TSampleAccount& a : SampleChart()) {
    if (const auto it = names.find(a.Glcode); it != names.end()) EXPECT_EQ(a.Glname, it->second) << a.Glcode;
  }
}

TEST(GlSampleData, TheSampleHasOneHundredAndSixteenUniqueAccounts) {
  std::map<std::string, int> byType;
  std::set<std::string> codes;
  for (const TSampleAccount& a : SampleChart()) {
    ++byType[a.Gltype];
    // A repeated code makes insert return false in second, which fails the test and names the
    // code.
    EXPECT_TRUE(codes.insert(a.Glcode).second) << a.Glcode;
    EXPECT_NE(FinCategoryEntry(a.Fincategory), "") << a.Glcode;
  }
  EXPECT_EQ(SampleChart().size(), 116u);
  EXPECT_EQ(byType, (std::map<std::string, int>{{"BS", 56}, {"PL", 57}, {"RE", 1}, {"DL", 1}, {"CL", 1}}));
  // Links and defaults may name only accounts of the chart, so codes must be complete before these
  // loops.
  for (const TDepreciationLink& l : SampleDepreciationLinks()) {
    EXPECT_TRUE(codes.count(l.AssetCode)) << l.AssetCode;
    EXPECT_TRUE(codes.count(l.DepreciationCode)) << l.DepreciationCode;
  }
  for (const TSampleDefault& d : SampleDefaults()) EXPECT_TRUE(codes.count(d.Glcode)) << d.Glcode;
}

}  // namespace
}  // namespace tb::ledger
