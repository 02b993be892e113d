// The two query data modules on a real company directory (CreateMissingTables in a temporary
// folder, real engine components):
//   - every SQL text of the catalogue prepares and opens with its design-time parameters, so a
//     mistyped column or table shows at once;
//   - the master-detail handlers keep the detail on the master's row while DetailSyncOn is set,
//     and leave it alone otherwise;
//   - the row handlers: reminder days left, a sales line's order number across an edit, the
//     print flag of a GL line, the hourglass of the browse queries.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/schema/companytables.h"
#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/db/classes.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

// Tables some browse queries name that no company directory holds (neither the schema nor the
// code tables have them): stand-ins with the columns of their sister tables, so that the rest
// of those texts is still checked.
constexpr const char* kAbsentTables[] = {
    "create table stokgrp (record autoinc, code varchar(10), name varchar(50))",
    "create table stokloc (record autoinc, code varchar(10), name varchar(50))",
    "create table dorder (record autoinc, arprecno integer, date date, invno varchar(20), "
    "batchrecno integer)",
    "create table rorder (record autoinc, arprecno integer, date date, invno varchar(20), "
    "batchrecno integer)",
    "create table dorder2 (record autoinc, salerecno integer, stkrecno integer)",
    "create table rorder2 (record autoinc, salerecno integer, stkrecno integer)",
};

// A fresh company: every schema table and the code tables shipped with the program, the
// database "MyData" on it, the scripted front end and both query modules.
class QueryModulesTest : public ::testing::Test {
 protected:
  // The order matters: the tables must be on disk and the password known to the session before the
  // database is used, the database must be open before Execute can add the absent tables, and the
  // query modules come last because their queries name "MyData".
  void SetUp() override {
    InitialiseGlobals();
    ui_ = std::make_unique<TScriptedFrontEnd>();
    company::CreateMissingTables(dir_.Path());
    company::CreateShippedTables(dir_.Path());
    DefaultSession().AddPassword(company::CompanyTablePassword());
    db_ = std::make_unique<TTabraDatabase>();
    db_->SetDatabaseName("MyData");
    db_->SetDirectory(dir_.Path());
    db_->Open();
    for (const char* sql : kAbsentTables) db_->Execute(sql);
    qry_ = std::make_unique<TdtaQry>();
    qry3_ = std::make_unique<TdtaQry3>();
  }
  // Takes things down in the reverse order: the modules go before the database their queries use,
  // and the session and engine are shut down so that the next test starts afresh. The cursor is
  // reset while the front end still exists, because a test that stops during the hourglass would
  // otherwise hand it on.
  void TearDown() override {
    qry3_.reset();
    qry_.reset();
    db_.reset();
    DefaultSession().SetKeepConnections(true);
    DefaultSession().DropConnections();
    DefaultEngine().SetActive(false);
    Application().SetCursor(TCursor::Default);
    ui_.reset();
    FinaliseGlobals();
  }
  void Exec(const std::string& sql) { db_->Execute(sql); }

  // Declared first and therefore destroyed last, so the folder outlives the members that work in
  // it.
  TTestTempDir dir_;
  std::unique_ptr<TScriptedFrontEnd> ui_;
  std::unique_ptr<TTabraDatabase> db_;
  std::unique_ptr<TdtaQry> qry_;
  std::unique_ptr<TdtaQry3> qry3_;
};

// --- the catalogue

TEST_F(QueryModulesTest, EverySqlTextPreparesAndOpensOnAFreshCompany) {
  // Counts the queries that got through both Prepare and Open, so that the total below also
  // notices a catalogue that has shrunk.
  int opened = 0;
  for (TQueryModule* module : {static_cast<TQueryModule*>(qry_.get()),
                               static_cast<TQueryModule*>(qry3_.get())}) {
    for (int i = 0; i < module->QueryCount(); ++i) {
      TTabraQuery& query = module->Queries(i);
      if (query.SQL().empty()) continue;  // qryShopcart, qryTemp: the form's text
      SCOPED_TRACE(module->ClassName() + "." + query.Name());
      try {
        query.Prepare();
        query.Open();
        ++opened;
        query.Close();
        query.UnPrepare();
      } catch (const std::exception& e) {
        // The failure is recorded and the loop goes on, so a single run lists every faulty text
        // together with its SQL.
        ADD_FAILURE() << query.SQLText() << "\n" << e.what();
      }
    }
  }
  // The browse module gives 100. The other holds 157 queries, of which qryShopcart and qryTemp
  // have no text and are skipped, which leaves 155.
  EXPECT_EQ(opened, 100 + 155);
}

