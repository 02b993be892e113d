// Import of consignment documents from invoices on a real company: the refusal without a batch,
// the links of the sale lines to the deliveries, the result texts, the kept marks and a process
// killed in the middle of the import.
#include "stock/impcsnrules.h"

#include <gtest/gtest.h>

#include "app/data/testing/probeprocess.h"
#include "stock/testing/impcsnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class ImpcsnTest : public TImpcsnTest {
 protected:
  Currency SoldOn(const std::string& invno) {
    return Sum("select b.qtysold from consign a left join consign2 b on (a.record=b.salerecno) where a.invno=:i",
               {{"i", Variant(invno)}});
  }
};

// Pure text functions, tested without a company. The raw quantities are in ten-thousandths, so
// -2500 must give "-0.25" with its sign although the whole part is 0.
TEST(ImpcsnText, TypesAndMessages) {
  EXPECT_EQ(ImportTypeOf("x"), "");
  EXPECT_EQ(ImportTypeOf("c"), "C");
  EXPECT_EQ(ImportTypeOf("s"), "S");
  EXPECT_EQ(ImportTypeOf(""), "");
  EXPECT_EQ(ShortestQuantityText(Currency::FromInt(2)), "2");
  EXPECT_EQ(ShortestQuantityText(Currency::FromRaw(15000)), "1.5");
  EXPECT_EQ(ShortestQuantityText(Currency::FromRaw(-2500)), "-0.25");
  EXPECT_EQ(ImportResultMessage({0, 0}), "0 records added");
  EXPECT_EQ(ImportResultMessage({1, 0}), "1 record added");
  EXPECT_EQ(ImportResultMessage({12, 1}), "12 records added. 1 error encountered in consignment sales.");
  EXPECT_EQ(ImportResultMessage({2, 3}), "2 records added. 3 errors encountered in consignment sales.");
}

// Covers two things on one company: the refusal, which must come before any delete, and the round
// trip of the marks through their table.
TEST_F(ImpcsnTest, WithoutABatchNothingIsWrittenAndTheMarksComeBack) {
  const int32_t a = Item("A1");
  const int32_t i1 = Invoiced("I1", 2, {{a, 3}});
  const int32_t i2 = Invoiced("I2", 3, {{a, 1}});
  Deliver(debtor, "OLD", {{a, 1}});
  // The batch goes only after the delivery OLD is in place, so there is a row that a late refusal
  // would have removed.
  Run("delete from batch where module='DN'");
  TImportRun run;
  run.Marks = {{i1, "C"}};
  run.StartingNumber = 40;
  try {
    ImportConsignments(run);
    ADD_FAILURE() << "no refusal";
  } catch (const ERefusal& e) {
    EXPECT_STREQ(e.what(), SNoConsignmentBatch);
  }
  EXPECT_EQ(Int("select count(*) from consign"), 1);
  // Still 1 and not the 40 asked for, which shows that the starting number was not stored either.
  EXPECT_EQ(Int("select nextcsnsaleno from prefer"), 1);
  // Marks typed in the list are kept by invoice number.
  std::vector<TImportRow> rows = LoadImportList();
  ASSERT_EQ(rows.size(), 2u);
  // The list is ordered by date, so I1 of day 2 comes before I2 of day 3.
  EXPECT_EQ(rows[0].Record, i1);
  // An unknown letter is saved as blank and a small "c" as "C", so the reloaded rows show the
  // cleaned types and not the typed ones.
  rows[0].Imptype = "x";
  rows[1].Imptype = "c";
  SaveImportMarks(rows);
  rows = LoadImportList();
  EXPECT_EQ(rows[0].Imptype, "");
  EXPECT_EQ(rows[1].Imptype, "C");
  EXPECT_EQ(rows[1].Record, i2);
}

