// The table data module over a real company: typed fields and their formats, look-up and
// calculated fields, and the edit-error handler against a second process that changes or
// deletes the record being edited.
#include "app/data/dtamod.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabrasession.h"
#include "platform/db/classes.h"

namespace tb {
namespace {

// TCompanyTest supplies the company and the recorded messages; the helper adds a writer in its own
// process, whose changes do not pass through dtaMod's tables.
class DataModuleTest : public TCompanyTest {
 protected:
  // Runs one statement in a second process on the same company directory.
  void OtherWorkstation(const std::string& sql) {
    // The statement stands in double quotes on the command line, so it may hold single quotes, as
    // in invno='INV1', but no double quotes.
    const std::string command = std::string(TB_DATA_PROBE) + " '" + Company().DataDir() + "' '" +
                                Company().ProgramDir() + "' sql \"" + sql + "\"";
    // std::system waits for the command to end, so the other process has finished its change
    // before the test goes on.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  }
};

TEST_F(DataModuleTest, EveryComponentOpensWithItsTypedFieldsBound) {
  TdtaMod& m = Company().Mod();
  EXPECT_EQ(static_cast<int>(m.Tables().size()), kDataModuleTableCount);
  for (TTabraTable* t : m.Tables()) {
    // Stops at the first table that fails to open and names it.
    ASSERT_NO_THROW(t->Open()) << t->Name();
    // False means that the table uses its persistent fields rather than fields made up when it
    // opens.
    EXPECT_FALSE(t->DefaultFields()) << t->Name();
    t->Close();
  }
  // The upper-case name shows that the search ignores case, and the pointer comparison that it
  // returns the module's own component.
  EXPECT_EQ(m.FindTable("TBLSALES"), &m.tblSales);
  EXPECT_EQ(m.FindTable("tblNothing"), nullptr);
  EXPECT_EQ(m.dtsSales.DataSet(), &m.tblSales);
  EXPECT_EQ(m.tblColist.DatabaseName(), "MyPrgdir");
  EXPECT_EQ(m.tblGstsub.DatabaseName(), "MyData");
  EXPECT_EQ(m.tblGlacwork.TableName(), "glac");
  EXPECT_EQ(m.tblSales.tblSalesnetamt->Origin(), "sales.netamt");
  EXPECT_EQ(m.tblSales.tblSalesnetamt->DisplayFormat(), "#,0.00;-#,0.00");
  EXPECT_EQ(m.tblSales.tblSalesnetamt->EditFormat(), "#0.00;-#0.00");
  EXPECT_EQ(m.tblStokob.tblStokobunitamt->DisplayFormat(), "#,0.0000;-#,0.0000");
  EXPECT_EQ(m.tblSales.tblSalesdate->DisplayFormat(), "dd/mm/yyyy");
}

TEST_F(DataModuleTest, PreferFieldsReadTheFirstRunRow) {
  TdtaMod& m = Company().Mod();
  ASSERT_TRUE(OpenTables("prefer", true, false));
  EXPECT_EQ(m.tblPrefer.tblPrefercodesignate->AsString(), "Manager");
  EXPECT_EQ(m.tblPrefer.tblPrefergafversion->AsString(), "2.0");
  EXPECT_EQ(m.tblPrefer.tblPreferlastrepdate1->DisplayText().size(), 10u);  // dd/mm/yyyy
}

// Each expected text is the browse name, a bar and the debtor's name, so an unfilled browse name
// shows as "|First Debtor". The cases change one condition at a time: the transaction type, the
// typed name, then the rebuild flag.
TEST_F(DataModuleTest, TheSalesBrowseNameIsTheTypedNameElseTheDebtorsOnlyForInvoices) {
  const std::string debtor = Company().Scalar("select record from ardata");
  Company().Exec("insert into sales (arprecno, invno, csarpname) values (" + debtor +
                 ", 'INV1', 'Walk-in Customer')");
  TdtaMod& m = Company().Mod();
  // Opens the sales table anew on each call and closes it at the end, so that every row is
  // calculated under the settings of that moment. tblArdata is opened first because the debtor's
  // name is looked up there.
  const auto browseNames = [&m] {
    m.tblArdata.Open();
    m.tblSales.Open();
    std::vector<std::string> names;
    for (m.tblSales.First(); !m.tblSales.Eof(); m.tblSales.Next()) {
      names.push_back(m.tblSales.tblSalesArpnamebrow->AsString() + "|" +
                      m.tblSales.tblSalesArpname->AsString());
    }
    m.tblSales.Close();
    return names;
  };
  SettingsBlock[slot::CurrentTranType] = Variant("GT");
  EXPECT_EQ(browseNames(), std::vector<std::string>{"|First Debtor"});
  SettingsBlock[slot::CurrentTranType] = Variant("DI");
  EXPECT_EQ(browseNames(), std::vector<std::string>{"Walk-in Customer|First Debtor"});
  // With the typed name blank, the browse name falls back to the debtor's.
  Company().Exec("update sales set csarpname=''");
  EXPECT_EQ(browseNames(), std::vector<std::string>{"First Debtor|First Debtor"});
  // The type is still "DI", so the rebuild flag alone must be what leaves the browse name blank.
  SettingsBlock[slot::RebuildRunning] = Variant(true);
  EXPECT_EQ(browseNames(), std::vector<std::string>{"|First Debtor"});
}

TEST_F(DataModuleTest, AWarrantyClaimShowsItsDescriptionOnOneLineWhileEdited) {
  const std::string debtor = Company().Scalar("select record from ardata");
  Company().Exec("insert into warranty (wno, arprecno) values ('W1', " + debtor + ")");
  Company().Exec("insert into wclaims (wrecno, desc) values (" +
                 Company().Scalar("select record from warranty") + ", 'one line')");
  TdtaMod& m = Company().Mod();
  // The claim row is inserted with only its warranty's key. The debtor is reached through the
  // warranty, so that table is opened before the claims.
  m.tblWarranty.Open();
  m.tblWclaims.Open();
  // Blank although desc holds 'one line', since the handler builds this text only in edit or
  // insert state.
  EXPECT_EQ(m.tblWclaims.tblWclaimsSdesc->AsString(), "");
  EXPECT_EQ(m.tblWclaims.tblWclaimsArpname->AsString(), "First Debtor");
  m.tblWclaims.Edit();
  m.tblWclaims.tblWclaimsdesc->SetAsString("First line\r\nSecond line");
  m.tblWclaims.Post();
  // Post returned the table to browse state, so a second edit is needed before the one-line text
  // can be checked. The stored line break then appears as ";".
  m.tblWclaims.Edit();
  m.tblWclaims.tblWclaimstobill->SetAsBoolean(true);
  EXPECT_EQ(m.tblWclaims.tblWclaimsSdesc->AsString(), "First line;Second line");
  m.tblWclaims.Cancel();
}

// The test inserts no gltype rows: it counts on the company having type '2' with the code "PV" and
// no code for type '9'.
TEST_F(DataModuleTest, AnExpensePaymentShowsTheSourceDocumentOfItsType) {
  Company().Exec("insert into expay (trantype) values ('2'); insert into expay (trantype) values "
                 "('9')");
  TdtaMod& m = Company().Mod();
  m.tblExpay.Open();
  std::vector<std::string> codes;
  for (; !m.tblExpay.Eof(); m.tblExpay.Next()) {
    codes.push_back(m.tblExpay.tblExpayTrantypedesc->AsString());
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"PV", "??"}));
  // Always empty: no handler fills them.
  Company().Exec("insert into gltran (payee) values ('Someone')");
  m.tblGltran.Open();
  EXPECT_EQ(m.tblGltran.tblGltranDescpayee->AsString(), "");
}

// The table reads netamt as 10 and the other process then writes 25. Edit() meets the
// record-changed error, the handler refreshes, finds the same record and retries, so the edit
// opens on 25 and no message appears.
TEST_F(DataModuleTest, EditingARecordAnotherProcessChangedRetriesOnTheFreshRecord) {
  Company().Exec("insert into sales (invno, netamt) values ('INV1', 10)");
  TdtaMod& m = Company().Mod();
  ASSERT_TRUE(OpenTables("sales", true, false));
  // Confirms that the row is current in this table before the other process changes it.
  ASSERT_EQ(m.tblSales.tblSalesinvno->AsString(), "INV1");
  OtherWorkstation("update sales set netamt=25 where invno='INV1'");
  m.tblSales.Edit();
  EXPECT_EQ(m.tblSales.State(), dsEdit);
  EXPECT_EQ(m.tblSales.tblSalesnetamt->AsFloat(), 25.0);
  // Posting a change proves that the retried edit can really be saved, not just entered.
  m.tblSales.tblSalesinvno->SetAsString("INV1A");
  m.tblSales.Post();
  EXPECT_TRUE(Ui().Messages().empty());
  EXPECT_EQ(Company().Scalar("select invno from sales"), "INV1A");
}

TEST_F(DataModuleTest, EditingARecordAnotherProcessDeletedIsAbandonedWithTheMessage) {
  Company().Exec("insert into sales (invno) values ('INV1'); insert into sales (invno) values "
                 "('INV2')");
  TdtaMod& m = Company().Mod();
  ASSERT_TRUE(OpenTables("sales", true, false));
  // The edit must begin on the row about to be deleted: with the index name cleared, First() is
  // expected to land on INV1, the row inserted first.
  m.tblSales.SetIndexName("");
  m.tblSales.First();
  OtherWorkstation("delete from sales where invno='INV1'");
  // The refresh cannot return to the deleted record, so the handler shows its message and answers
  // daAbort, which reaches the caller as EAbort.
  EXPECT_THROW(m.tblSales.Edit(), EAbort);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"That record has been deleted or its ID changed"});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_EQ(m.tblSales.State(), dsBrowse);
  // INV2 alone remains, and the refused edit has not removed it.
  EXPECT_EQ(Company().Scalar("select count(*) from sales"), "1");
}

