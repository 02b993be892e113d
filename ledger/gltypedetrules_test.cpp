// The GL transaction type form's proposal and checks, as tables of cases.
#include "ledger/gltypedetrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

TEST(GlTypeRules, ANewTypeProposesTheLowestFreeNumber) {
  const struct {
    std::vector<std::string> Used;
    int32_t Proposed;
  } cases[] = {
      {{}, 1},
      {{"1", "2", "3"}, 4},  // the highest plus one on a gapless list
      {{"1", "3"}, 2},
      {{"1", "2", "3", "4", "5", "6", "7", "8"}, 9},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 0},  // none left
      {{"", "X", "10", "2"}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ProposeTypeNumber(c.Used), c.Proposed) << c.Used.size();
}

TEST(GlTypeRules, NumbersDescriptionsAndShortCodesAreUnique) {
  EXPECT_EQ(TypeNumberMessage(3, true, {7}, 0), SDuplicateNumber);
  EXPECT_EQ(TypeNumberMessage(3, false, {7}, 7), "");
  EXPECT_EQ(TypeNumberMessage(0, true, {}, 0), SDuplicateNumber);  // nothing free
  EXPECT_EQ(TypeNumberMessage(4, true, {}, 0), "");
  EXPECT_EQ(TypeDescMessage("", true, {}, 0), SGlTypeFieldBlank);
  EXPECT_EQ(TypeDescMessage("Payments", true, {2}, 0), SDuplicateDescription);
  EXPECT_EQ(TypeShortCodeMessage(" ", true, {}, 0), SGlTypeFieldBlank);
  EXPECT_EQ(TypeShortCodeMessage("PV", true, {2}, 0), SDuplicateCode);
  EXPECT_EQ(TypeShortCodeMessage("PV", false, {2}, 2), "");
  EXPECT_EQ(TypeNumberOfText(""), 1);
  EXPECT_EQ(TypeNumberOfText("7"), 7);
  EXPECT_EQ(SourceDocuments().size(), 5u);
}

}  // namespace
}  // namespace tb::ledger
