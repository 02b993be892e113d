// The stock adjustment save on a real company: told by the balances it leaves (the items'
// quantities on hand and their movements), the rows it writes and the number counter.
#include "documents/rctdetsave.h"

#include <gtest/gtest.h>

#include "documents/rctdetrules.h"
#include "documents/testing/adjworld.h"

namespace tb::documents {
namespace {

using testing_documents::TAdjWorldTest;

// Builds adjustments and saves them through SaveStockAdjustment. The world it starts from has 10
// apples and 20 pears on hand, which is what the expected quantities below count from.
class RctdetSaveTest : public TAdjWorldTest {
 protected:
  // With the number left blank, a save that adds draws one; a test that needs a certain number
  // passes it.
  TStockAdjustment Adjustment(std::vector<TAdjustmentLine> lines, std::string number = "") {
    TStockAdjustment adj;
    adj.Date = EncodeDate(2026, 5, 15);
    adj.Number = std::move(number);
    adj.Desc = "Stock count";
    adj.Batch = batch_;
    adj.Lines = std::move(lines);
    return adj;
  }
  static TAdjustmentLine Increase(int32_t item, double qty, double unit, TDateTime expiry = 0) {
    return {.Item = item, .Qty = qty, .UnitAmt = unit, .NetAmt = LineTotal(unit, qty), .IsIncQty = true,
            .IsWriteOff = false, .Expiry = expiry};
  }
  // Price and total are set to 9 on purpose: the tests can then see that they stay on the line but
  // do not reach the movement.
  static TAdjustmentLine Decrease(int32_t item, double qty) {
    return {.Item = item, .Qty = qty, .UnitAmt = 9, .NetAmt = 9, .IsDecQty = true, .IsWriteOff = false};
  }
  static TAdjustmentLine WriteOff(int32_t item, double qty) { return {.Item = item, .Qty = qty, .IsWriteOff = true}; }

  // A failed save is reported but does not stop the test, which goes on with record 0.
  TAdjustmentSaved Save(const TStockAdjustment& adj, bool adding) {
    TAdjustmentSaved saved;
    EXPECT_TRUE(SaveStockAdjustment(adj, adding, "Adding Stock Adjustment Data (Count: 1)", saved));
    return saved;
  }
};

// Apples go from 10 to 13; pears from 20 by 5 and 2 down to 13, with -7 moved in all.
TEST_F(RctdetSaveTest, IncreasesCarryTheirPriceWhileDecreasesAndWriteOffsCarryNothing) {
  const TAdjustmentSaved saved =
      Save(Adjustment({Increase(apple_, 3, 1.3333, EncodeDate(2027, 1, 31)), Decrease(pear_, 5), WriteOff(pear_, 2)}),
           true);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 13);
  EXPECT_DOUBLE_EQ(OnHand(pear_), 13);
  EXPECT_DOUBLE_EQ(Moved(apple_), 3);
  EXPECT_DOUBLE_EQ(Moved(pear_), -7);
  const TSqlArgs rec = {{"n", Variant(saved.Record)}};
  // The kind "STADJINCQTY" has eleven characters and the column keeps ten, so the queries have to
  // ask for the shortened text.
  EXPECT_EQ(Text("select trantype from stokmove where tranrecno=:n and stkrecno=" + std::to_string(apple_), rec),
            "STADJINCQT");
  EXPECT_DOUBLE_EQ(Num("select unitamt from stokmove where tranrecno=:n and trantype='STADJINCQT'", rec), 1.3333);
  EXPECT_DOUBLE_EQ(Num("select netamt from stokmove where tranrecno=:n and trantype='STADJINCQT'", rec), 4.00);
  for (const char* kind : {"STADJDECQT", "STADJWOFF"}) {
    const TSqlArgs args = {{"n", Variant(saved.Record)}, {"cKind", Variant(std::string(kind))}};
    EXPECT_EQ(Int("select count(*) from stokmove where tranrecno=:n and trantype=:cKind", args), 1) << kind;
    EXPECT_DOUBLE_EQ(Num("select unitamt from stokmove where tranrecno=:n and trantype=:cKind", args), 0) << kind;
    EXPECT_DOUBLE_EQ(Num("select netamt from stokmove where tranrecno=:n and trantype=:cKind", args), 0) << kind;
  }
  // The lines keep what was typed; the header is the batch's, numbered, amount 0.00.
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n", rec), 3);
  // The typed 9 is still on the line, although the movement of the same line was just shown to
  // carry 0.
  EXPECT_DOUBLE_EQ(Num("select netamt from stokadj2 where tranrecno=:n and isdecqty", rec), 9);
  EXPECT_EQ(Text("select tranno from stokadj where record=:n", rec), "SA00001");
  EXPECT_EQ(Int("select batchrecno from stokadj where record=:n", rec), batch_);
  // The save leaves the stock-cost refresh requested, which is what later values the decrease and
  // the write-off.
  EXPECT_EQ(Text("select rfshcost from prefer"), "True");
}

// Neither line gives an expiry, so both are stored with a null date. The bang item's increase of 4
// is kept as a line but leaves its quantity at 0.
TEST_F(RctdetSaveTest, AnEmptyExpiryDateIsStoredNullAndABangItemMovesNoStock) {
  const TAdjustmentSaved saved = Save(Adjustment({Increase(bang_, 4, 2), WriteOff(apple_, 1)}), true);
  const TSqlArgs rec = {{"n", Variant(saved.Record)}};
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n", rec), 2);  // saved ...
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n and expdate is null", rec), 2);
  EXPECT_EQ(Moves(saved.Record), 1);  // ... but only the real item moves
  EXPECT_DOUBLE_EQ(OnHand(bang_), 0);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 9);
}

