// The party save and the in-use checks on a real company: the written columns, an empty date as
// null, the e-invoice status by the flag, the debtor-only flags, the code checked again inside
// the transaction, shipping addresses that keep their records (so documents keep their ship-to),
// and every table that names a party, an item or a tax code keeping it from being deleted.
#include <gtest/gtest.h>

#include "app/data/testing/companyfixture.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "documents/arpsave.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

class ArpsaveTest : public TCompanyTest {
 protected:
  // Sets two debtor-only flags as well, so the same party also shows whether a creditor's save
  // leaves them out. Dates stay at 0 and so must come out as null.
  TParty Party(const std::string& code) {
    TParty p;
    p.Code = code, p.Name = "Name of " + code, p.Address1 = "1 Jalan Satu", p.Terms = 30, p.Einvoice = true,
    p.GstVerified = 0.0, p.PrintStatement = true, p.PrintReminders = true, p.AllowInvoicing = true;
    return p;
  }
  // Asks the field itself, because Column returns text, in which a null could not be told from an
  // empty value.
  bool IsNull(const std::string& table, const std::string& column, int32_t record) {
    auto query = NewQuery();
    SetQuerySql(*query, "select " + column + " from " + table + " where record=:nRecord", {{"nRecord", Variant(record)}});
    query->Open();
    return query->FieldByName(column)->IsNull();
  }
  std::string Column(const std::string& table, const std::string& column, int32_t record) {
    return Company().Scalar("select " + column + " from " + table + " where record=" + std::to_string(record));
  }
  // With the default record 0 the address counts as not stored yet.
  static TShipAddress Address(const std::string& code, int32_t record = 0) {
    TShipAddress a;
    a.Record = record, a.Code = code, a.Desc = "Ship " + code, a.Add1 = "Lot " + code, a.Tel = "+603-2345 6789";
    return a;
  }
};

TEST_F(ArpsaveTest, ADebtorIsWrittenWithItsStatusFlagsAndANullEmptyDate) {
  int32_t record = 0;
  InCompanyTransaction({}, [&] { record = SaveParty(TPartySide::Debtor, 0, Party("NEWD1")); });
  ASSERT_GT(record, 0);
  EXPECT_EQ(Column("ardata", "arpname", record), "Name of NEWD1");
  EXPECT_EQ(Column("ardata", "arpvaleinv", record), "Yes");
  EXPECT_EQ(Column("ardata", "arpterms", record), "30");
  EXPECT_EQ(Column("ardata", "arpinvoice", record), "True");
  // One date was set to 0 and the other left at its default; both lie before 1900 and are written
  // as null.
  EXPECT_TRUE(IsNull("ardata", "arpgstdate", record));
  EXPECT_TRUE(IsNull("ardata", "arpbdate", record));

  TParty changed = Party("NEWD1");
  // Only the flag is changed. That arpvaleinv turns to "No" below shows that the save derives it.
  changed.Einvoice = false;
  changed.Name = "Renamed";
  InCompanyTransaction({}, [&] { EXPECT_EQ(SaveParty(TPartySide::Debtor, record, changed), record); });
  EXPECT_EQ(Column("ardata", "arpvaleinv", record), "No");
  EXPECT_EQ(Column("ardata", "arpname", record), "Renamed");
  // The party's own row holds the code during the update, so this also shows that the duplicate
  // check lets it through and that no second row is added.
  EXPECT_EQ(Company().RowCount("ardata where arpcode='NEWD1'"), 1);
}

TEST_F(ArpsaveTest, ACreditorWritesNoneOfTheDebtorOnlyFlags) {
  const auto columns = PartySaveColumns(TPartySide::Creditor);
  for (const char* flag : {"arpstmtbydays", "arpreminder", "arpinvoice", "arpodinv", "arpocinv", "arpagebydays"})
    EXPECT_EQ(std::count(columns.begin(), columns.end(), flag), 0) << flag;
  // The 6 is the number of debtor-only columns, so a new one must be added to the list above and
  // counted here.
  EXPECT_EQ(PartySaveColumns(TPartySide::Debtor).size(), columns.size() + 6);
  // One column for each letter: date, number, flag, text and memo. The memo case matters most, as
  // arpremarks is a string field that would otherwise get "c".
  EXPECT_EQ(PartyParameterName("arpgstdate"), "dArpgstdate");
  EXPECT_EQ(PartyParameterName("arpterms"), "nArpterms");
  EXPECT_EQ(PartyParameterName("arpstmt"), "lArpstmt");
  EXPECT_EQ(PartyParameterName("arpcode"), "cArpcode");
  EXPECT_EQ(PartyParameterName("arpremarks"), "mArpremarks");

  int32_t record = 0;
  // Counted before the save, since the company may already hold addresses; the comparison at the
  // end shows that a creditor's save adds none.
  const int ships = Company().RowCount("arship");
  InCompanyTransaction({}, [&] { record = SaveParty(TPartySide::Creditor, 0, Party("NEWC1")); });
  EXPECT_EQ(Column("apdata", "arpname", record), "Name of NEWC1");
  EXPECT_EQ(Column("apdata", "arpvaleinv", record), "Yes");
  EXPECT_EQ(Company().RowCount("arship"), ships);
}