// Here the record is locked, not changed, so the error is not 8708 and the handler takes its last
// branch: the engine's own text, then abort.
TEST_F(DataModuleTest, EditingARecordAnotherSessionHoldsShowsTheEnginesMessage) {
  Company().Exec("insert into sales (invno) values ('INV1')");
  TTabraSession other;
  other.SetSessionName("Other");
  other.Open();
  other.AddPassword(TablePassword);
  TTabraTable holder;
  // The holder works in the session "Other", so its lock counts against the module's table in
  // session "Default".
  holder.SetSessionName("Other");
  holder.SetDatabaseName(Company().DataDir());
  holder.SetTableName("sales");
  holder.Open();
  holder.Edit();  // holds the record's lock
  TdtaMod& m = Company().Mod();
  ASSERT_TRUE(OpenTables("sales", true, false));
  EXPECT_THROW(m.tblSales.Edit(), EAbort);
  ASSERT_EQ(Ui().Messages().size(), 1u);
  // Looks only for the engine's error number, so the rest of the wording may vary.
  EXPECT_NE(Ui().LastMessage().Text.find("10258"), std::string::npos) << Ui().LastMessage().Text;
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  // Releases the lock, so that the final Edit() can show that the earlier refusal does not block a
  // later attempt.
  holder.Cancel();
  holder.Close();
  m.tblSales.Edit();  // free again
  m.tblSales.Cancel();
}

}  // namespace
}  // namespace tb
