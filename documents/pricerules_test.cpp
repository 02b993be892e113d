// The price table's rules on a real company: one row per debtor, item and salesman through the
// entry form's writes and the bulk changes, the counts the bulk changes report, the salesman NS
// of debtors without one, deletions by start dates; and a property run with a fixed seed mixing
// all of them.
#include "documents/pricerules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {
namespace {

using testing_sql::IntOf;

// Each test starts with no price rows, three salesmen, five debtors and the items A1 and A2. The
// members hold record numbers read back by code, because the rules under test work on records and
// not on codes.
class PriceRulesTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Several tests count userlog rows to tell a write from a refusal, so logging has to be on
    // before the first write.
    SettingsBlock[slot::UserLogOn] = Variant(true);
    testing_sql::Exec("delete from price; delete from sp; delete from ardata");
    for (const char* sp : {"S1", "S2", "S3"})
      testing_sql::Exec("insert into sp (code, name) values (:c, :n)",
                        {{"c", Variant(std::string(sp))}, {"n", Variant("Salesman " + std::string(sp))}});
    s1_ = Sp("S1"), s2_ = Sp("S2"), s3_ = Sp("S3");
    // D01 to D03 belong to S1, while D04 and D05 get salesman 0, which gives fast addition both
    // kinds of debtor. The salesmen must be stored and read before this loop, since it uses s1_.
    for (int i = 1; i <= 5; ++i)
      testing_sql::Exec("insert into ardata (arpcode, arpname, arpsprecno) values (:c, :n, :s)",
                        {{"c", Variant("D0" + std::to_string(i))},
                         {"n", Variant("Debtor " + std::to_string(i))},
                         {"s", Variant(i <= 3 ? s1_ : 0)}});
    for (const char* item : {"A1", "A2"})
      testing_sql::Exec("insert into stokdat (code, name) values (:c, :c)", {{"c", Variant(std::string(item))}});
    a1_ = IntOf("select record from stokdat where code='A1'");
    a2_ = IntOf("select record from stokdat where code='A2'");
  }
  static int32_t Sp(const std::string& code) {
    return IntOf("select record from sp where code=:c", {{"c", Variant(code)}});
  }
  static int32_t Debtor(int i) {
    return IntOf("select record from ardata where arpcode=:c", {{"c", Variant("D0" + std::to_string(i))}});
  }
  static TPriceRow Row(int32_t debtor, int32_t item, int32_t sp, TDateTime start, double price = 10) {
    TPriceRow r;
    r.Triple = {debtor, item, sp};
    r.Price = price;
    r.Start = start;
    r.End = PriceEndDefault();
    return r;
  }
  // The condition is pasted into the SQL as it stands, so it must be valid SQL text; an empty one
  // counts the whole table.
  static int Count(const std::string& where = "") {
    return IntOf("select count(*) from price" + (where.empty() ? std::string() : " where " + where));
  }
  // No two rows share a debtor, an item and a salesman.
  static bool OneRowPerTriple() {
    auto q = NewQuery();
    // Salesman 0 is grouped like any other value, so two rows without a salesman for the same
    // debtor and item also count as a duplicate. An empty table has no groups and passes.
    SetQuerySql(*q, "select arprecno, stkrecno, arpsprecno, count(*) as n from price group by arprecno, stkrecno, "
                    "arpsprecno");
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      if (q->FieldByName("n")->AsInteger() > 1) return false;
    return true;
  }

  int32_t s1_ = 0, s2_ = 0, s3_ = 0, a1_ = 0, a2_ = 0;
};

// The dates are not part of the key: the second row starts a year later and is still refused,
// while the stored row may move to other dates.
TEST_F(PriceRulesTest, ASecondRowOfATripleIsRefusedAndItsDatesMayChange) {
  const int32_t rec = StorePriceRow(Row(Debtor(1), a1_, s1_, EncodeDate(2024, 1, 1)), "Add", "D01, S1, A1");
  EXPECT_TRUE(PriceTripleTaken(true, {Debtor(1), a1_, s1_}, 0));
  // When changing, the row's own record is passed so that it does not clash with itself; an add
  // passes 0.
  EXPECT_FALSE(PriceTripleTaken(false, {Debtor(1), a1_, s1_}, rec)) << "the row being changed";
  try {
    StorePriceRow(Row(Debtor(1), a1_, s1_, EncodeDate(2025, 1, 1)), "Add", "");
    // FAIL leaves the test at once, so an accepted duplicate does not run on into the checks
    // below.
    FAIL() << "a second row of the triple";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), SPriceDuplicate);
  }
  TPriceRow moved = ReadPriceRow(rec);
  moved.Start = EncodeDate(2025, 6, 1);
  moved.End = EncodeDate(2025, 12, 31);
  // Getting the same record back, with the count still 1, shows that the row was updated in place
  // and not inserted again.
  EXPECT_EQ(StorePriceRow(moved, "Change", ""), rec);
  EXPECT_EQ(ReadPriceRow(rec).Start, EncodeDate(2025, 6, 1));
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='ADD'"), 1) << "the refused add logged nothing";
}

