// The stock receipt save on a real company: told by the items' quantities on hand and their
// movements, the rows it writes and what a change leaves.
#include "documents/stkrctsave.h"

#include <gtest/gtest.h>

#include "documents/testing/adjworld.h"

namespace tb::documents {
namespace {

using testing_documents::TAdjWorldTest;

class StkrctSaveTest : public TAdjWorldTest {
 protected:
  TStockReceipt Receipt(std::vector<TStockReceiptLine> lines) {
    TStockReceipt r;
    r.Party = 7;
    r.Date = EncodeDate(2026, 5, 15);
    r.Number = "SR-0001";
    r.Desc = "To site";
    r.Lines = std::move(lines);
    return r;
  }
  static TStockReceiptLine Line(int32_t item, int64_t qty, int64_t unitCents) {
    return {.Item = item,
            .Qty = Currency::FromInt(qty),
            .UnitAmt = Currency::FromScaled(static_cast<Extended>(unitCents) * 100),
            .NetAmt = Currency::FromScaled(static_cast<Extended>(unitCents * qty) * 100)};
  }
  int32_t Save(const TStockReceipt& r, bool adding) {
    int32_t saved = 0;
    EXPECT_TRUE(SaveStockReceipt(r, adding, "Adding Stock Receipt Data", saved));
    return saved;
  }
};

TEST_F(StkrctSaveTest, EachLineHandsItsItemOutAsOneReceiptMovement) {
  const int32_t r = Save(Receipt({Line(apple_, 3, 150), Line(pear_, 5, 200)}), true);
  ASSERT_GT(r, 0);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 7);
  EXPECT_DOUBLE_EQ(OnHand(pear_), 15);
  const TSqlArgs rec = {{"n", Variant(r)}};
  EXPECT_EQ(Int("select count(*) from stokmove where trantype='STRCT' and tranrecno=:n and not isin", rec), 2);
  EXPECT_EQ(Int("select count(*) from stokmove where trantype='STRCT' and tranrecno=:n and arprecno=7 and "
                "ref='SR-0001'",
                rec),
            2);
  EXPECT_DOUBLE_EQ(Num("select amt from stokrct where record=:n", rec), 14.50);
  EXPECT_EQ(Int("select count(*) from stokrct2 where tranrecno=:n", rec), 2);
  EXPECT_EQ(Text("select remarks from userlog where action='ADD'"), "SR-0001");

  // A change replaces the lines and their movements: the quantities are as if only the new
  // lines had ever been posted.
  TStockReceipt changed = Receipt({Line(apple_, 1, 150)});
  changed.Record = r;
  EXPECT_EQ(Save(changed, false), r);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 9);
  EXPECT_DOUBLE_EQ(OnHand(pear_), 20);
  EXPECT_EQ(Int("select count(*) from stokmove where trantype='STRCT' and tranrecno=:n", rec), 1);
  EXPECT_EQ(Int("select count(*) from stokrct2 where tranrecno=:n", rec), 1);
}

}  // namespace
}  // namespace tb::documents
