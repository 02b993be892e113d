// General-ledger posting and reversal against a real company directory: every column of the
// posting array lands where it belongs, on the SQL path and on the rebuild's table path;
// cancelling keeps zeroed rows while deleting removes them with exactly the line tables of the
// four kinds that own lines; a GL transaction's side-ledger and asset rows go in both modes.
#include "app/posting/glpost.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

// Builds all 17 values in glarr order. The small numbers differ from one another (tax code 3,
// tranrecno2 2, batch 8, user 5), so two swapped columns would show. The apostrophe in the short
// description would end the literal early if the value were ever joined into the SQL text instead
// of bound.
TPostingArray GlRow(int32_t account, Currency debit, Currency credit, const std::string& type,
                    int32_t record) {
  return {Variant(account), Variant::FromDate(46001), Variant("JV0001"), Variant("REF9"),
          Variant("AH CHONG'S TRADING"), Variant("Long text"), Variant(debit), Variant(credit),
          Variant(Cents(6)), Variant(Cents(0)), Variant(int32_t{3}), Variant(type),
          Variant(record), Variant(int32_t{2}), Variant(true), Variant(int32_t{8}),
          Variant(int32_t{5})};
}

class GlPostTest : public TCompanyTest {};

// Posts the same array once by each path and reads the row back by SQL both times, so the two
// paths are held to the same expectations.
TEST_F(GlPostTest, EveryValueOfTheArrayLandsInItsColumnOnBothPaths) {
  for (const bool rebuild : {false, true}) {
    SCOPED_TRACE(rebuild ? "table path" : "SQL path");
    SettingsBlock[slot::RebuildRunning] = Variant(rebuild);
    // The table path writes through tblGledger, which has to be open before PostGeneralLedger is
    // called. The matching call with false comes before the row is read back.
    if (rebuild) ASSERT_TRUE(OpenTables("gledger", true, false));
    // Each pass has its own source number because the row of the first pass is still in the ledger
    // during the second. With a shared number the query could return the SQL path's row and hide
    // an error in the table path.
    const int32_t source = rebuild ? 71 : 70;
    PostGeneralLedger(GlRow(12, Cents(12345), Cents(0), "GLTRAN", source));
    if (rebuild) ASSERT_TRUE(OpenTables("gledger", false, false));
    auto q = NewQuery();
    // Finding the row by tranrecno also proves that this column was stored, which is why it has no
    // expectation of its own below.
    SetQuerySql(*q, "select * from gledger where tranrecno=:n", {{"n", Variant(source)}});
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("glrecno")->AsInteger(), 12);
    EXPECT_EQ(q->FieldByName("trandate")->AsDateTime(), 46001);
    EXPECT_EQ(q->FieldByName("tranno")->AsString(), "JV0001");
    EXPECT_EQ(q->FieldByName("addref")->AsString(), "REF9");
    EXPECT_EQ(q->FieldByName("sdesc")->AsString(), "AH CHONG'S TRADING");
    EXPECT_EQ(q->FieldByName("desc")->AsString(), "Long text");
    EXPECT_EQ(q->FieldByName("debit")->AsCurrency(), Cents(12345));
    EXPECT_EQ(q->FieldByName("credit")->AsCurrency(), Cents(0));
    EXPECT_EQ(q->FieldByName("taxdebit")->AsCurrency(), Cents(6));
    EXPECT_EQ(q->FieldByName("taxrecno")->AsInteger(), 3);
    EXPECT_EQ(q->FieldByName("trantype")->AsString(), "GLTRAN");
    EXPECT_EQ(q->FieldByName("tranrecno2")->AsInteger(), 2);
    EXPECT_TRUE(q->FieldByName("ob")->AsBoolean());
    EXPECT_EQ(q->FieldByName("batchrecno")->AsInteger(), 8);
    EXPECT_EQ(q->FieldByName("userrecno")->AsInteger(), 5);
  }
  // The setting is shared state outside the test; left true, it would send later postings down the
  // table path.
  SettingsBlock[slot::RebuildRunning] = Variant(false);
}

// Only debit and credit are zero here; the row still carries the tax debit of 0.06 from GlRow. The
// count shows that posting does not filter on the two amounts.
TEST_F(GlPostTest, APostingOfZeroDebitAndCreditIsStillWritten) {
  PostGeneralLedger(GlRow(4, Cents(0), Cents(0), "INV", 9));
  EXPECT_EQ(IntOf("select count(*) from gledger where tranrecno=9"), 1);
}

TEST_F(GlPostTest, AShortArrayIsRefusedAndWritesNothing) {
  TPostingArray row = GlRow(4, Cents(1), Cents(0), "INV", 9);
  // Leaves 16 values, one short of glarr::Count, with Userrecno the one missing.
  row.pop_back();
  EXPECT_THROW(PostGeneralLedger(row), std::invalid_argument);
  // The count covers the whole ledger, so the test relies on starting with an empty one.
  EXPECT_EQ(IntOf("select count(*) from gledger"), 0);
}