TEST_F(PriceRulesTest, ChangingARowThatIsGoneWritesNothing) {
  const int32_t rec = StorePriceRow(Row(Debtor(1), a1_, s1_, EncodeDate(2024, 1, 1)), "Add", "");
  TPriceRow row = ReadPriceRow(rec);
  // The row disappears between reading and storing, as when another workstation deletes it while
  // the form is open.
  testing_sql::Exec("delete from price");
  row.Price = 0;
  EXPECT_THROW(
      {
        try {
          StorePriceRow(row, "Change", "");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), SPriceRowGone);
          // The message is checked here and the exception thrown on, because EXPECT_THROW would
          // otherwise see no exception and fail.
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CHANGE'"), 0);
}

// The message functions return an empty text for an accepted value. A blank price is refused like
// 0.00, but a blank discount is accepted.
TEST_F(PriceRulesTest, FieldRules) {
  EXPECT_EQ(PriceValueMessage(""), SPriceNotPositive);
  EXPECT_EQ(PriceValueMessage("0.00"), SPriceNotPositive);
  EXPECT_EQ(PriceValueMessage("1.50"), "");
  EXPECT_EQ(DiscountValueMessage("-1"), SDiscountNegative);
  EXPECT_EQ(DiscountValueMessage(""), "");
  // A discount above zero clears the other one (5 entered, 10 becomes 0); entering 0 leaves the
  // other at 10.
  EXPECT_EQ(OtherDiscountAfterEntry(5.0, 10.0), 0.0);
  EXPECT_EQ(OtherDiscountAfterEntry(0.0, 10.0), 10.0);
  EXPECT_EQ(PriceDateMessage(0, EncodeDate(2024, 1, 1), true), "Date cannot be blank");
  // The same pair of dates is wrong both times; the last argument chooses whether the start or the
  // end is blamed.
  EXPECT_EQ(PriceDateMessage(EncodeDate(2024, 2, 1), EncodeDate(2024, 1, 1), true), SPriceStartAfterEnd);
  EXPECT_EQ(PriceDateMessage(EncodeDate(2024, 2, 1), EncodeDate(2024, 1, 1), false), SPriceEndBeforeStart);
  EXPECT_EQ(RecordCountMessage(1, "deleted"), "1 record deleted");
  EXPECT_EQ(RecordCountMessage(0, "changed"), "0 records changed");
}

TEST_F(PriceRulesTest, FastAdditionCountsTheDebtorsAlreadyPricedAsNotAdded) {
  // Two of five debtors already have the item with their salesman, one of them from another date.
  StorePriceRow(Row(Debtor(1), a1_, s1_, EncodeDate(2024, 1, 1)), "Add", "");
  StorePriceRow(Row(Debtor(2), a1_, s1_, EncodeDate(2023, 5, 1)), "Add", "");
  TFastAddition run{"", "", a1_, "A1", EncodeDate(2024, 1, 1), PriceEndDefault(), 9.9};
  // These bounds sort around the D codes, so all five debtors are visited: two are already priced
  // and three are added.
  run.Code1 = "!!", run.Code2 = "zz";
  EXPECT_EQ(FastAddMessage(FastAddPrices(run)), "3 out of 5 records added");
  EXPECT_TRUE(OneRowPerTriple());
  // Debtors without a salesman take NS when there is one, else 0.
  EXPECT_EQ(IntOf("select arpsprecno from price where arprecno=:d", {{"d", Variant(Debtor(4))}}), 0);
  testing_sql::Exec("insert into sp (code, name) values ('NS', 'No Salesman')");
  // Moving to A2 gives D05 an item it has no price for; its A1 row from the first run was stored
  // without a salesman.
  run.Item = a2_, run.Code1 = "D05", run.Code2 = "D05";
  EXPECT_EQ(FastAddMessage(FastAddPrices(run)), "1 out of 1 record added");
  EXPECT_EQ(IntOf("select arpsprecno from price where arprecno=:d and stkrecno=:i",
                  {{"d", Variant(Debtor(5))}, {"i", Variant(a2_)}}),
            Sp("NS"));
  // The repeated run finds the row it has just written. The noun follows the total, so it stays
  // singular for 0 out of 1.
  EXPECT_EQ(FastAddMessage(FastAddPrices(run)), "0 out of 1 record added");
  // Three runs give three log rows, including the run that added nothing.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='FASTADD'"), 3);
}

TEST_F(PriceRulesTest, SalesmanChangeSkipsTakenTriplesAndReportsThem) {
  EXPECT_EQ(SalesmanChangeMessage(ChangePriceSalesman(s1_, s2_, "Salesman S1", "Salesman S2")), "0 records changed");
  StorePriceRow(Row(Debtor(1), a1_, s1_, EncodeDate(2024, 1, 1)), "Add", "");
  StorePriceRow(Row(Debtor(2), a1_, s1_, EncodeDate(2024, 1, 1)), "Add", "");
  StorePriceRow(Row(Debtor(1), a1_, s2_, EncodeDate(2024, 1, 1)), "Add", "");
  // D01 has A1 under both salesmen, so moving its S1 row would make a duplicate and it is skipped.
  // D02 has it under S1 only and is moved.
  const TSalesmanChange change = ChangePriceSalesman(s1_, s2_, "Salesman S1", "Salesman S2");
  EXPECT_EQ(change.Changed, 1);
  EXPECT_EQ(change.Skipped, 1);
  EXPECT_EQ(SalesmanChangeMessage(change),
            "1 record changed, 1 record skipped (the new salesman already has that price)");
  EXPECT_TRUE(OneRowPerTriple());
  EXPECT_EQ(testing_sql::TextOf("select remarks from userlog where action='CHANGESP'"),
            "Salesman S1, Salesman S2");
}

TEST_F(PriceRulesTest, PriceChangeAndDeletionsByRange) {
  // The start dates sit on the edges of 2024: its first and last day, the day after and the day
  // before. Deleting that year must take exactly two rows, so both bounds are inclusive.
  StorePriceRow(Row(Debtor(1), a1_, s1_, EncodeDate(2024, 1, 1)), "Add", "");
  StorePriceRow(Row(Debtor(2), a1_, s1_, EncodeDate(2024, 12, 31)), "Add", "");
  StorePriceRow(Row(Debtor(3), a2_, s1_, EncodeDate(2025, 1, 1)), "Add", "");
  StorePriceRow(Row(Debtor(4), a2_, s2_, EncodeDate(2023, 12, 31)), "Add", "");
  EXPECT_EQ(ChangeItemPrice(a1_, 7.25, "A1", "7.25"), 2);
  EXPECT_EQ(Count("price=7.25"), 2);
  EXPECT_EQ(FastDeletePrices(TPriceDeletion::StartDates, "", "", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)), 2);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(testing_sql::TextOf("select remarks from userlog where action='FASTDELETE'"), "Dates: 01/01/2024 To 31/12/2024");
  // Deleting by stock uses the code range and the dates are passed as 0. The two rows left are
  // both A2, under different salesmen.
  EXPECT_EQ(FastDeletePrices(TPriceDeletion::Stocks, "A2", "A2", 0, 0), 2);
  EXPECT_EQ(Count(), 0);
}