TEST_F(QueryModulesTest, TheModulesHoldTheirQueriesWithDataSourcesAndTypedParameters) {
  EXPECT_EQ(qry3_->QueryCount(), 100);
  EXPECT_EQ(qry_->QueryCount(), 157);
  EXPECT_EQ(dtaQry, qry_.get());
  EXPECT_EQ(dtaQry3, qry3_.get());
  // Names are unique within a module.
  for (TQueryModule* module : {static_cast<TQueryModule*>(qry_.get()),
                               static_cast<TQueryModule*>(qry3_.get())}) {
    std::set<std::string> names;
    for (int i = 0; i < module->QueryCount(); ++i) {
      TTabraQuery& query = module->Queries(i);
      // Compared in upper case because lookups ignore case: two names that differ only in case
      // would be the same query to the registry. The second member of the insert result is false
      // for a duplicate.
      EXPECT_TRUE(names.insert(UpperCase(query.Name())).second) << query.Name();
      EXPECT_EQ(module->Source(query.Name()).DataSet(), &query);
      EXPECT_EQ(query.DatabaseName(), "MyData");
      EXPECT_EQ(query.MaxRowCount(), -1);
      EXPECT_FALSE(query.AutoDisplayLabels());
      EXPECT_FALSE(query.CopyOnAppend());
    }
  }
  EXPECT_EQ(qry3_->Source("qrySales").Name(), "dtsSales");
  TTabraQuery& sales = qry3_->Query("qrySales");
  EXPECT_EQ(sales.ParamByName("nBatchrecno1")->DataType(), ftInteger);
  EXPECT_EQ(sales.ParamByName("nBatchrecno1")->AsInteger(), 1);
  TTabraQuery& custlist = qry_->Query("qryCustlist");
  // In ASCII order "!" comes before the digits and letters and "z" after the capitals, so this
  // design-time range takes in codes such as C1 and C2. The customer list test below opens the
  // query without setting these bounds.
  EXPECT_EQ(custlist.ParamByName("cArpcode1")->AsString(), "!!");
  EXPECT_EQ(custlist.ParamByName("cArpcode2")->AsString(), "zz");
  EXPECT_EQ(qry_->Query("qryDstmt").ParamByName("dDate1")->DataType(), ftDate);
  EXPECT_EQ(qry3_->Query("qryArship").ParamByName("nArprecno2")->AsInteger(), 999999);
  EXPECT_EQ(qry3_->Query("qryBatch").ParamByName("cModule")->AsString(), "GT");
  // An unknown name throws here, whereas FindSharedQuery answers null for a name it does not hold.
  EXPECT_THROW(qry3_->Query("qryNoSuchQuery"), std::out_of_range);
  // The texts forms supply at run time.
  EXPECT_TRUE(qry_->Query("qryShopcart").SQL().empty());
  EXPECT_TRUE(qry_->Query("qryTemp").SQL().empty());
}