// The first save gives 10 + 5 - 1 = 14 apples and 20 - 4 = 16 pears. The change takes these back
// to 10 and 20 before posting the new lines, hence 12 and 17; without the reversal it would be 16
// and 13.
TEST_F(RctdetSaveTest, AChangeLeavesOnlyTheNewLinesPosted) {
  TStockAdjustment adj = Adjustment({Increase(apple_, 5, 2), Decrease(pear_, 4), WriteOff(apple_, 1)}, "SA-X1");
  adj.Record = Save(adj, true).Record;
  ASSERT_DOUBLE_EQ(OnHand(apple_), 14);
  ASSERT_DOUBLE_EQ(OnHand(pear_), 16);

  adj.Lines = {WriteOff(pear_, 3), Increase(apple_, 2, 1)};
  EXPECT_EQ(Save(adj, false).Record, adj.Record);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 12);
  EXPECT_DOUBLE_EQ(OnHand(pear_), 17);
  EXPECT_DOUBLE_EQ(Moved(apple_), 2);
  EXPECT_DOUBLE_EQ(Moved(pear_), -3);
  EXPECT_EQ(Moves(adj.Record), 2);
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n", {{"n", Variant(adj.Record)}}), 2);
  // The change rewrote the header in place and added no second one.
  EXPECT_EQ(Int("select count(*) from stokadj"), 1);
}

TEST_F(RctdetSaveTest, ABlankNumberDrawsTheNextFreeNumberAndTheNewRecordIsTheOneInserted) {
  // SA00001 exists already (typed), in this batch: the draw skips it, and the new header is not
  // confused with an older adjustment of the same number.
  const int32_t typed = Save(Adjustment({WriteOff(apple_, 1)}, "SA00002"), true).Record;
  const int32_t older = Save(Adjustment({WriteOff(apple_, 1)}, "SA00001"), true).Record;
  const TAdjustmentSaved drawn = Save(Adjustment({WriteOff(pear_, 1)}), true);
  EXPECT_TRUE(drawn.NumberAssigned);
  EXPECT_EQ(drawn.Number, "SA00003");
  // Three draws were made, for 1, 2 and 3, so the counter now stands at 4.
  EXPECT_EQ(Int("select nextsano from prefer"), 4);
  EXPECT_NE(drawn.Record, typed);
  EXPECT_NE(drawn.Record, older);
  EXPECT_EQ(Text("select tranno from stokadj where record=:n", {{"n", Variant(drawn.Record)}}), "SA00003");
  // A second adjustment typed with an existing number: its record is still its own.
  const TAdjustmentSaved twin = Save(Adjustment({WriteOff(pear_, 2)}, "SA00001"), true);
  // The save itself accepts a typed number that is already held; refusing it is the task of the
  // form's number check. What matters here is that lines and movements go to the new record.
  EXPECT_NE(twin.Record, older);
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n", {{"n", Variant(twin.Record)}}), 1);
  EXPECT_EQ(Int("select stkrecno from stokmove where tranrecno=:n", {{"n", Variant(twin.Record)}}), pear_);
  EXPECT_EQ(AdjustmentsWithNumber("SA00001").size(), 2u);
}

TEST_F(RctdetSaveTest, AFailedSaveGivesBackTheNumberTheMovementsAndTheQuantities) {
  // The second line's quantity cannot be held as money: the save fails after the number was
  // drawn and the first line posted.
  TAdjustmentSaved saved;
  EXPECT_FALSE(SaveStockAdjustment(Adjustment({Increase(apple_, 2, 1), WriteOff(pear_, 1e17)}), true, "Adding",
                                   saved));
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentNotSaved});
  // The counter is back at 1 although a number had been drawn, because it lies in the same
  // transaction as the rows.
  EXPECT_EQ(Int("select nextsano from prefer"), 1);
  EXPECT_EQ(Int("select count(*) from stokadj"), 0);
  EXPECT_EQ(Int("select count(*) from stokadj2"), 0);
  EXPECT_EQ(Int("select count(*) from stokmove"), 0);
  // The first line had already added 2 apples, so the 10 here proves that its posting was undone.
  EXPECT_DOUBLE_EQ(OnHand(apple_), 10);
  EXPECT_DOUBLE_EQ(OnHand(pear_), 20);
  EXPECT_EQ(Text("select rfshcost from prefer"), "False");
}

}  // namespace
}  // namespace tb::documents