// Twelve invoices are marked: D1, D2, S1, S2 and eight later deliveries. S1 sells 5 of A1 against
// 3 on D1 and 4 on D2; S2 sells 5 of B1, of which only 3 were delivered.
TEST_F(ImpcsnTest, SaleLinesAreLinkedOldestDeliveryFirstAndAnExcessIsRecorded) {
  Batch();
  const int32_t a = Item("A1");
  const int32_t b = Item("B1");
  std::vector<TImportMark> marks;
  marks.push_back({Invoiced("D1", 1, {{a, 3}}), "C"});
  marks.push_back({Invoiced("D2", 2, {{a, 4}, {b, 3}}), "C"});
  marks.push_back({Invoiced("S1", 3, {{a, 5}}), "S"});
  // The small "s" checks that the import itself accepts either case.
  marks.push_back({Invoiced("S2", 4, {{b, 5}}), "s"});
  // Left out of the marks, so it must not be counted or copied.
  Invoiced("X", 5, {{a, 1}});
  // Dated after D1 and D2, whose 7 units of A1 already cover the sale of 5, so none of these is
  // drawn on.
  for (int i = 0; i < 8; ++i) marks.push_back({Invoiced("D" + std::to_string(10 + i), 6, {{a, 1}}), "C"});
  Deliver(debtor, "OLD", {{a, 1}});
  TImportRun run;
  run.Marks = marks;
  run.StartingNumber = 7;
  Run("update prefer set csnsaleprefix='CS', csnsalelpad=3, csnsalesuffix=''");
  const TImportResult r = ImportConsignments(run);
  EXPECT_EQ(ImportResultMessage(r), "12 records added. 1 error encountered in consignment sales.");
  // D1 and D2 plus the eight later ones; the delivery OLD was removed with the former data.
  EXPECT_EQ(Int("select count(*) from consign"), 10);
  EXPECT_EQ(Int("select count(*) from consign where invno='OLD'"), 0);
  EXPECT_EQ(Int("select count(*) from csnsale where locked and invrecno>0"), 2);
  // Number 7 padded to three digits behind the prefix. The second sale takes 8, which leaves the
  // counter at 9.
  EXPECT_EQ(Text("select tranno from csnsale where invno='S1'"), "CS007");
  EXPECT_EQ(Int("select nextcsnsaleno from prefer"), 9);
  EXPECT_EQ(Int("select count(*) from sales where fromcsn"), 2);
  // 5 against 3 and 4: 3 and 2, linked to the second delivery.
  EXPECT_EQ(Sum("select b.qtysold from consign a left join consign2 b on (a.record=b.salerecno) where a.invno='D1'"),
            Units(3));
  EXPECT_EQ(Sum("select b.qtysold from consign a left join consign2 b on (a.record=b.salerecno) where a.invno='D2' "
                "and b.stkrecno=:k",
                {{"k", Variant(a)}}),
            Units(2));
  // The link holds one delivery only, the last one drawn on, although D1 supplied 3 of the 5.
  EXPECT_EQ(Text("select b.invno from csnsale2 a left join consign b on (a.csnrecno=b.record) left join csnsale c on "
                 "(a.salerecno=c.record) where c.invno='S1'"),
            "D2");
  // 5 against 3: the excess 2 goes on as well and is recorded.
  EXPECT_EQ(Sum("select b.qtysold from consign a left join consign2 b on (a.record=b.salerecno) where a.invno='D2' "
                "and b.stkrecno=:k",
                {{"k", Variant(b)}}),
            Units(5));
  EXPECT_EQ(Text("select valerror from csnsale where invno='S2'"), SImportBodyErrors);
  EXPECT_EQ(Text("select a.valerror from csnsale2 a left join csnsale b on (a.salerecno=b.record) where b.invno='S2'"),
            "Quantity sold exceeds consigned quantity by 2");
  // S1 and S2 both end up linked to D2, and a single delivery comes out in use.
  EXPECT_EQ(Int("select count(*) from consign where inuse"), 1);
}

// A second process runs the import on the same company and is killed before it can commit. The
// checks then read the tables from this process.
TEST_F(ImpcsnTest, AProcessKilledInTheMiddleLeavesTheConsignmentTablesAsTheyWere) {
  Batch();
  const int32_t a = Item("A1");
  const int32_t d = Deliver(debtor, "OLD", {{a, 4}});
  // Gives both sale tables a row as well, so that each of the four consignment tables has
  // something to lose.
  Add(TConsignKind::DebtorSale, debtor, {Line(d, a, 2)});
  const int32_t i1 = Invoiced("D1", 1, {{a, 3}});
  const int32_t i2 = Invoiced("S1", 2, {{a, 1}});
  // Read after the setup, so the comparison holds whatever number the existing sale used up.
  const std::string before = Text("select nextcsnsaleno from prefer");
  {
    // Each mark is passed as the invoice record and its type, joined by a colon.
    TProbeProcess child({TB_CSN_PROBE, Company().DataDir(), Company().ProgramDir(), "import",
                         std::to_string(i1) + ":C", std::to_string(i2) + ":S"});
    // Waiting for this line means the kill comes at a point the child has announced, not at a
    // random moment.
    ASSERT_EQ(child.ReadLine(), "holding");
    child.Kill();
  }
  EXPECT_EQ(Int("select count(*) from consign"), 1);
  EXPECT_EQ(Text("select invno from consign"), "OLD");
  EXPECT_EQ(Int("select count(*) from consign2"), 1);
  EXPECT_EQ(Int("select count(*) from csnsale"), 1);
  EXPECT_EQ(Int("select count(*) from csnsale2"), 1);
  EXPECT_EQ(Int("select count(*) from sales where fromcsn"), 0);
  EXPECT_EQ(Text("select nextcsnsaleno from prefer"), before);
  ExpectBalancesHold("after the kill");
}

}  // namespace
}  // namespace tb::stock