TEST_F(QueryModulesTest, TheRegistryFindsTheBrowseQueryOfANameBothModulesUse) {
  EXPECT_EQ(FindSharedQuery("qrySales"), &qry3_->Query("qrySales"));
  // Both modules have a qrySalesdet (the order number test below edits the other one). The
  // registry must give the browse module's, and do so whatever the case of the name.
  EXPECT_EQ(FindSharedQuery("QRYSALESDET"), &qry3_->Query("qrySalesdet"));
  EXPECT_EQ(FindSharedQuery("qryUserlist"), &qry_->Query("qryUserlist"));
  EXPECT_EQ(FindSharedQuery("qryEmloghdr"), &qry3_->Query("qryEmloghdr"));
  // Destroying a module must take its queries out of the registry, or the next lookup would return
  // a dangling pointer. The queries of the module that remains are still found.
  qry_.reset();
  EXPECT_EQ(FindSharedQuery("qryUserlist"), nullptr);
  EXPECT_EQ(FindSharedQuery("qrySales"), &qry3_->Query("qrySales"));
}

// --- master and detail

TEST_F(QueryModulesTest, TheArshipQueryFollowsTheCustomerListOnlyWhileDetailSyncIsOn) {
  // The numbering of a fresh table is relied on: C1 becomes record 1 and C2 record 2, and the
  // arprecno values below refer to these. Two addresses for the first customer and one for the
  // second make the two details differ in their row count.
  Exec("insert into ardata (arpcode, arpname) values ('C1', 'First')");
  Exec("insert into ardata (arpcode, arpname) values ('C2', 'Second')");
  Exec("insert into arship (arprecno, shipcode) values (1, 'S1A')");
  Exec("insert into arship (arprecno, shipcode) values (1, 'S1B')");
  Exec("insert into arship (arprecno, shipcode) values (2, 'S2A')");
  TTabraQuery& custlist = qry_->Query("qryCustlist");
  TTabraQuery& arship = qry3_->Query("qryArship");

  // Set before the open, because the first row already runs the scroll handler.
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  custlist.Open();  // the first row scrolls in
  // Nothing in the test opens qryArship, so finding it active shows that the handler of the master
  // opened it.
  ASSERT_TRUE(arship.Active());
  EXPECT_EQ(arship.RecordCount(), 2);
  EXPECT_EQ(arship.FieldByName("shipcode")->AsString(), "S1A");
  custlist.Next();
  // Both ends of the range get the master's record, so 2 to 2 narrows the detail to one customer.
  EXPECT_EQ(arship.ParamByName("nArprecno1")->AsInteger(), 2);
  EXPECT_EQ(arship.ParamByName("nArprecno2")->AsInteger(), 2);
  EXPECT_EQ(arship.RecordCount(), 1);
  EXPECT_EQ(arship.FieldByName("shipcode")->AsString(), "S2A");

  // Off: scrolling the master leaves the detail as it was.
  SettingsBlock[slot::DetailSyncOn] = Variant(false);
  // The master goes back to customer 1. With the setting on, the parameter would become 1; it has
  // to stay 2.
  custlist.First();
  EXPECT_EQ(arship.ParamByName("nArprecno1")->AsInteger(), 2);
  EXPECT_EQ(arship.FieldByName("shipcode")->AsString(), "S2A");
  // The second half of the rule: with the setting off, a scroll does not reopen a closed detail
  // either.
  arship.Close();
  custlist.Last();
  EXPECT_FALSE(arship.Active());
}