// Rows a GL transaction 40 and an unrelated source 41 own in every table UnpostGeneralLedger
// may touch.
void SeedSources(TCompanyFixture& c) {
  // Record 41 is the control: it gets the same rows in the same tables, so a statement that lost
  // its record condition would be noticed by the rows missing there.
  for (const int32_t record : {40, 41}) {
    const std::string r = std::to_string(record);
    // The pair balances at 5.00 on each side, and both rows carry a tax debit of 0.06 and tax code
    // 3, so a cancellation has something to clear in each of those columns.
    PostGeneralLedger(GlRow(1, Cents(500), Cents(0), "GLTRAN", record));
    PostGeneralLedger(GlRow(2, Cents(0), Cents(500), "GLTRAN", record));
    c.Exec("insert into arledger (arprecno, invref, debit, trantype, tranrecno) values (1, 'I1', "
           "5, 'GLTRAN', " + r + ")");
    c.Exec("insert into apledger (arprecno, invref, debit, trantype, tranrecno) values (1, 'I1', "
           "-5, 'GLTRAN', " + r + ")");
    c.Exec("insert into aledger (farecno, debit, trantype, tranrecno) values (1, 5, 'GLTRAN', " +
           r + ")");
    c.Exec("insert into asset (code, trantype, tranrecno) values ('A" + r + "', 'GLTRAN', " + r +
           ")");
    c.Exec("insert into gltran2 (gltranrecno) values (" + r + ")");
    c.Exec("insert into arpgl (gltranrecno) values (" + r + ")");
    // The line tables of the other kinds get the same numbers on purpose. Removing GL transaction
    // 40 must not touch expense or invoice lines that merely share the number 40.
    c.Exec("insert into expay2 (gltranrecno) values (" + r + ")");
    c.Exec("insert into arinv2 (tranrecno) values (" + r + ")");
    c.Exec("insert into apinv2 (salerecno) values (" + r + ")");
  }
}

int32_t RowsOf(const std::string& table, const std::string& where) {
  return IntOf("select count(*) from " + table + " where " + where);
}

TEST_F(GlPostTest, CancellingKeepsZeroedRowsButRemovesTheSideRowsOfAGlTransaction) {
  SeedSources(Company());
  UnpostGeneralLedger("GLTRAN", 40, false);
  EXPECT_EQ(RowsOf("gledger", "tranrecno=40"), 2);
  // Before the call this sum is 5.00 + 5.00 + 0.12 = 10.12. The amounts are added, not netted,
  // because debit less credit would be zero even if nothing had been cleared.
  EXPECT_EQ(MoneyOf("select sum(debit) + sum(credit) + sum(taxdebit) from gledger where "
                    "tranrecno=40"),
            Cents(0));
  EXPECT_EQ(RowsOf("gledger", "tranrecno=40 and taxrecno<>0"), 0);
  for (const char* table : {"arledger", "apledger", "aledger", "asset"}) {
    EXPECT_EQ(RowsOf(table, "tranrecno=40"), 0) << table;
    EXPECT_EQ(RowsOf(table, "tranrecno=41"), 1) << table;
  }
  // Cancelling leaves the lines: the transaction is still shown, with zero amounts.
  EXPECT_EQ(RowsOf("gltran2", "gltranrecno=40"), 1);
  EXPECT_EQ(RowsOf("arpgl", "gltranrecno=40"), 1);
  // The control's debit of 5.00 shows that the update was confined to one record.
  EXPECT_EQ(MoneyOf("select sum(debit) from gledger where tranrecno=41"), Cents(500));
}