TEST_F(ArpsaveTest, ACodeTakenMeanwhileIsRefusedInsideTheTransaction) {
  // Written directly to the table, as another workstation would have done between the field's
  // check and the save.
  Company().Exec("insert into ardata (arpcode, arpname) values ('TAKEN', 'Other workstation')");
  // The refusal has to come out of the transaction with its own type, which carries the name of
  // the field at fault.
  EXPECT_THROW(InCompanyTransaction({}, [&] { SaveParty(TPartySide::Debtor, 0, Party("TAKEN")); }),
               EDuplicatePartyCode);
  // Still one row, so the refusal came before anything was inserted.
  EXPECT_EQ(Company().RowCount("ardata where arpcode='TAKEN'"), 1);
}

// Needs no company, because the plan only compares two lists.
TEST(ArpsavePlan, TheShippingSavePlanKeepsRecords) {
  // Without a description the code is used, so two addresses made with the same code and record
  // compare as equal.
  auto a = [](const std::string& code, int32_t record, const std::string& desc = "") {
    TShipAddress s;
    s.Code = code, s.Record = record, s.Desc = desc.empty() ? code : desc;
    return s;
  };
  const std::vector<TShipAddress> stored = {a("A", 1), a("B", 2), a("C", 3)};
  // A is unchanged and gives no work, B differs in its description and is updated, N has a record
  // below 0 and is inserted, the address without a code is skipped, and C is missing from the
  // list, so record 3 is deleted.
  const TShipSavePlan plan = PlanShippingSave(stored, {a("A", 1), a("B", 2, "changed"), a("N", -5), a("", -6)});
  ASSERT_EQ(plan.Update.size(), 1u);
  EXPECT_EQ(plan.Update[0].Record, 2);
  ASSERT_EQ(plan.Insert.size(), 1u);
  EXPECT_EQ(plan.Insert[0].Code, "N");
  EXPECT_EQ(plan.Delete, std::vector<int32_t>{3});
  // Saving an unchanged list must give an empty plan, or each save of a debtor would rewrite its
  // addresses.
  const TShipSavePlan untouched = PlanShippingSave(stored, stored);
  EXPECT_TRUE(untouched.Update.empty() && untouched.Insert.empty() && untouched.Delete.empty());
}

TEST_F(ArpsaveTest, ChangingADebtorKeepsTheRecordsOfItsAddressesAndAnInvoiceItsShipTo) {
  int32_t debtor = 0;
  InCompanyTransaction({}, [&] {
    debtor = SaveParty(TPartySide::Debtor, 0, Party("NEWD2"));
    // Runs in the same transaction and after the debtor, whose new record the addresses need. The
    // records below 0 mark them as new.
    SaveShipAddresses(debtor, {Address("HQ", -3), Address("WH", -4), Address("OLD", -5)});
  });
  auto stored = StoredShipAddresses(debtor);
  ASSERT_EQ(stored.size(), 3u);
  // Stored addresses come back ordered by code, HQ, OLD, WH, so HQ is at 0 and WH at 2.
  const int32_t hq = stored[0].Record, wh = stored[2].Record;
  // The invoice names its ship-to by record, the link that the change below must not break.
  Company().Exec("insert into sales (invno, arprecno, shiprecno) values ('INV1', " + std::to_string(debtor) + ", " +
                 std::to_string(hq) + ")");

  // A change of the debtor: HQ untouched, WH changed, OLD removed, NEW added.
  TShipAddress changedWh = stored[2];
  changedWh.Add1 = "New lot";
  InCompanyTransaction({}, [&] {
    SaveParty(TPartySide::Debtor, debtor, Party("NEWD2"));
    // HQ goes back just as it was read, WH keeps its record with a new first line, and OLD is
    // dropped by not being listed.
    SaveShipAddresses(debtor, {stored[0], changedWh, Address("NEW", -7)});
  });
  // The order is now HQ, NEW, WH, so NEW takes the middle place that OLD had.
  stored = StoredShipAddresses(debtor);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].Code, "HQ");
  EXPECT_EQ(stored[0].Record, hq);
  EXPECT_EQ(stored[2].Code, "WH");
  // The same record as before shows that WH was updated in place and not deleted and inserted
  // again.
  EXPECT_EQ(stored[2].Record, wh);
  EXPECT_EQ(stored[2].Add1, "New lot");
  EXPECT_EQ(stored[1].Code, "NEW");
  // The join goes by record, so it would find no HQ if the save had replaced the row under another
  // number.
  EXPECT_EQ(Company().Scalar("select b.shipcode from sales a join arship b on (a.shiprecno=b.record) where "
                             "a.invno='INV1'"),
            "HQ");
}