TEST_F(QueryModulesTest, TheNoteAndTransactionListsReopenTheirApplications) {
  // The two halves mirror each other. Only sale 2 has an application, so the detail goes from
  // empty to filled, and only GL transaction 1 has one, so that detail goes from filled to empty.
  // A detail that kept its old rows would be noticed in either direction.
  Exec("insert into sales (invno, date, batchrecno, arprecno) values ('I1', "
       "'2024-01-05', 1, 0)");
  Exec("insert into sales (invno, date, batchrecno, arprecno) values ('I2', "
       "'2024-01-06', 1, 0)");
  Exec("insert into arcninv (salerecno, invref, amt) values (2, 'A2', 5.00)");
  Exec("insert into gltran (tranno, trandate, batchrecno) values ('T1', '2024-01-05', 1)");
  Exec("insert into gltran (tranno, trandate, batchrecno) values ('T2', '2024-01-06', 1)");
  Exec("insert into arpgl (gltranrecno, arprecno, invref, debtor, amt) values "
       "(1, 0, 'R1', True, 7.00)");
  SettingsBlock[slot::DetailSyncOn] = Variant(true);

  TTabraQuery& detsales = qry_->Query("qryDetsales");
  // The range must cover both January dates and the batch must be 1, the one the rows were
  // inserted with, or the master would open without rows and there would be nothing to scroll.
  detsales.ParamByName("dDate1")->SetAsDate(EncodeDate(2024, 1, 1));
  detsales.ParamByName("dDate2")->SetAsDate(EncodeDate(2024, 12, 31));
  detsales.ParamByName("nBatchrecno")->SetAsInteger(1);
  TTabraQuery& arcninv = qry_->Query("qryArcninv");
  detsales.Open();
  EXPECT_EQ(arcninv.ParamByName("nSalerecno")->AsInteger(), 1);
  EXPECT_TRUE(arcninv.IsEmpty());
  detsales.Next();
  EXPECT_EQ(arcninv.ParamByName("nSalerecno")->AsInteger(), 2);
  EXPECT_EQ(arcninv.FieldByName("invref")->AsString(), "A2");

  TTabraQuery& gltranlst = qry_->Query("qryGltranlst");
  gltranlst.ParamByName("dDate1")->SetAsDate(EncodeDate(2024, 1, 1));
  gltranlst.ParamByName("dDate2")->SetAsDate(EncodeDate(2024, 12, 31));
  gltranlst.ParamByName("nBatchrecno")->SetAsInteger(1);
  TTabraQuery& arpgl = qry_->Query("qryArpgl");
  gltranlst.Open();
  EXPECT_EQ(arpgl.ParamByName("nGltranrecno")->AsInteger(), 1);
  EXPECT_EQ(arpgl.FieldByName("invref")->AsString(), "R1");
  gltranlst.Next();
  // The master moved to transaction 2, which has no application, so the row R1 must be gone.
  EXPECT_EQ(arpgl.ParamByName("nGltranrecno")->AsInteger(), 2);
  EXPECT_TRUE(arpgl.IsEmpty());
}

TEST_F(QueryModulesTest, TheStatementAndAgeingListsLocateTheAgeingRowOfQryDstmt) {
  Exec("insert into ardata (arpcode, arpname) values ('C1', 'First')");
  Exec("insert into ardata (arpcode, arpname) values ('C2', 'Second')");
  Exec("insert into arledger (arprecno, trandate, invref, debit) values (1, '2024-02-01', "
       "'I1', 10.00)");
  Exec("insert into arledger (arprecno, trandate, invref, debit) values (2, '2024-02-02', "
       "'I2', 20.00)");
  Exec("insert into stmtage (arprecno, ttl) values (1, 10)");
  Exec("insert into stmtage (arprecno, ttl) values (2, 20)");
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  TTabraQuery& stmtage = qry3_->Query("qryStmtage");
  stmtage.Open();
  // Puts the ageing query on its last row before the master opens. A query that stayed there could
  // agree with only one of the two parties, so the two comparisons below together show that the
  // handler moves it.
  stmtage.Last();
  for (const char* name : {"qryDstmt", "qryDageing"}) {
    TTabraQuery& master = qry_->Query(name);
    master.ParamByName("dDate1")->SetAsDate(EncodeDate(2024, 1, 1));
    master.ParamByName("dDate2")->SetAsDate(EncodeDate(2024, 12, 31));
  }
  TTabraQuery& dstmt = qry_->Query("qryDstmt");
  dstmt.Open();
  EXPECT_EQ(stmtage.FieldByName("arprecno")->AsInteger(), dstmt.FieldByName("arprecno")->AsInteger());
  dstmt.Next();
  EXPECT_EQ(stmtage.FieldByName("arprecno")->AsInteger(), dstmt.FieldByName("arprecno")->AsInteger());
  // Scrolling the ageing list reads qryDstmt's row, wherever that is.
  const int32_t dstmtParty = dstmt.FieldByName("arprecno")->AsInteger();
  // Moved by hand first, so that the handler of qryDageing has to bring it back to the party of
  // qryDstmt, whose own row has not changed since it was noted.
  stmtage.First();
  TTabraQuery& ageing = qry_->Query("qryDageing");
  ageing.Open();
  ageing.Last();
  EXPECT_EQ(stmtage.FieldByName("arprecno")->AsInteger(), dstmtParty);
  // A closed qryStmtage is left closed.
  stmtage.Close();
  // Unlike qryArship, which its master opens when needed, qryStmtage is only repositioned:
  // scrolling the master must not open it.
  dstmt.First();
  EXPECT_FALSE(stmtage.Active());
}