// Runs one deletion for each kind on fresh data and compares every line table with the list of
// those expected to be emptied. "INV" stands for the kinds that own no lines, so all five line
// tables must keep their row.
TEST_F(GlPostTest, DeletingRemovesExactlyTheLineTablesOfItsKind) {
  struct Case {
    const char* Type;
    std::vector<std::pair<const char*, const char*>> Gone;  // table, where (record 40)
  };
  const std::vector<Case> cases = {
      {"GLTRAN", {{"gltran2", "gltranrecno=40"}, {"arpgl", "gltranrecno=40"}}},
      {"EXPAY", {{"expay2", "gltranrecno=40"}}},
      {"APINV", {{"apinv2", "salerecno=40"}}},
      {"ARINV", {{"arinv2", "tranrecno=40"}}},
      {"INV", {}},
  };
  const std::vector<std::pair<const char*, const char*>> lineTables = {
      {"gltran2", "gltranrecno=40"}, {"arpgl", "gltranrecno=40"}, {"expay2", "gltranrecno=40"},
      {"apinv2", "salerecno=40"},    {"arinv2", "tranrecno=40"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    // Rows left by the previous case would add to the counts: source 41 would have four ledger
    // rows in the second case where two are expected.
    for (const char* t : {"gledger", "arledger", "apledger", "aledger", "asset", "gltran2",
                          "arpgl", "expay2", "arinv2", "apinv2"}) {
      Company().Exec(std::string("delete from ") + t);
    }
    SeedSources(Company());
    // SeedSources posts everything as "GLTRAN", so the ledger rows are retyped to the kind under
    // test. Source 41 is retyped too, which leaves the record number as the only thing that
    // protects it. The side tables keep "GLTRAN", and the last check of the loop depends on that.
    Company().Exec(std::string("update gledger set trantype='") + c.Type + "'");
    UnpostGeneralLedger(c.Type, 40, true);
    EXPECT_EQ(RowsOf("gledger", "tranrecno=40"), 0);
    EXPECT_EQ(RowsOf("gledger", "tranrecno=41"), 2);
    for (const auto& [table, where] : lineTables) {
      bool gone = false;
      // The conversion to std::string makes this a comparison of text; two const char pointers
      // would be compared by address.
      for (const auto& g : c.Gone) gone = gone || std::string(g.first) == table;
      EXPECT_EQ(RowsOf(table, where), gone ? 0 : 1) << table;
    }
    // The GL transaction's side rows go with a GLTRAN source only.
    EXPECT_EQ(RowsOf("arledger", "tranrecno=40"), std::string(c.Type) == "GLTRAN" ? 0 : 1);
  }
}

TEST_F(GlPostTest, DefaultAccountsAreCheckedAgainstTheirAllowedTypes) {
  Company().Exec("delete from glac");
  Company().Exec("insert into glac (glcode, gltype) values ('S', 'PL')");  // 1
  Company().Exec("insert into glac (glcode, gltype) values ('DL', 'DL')");  // 2
  Company().Exec("insert into glac (glcode, gltype) values ('CL', 'CL')");  // 3
  Company().Exec("insert into glac (glcode, gltype) values ('B', 'BS')");  // 4
  // The record numbers are read back because deleting the old accounts does not have to restart
  // the numbering.
  const int32_t pl = IntOf("select record from glac where glcode='S'");
  const int32_t dl = IntOf("select record from glac where glcode='DL'");
  const int32_t cl = IntOf("select record from glac where glcode='CL'");
  const int32_t bs = IntOf("select record from glac where glcode='B'");
  // Only the debtors' control and the cash-sale account vary. The others always get an allowed
  // type, so a failed check can be traced to the argument that was changed. Purchases use the BS
  // account while sales use PL, which covers both types of the "_BS_PL_" rule.
  auto setPrefer = [&](int32_t drctrl, int32_t cashsale) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "update prefer set defsales=:pl, defsalesretn=:pl, defdrctrl=:dl, "
                "defpurchases=:bs, defpurchasesretn=:pl, defcashsale=:cs, defcashpur=:pl, "
                "defcrctrl=:cl, defroundingadj=:pl",
                {{"pl", Variant(pl)}, {"dl", Variant(drctrl)}, {"bs", Variant(bs)},
                 {"cs", Variant(cashsale)}, {"cl", Variant(cl)}});
    q->ExecSQL();
  };
  // The update in setPrefer has no condition and adds no row, so with an empty preferences table
  // it would silently change nothing.
  ASSERT_EQ(IntOf("select count(*) from prefer"), 1);
  setPrefer(dl, pl);
  EXPECT_TRUE(CheckDefaultGlCodes());
  setPrefer(bs, pl);  // debtors' control on a balance-sheet account
  EXPECT_FALSE(CheckDefaultGlCodes());
  // The debtors' control is valid again here, so the check passes the five rules before
  // defcashsale and fails on account 0.
  setPrefer(dl, 0);  // no cash-sale account
  EXPECT_FALSE(CheckDefaultGlCodes());
}

// The types are inserted in the order 2, 1, so the expected lists come out right only if the cache
// sorts by typeno and keeps each short code beside its number.
TEST_F(GlPostTest, GlTypeServicesReadTheTypeTable) {
  Company().Exec("delete from gltype");
  Company().Exec("insert into gltype (typeno, shortcode, srcdoc) values ('2', 'PV', 'PV')");
  Company().Exec("insert into gltype (typeno, shortcode, srcdoc) values ('1', 'JV', 'JV')");
  EXPECT_EQ(GetGlTypeSourceDoc("2"), "PV");
  EXPECT_EQ(GetGlTypeSourceDoc("9"), "??");
  CacheGlTypeCodes();
  EXPECT_EQ(GlTypeNumbers, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(GlTypeShortCodes, (std::vector<std::string>{"JV", "PV"}));
}

}  // namespace
}  // namespace tb