// --- In-use checks -------------------------------------------------------------------------------

class InUseTest : public TCompanyTest {};

// Each case adds a single reference to record 77 and expects the check to turn from free to in
// use. The test itself creates no party, item or tax code 77; what counts is the reference. A new
// table that refers to one of these kinds needs a case here and a delete in the undo text.
TEST_F(InUseTest, EveryTableThatNamesAPartyItemOrTaxCodeKeepsItInUse) {
  struct TCase {
    std::string Kind, Insert;
  };
  const std::vector<TCase> cases = {
      {"ardata", "insert into arledger (arprecno, ob) values (77, True)"},
      {"ardata", "insert into consign (arprecno) values (77)"},
      {"ardata", "insert into wcbill (arprecno) values (77)"},
      {"ardata", "insert into warranty (arprecno) values (77)"},
      {"ardata", "insert into sales (arprecno) values (77)"},
      {"apdata", "insert into apledger (arprecno, ob) values (77, True)"},
      {"stokdat", "insert into stokmove (stkrecno) values (77)"},
      {"stokdat", "insert into stokob (stkrecno) values (77)"},
      {"stokdat", "insert into consign2 (stkrecno) values (77)"},
      {"stokdat", "insert into quote2 (stkrecno) values (77)"},
      {"stokdat", "insert into porder2 (stkrecno) values (77)"},
      {"stokdat", "insert into wcbill2 (stkrecno) values (77)"},
      {"stokdat", "insert into warranty (stkrecno) values (77)"},
      {"stokdat", "insert into wclaims (stkrecno) values (77)"},
      {"taxcode", "insert into quote2 (taxrecno) values (77)"},
      {"taxcode", "insert into porder2 (taxrecno) values (77)"},
      {"taxcode", "insert into consign (taxrecno) values (77)"},
      {"taxcode", "insert into consign2 (taxrecno) values (77)"},
      {"taxcode", "insert into quote (taxrecno) values (77)"},
      {"taxcode", "insert into porder (taxrecno) values (77)"},
      {"taxcode", "insert into item2inv (taxrecno) values (77)"},
      {"taxcode", "insert into exclaim2 (taxrecno) values (77)"},
      {"taxcode", "insert into bdebts (taxrecno) values (77)"},
      {"taxcode", "insert into gledger (taxrecno) values (77)"},
      {"taxcode", "insert into stokdat (code, purtaxrecno) values ('PT', 77)"},
      {"taxcode", "update prefer set defsaletaxrecno=77"},
      {"taxcode", "update prefer set defpurtaxrecno=77"},
  };
  // Covers each table the cases write to. The two defaults in prefer are set back to 0, since that
  // row is changed and not added, and from stokdat only the row added here is removed.
  const std::string undo =
      "delete from arledger; delete from apledger; delete from consign; delete from consign2; delete from wcbill; "
      "delete from wcbill2; delete from warranty; delete from wclaims; delete from sales; delete from stokmove; "
      "delete from stokob; delete from quote; delete from quote2; delete from porder; delete from porder2; "
      "delete from item2inv; delete from exclaim2; delete from bdebts; delete from gledger; "
      "delete from stokdat where code='PT'; update prefer set defsaletaxrecno=0, defpurtaxrecno=0";
  // Run once before the loop too, because rows the company already holds could refer to 77 and
  // spoil the first check.
  Company().Exec(undo);
  for (const auto& c : cases) {
    // Shows that nothing refers to 77 yet, so the result after the insert can come only from this
    // case.
    EXPECT_FALSE(CheckInUse(77, c.Kind)) << "before: " << c.Insert;
    Company().Exec(c.Insert);
    EXPECT_TRUE(CheckInUse(77, c.Kind)) << c.Insert;
    // Without this the row in arledger would still mark the party as used when the consign case
    // makes its first check.
    Company().Exec(undo);
  }
}

}  // namespace
}  // namespace tb::documents