// --- row handlers

TEST_F(QueryModulesTest, DaysLeftOfAReminderCountWholeDaysFromToday) {
  // Read once, so that the four rows are dated from the same day.
  const TDateTime today = Date();
  struct Case {
    int Offset;
    const char* Desc;
  };
  const Case cases[] = {{1, "tomorrow"}, {-1, "yesterday"}, {0, "today"}, {30, "next month"}};
  for (const Case& c : cases) {
    // The date is bound as a parameter, which keeps date formats out of the SQL text. Adding an
    // offset to a TDateTime moves it by whole days, so 30 gives the date thirty days ahead.
    TTabraParams params;
    params.CreateParam(ftString, "cDesc")->SetAsString(c.Desc);
    params.CreateParam(ftDate, "dExp")->SetAsDate(today + c.Offset);
    db_->Execute("insert into remind (\"desc\", expdate, foruserlist) values (:cDesc, :dExp, "
                 "'all')",
                 &params);
  }
  TTabraQuery& remind = qry_->Query("qryRemind");
  remind.ParamByName("cUserrecno")->SetAsString("1 ");
  remind.Open();
  // The loop would pass without checking anything if no row came back. The count makes sure that
  // each of the four reminders was met.
  int seen = 0;
  for (remind.First(); !remind.Eof(); remind.Next()) {
    // Rows are matched by their description, so the test does not depend on the order in which the
    // query returns them.
    const std::string desc = remind.FieldByName("desc")->AsString();
    for (const Case& c : cases)
      if (desc == c.Desc) {
        EXPECT_EQ(remind.FieldByName("Daysleft")->AsInteger(), c.Offset) << desc;
        ++seen;
      }
  }
  EXPECT_EQ(seen, 4);
  // The declared columns show as the data modules show amounts and dates.
  remind.First();
  TField* expdate = remind.FieldByName("expdate");
  EXPECT_EQ(expdate->DisplayText(),
            FormatDateTime("dd/mm/yyyy", expdate->AsDateTime(), DefaultFormatSettings()));
  // Pins the width: two digits for day and month and four for the year, so 5 January 2024 takes
  // ten characters.
  EXPECT_EQ(expdate->DisplayText().size(), 10u);
  EXPECT_EQ(remind.FieldCount(), 13);
}

TEST_F(QueryModulesTest, ASalesLineGetsItsOrderNumberBackWhenItWasClearedDuringTheEdit) {
  // The line refers to sale 7 although no such sale was inserted; the query selects by the number
  // alone.
  Exec("insert into salesdet (salerecno, maindesc) values (7, 'Line')");
  TTabraQuery& salesdet = qry_->Query("qrySalesdet");
  salesdet.ParamByName("nSalerecno")->SetAsInteger(7);
  salesdet.Open();
  ASSERT_FALSE(salesdet.IsEmpty());
  // The line editor's buffer: give the line an order number, then edit it.
  salesdet.Edit();
  // Stores order number 3 first, as the value that the cases below must get back.
  salesdet.FieldByName("ordrec")->SetAsInteger(3);
  salesdet.Post();
  struct Case {
    int NewValue;
    int Expected;
  };
  // 0 and -2 both count as cleared and come back as 3, while 5 is a real number and stands. The
  // case with 5 has to be last, since after it the number to restore would be 5.
  for (const Case c : {Case{0, 3}, Case{-2, 3}, Case{5, 5}}) {
    salesdet.Edit();  // keeps the order number before the edit
    salesdet.FieldByName("ordrec")->SetAsInteger(c.NewValue);
    salesdet.Post();
    EXPECT_EQ(salesdet.FieldByName("ordrec")->AsInteger(), c.Expected) << c.NewValue;
  }
  // The slot holds the number from before the last edit. That edit began with 3 and posted 5, so 3
  // remains.
  EXPECT_EQ(SettingsBlock[slot::SavedOrderRecord].AsInteger(), 3);
}