TEST_F(PriceRulesTest, PropertyOneRowPerTripleWhateverTheSequence) {
  // The fixed seed repeats the same random numbers on each run, so a failure can be reproduced.
  const unsigned seed = 20261215;
  std::printf("price table property seed: %u\n", seed);
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The 0 stands last on purpose: pick(4) can draw a debtor without a salesman, while pick(3)
  // draws only real salesmen for the bulk change.
  const int32_t sps[] = {s1_, s2_, s3_, 0};
  const int32_t items[] = {a1_, a2_};
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const TPriceTriple t{Debtor(1 + pick(5)), items[pick(2)], sps[pick(4)]};
    switch (pick(5)) {
      case 0: {  // the entry form adding
        try {
          StorePriceRow(Row(t.Debtor, t.Item, t.Salesman, EncodeDate(2024, 1 + pick(12), 1)), "Add", "");
        } catch (const std::runtime_error&) {
          // A refusal is accepted only if the triple is really taken; any other runtime error
          // fails here unless the triple happens to be taken too.
          EXPECT_TRUE(PriceTripleTaken(true, t, 0));
        }
        break;
      }
      case 1: {  // the entry form changing a row to another triple
        const int n = Count();
        if (n == 0) break;
        const int32_t rec = IntOf("select record from price order by record");
        TPriceRow row = ReadPriceRow(rec);
        row.Triple = t;
        try {
          StorePriceRow(row, "Change", "");
        } catch (const std::runtime_error&) {
          EXPECT_TRUE(PriceTripleTaken(false, t, rec));
        }
        break;
      }
      case 2: ChangePriceSalesman(sps[pick(3)], sps[pick(3)], "a", "b"); break;
      case 3: {
        TFastAddition run;
        // The first code is D01 to D03 and the last D03 to D05, so the range never runs backwards.
        run.Code1 = "D0" + std::to_string(1 + pick(3));
        run.Code2 = "D0" + std::to_string(3 + pick(3));
        run.Item = items[pick(2)];
        run.Start = EncodeDate(2024, 1 + pick(12), 1);
        run.End = PriceEndDefault();
        run.Price = 5;
        FastAddPrices(run);
        break;
      }
      default:
        FastDeletePrices(TPriceDeletion::StartDates, "", "", EncodeDate(2024, 1 + pick(12), 1),
                         EncodeDate(2024, 12, 31));
        break;
    }
    // ASSERT stops at the first step that breaks the rule, and the trace above names that step.
    ASSERT_TRUE(OneRowPerTriple());
  }
}

}  // namespace
}  // namespace tb::documents