TEST_F(QueryModulesTest, TheGlLinePrintFlagNeedsACredit) {
  // A pure debit line, for which the print flag has to be refused.
  Exec("insert into gltran2 (gltranrecno, debit, credit) values (9, 10.00, 0.00)");
  TTabraQuery& gltran = qry_->Query("qryGltran");
  gltran.ParamByName("nGltranrecno")->SetAsInteger(9);
  gltran.Open();
  ASSERT_FALSE(gltran.IsEmpty());

  gltran.Edit();
  gltran.FieldByName("pvcprint")->SetAsBoolean(true);
  // The refusal arrives as EAbort after the user has been warned, and the edit is cancelled on the
  // way, which is why the query is back in browse state with the flag unset.
  EXPECT_THROW(gltran.Post(), EAbort);
  EXPECT_EQ(ui_->LastMessage().Text, SPrintOptionDebit);
  EXPECT_EQ(ui_->LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(gltran.State(), dsBrowse);
  EXPECT_FALSE(gltran.FieldByName("pvcprint")->AsBoolean());  // the edit was cancelled

  // Drops the first warning, so that the empty list checked below speaks for the second post
  // alone.
  ui_->ClearMessages();
  gltran.Edit();
  // The debit of 10.00 stays on the line, so the accepted post shows that the credit decides and
  // not the absence of a debit.
  gltran.FieldByName("credit")->SetAsFloat(10.00);
  gltran.FieldByName("pvcprint")->SetAsBoolean(true);
  gltran.Post();
  EXPECT_TRUE(ui_->Messages().empty());
  EXPECT_TRUE(gltran.FieldByName("pvcprint")->AsBoolean());
}

TEST_F(QueryModulesTest, BrowseQueriesShowTheHourglassWhileOpeningAndKeepItWhenOpeningFails) {
  int withHandlers = 0;
  for (int i = 0; i < qry3_->QueryCount(); ++i)
    withHandlers += qry3_->Queries(i).BeforeOpen && qry3_->Queries(i).AfterOpen ? 1 : 0;
  // The 100 browse queries less the five that keep the pointer. A query counts only when it has
  // both handlers, as one alone would leave the pointer wrong.
  EXPECT_EQ(withHandlers, 95);
  TTabraQuery& stokdat = qry3_->Query("qryStokdat");
  stokdat.Open();
  // The whole history is compared, so this also shows that building the modules did not touch the
  // cursor.
  EXPECT_EQ(ui_->CursorHistory(), (std::vector<TCursor>{TCursor::HourGlass, TCursor::Default}));
  EXPECT_EQ(Application().Cursor(), TCursor::Default);

  // The five without handlers keep the pointer as it is.
  const size_t before = ui_->CursorHistory().size();
  qry3_->Query("qryEmailcnt").Open();
  EXPECT_EQ(ui_->CursorHistory().size(), before);

  TTabraQuery& broken = qry3_->Query("qryArea");
  // A table that does not exist makes the open fail after the before-open handler has run. The
  // after-open handler is then not called, and the hourglass stays.
  broken.SetSQLText("select * from nosuchtable");
  EXPECT_ANY_THROW(broken.Open());
  EXPECT_EQ(Application().Cursor(), TCursor::HourGlass);
  // Any later successful open of a query with the handlers puts the default pointer back.
  qry3_->Query("qrySp").Open();
  EXPECT_EQ(Application().Cursor(), TCursor::Default);
}

}  // namespace
}  // namespace tb
